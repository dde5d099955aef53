/*
 * Carries curve settings from stored trees to the lists used for modulation. A tree is read into
 * four output settings, each output's id is resolved into a route, and the routes are then sorted
 * into lists of slots per modulation index and per unit. The steps are separate: reading a tree
 * resolves nothing, and changed routes reach the lists only when those are rebuilt. Trees are
 * written here too, in the child-per-output form that the reader prefers over the older one.
 */
#include "engine/CurveConfig.h"

#include "common/FiniteNumber.h"

#include "params/ModulationDestinationKeys.h"

namespace
{
namespace ids
{
// These strings are the names looked up in stored trees. Renaming one makes existing trees fall
// back to the default for that value.
const juce::Identifier curveConfig ("CurveConfig"), fixedOutput ("FixedOutput");
const juce::Identifier index ("index"), inputSource ("inputSource"), inputSourceMenuIndex ("inputSourceMenuIndex");
const juce::Identifier extraInputSource ("extraInputSource"), amount ("amount"), fineAmount ("fineAmount");
const juce::Identifier outputParameterId ("outputParameterId"), outputMode ("outputMode"),
    outputSelectPrompt ("outputSelectPrompt");

// The older single-output form, read only.
const juce::Identifier legacyMenuIndex ("rightPanelInputSourceMenuIndex"),
    legacyExtraSource ("fixedOutputExtraInputSource"), legacyAmount ("fixedOutputAmount"),
    legacyFineAmount ("fixedOutputFineAmount");
} // namespace ids

// Takes the values from the "CurveConfig" node itself, not from a child. The id, mode and prompt
// share their names with the current form. A missing menu index reads as 0 here, where
// FixedOutputSettings starts at -1.
FixedOutputSettings readSingleOutputForm (const juce::ValueTree& tree)
{
    FixedOutputSettings s;
    s.inputSourceMenuIndex = tree.getProperty (ids::legacyMenuIndex, 0);
    s.extraInputSource = tree.getProperty (ids::legacyExtraSource, 0);
    // A depth no float holds would reach the audio through the clamp, which passes NaN.
    s.amount = finiteFloatOr (tree.getProperty (ids::legacyAmount, 1.0), 1.0f);
    s.fineAmount = finiteFloatOr (tree.getProperty (ids::legacyFineAmount, 0.0), 0.0f);
    s.outputParameterId = tree.getProperty (ids::outputParameterId, juce::String()).toString();
    s.outputMode = tree.getProperty (ids::outputMode, 0);
    s.outputSelectPrompt = tree.getProperty (ids::outputSelectPrompt, false);
    return s;
}

/** n of "vortane_<n>_speed" or "vortane_<n>_beats", or -1 for any other id. */
long vortaneRateNumber (const juce::String& id)
{
    if (! id.startsWith ("vortane_"))
        return -1;

    const bool speed = id.endsWith ("_speed");
    if (! speed && ! id.endsWith ("_beats"))
        return -1;

    // 8 is the length of "vortane_". For "vortane_3_speed" start is 8 and end is 9, which leaves
    // "3".
    const auto start = id.indexOf ("vortane_") + 8;
    const auto end = id.lastIndexOf (speed ? "_speed" : "_beats");

    // With no room for a number, as in "vortane_speed" (start 8, end 7), the result is 0 rather
    // than -1: the id still counts as a rate id, but matches no unit.
    return end > start ? readLeadingInteger (id.substring (start, end).toRawUTF8()) : 0;
}

// Covers first up to first + count - 1; a count of 0 means the route acts on no index.
struct IndexRange
{
    int first, count;
};

/** The modulation indices each target kind acts on; kind 1 uses its own index. */
IndexRange indicesOfKind (const CurveOutputRoute& route) noexcept
{
    // The voice kinds each cover eight consecutive indices, so voiceTune gives 8..15.
    // rebuildTargetLists uses these ranges as array positions without another check, so they must
    // stay below numModulationIndices.
    switch (route.targetKind)
    {
        case CurveTargetKind::parameter:
            if (route.targetIndex >= 0 && route.targetIndex < parameterids::numModulationIndices)
                return { route.targetIndex, 1 };
            return { 0, 0 };
        case CurveTargetKind::voiceLevel: return { 0, 8 };
        case CurveTargetKind::voiceTune: return { 8, 8 };
        case CurveTargetKind::voiceFineTune: return { 452, 8 };
        case CurveTargetKind::voiceFilterCutoff: return { 16, 8 };
        case CurveTargetKind::voiceFilterResonance: return { 24, 8 };
        default: return { 0, 0 };
    }
}

// Nine curves with four outputs make 36 slots, the capacity of a list. As a rebuild adds an output
// to a given list at most once, the limit matters only if those numbers change.
void appendSlot (CurveTargetList& list, int slot) noexcept
{
    if (list.count < CurveTargetList::maxSlots)
        list.slots[list.count++] = slot;
}
} // namespace

