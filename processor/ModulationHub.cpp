/*
 * Turns the Vortane units and the control curves into published routings, and applies those to
 * parameter values. An edit lands in the units or the curve trees first; rebuildModulationRouting
 * or applyCurveConfig then publishes what readers see. applyModulationToValue gathers both
 * routings with the tap values, phases, controllers and curve tables and passes them to the free
 * function of the same name. During a host restore, writes on the restoring thread go to staged
 * units, and rebuilds from the live units are held back until the staged ones are moved in or
 * dropped.
 */
#include "processor/ModulationHub.h"

#include "engine/ControlModulation.h"
#include "persistence/DefaultVoiceLevelTap.h"
#include "persistence/ModulationMapping.h"
#include "params/ModulationDestinationKeys.h"

#include <algorithm>

namespace
{
constexpr int numCurves = CurveRoutingState::numCurves;

bool isCurve (int curve) noexcept { return curve >= 0 && curve < numCurves; }
// Tests the curve first, then the output: each curve has outputs 0..3, so (8, 3) passes and (8, 4)
// does not.
bool isOutput (int curve, int output) noexcept { return isCurve (curve) && output >= 0 && output < 4; }

// The note curve a new instrument starts with: a straight line from 0.1875 to 0.8489583.
constexpr float noteCurveStart = 0.1875f;
constexpr float noteCurveEnd = 0.8489583f;
constexpr int noteCurve = 4;

// The drawn form of the default note curve, with its two end points at x 0 and 1.
// buildDefaultCurveTrees samples the same line from the same two constants, so the picture and the
// sounding table agree as long as both use them.
juce::ValueTree makeNoteCurveEditorTree()
{
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", 0, nullptr);

    for (const auto& [x, y] : { std::pair<double, double> { 0.0, (double) noteCurveStart },
                               std::pair<double, double> { 1.0, (double) noteCurveEnd } })
    {
        juce::ValueTree point ("Point");
        point.setProperty ("x", x, nullptr);
        point.setProperty ("y", y, nullptr);
        point.setProperty ("isFixed", true, nullptr);
        tree.appendChild (point, nullptr);
    }

    return tree;
}
} // namespace

//==============================================================================
ModulationHub::ModulationHub (CorvaneAudioProcessor& owner, const RawParameterCache& raw,
                              const MidiControllerState& controllerState)
    : processor (owner), rawParameters (raw), controllers (controllerState)
{
    initNeutralTapValues (modulationTapValues);
    initNeutralTapValues (globalTapValues);
    refreshVoiceBaseParameters();

    // The units must exist before the next two calls, which dereference them through
    // writableVortaneDefinitions. The tap goes in before the routing is built, so the first
    // published routing already contains it.
    vortaneDefinitions = std::make_unique<VortaneDefinitions>();
    installDefaultVoiceLevelTap();
    rebuildModulationRouting();
    buildDefaultCurveTrees();
}

//==============================================================================
namespace
{
// The modulation whose processor's host restore runs on this thread, and the units it writes
// meanwhile.
thread_local const void* unitsStagedBy = nullptr;
thread_local VortaneDefinitions* stagedUnitsHere = nullptr;
} // namespace

// Both thread-local pointers are tested: the owner check keeps a second hub used on the same
// thread from writing into this one's staged units. Other threads see null there and get the live
// units.
VortaneDefinitions& ModulationHub::writableVortaneDefinitions() noexcept
{
    return unitsStagedBy == this && stagedUnitsHere != nullptr ? *stagedUnitsHere : *vortaneDefinitions;
}

void ModulationHub::stageVortaneDefinitionsHere (bool staging)
{
    // Ending the staging only takes this thread's view away. The staged units and their flag stay
    // until takeStagedVortaneDefinitions or dropStagedVortaneDefinitions, so end the staging
    // before either frees the units this thread points to.
    if (! staging)
    {
        unitsStagedBy = nullptr;
        stagedUnitsHere = nullptr;
        return;
    }

    // The restore resets the units before it reads any: the defaults are where it starts.
    stagedVortaneDefinitions = std::make_unique<VortaneDefinitions>();
    // Raised before this thread writes any staged unit, so a rebuild from the live units on
    // another thread leaves the restore's routing standing.
    vortaneUnitsStaged.store (true);
    unitsStagedBy = this;
    stagedUnitsHere = stagedVortaneDefinitions.get();
}

