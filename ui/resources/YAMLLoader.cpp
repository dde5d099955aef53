#include "ui/resources/YAMLLoader.h"

#include "common/Log.h"
#include "ui/resources/VarTrees.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>
#include <string>

juce::var YAMLLoader::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    try
    {
        return convertNode (YAML::LoadFile (file.getFullPathName().toStdString()));
    }
    catch (const std::exception& e)
    {
        logError ("Failed to parse YAML " + file.getFullPathName() + ": " + juce::String::fromUTF8 (e.what()),
                  "YAMLLoader");
    }

    return {};
}

juce::var YAMLLoader::convertNode (const YAML::Node& node)
{
    if (! node.IsDefined() || node.IsNull())
        return {};

    if (node.IsScalar())
        return juce::String::fromUTF8 (node.Scalar().data(), (int) node.Scalar().size());

    if (node.IsSequence())
    {
        juce::Array<juce::var> list;
        list.ensureStorageAllocated ((int) node.size());
        for (const auto& element : node)
            list.add (convertNode (element));
        return list;
    }

    if (node.IsMap())
    {
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto& pair : node)
        {
            const auto key = pair.first.as<std::string>();
            // An empty name is no identifier; the whole file is refused, naming the place.
            if (key.empty())
                throw std::runtime_error ("empty mapping key at line " + std::to_string (pair.first.Mark().line + 1)
                                          + ", column " + std::to_string (pair.first.Mark().column + 1));
            object->setProperty (propertyIdentifier (juce::String::fromUTF8 (key.data(), (int) key.size())),
                                 convertNode (pair.second));
        }
        return object.release();
    }

    return {};
}
