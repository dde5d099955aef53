#include "persistence/VortaneFile.h"

#include "persistence/FileFraming.h"
#include "persistence/XmlText.h"

namespace
{
    FileOperationResult invalidFile()
    {
        return FileOperationResult::failure ("INVALID_FILE", "Not a valid vortane file");
    }
}

FileOperationResult writeVortaneFile (const juce::File& file, const VortaneData& unit, bool overwrite)
{
    if (file.exists() && ! overwrite)
        return FileOperationResult::failure ("FILE_EXISTS", "File already exists: " + file.getFullPathName());

    const auto text = unit.toValueTree().toXmlString();

    return fileframing::writeThroughTemporaryFile (file, [&text] (juce::OutputStream& out)
    {
        return fileframing::writeFormatId (out, vortanefile::formatId)
            && fileframing::writeInt (out, vortanefile::formatVersion)
            && fileframing::writeTextPayload (out, text);
    }, "Error writing vortane data");
}

FileOperationResult readVortaneFile (const juce::File& file, VortaneData& unit)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || file.isDirectory())
        return FileOperationResult::failure ("READ_FAILED", "Could not open file for reading");

    fileframing::Reader reader (in);
    int version = 0;
    juce::String text;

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
