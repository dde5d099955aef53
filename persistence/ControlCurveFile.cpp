/*
 * Moves a control curve between its two trees and their file or clipboard form. Writing wraps
 * copies of the trees in a preset tree, turns that into XML text and, for a file, frames the text
 * behind an identifier and a version. Reading undoes these steps, and both the clipboard and the
 * file path end in takeControlCurveContent, so the accepted tree shapes are decided in one place.
 * The stream functions hold the file format, and the file functions add opening, replacing and
 * error results.
 */
#include "persistence/ControlCurveFile.h"

#include "common/Utf8Text.h"
#include "persistence/FileFraming.h"
#include "persistence/XmlText.h"

#include <cstring>

juce::ValueTree makeControlCurvePresetTree (const juce::ValueTree& editorTree, const juce::ValueTree& configTree)
{
    juce::ValueTree preset (controlcurvefile::presetType);
    // A ValueTree node can have only one parent, so copies go into the preset and the caller's
    // trees stay where they are.
    preset.appendChild (editorTree.createCopy(), nullptr);
    preset.appendChild (configTree.isValid() ? configTree.createCopy() : juce::ValueTree (controlcurvefile::configType),
                        nullptr);
    return preset;
}

juce::String makeControlCurveText (const juce::ValueTree& editorTree, const juce::ValueTree& configTree)
{
    return makeControlCurvePresetTree (editorTree, configTree).toXmlString();
}

bool takeControlCurveContent (const juce::ValueTree& root, ControlCurveContent& content)
{
    if (root.hasType (controlcurvefile::editorType))
    {
        // Assigning the whole struct also clears a configuration tree left in content by an
        // earlier read.
        content = { root, {} };
        return true;
    }

    if (! root.hasType (controlcurvefile::presetType))
        return false;

    // Only the editor tree is required; a preset without a configuration is still accepted. The
    // trees placed in content are handles that share their nodes with root.
    const auto editor = root.getChildWithName (controlcurvefile::editorType);
    if (! editor.isValid())
        return false;

    content = { editor, root.getChildWithName (controlcurvefile::configType) };
    return true;
}

bool parseControlCurveText (const juce::String& text, ControlCurveContent& content)
{
    // The clipboard hands over another program's bytes unchecked; their count is the raw one,
    // since JUCE counts the characters it decodes.
    const auto* bytes = text.toRawUTF8();
    if (text.isEmpty() || ! isWellFormedUtf8 (bytes, std::strlen (bytes)))
        return false;

    return takeControlCurveContent (xmltext::parseValueTree (text), content);
}

bool writeControlCurveStream (juce::OutputStream& out, const juce::ValueTree& editorTree,
                              const juce::ValueTree& configTree)
{
    // Every write counts: a body missing its identifier or version is no file of ours.
    return fileframing::writeFormatId (out, controlcurvefile::formatId)
        && fileframing::writeInt (out, controlcurvefile::formatVersion)
        && fileframing::writeTextPayload (out, makeControlCurveText (editorTree, configTree));
}

bool readControlCurveStream (juce::InputStream& in, ControlCurveContent& content)
{
    // The reader checks lengths against the bytes that remain, which needs a known total.
    if (in.getTotalLength() < 0)
        return false;

    fileframing::Reader reader (in);
    int version = 0;
    juce::String text;

    // The order must mirror writeControlCurveStream, since each read moves the stream on. The
    // version is tested before the payload, so the body of a newer format is never read.
    if (! reader.readFormatId (controlcurvefile::formatId)
        || ! reader.readInt (version)
        || version < controlcurvefile::oldestReadableVersion || version > controlcurvefile::formatVersion
        || ! reader.readTextPayload (text))
        return false;

    return takeControlCurveContent (xmltext::parseValueTree (text), content);
}

FileOperationResult writeControlCurveFile (const juce::File& file, const juce::ValueTree& editorTree,
                                           const juce::ValueTree& configTree)
{
    // Moving the temporary file over an empty folder would delete the folder.
    if (file.isDirectory())
        return FileOperationResult::failure ("WRITE_FAILED", "Could not open file for writing");

    // The body runs before this call returns, so capturing the trees by reference is sound. A
    // false from it leaves the target file as it was.
    return fileframing::writeThroughTemporaryFile (file, [&] (juce::OutputStream& out)
    {
        return writeControlCurveStream (out, editorTree, configTree);
    }, "Error writing control curve data");
}

FileOperationResult readControlCurveFile (const juce::File& file, ControlCurveContent& content)
{
    juce::FileInputStream in (file);

    // POSIX systems can open a folder for reading, so a successful open does not prove that this
    // is a file.
    if (! in.openedOk() || file.isDirectory())
        return FileOperationResult::failure ("READ_FAILED", "Could not open file for reading");

    // A wrong identifier, an unsupported version, a damaged payload and a missing editor tree all
    // give this one result, with content unchanged.
    if (! readControlCurveStream (in, content))
        return FileOperationResult::failure ("INVALID_FILE", controlcurvefile::invalidFileMessage);

    return FileOperationResult::success();
}
