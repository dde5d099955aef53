#pragma once

#include "persistence/FileOperationResult.h"

#include <juce_data_structures/juce_data_structures.h>

/** The control-curve file (".cvv") and the clipboard form of one curve: a "ControlCurvePreset"
    tree holding the curve's "CurveEditor" tree and its "CurveConfig" tree. Only the container
    is checked here; what the two trees say belongs to the curve editor. None of these
    functions throws, logs or shows anything. */
namespace controlcurvefile
{
    inline constexpr const char* formatId = "b8e4c2d5-9f3a-4b7e-ac1d-4e6f8a2b5c3d";
    inline constexpr int formatVersion = 2;
    /** Version 1 files carry the same body. */
    inline constexpr int oldestReadableVersion = 1;

    inline const juce::Identifier presetType { "ControlCurvePreset" };
    inline const juce::Identifier editorType { "CurveEditor" };
    inline const juce::Identifier configType { "CurveConfig" };

    /** The INVALID_FILE message, also for a body whose curve the editor refuses. */
    inline constexpr const char* invalidFileMessage = "Not a valid control curve file";
}

/** What a file or the clipboard held: the "CurveEditor" tree, and the "CurveConfig" tree when
    the source carried one (else an invalid tree). */
struct ControlCurveContent
{
    juce::ValueTree editorTree;
    juce::ValueTree configTree;
};

/** The "ControlCurvePreset" tree: the editor tree, then the configuration tree, or an empty
    "CurveConfig" tree when the configuration is not valid. */
juce::ValueTree makeControlCurvePresetTree (const juce::ValueTree& editorTree, const juce::ValueTree& configTree);

/** The preset tree's XML text, as files and the clipboard carry it. */
juce::String makeControlCurveText (const juce::ValueTree& editorTree, const juce::ValueTree& configTree);

/** Picks the trees out of a parsed root: a bare "CurveEditor", or a "ControlCurvePreset" with a
    "CurveEditor" child (the first of each type counts). False for anything else; content is
    only written on success. */
bool takeControlCurveContent (const juce::ValueTree& root, ControlCurveContent& content);

/** Parses clipboard text: XML (no DOCTYPE or entities), then takeControlCurveContent. */
bool parseControlCurveText (const juce::String& text, ControlCurveContent& content);

/** The file body: identifier, version 2, the XML text as a framed payload. False when any
    write failed. */
bool writeControlCurveStream (juce::OutputStream& out, const juce::ValueTree& editorTree,
                              const juce::ValueTree& configTree);

/** Checks a file body with every length held against the bytes that remain (a stream of
    unknown length fails); versions 1 and 2 are read. content changes only on success. */
bool readControlCurveStream (juce::InputStream& in, ControlCurveContent& content);

/** Replaces the file through a temporary file beside it; a failure leaves an existing file
    as it was. */
FileOperationResult writeControlCurveFile (const juce::File& file, const juce::ValueTree& editorTree,
                                           const juce::ValueTree& configTree);

/** READ_FAILED when the file cannot be opened, INVALID_FILE when its body is refused. */
FileOperationResult readControlCurveFile (const juce::File& file, ControlCurveContent& content);