void ModulationHub::takeStagedVortaneDefinitions()
{
    // Nothing is staged when a restore was dropped or already taken, so a repeated call changes
    // nothing and rebuilds nothing.
    if (stagedVortaneDefinitions == nullptr)
        return;

    // In place: the editor's tabs hold references to the units.
    *vortaneDefinitions = std::move (*stagedVortaneDefinitions);
    stagedVortaneDefinitions.reset();
    // Cleared before the rebuild: with the flag still up, rebuildModulationRouting would return
    // early on a thread that uses the live units, and the moved units would get no routing.
    vortaneUnitsStaged.store (false);
    rebuildModulationRouting();
}

void ModulationHub::dropStagedVortaneDefinitions()
{
    stagedVortaneDefinitions.reset();
    vortaneUnitsStaged.store (false);
}

const VortaneDefinitions& ModulationHub::getUnitsForSave() const noexcept
{
    return stagedVortaneDefinitions != nullptr ? *stagedVortaneDefinitions : *vortaneDefinitions;
}

void ModulationHub::installDefaultVoiceLevelTap()
{
    ::installDefaultVoiceLevelTap (writableVortaneDefinitions()[0]);
}

void ModulationHub::resetModulationToDefaults()
{
    // Assigned in place, so references to the units stay valid. On a restoring thread this resets
    // the staged units and leaves the live ones alone.
    writableVortaneDefinitions() = VortaneDefinitions();
    installDefaultVoiceLevelTap();
    rebuildModulationRouting();
}

void ModulationHub::rebuildModulationRouting()
{
    // The address tells which set this thread works on: a restoring thread gets the staged units
    // and publishes from them at once, while any other thread gets the live units and is subject
    // to the check below.
    const auto& units = writableVortaneDefinitions();

    // The routing of a restore's staged units stands until they are moved in, which
    // rebuilds it from them.
    if (&units == vortaneDefinitions.get() && vortaneUnitsStaged.load())
        return;

    routingPublisher.rebuild ([&units] (ModulationRoutingSnapshot& snapshot) { fillModulationRoutingSnapshot (snapshot, units); });
    processor.notifyRoutingChanged();
}

void ModulationHub::refreshVoiceBaseParameters() noexcept
{
    // A parameter without value storage reads as its fallback, so every field gets a usable
    // number: a missing level gives 100, a missing cutoff 15000.
    const auto read = [] (const RawParameterCache::Value value, float fallback) noexcept
    { return value != nullptr ? value->load (std::memory_order_relaxed) : fallback; };

    for (int i = 0; i < 8; ++i)
    {
        auto& base = voiceBaseParameters;
        base.level[i] = read (rawParameters.level[i], 100.0f);
        base.coarseTune[i] = read (rawParameters.coarseTune[i], 0.0f);
        base.fineTune[i] = read (rawParameters.fineTune[i], 0.0f);
        base.filterCutoff[i] = read (rawParameters.filterCutoff[i], 15000.0f);
        base.filterResonance[i] = read (rawParameters.filterResonance[i], 1.0f);
    }
}

const VortaneData* ModulationHub::getRuntimeUnit (int unit) const noexcept
{
    return unit >= 0 && unit < VortaneDefinitions::numUnits ? runtimeUnits[unit] : nullptr;
}

// Keeps only the pointer, so the caller's data must outlive its use in the block. An index outside
// the range is ignored.
void ModulationHub::setRuntimeUnit (int unit, const VortaneData* data) noexcept
{
    if (unit >= 0 && unit < VortaneDefinitions::numUnits)
        runtimeUnits[unit] = data;
}

bool ModulationHub::getLastVoiceVortaneState (int unit, VortaneVoiceRecord& out) const noexcept
{
    // The scope is read from the live units, not from staged ones. Scope 1 is a global unit, which
    // has no state per voice to report.
    if (unit < 0 || unit >= VortaneDefinitions::numUnits || vortaneDefinitions == nullptr
        || (*vortaneDefinitions)[unit].scope == 1)
        return false;

    return vortaneVoiceExchange.read (unit, out);
}

