#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The bodies of the state chunk's sections that are plain data, written and read without the
    processor. */
namespace statesections
{
    inline constexpr int numCurves = 9;
    inline constexpr int numVortanePhases = 9;

    /** "ControlCurves" with nine "Curve" children (each "index" and a "CurveEditor" and a
        "CurveConfig" child, in that order); a curve without a stored tree gets an empty one.
        The stored trees are copied, never changed. */
    juce::ValueTree buildControlCurvesTree (const juce::ValueTree (&editorTrees)[numCurves],
                                            const juce::ValueTree (&configTrees)[numCurves]);

    /** Three integers: output channel count, layout type, the user layout override's bus width. */
    juce::MemoryBlock writeOutputLayoutBody (int channelCount, int layoutType, int overrideBusWidth);
    /** The override's bus width, when the body holds more than 7 bytes and then at least 4 more;
        the first two integers are read and dropped. */
    bool readOutputLayoutOverrideWidth (const juce::MemoryBlock& body, int& overrideBusWidth);

    /** The count 9, then the nine phases as single-precision values. */
    juce::MemoryBlock writeVortanePhasesBody (const float (&phases)[numVortanePhases]);
    /** Reads at most min(count, 9) phases into the front of `phases`, leaving the rest; false
        (nothing to apply) for a body shorter than 4 bytes. */
    bool readVortanePhasesBody (const juce::MemoryBlock& body, float (&phases)[numVortanePhases]);

    /** One input of the surround panner's live scene, as the state stores it. */
    struct PannerInput
    {
        bool delayLine = false; // identity kind 2; otherwise a layer ("channel")
        int key = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        bool enabled = true;
    };

    /** "SurroundPannerState": one "Input" per input, then a copy of the z-order tree when it
        has children. */
    juce::ValueTree buildSurroundPannerTree (const std::vector<PannerInput>& inputs, const juce::ValueTree& zOrder);

    struct CurrentPreset
    {
        juce::String name;
        juce::String file;
        bool modified = false;
    };

    /** The JSON object {"name", "file", "modified"} as UTF-8 text, without a NUL. */
    juce::MemoryBlock writeCurrentPresetBody (const CurrentPreset& preset);
    /** False (nothing to apply) unless the text up to the first NUL is a JSON object. */
    bool readCurrentPresetBody (const juce::MemoryBlock& body, CurrentPreset& preset);
}
