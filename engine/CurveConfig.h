#pragma once

#include "params/ParameterIds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** The input of a control curve, shared by the curve editor, the processor and the command
    pipe. Pitch bend and note are bipolar; velocities, poly aftertouch and note exist only
    per voice. */
namespace CurveInputSourceType
{
enum : int
{
    none = 0,
    modWheel = 1,
    velocityNoteOn = 2,
    channelAftertouch = 3,
    polyAftertouch = 4,
    pitchBend = 5,
    velocityNoteOff = 6,
    note = 7,
    firstController = 100 // controller n is firstController + n, n = 0..127
};

inline bool isController (int type) noexcept { return type >= firstController && type < firstController + 128; }
} // namespace CurveInputSourceType

/** One of a curve's four fixed outputs. */
struct FixedOutputSettings
{
    int32_t inputSourceMenuIndex = -1; // editor state only
    int32_t extraInputSource = 0;      // a CurveInputSourceType that scales the output; 0 none
    float amount = 1.0f;               // -1..1
    float fineAmount = 0.0f;           // added to the amount
    juce::String outputParameterId;    // parameter id, voice destination or Vortane rate id
    int32_t outputMode = 0;            // 1 multiplies, anything else adds
    bool outputSelectPrompt = false;   // editor state only

    FixedOutputSettings() = default;

    /** A "FixedOutput" tree with its position 0..3 as "index". */
    juce::ValueTree toValueTree (int index) const;
    /** The settings of a "FixedOutput" tree (missing values take the defaults); the defaults
        for a tree of another type. */
    static FixedOutputSettings fromValueTree (const juce::ValueTree& tree);
};

/** What a "CurveConfig" tree says, read by the one set of rules that the processor and the
    curve editor both use. Ids are returned as stored; each reader brings them to its current
    form its own way. */
struct CurveConfigReading
{
    static constexpr int numOutputs = 4;

    bool isCurveConfig = false;
    int inputSource = 0;
    bool hasInputSourceMenuIndex = false;
    int inputSourceMenuIndex = -1;
    FixedOutputSettings outputs[numOutputs];
    /** No "FixedOutput" child with an index 0..3: output 0 came from the older single-output
        properties of the node. */
    bool fromSingleOutputForm = false;
};

/** Reads the four outputs from "FixedOutput" children (a later child with the same index
    wins, other indices are skipped), or, when none applied, output 0 from the older
    single-output properties. A tree of another type reads as no source and four defaults. */
CurveConfigReading readCurveConfigTree (const juce::ValueTree& tree);

/** A "CurveConfig" tree with "inputSource" only and four default "FixedOutput" children: the
    configuration the processor gives a curve with a source. */
juce::ValueTree makeSourceOnlyCurveConfigTree (int inputSource);

//==============================================================================
/** What a resolved curve output acts on. */
namespace CurveTargetKind
{
enum : int
{
    none = 0,
    parameter = 1, // targetIndex is the modulation index
    voiceLevel = 2,
    voiceTune = 3,
    voiceFineTune = 4,
    voiceFilterCutoff = 5,
    voiceFilterResonance = 6,
    vortaneRate = 7 // targetIndex is the unit 0..8
};
}

struct CurveOutputRoute
{
    int32_t targetKind = CurveTargetKind::none;
    int32_t targetIndex = -1;
    int32_t outputMode = 0;
    int32_t extraInputSource = 0;
    float amount = 1.0f;
    float fineAmount = 0.0f;
};

/** The route of one output: its id normalised through the destination keys, then sorted
    into voice destinations, Vortane rates or modulation indices. */
CurveOutputRoute resolveCurveOutputRoute (const FixedOutputSettings& output);

/** A slot is one output of one curve: curve x 4 + output. */
inline int curveSlotOf (int curve, int output) noexcept { return curve * 4 + output; }
inline int curveOfSlot (int slot) noexcept { return slot / 4; }
inline int outputOfSlot (int slot) noexcept { return slot % 4; }

struct CurveTargetList
{
    static constexpr int maxSlots = 36;

    int32_t count = 0;
    int32_t slots[maxSlots] {};
};

/** The curve routing the audio thread reads: per curve its source and four routes, and the
    slots acting on each modulation index and on each Vortane unit's rate. */
struct CurveRoutingState
{
    static constexpr int numCurves = 9;

    int32_t inputSourceTypes[numCurves] {};
    CurveOutputRoute routes[numCurves][4] {};
    CurveTargetList byIndex[parameterids::numModulationIndices] {};
    CurveTargetList byUnit[parameterids::numVortaneUnits] {};

    /** Default source types (curve 1 mod wheel, 2 pitch bend, 3 note-on velocity, 4 channel
        aftertouch, 5 note, the rest none), default routes, empty lists. */
    static const int defaultInputSources[numCurves];

    /** Rebuilds both lists from the routes, in curve-then-output order; a list keeps its
        first 36 slots. */
    void rebuildTargetLists() noexcept;
};