//==============================================================================
void ModulationHub::buildDefaultCurveTrees()
{
    // Sources and cleared routes of all curves are published in one change, so no reader sees
    // defaults mixed with earlier routes. Curves that have a source are configured again below.
    curveRouting.change ([] (CurveRoutingState& routing)
    {
        for (int c = 0; c < numCurves; ++c)
        {
            routing.inputSourceTypes[c] = CurveRoutingState::defaultInputSources[c];
            for (auto& route : routing.routes[c])
                route = {};
        }

        routing.rebuildTargetLists();
    });

    // A save or an editor on another thread may be reading them.
    const juce::ScopedLock lock (curveTreesLock);

    for (auto& tree : curveEditorTrees)
        tree = {};

    for (int c = 0; c < numCurves; ++c)
    {
        const auto source = CurveRoutingState::defaultInputSources[c];
        auto table = ControlCurveTable::identity();

        // A curve without a source needs no applyCurveConfig: the change above already set its
        // source and emptied its routes. It still gets the identity table.
        if (source == CurveInputSourceType::none)
        {
            curveConfigTrees[c] = {};
        }
        else
        {
            auto config = makeSourceOnlyCurveConfigTree (source);

            if (c == noteCurve)
            {
                curveEditorTrees[c] = makeNoteCurveEditorTree();

                FixedOutputSettings toTune;
                toTune.inputSourceMenuIndex = 0;
                toTune.outputParameterId = "voice_tune";
                // Replaces the properties of the first output's node. A ValueTree is a handle on
                // shared data, so config sees the change, and it has to happen before
                // applyCurveConfig reads config into routes.
                config.getChild (0).copyPropertiesFrom (toTune.toValueTree (0), nullptr);

                // Sample i lies i/256 along the line: sample 0 is 0.1875 and sample 128 about
                // 0.5182, halfway to 0.8489583.
                for (int i = 0; i < ControlCurveTable::numSamples; ++i)
                    table.samples[i] = noteCurveStart + (noteCurveEnd - noteCurveStart) * (float) i / 256.0f;
                table.valid = true;
            }

            curveConfigTrees[c] = config;
            applyCurveConfig (c, config);
        }

        controlCurveTables[c].publish (table);
    }
}

void ModulationHub::applyCurveConfig (int curve, const juce::ValueTree& curveConfigTree)
{
    if (! isCurve (curve))
        return;

    const auto reading = readCurveConfigTree (curveConfigTree);

    // Resolved before the change begins, so the change itself only copies finished routes.
    CurveOutputRoute routes[CurveConfigReading::numOutputs];
    for (int j = 0; j < CurveConfigReading::numOutputs; ++j)
        routes[j] = resolveCurveOutputRoute (reading.outputs[j]);

    curveRouting.change ([&] (CurveRoutingState& routing)
    {
        routing.inputSourceTypes[curve] = reading.inputSource;
        std::copy (std::begin (routes), std::end (routes), routing.routes[curve]);
        // The lists by modulation index derive from the routes, so they are rebuilt in the same
        // change; otherwise getCurveSlotForIndex would answer from the earlier routes.
        routing.rebuildTargetLists();
    });
}

void ModulationHub::setCurveTrees (int curve, const juce::ValueTree& curveEditorTree,
                                           const juce::ValueTree& curveConfigTree)
{
    if (! isCurve (curve))
        return;

    {
        // Covers only the swap of both handles, so copyCurveTrees never pairs a new editor tree
        // with an old configuration. The routing is applied after the lock is released.
        const juce::ScopedLock lock (curveTreesLock);
        curveEditorTrees[curve] = curveEditorTree;
        curveConfigTrees[curve] = curveConfigTree;
    }

    applyCurveConfig (curve, curveConfigTree);
}

juce::ValueTree ModulationHub::getCurveEditorTree (int curve) const
{
    const juce::ScopedLock lock (curveTreesLock);
    return isCurve (curve) ? curveEditorTrees[curve] : juce::ValueTree();
}

juce::ValueTree ModulationHub::getCurveConfigTree (int curve) const
{
    const juce::ScopedLock lock (curveTreesLock);
    return isCurve (curve) ? curveConfigTrees[curve] : juce::ValueTree();
}

void ModulationHub::copyCurveTrees (juce::ValueTree (&editors)[CurveRoutingState::numCurves],
                                            juce::ValueTree (&configs)[CurveRoutingState::numCurves]) const
{
    const juce::ScopedLock lock (curveTreesLock);
    std::copy (std::begin (curveEditorTrees), std::end (curveEditorTrees), editors);
    std::copy (std::begin (curveConfigTrees), std::end (curveConfigTrees), configs);
}

int ModulationHub::getCurveInputSourceType (int curve) const noexcept
{
    // The temporary reader lives to the end of the return expression, long enough for the value to
    // be copied out.
    return isCurve (curve) ? readCurveRouting()->inputSourceTypes[curve] : 1;
}

void ModulationHub::setCurveInputSourceType (int curve, int type)
{
    if (! isCurve (curve))
        return;

    // Changes the published source alone: the stored configuration tree keeps its own, and the
    // next applyCurveConfig for this curve replaces this one.
    curveRouting.change ([curve, type] (CurveRoutingState& routing) { routing.inputSourceTypes[curve] = type; });
}

void ModulationHub::rebuildCurveTargetLists()
{
    curveRouting.change ([] (CurveRoutingState& routing) { routing.rebuildTargetLists(); });
}

