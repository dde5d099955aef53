#pragma once

#include "ui/resources/YAMLLoader.h"

#include <yaml-cpp/yaml.h>

namespace testsupport
{
/** A tree from YAML text, as the loader builds it from a file. */
inline juce::var yamlTree (const char* text)
{
    return YAMLLoader::convertNode (YAML::Load (text));
}

/** Compact JSON, to compare trees (key order included) in one expectation. */
inline std::string json (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}
} // namespace testsupport