// The null undo manager keeps these writes out of any undo history. Widening the amounts to double
// loses nothing.
juce::ValueTree FixedOutputSettings::toValueTree (int index) const
{
    juce::ValueTree tree (ids::fixedOutput);
    tree.setProperty (ids::index, index, nullptr);
    tree.setProperty (ids::inputSourceMenuIndex, inputSourceMenuIndex, nullptr);
    tree.setProperty (ids::extraInputSource, extraInputSource, nullptr);
    tree.setProperty (ids::amount, (double) amount, nullptr);
    tree.setProperty (ids::fineAmount, (double) fineAmount, nullptr);
    tree.setProperty (ids::outputParameterId, outputParameterId, nullptr);
    tree.setProperty (ids::outputMode, outputMode, nullptr);
    tree.setProperty (ids::outputSelectPrompt, outputSelectPrompt, nullptr);
    return tree;
}

// The freshly built settings supply every fallback, so changing a member's default also changes
// how trees lacking that property are read.
FixedOutputSettings FixedOutputSettings::fromValueTree (const juce::ValueTree& tree)
{
    FixedOutputSettings s;

    if (! tree.hasType (ids::fixedOutput))
        return s;

    s.inputSourceMenuIndex = tree.getProperty (ids::inputSourceMenuIndex, s.inputSourceMenuIndex);
    s.extraInputSource = tree.getProperty (ids::extraInputSource, s.extraInputSource);
    s.amount = finiteFloatOr (tree.getProperty (ids::amount, (double) s.amount), s.amount);
    s.fineAmount = finiteFloatOr (tree.getProperty (ids::fineAmount, (double) s.fineAmount), s.fineAmount);
    s.outputParameterId = tree.getProperty (ids::outputParameterId, s.outputParameterId).toString();
    s.outputMode = tree.getProperty (ids::outputMode, s.outputMode);
    s.outputSelectPrompt = tree.getProperty (ids::outputSelectPrompt, s.outputSelectPrompt);
    return s;
}

CurveConfigReading readCurveConfigTree (const juce::ValueTree& tree)
{
    CurveConfigReading r;

    if (! tree.hasType (ids::curveConfig))
        return r;

    r.isCurveConfig = true;
    r.inputSource = tree.getProperty (ids::inputSource, 0);
    // Recorded separately so that a caller can tell a missing menu index from a stored -1.
    r.hasInputSourceMenuIndex = tree.hasProperty (ids::inputSourceMenuIndex);
    if (r.hasInputSourceMenuIndex)
        r.inputSourceMenuIndex = tree.getProperty (ids::inputSourceMenuIndex);

    // A single child with a valid index is enough to rule out the older form, even if it holds
    // nothing but defaults.
    bool applied = false;

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::fixedOutput))
            continue;

        // A child without an index gets -1 and is skipped by the range check.
        const int index = child.getProperty (ids::index, -1);

        if (index >= 0 && index < CurveConfigReading::numOutputs)
        {
            // Replaces the whole entry, so a repeated index does not merge with the earlier
            // child's values.
            r.outputs[index] = FixedOutputSettings::fromValueTree (child);
            applied = true;
        }
    }

    // A node with neither form also ends here: output 0 then has no id, amount 1 and menu index 0.
    if (! applied)
    {
        r.outputs[0] = readSingleOutputForm (tree);
        r.fromSingleOutputForm = true;
    }

    return r;
}

