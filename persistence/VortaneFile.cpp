/*
 * Saves one unit and loads it back as a format identifier, a version and the unit's tree as XML
 * text, in that order. The file functions open or replace the file and leave its bytes to the
 * stream functions. Reading assigns the caller's unit last, after every check has passed.
 */
#include "persistence/VortaneFile.h"

#include "persistence/FileFraming.h"
#include "persistence/XmlText.h"

namespace
{
    // Every rejected content gets this one result, so callers cannot tell a wrong version from a
    // broken tree.
    FileOperationResult invalidFile()
    {
        return FileOperationResult::failure ("INVALID_FILE", "Not a valid vortane file");
    }
}

FileOperationResult writeVortaneFile (const juce::File& file, const VortaneData& unit, bool overwrite)
{
    if (file.exists() && ! overwrite)
        return FileOperationResult::failure ("FILE_EXISTS", "File already exists: " + file.getFullPathName());

    return fileframing::writeThroughTemporaryFile (file, [&unit] (juce::OutputStream& out)
    {
        return writeVortaneStream (out, unit);
    }, "Error writing vortane data");
}

bool writeVortaneStream (juce::OutputStream& out, const VortaneData& unit)
{
    // The chain stops at the first failed write, and its order must match the reads in
    // readVortaneStream.
    return fileframing::writeFormatId (out, vortanefile::formatId)
        && fileframing::writeInt (out, vortanefile::formatVersion)
        && fileframing::writeTextPayload (out, unit.toValueTree().toXmlString());
}

FileOperationResult readVortaneFile (const juce::File& file, VortaneData& unit)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || file.isDirectory())
        return FileOperationResult::failure ("READ_FAILED", "Could not open file for reading");

    return readVortaneStream (in, unit);
}

FileOperationResult readVortaneStream (juce::InputStream& in, VortaneData& unit)
{
    fileframing::Reader reader (in);
    int version = 0;
    juce::String text;

    // Only an equal version is accepted, so raising formatVersion shuts out files written before.
    if (! reader.readFormatId (vortanefile::formatId)
        || ! reader.readInt (version) || version != vortanefile::formatVersion
        || ! reader.readTextPayload (text))
        return invalidFile();

    const auto tree = xmltext::parseValueTree (text);

    if (! tree.hasType ("VortaneData"))
        return invalidFile();

    unit = VortaneData::fromValueTree (tree);
    return FileOperationResult::success();
}
