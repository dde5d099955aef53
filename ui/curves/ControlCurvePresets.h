#pragma once

#include "persistence/ControlCurveFile.h"

class CurveEditor;

/** One curve in and out of files and the clipboard. A read restores the editor from the
    source's "CurveEditor" tree and, when config is given and the source held a "CurveConfig"
    tree, replaces *config with it; any refusal leaves both unchanged. Message thread only. */
bool writeControlCurveStream (juce::OutputStream& out, const CurveEditor& editor, const juce::ValueTree& config);
bool readControlCurveStream (juce::InputStream& in, CurveEditor& editor, juce::ValueTree* config);

FileOperationResult writeControlCurveFile (const juce::File& file, const CurveEditor& editor,
                                           const juce::ValueTree& config);
FileOperationResult readControlCurveFile (const juce::File& file, CurveEditor& editor, juce::ValueTree* config);

/** Puts the "ControlCurvePreset" XML text on the clipboard (CurvePanelPlatform). */
void copyControlCurveToClipboard (const CurveEditor& editor, const juce::ValueTree& config);
/** False, changing nothing, when the clipboard's text holds no accepted tree. */
bool pasteControlCurveFromClipboard (CurveEditor& editor, juce::ValueTree* config);

/** Restores the editor (and the configuration) from content a reader accepted; false, changing
    nothing, when its editor tree holds fewer than two usable points. */
bool applyControlCurveContent (const ControlCurveContent& content, CurveEditor& editor, juce::ValueTree* config);
