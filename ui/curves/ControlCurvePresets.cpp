#include "ui/curves/ControlCurvePresets.h"

#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurvePanelPlatform.h"

void applyControlCurveContent (const ControlCurveContent& content, CurveEditor& editor, juce::ValueTree* config)
{
    editor.loadFromValueTree (content.editorTree);

    if (config != nullptr && content.configTree.hasType (controlcurvefile::configType))
        *config = content.configTree;
}

bool writeControlCurveStream (juce::OutputStream& out, const CurveEditor& editor, const juce::ValueTree& config)
{
    return writeControlCurveStream (out, editor.toValueTree(), config);
}

bool readControlCurveStream (juce::InputStream& in, CurveEditor& editor, juce::ValueTree* config)
{
    ControlCurveContent content;
    if (! readControlCurveStream (in, content))
        return false;

    applyControlCurveContent (content, editor, config);
    return true;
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

    if (result.ok)
        applyControlCurveContent (content, editor, config);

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

    if (! paste || ! parseControlCurveText (paste(), content))
        return false;

    applyControlCurveContent (content, editor, config);
    return true;
}