// Writing the default children matters: without them readCurveConfigTree would take the
// single-output path and set fromSingleOutputForm.
juce::ValueTree makeSourceOnlyCurveConfigTree (int inputSource)
{
    juce::ValueTree tree (ids::curveConfig);
    tree.setProperty (ids::inputSource, inputSource, nullptr);

    for (int i = 0; i < CurveConfigReading::numOutputs; ++i)
        tree.appendChild (FixedOutputSettings().toValueTree (i), nullptr);

    return tree;
}

// Mode, extra source and amounts are copied first, so an output whose id leads nowhere still
// returns them, with targetKind none. The id is then tried as a voice destination, a rate id and
// finally a parameter id.
CurveOutputRoute resolveCurveOutputRoute (const FixedOutputSettings& output)
{
    CurveOutputRoute route;
    route.outputMode = output.outputMode;
    route.extraInputSource = output.extraInputSource;
    route.amount = output.amount;
    route.fineAmount = output.fineAmount;

    auto id = output.outputParameterId;

    if (id.isEmpty())
        return route;

    // Older ids come back in their current form through the destination keys.
    const auto key = modulationDestinationKeyFromId (id, output.outputMode);
    // The stored id stays in use when either lookup comes back empty.
    if (! key.empty())
        if (const auto current = parameterIdFromModulationDestinationKey (key); current.isNotEmpty())
            id = current;

    // The order must follow CurveTargetKind from voiceLevel on, because the kind is computed from
    // the position: "voice_filter_cutoff" is entry 3, giving 2 + 3 = 5.
    static const char* const voiceIds[] = { "voice_level", "voice_tune", "voice_fine_tune", "voice_filter_cutoff",
                                            "voice_filter_resonance" };

    for (int i = 0; i < 5; ++i)
    {
        if (id == voiceIds[i])
        {
            route.targetKind = CurveTargetKind::voiceLevel + i;
            return route;
        }
    }

    // Ids count units from 1 and targetIndex from 0, so number 3 becomes unit 2. A number out of
    // range returns with no target instead of going on to the parameter lookup.
    if (const auto n = vortaneRateNumber (id); n != -1)
    {
        if (n >= 1 && n <= parameterids::numVortaneUnits)
        {
            route.targetKind = CurveTargetKind::vortaneRate;
            route.targetIndex = (int32_t) n - 1;
        }
        return route;
    }

    if (const auto index = parameterIndexFromId (id); index >= 0)
    {
        route.targetKind = CurveTargetKind::parameter;
        route.targetIndex = index;
    }

    return route;
}

// A new CurveRoutingState does not take these by itself: its inputSourceTypes start at 0.
const int CurveRoutingState::defaultInputSources[numCurves] = {
    CurveInputSourceType::modWheel, CurveInputSourceType::pitchBend, CurveInputSourceType::velocityNoteOn,
    CurveInputSourceType::channelAftertouch, CurveInputSourceType::note, 0, 0, 0, 0
};

// Call this after any change to routes. The lists are emptied and refilled in place, so no other
// thread may read this state meanwhile.
void CurveRoutingState::rebuildTargetLists() noexcept
{
    // Resetting the count is enough; old entries beyond it are overwritten as slots are appended.
    for (auto& list : byIndex)
        list.count = 0;
    for (auto& list : byUnit)
        list.count = 0;

    for (int curve = 0; curve < numCurves; ++curve)
    {
        for (int output = 0; output < 4; ++output)
        {
            const auto& route = routes[curve][output];
            const auto slot = curveSlotOf (curve, output);

            if (route.targetKind == CurveTargetKind::vortaneRate)
            {
                // For this kind targetIndex is a unit, so it must not be used as a modulation
                // index.
                if (route.targetIndex >= 0 && route.targetIndex < parameterids::numVortaneUnits)
                    appendSlot (byUnit[route.targetIndex], slot);
                continue;
            }

            const auto range = indicesOfKind (route);
            // Output 1 of curve 2 is slot 9; routed to voiceTune, it is appended to the lists of
            // indices 8 to 15.
            for (int i = 0; i < range.count; ++i)
                appendSlot (byIndex[range.first + i], slot);
        }
    }
}
