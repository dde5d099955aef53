/*
 * Moves one curve between a CurveEditor and a stream, a file or the clipboard. Writers turn the
 * editor into a tree and pass it to the functions that know the format. Readers parse into a local
 * ControlCurveContent first and touch the editor through applyControlCurveContent alone.
 */
#include "ui/curves/ControlCurvePresets.h"

#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurvePanelPlatform.h"

bool applyControlCurveContent (const ControlCurveContent& content, CurveEditor& editor, juce::ValueTree* config)
{
    // Has to come before the load, which nothing here could undo.
    if (! CurveEditor::holdsUsableCurve (content.editorTree))
        return false;

    editor.loadFromValueTree (content.editorTree);

    // A missing configuration is no failure: the curve is still taken and the caller's tree stays
    // as it was.
    if (config != nullptr && content.configTree.hasType (controlcurvefile::configType))
        *config = content.configTree;
    return true;
}

bool writeControlCurveStream (juce::OutputStream& out, const CurveEditor& editor, const juce::ValueTree& config)
{
    return writeControlCurveStream (out, editor.toValueTree(), config);
}

bool readControlCurveStream (juce::InputStream& in, CurveEditor& editor, juce::ValueTree* config)
{
    ControlCurveContent content;
    return readControlCurveStream (in, content) && applyControlCurveContent (content, editor, config);
}

FileOperationResult writeControlCurveFile (const juce::File& file, const CurveEditor& editor,
                                           const juce::ValueTree& config)
{
    return writeControlCurveFile (file, editor.toValueTree(), config);
}

FileOperationResult readControlCurveFile (const juce::File& file, CurveEditor& editor, juce::ValueTree* config)
{
    ControlCurveContent content;
    auto result = readControlCurveFile (file, content);

    // A file can be read well and still hold no usable curve; without this the caller would see
    // success with an unchanged editor.
    if (result.ok && ! applyControlCurveContent (content, editor, config))
        return FileOperationResult::failure ("INVALID_FILE", controlcurvefile::invalidFileMessage);

    return result;
}

void copyControlCurveToClipboard (const CurveEditor& editor, const juce::ValueTree& config)
{
    if (auto& copy = CurvePanelPlatform::get().copyText)
        copy (makeControlCurveText (editor.toValueTree(), config));
}

bool pasteControlCurveFromClipboard (CurveEditor& editor, juce::ValueTree* config)
{
    auto& paste = CurvePanelPlatform::get().pasteText;
    ControlCurveContent content;

    // The order matters: an unset paste hook must not be called, and the content is applied only
    // after it was parsed.
    return paste && parseControlCurveText (paste(), content) && applyControlCurveContent (content, editor, config);
}
