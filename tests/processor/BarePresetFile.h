#pragma once

#include "persistence/PresetFile.h"

#include <gtest/gtest.h>

namespace barepresetfile
{
/** A preset file with the metadata and a few bytes standing for the state. */
inline void writePreset (const juce::File& file, const juce::String& name, juce::StringArray tags = {})
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    PresetMetadata metadata;
    metadata.name = name;
    metadata.tags = std::move (tags);
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (presetfile::writeHeaderAndMetadata (out, metadata));
    ASSERT_TRUE (presetfile::writeState (out, juce::MemoryBlock ("state", 5)));
}
} // namespace barepresetfile