void ModulationHub::uploadCurveTable (int curve, const float* samples)
{
    // The caller's array must hold at least ControlCurveTable::numSamples floats; null leaves the
    // table as it is.
    if (! isCurve (curve) || samples == nullptr)
        return;

    ControlCurveTable table;
    std::copy (samples, samples + ControlCurveTable::numSamples, table.samples);
    table.valid = true;
    controlCurveTables[curve].publish (table);
}

const PublishedCurveTable& ModulationHub::getCurveTable (int curve) const noexcept
{
    return controlCurveTables[std::clamp (curve, 0, numCurves - 1)];
}

//==============================================================================
int ModulationHub::getCurveSlotForIndex (int index, int position) const noexcept
{
    if (index < 0 || index >= parameterids::numModulationIndices || position < 0
        || position >= CurveTargetList::maxSlots)
        return -1;

    // The reader is a named local because list refers into the routing it holds. The count and the
    // slot therefore come from the same routing.
    const auto routing = readCurveRouting();
    const auto& list = routing->byIndex[index];
    return position < list.count ? list.slots[position] : -1;
}

int ModulationHub::getCurveSlotCountForIndex (int index) const noexcept
{
    if (index < 0 || index >= parameterids::numModulationIndices)
        return 0;

    return readCurveRouting()->byIndex[index].count;
}

float ModulationHub::getCurveOutputAmount (int curve, int output) const noexcept
{
    if (! isOutput (curve, output))
        return 1.0f;

    // Copies the route, so amount and fineAmount belong together even if a new routing is
    // published before they are combined.
    const auto route = readCurveRouting()->routes[curve][output];
    return clampedCurveOutputAmount (route.amount, route.fineAmount);
}

int ModulationHub::getCurveOutputMode (int curve, int output) const noexcept
{
    return isOutput (curve, output) ? readCurveRouting()->routes[curve][output].outputMode : 0;
}

int ModulationHub::getCurveOutputExtraSource (int curve, int output) const noexcept
{
    return isOutput (curve, output) ? readCurveRouting()->routes[curve][output].extraInputSource : 0;
}

ModulationHub::CurveOutputApplication ModulationHub::getCurveOutputApplication (int curve, int output) const noexcept
{
    if (! isOutput (curve, output))
        return {};

    // One read supplies all three fields. Calling the three single getters instead could mix two
    // routings when a change is published between them.
    const auto route = readCurveRouting()->routes[curve][output];
    return { route.extraInputSource, route.outputMode, clampedCurveOutputAmount (route.amount, route.fineAmount) };
}

float ModulationHub::applyModulationToValue (int index, float value, float rangeStart, float rangeEnd) const noexcept
{
    ModulationInputs inputs;
    inputs.routing = getCurrentRouting();
    inputs.tapValues = modulationTapValues;
    inputs.globalPhases = vortaneGlobalPhases;
    inputs.controllers = &controllers;
    inputs.curveTables = controlCurveTables;
    // Must stay alive until the call below returns, since inputs holds only a bare pointer to the
    // routing it keeps.
    const auto curves = readCurveRouting();
    inputs.curveRouting = &*curves;
    return ::applyModulationToValue (inputs, index, value, rangeStart, rangeEnd);
}

// Layer positions use modulation indices 32..55 and delay positions 460..471: layer 5 on axis 1 is
// 32 + 8 + 5 = 45, and delay 3 on axis 2 is 460 + 8 + 3 = 471.
float ModulationHub::getModulatedPanPosition (bool delay, int source, int axis) const noexcept
{
    if (axis < 0 || axis >= 3 || source < 0 || source >= (delay ? 4 : 8))
        return 0.0f;

    const auto* raw = delay ? rawParameters.delayChannelPan[axis][source][0] : rawParameters.layerChannelPan[axis][source][0];
    const auto channelIndex = delay ? rawParameters.delayChannelPanIndex[axis][source][0]
                                    : rawParameters.layerChannelPanIndex[axis][source][0];
    // The source's own pan position has a modulation index but no parameter: taps aimed at it
    // move the channel-0 pan.
    const auto sourceIndex = delay ? 460 + 4 * axis + source : 32 + 8 * axis + source;

    auto value = raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
    // The two passes are chained: the second starts from the first one's result, so modulation of
    // the channel and of the source's own position both count. A missing parameter starts at the
    // centre, 0.
    value = applyModulationToValue (channelIndex, value, -1.0f, 1.0f);
    value = applyModulationToValue (sourceIndex, value, -1.0f, 1.0f);
    return std::clamp (value, -1.0f, 1.0f);
}
