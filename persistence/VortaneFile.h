#pragma once

#include "persistence/FileOperationResult.h"
#include "persistence/VortaneData.h"

/** The Vortane file (".cvc"): the format identifier, version 1, and one VortaneData tree as
    XML text. Message thread; neither function throws, logs or shows anything. */
namespace vortanefile
{
    inline constexpr const char* formatId = "a7f3b1c4-8e2d-4a6f-9b0c-3d5e7f1a2b4c";
    inline constexpr int formatVersion = 1;
}

/** Writes the unit through a temporary file; an existing file is replaced only when overwrite
    is true, and is left untouched by any failure. */
FileOperationResult writeVortaneFile (const juce::File& file, const VortaneData& unit, bool overwrite);

/** The file's bytes for the unit; false when a write failed. */
bool writeVortaneStream (juce::OutputStream& out, const VortaneData& unit);

/** Reads a unit; the unit is replaced only when the whole file was read and accepted. */
FileOperationResult readVortaneFile (const juce::File& file, VortaneData& unit);

/** The same read from a stream holding the file's bytes; fails only as INVALID_FILE. */
FileOperationResult readVortaneStream (juce::InputStream& in, VortaneData& unit);
