// Preparation and release of the block render, and the per-block routing snapshot.

#include "processor/BlockRender.h"

#include "processor/AtomicParameterReads.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/DelayOutputStage.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"
#include "processor/ModulationHub.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Resizes only when the shape differs, so preparing twice with the same sizes keeps the
    storage. */
void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    // The old samples are not kept and new space is not cleared, so after a real resize the
    // contents are undefined until something writes them.
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize (channels, samples, false, false, false);
}

/** Zero channels and zero samples, storage freed. */
void emptyBuffer (juce::AudioBuffer<float>& buffer)
{
    buffer = juce::AudioBuffer<float>();
}

// Built before main, so that resetting a private unit copies into storage it already has.
const VortaneData defaultVortaneUnit;

using atomicparameterreads::isOn;
using atomicparameterreads::load;
} // namespace

BlockRender::AudioVortaneUnit::AudioVortaneUnit()
{
    // Room for every tap a unit can hold, so copying a unit in never allocates for them.
    VortaneData full;
    for (int t = 0; t < VortaneData::maxTaps; ++t)
        full.addTap (ModulationTap());
    unit = full;
    // The full unit only served to acquire storage. The default replaces it here, so a new unit
    // does not start with a full set of blank taps.
    assignDefaults();
}

void BlockRender::AudioVortaneUnit::assignDefaults() noexcept
{
    unit = defaultVortaneUnit;
}

BlockRender::BlockRender (CorvaneAudioProcessor& p)
    : processor (p), raw (p.getRawParameters()), switches (p.getDiagnosticSwitches()), voices (p)
{
}

// Delegates first, so the processor references and voices exist before the layers are attached.
// With the one-argument constructor the layers have to be attached separately before prepare,
// which dereferences them without a check.
BlockRender::BlockRender (CorvaneAudioProcessor& p, RenderLayerAccess& layerAccess) : BlockRender (p)
{
    attachLayers (layerAccess);
}

BlockRender::~BlockRender() = default;

// Converts a master parameter into the form the pitch and gain code reads, so the powers are
// worked out when a value is stored and not in each snapshot. An id outside the four names changes
// nothing and returns false, which tells the caller that the value was not taken.
bool BlockRender::storeMasterValue (const juce::String& id, float value)
{
    // A volume of 50 is stored as a gain of 0.5. Transpose is cut to whole semitones towards zero,
    // so 7.9 counts as 7, and 12 gives a ratio of 2. Fine tune counts in cents, so 100 gives
    // 2^(1/12), about 1.0595.
    if (id == "master_volume")
        masterGain.store (value / 100.0f);
    else if (id == "master_tune")
        masterTune.store (value);
    else if (id == "master_transpose")
        masterTransposeRatio.store (std::pow (2.0f, (float) (int) value / 12.0f));
    else if (id == "master_fine_tune")
        masterFineTuneRatio.store (std::pow (2.0f, value / 1200.0f));
    else
        return false;

    return true;
}

//==============================================================================
void BlockRender::prepare (double sampleRate, int blockSize)
{
    profiler.configureFromEnvironment();
    prepareDiagnosticStores();

    auto& outputLayout = processor.getOutputBusLayout();
    auto& delayOutputStage = processor.getDelayOutputStage();
    // The layout has to be prepared before it is read: the surround scene, the voices and the
    // output channel count below all take their values from it.
    outputLayout.prepare();
    const auto& currentLayout = outputLayout.getCurrentLayout();
    const int currentOutputChannelCount = outputLayout.getCurrentOutputChannelCount();

    prepareLayers (sampleRate, blockSize);

    // Twelve channels are allocated whatever the current output count is, so the size of these
    // buffers depends on the block size alone.
    sizeBuffer (scratch.captureInput, 12, blockSize);
    sizeBuffer (scratch.captureOutput, 12, blockSize);

    for (int i = 0; i < numLayers; ++i)
    {
        sizeBuffer (scratch.layerOutput[i], 12, blockSize);
        sizeBuffer (scratch.layerMono[i], 1, blockSize);
        sizeBuffer (scratch.layerRecordSource[i], 1, blockSize);
        sizeBuffer (scratch.layerVoice[i], 12, blockSize);
    }

    sizeBuffer (scratch.monitor, 1, blockSize);

    // With its switch off a comparison buffer gets zero channels, so the diagnostic storage is
    // only paid for when the comparison is wanted. The delay inputs below follow the same rule.
    for (auto& buffer : scratch.compareLayerMono)
        sizeBuffer (buffer, switches.compareSampleAccurateLayerSourcePreparation ? 1 : 0, blockSize);

    for (auto& delay : scratch.compareDelayInputs)
        for (auto& buffer : delay)
            sizeBuffer (buffer, switches.compareSampleAccurateDelaySourcePreparation ? 1 : 0, blockSize);

    delayOutputStage.resetChangeDetection();
    processor.getSurroundScene().prepare (sampleRate, blockSize, currentLayout);

    delayOutputStage.prepare (sampleRate, blockSize);

    voices.prepare (sampleRate, blockSize, currentOutputChannelCount, currentLayout);

    renderOutputChannelCount = currentOutputChannelCount;
    // The published count is limited to the channels that can be metered, while
    // renderOutputChannelCount keeps the full number.
    processor.getDisplayFields().outputLevelCount.store (std::clamp (currentOutputChannelCount, 0, sablor::maxMeteredChannels));

    // A block of 512 samples reserves 9 * 512 + 2560 = 7168 bytes. A negative block size counts as
    // 0 and still leaves the fixed 2560. Reserving here means that events within this size need no
    // growth while rendering.
    midiReserveBytes = 9 * std::max (0, blockSize) + 2560;
    for (auto& midi : midiScratch)
        midi.ensureSize ((size_t) midiReserveBytes);
    pieceMidi.ensureSize ((size_t) midiReserveBytes);

    layers->resetRecordFadeGains();

    // Each private unit returns to its default with serial 0, and the hub is given null for it, so
    // no runtime unit registered before this preparation stays in use.
    for (int u = 0; u < 9; ++u)
    {
        audioVortaneUnits[u].assignDefaults();
        localVortaneSerials[u] = 0;
        processor.getModulationHub().setRuntimeUnit (u, nullptr);
    }

    // Voices take their layer flags before the first note.
    voices.getFlagsDirty().store (true);

    // The host is told only when a nonzero latency is really replaced by 0. Preparing again finds
    // 0 and skips the notification.
    if (processor.getLatencySamples() != 0)
    {
        processor.setLatencySamples (0);
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withLatencyChanged (true));
    }

    // From now until destruction the timer turns the flags into engine work.
    processor.startTimer (15);
}

// Brings each slot to the new rate, then its engine layer, then its record input buffers. It
// relies on attached layers and runs again at each preparation, since the smoothers, filters and
// record buffers all depend on the rate.
void BlockRender::prepareLayers (double rate, int blockSize)
{
    for (int i = 0; i < numLayers; ++i)
    {
        auto& slot = layers->slot (i);
        slot.prepareLevelSmoother (rate, 0.05f);
        slot.prepareTrim (rate, 0.05f);
        slot.prepareChannelFilters (rate);

        auto& layer = slot.getLayer();
        layer.setNodeLengthRow (i);
        layer.setSampleRate (rate);
        layer.prepare (rate);
        layer.setMaximumBlockSize (blockSize);

        // The length comes from a table entry per layer, so layers may hold record inputs of
        // different lengths.
        layers->recordInputs (i).allocateRecordInputBuffers (rate, sablor::recordInputBufferLengths[i]);
    }
}

// Gives back the scratch storage. The next prepare finds that the shapes no longer match, so
// sizeBuffer allocates them again; until then the buffers have no channels to write to.
void BlockRender::releaseScratchBuffers()
{
    emptyBuffer (scratch.captureInput);
    emptyBuffer (scratch.captureOutput);

    for (int i = 0; i < numLayers; ++i)
    {
        emptyBuffer (scratch.layerOutput[i]);
        emptyBuffer (scratch.layerMono[i]);
        emptyBuffer (scratch.layerRecordSource[i]);
    }

    for (auto& buffer : scratch.layerVoice)
        emptyBuffer (buffer);

    emptyBuffer (scratch.monitor);

    for (auto& delay : scratch.delayWork)
        for (auto& buffer : delay)
            emptyBuffer (buffer);

    for (auto& buffer : scratch.compareLayerMono)
        emptyBuffer (buffer);

    for (auto& delay : scratch.compareDelayInputs)
        for (auto& buffer : delay)
            emptyBuffer (buffer);

    midiReserveBytes = 0;
}

//==============================================================================
float BlockRender::getLayerPitchRatio (int layer) const noexcept
{
    // An index outside the layers yields 1, which leaves pitch unchanged, and keeps the parameter
    // arrays from being read out of bounds.
    if (layer < 0 || layer >= numLayers)
        return 1.0f;

    // Uses the same formula and inputs as layerPitch in buildRoutingSnapshot, so both agree while
    // the parameters stand still. A change to one has to be made in the other. Transpose is
    // rounded to whole semitones first, so 6.6 counts as 7.
    return makeLayerPitch (load (raw.coarseTune[layer]), load (raw.fineTune[layer]),
                           std::round (load (raw.transpose[layer])), getMasterTune(),
                           getMasterTransposeRatio(), getMasterFineTuneRatio())
        .pitchRatio;
}

// Gathers the gates, pitches and placements into one value, so the render can work from a single
// set of readings. The solo flags are settled first because each gate and each delay's silence
// depends on whether any other source is soloed.
RoutingSnapshot BlockRender::buildRoutingSnapshot() const noexcept
{
    RoutingSnapshot s;
    const auto& sw = switches;

    // The diagnostic switches below take other routes to the same values.
    const bool directGates = sw.disableSampleAccurateRoutingSnapshot;

    // The usual route stops at the first soloed layer, while the direct route visits them all.
    // Both end with the same flag.
    for (int i = 0; i < numLayers && (directGates || ! s.anyLayerSoloed); ++i)
        s.anyLayerSoloed = s.anyLayerSoloed || isOn (raw.solo[i]);

    for (int d = 0; d < numDelays && ! s.anyDelaySoloed; ++d)
        s.anyDelaySoloed = load (raw.delaySolo[d]) > 0.5f;

    // Read once ahead of the loop, so the layers share the same master values even if one is
    // stored while the snapshot is being built.
    const auto masterTune = getMasterTune();
    const auto masterTranspose = getMasterTransposeRatio();
    const auto masterFine = getMasterFineTuneRatio();

    // Shared by layers and delays; the delay flag and source number select the matching entry in
    // the modulation hub.
    const auto fillPlacement = [this] (RoutingSnapshot::Placement& p, const RawParameterCache::Value (&panner)[6],
                                       const int32_t (&indices)[3], bool delay, int source)
    {
        float position[3];
        // Only the three position axes are modulated here. The result is clamped again, so a
        // modulated 1.3 would be stored as 1, and later panning can rely on -1..1.
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = std::clamp (processor.applyModulationToValue (indices[axis], load (panner[axis]), -1.0f, 1.0f),
                                         -1.0f, 1.0f);

        p.x = position[0];
        p.y = position[1];
        p.z = position[2];
        // Extents are percentages turned into fractions, so 50 becomes 0.5. They are taken from
        // the parameter without modulation.
        p.extentX = load (panner[3]) / 100.0f;
        p.extentY = load (panner[4]) / 100.0f;
        p.extentZ = load (panner[5]) / 100.0f;
        p.channelX = processor.getModulationHub().getModulatedPanPosition (delay, source, 0);
        p.channelY = processor.getModulationHub().getModulatedPanPosition (delay, source, 1);
        p.channelZ = processor.getModulationHub().getModulatedPanPosition (delay, source, 2);
    };

    for (int i = 0; i < numLayers; ++i)
    {
        if (directGates)
        {
            // Mute wins over solo: a layer that is both stays silenced. With another layer soloed,
            // an unsoloed layer at level 80 keeps level 0.8 but gets effectiveLevel 0, so the set
            // level remains available.
            auto& gate = s.layerGates[i];
            gate.hasContent = processor.layerHasContent (i) ? 1 : 0;
            gate.solo = isOn (raw.solo[i]);
            gate.mute = isOn (raw.mute[i]);
            gate.midiMute = isOn (raw.midiMute[i]);
            gate.silenced = gate.mute || (s.anyLayerSoloed && ! gate.solo);
            gate.level = load (raw.level[i]) / 100.0f;
            gate.effectiveLevel = gate.silenced ? 0.0f : gate.level;
        }
        else
        {
            s.layerGates[i] = makeLayerGate (processor.layerHasContent (i) ? 1 : 0, s.anyLayerSoloed, isOn (raw.solo[i]),
                                             isOn (raw.mute[i]), isOn (raw.midiMute[i]),
                                             load (raw.level[i]) / 100.0f);
        }

        s.layerPitch[i] = makeLayerPitch (load (raw.coarseTune[i]), load (raw.fineTune[i]),
                                          std::round (load (raw.transpose[i])), masterTune, masterTranspose, masterFine);

        // The cache is indexed by value first and layer second, while fillPlacement wants the six
        // values of one source side by side.
        const RawParameterCache::Value panner[6] = { raw.layerPanner[0][i], raw.layerPanner[1][i],
                                                     raw.layerPanner[2][i], raw.layerPanner[3][i],
                                                     raw.layerPanner[4][i], raw.layerPanner[5][i] };
        const int32_t indices[3] = { raw.layerPannerIndex[0][i], raw.layerPannerIndex[1][i],
                                     raw.layerPannerIndex[2][i] };
        auto& placement = s.layerPlacement[i];
        fillPlacement (placement, panner, indices, false, i);

        // Bit k stands for speaker k, so speakers 0 and 2 alone give binary 101, or 5. Eleven
        // speakers fit in the 16 bits.
        placement.speakerMask = 0;
        for (int k = 0; k < 11; ++k)
            if (isOn (raw.layerSpeakerEnable[i][k]))
                placement.speakerMask = (uint16_t) (placement.speakerMask | (1u << k));
    }

    for (int d = 0; d < numDelays; ++d)
    {
        auto& placement = s.delayPlacement[d];
        // The layer operations' rule; the two differ only for a switch value of exactly 0.5.
        placement.silenced = sw.disableSampleAccurateDelayMuteSolo
                               ? processor.isDelaySilenced (d)
                               : load (raw.delayMute[d]) > 0.5f
                                     || (s.anyDelaySoloed && ! (load (raw.delaySolo[d]) > 0.5f));

        const RawParameterCache::Value panner[6] = { raw.delayPanner[0][d], raw.delayPanner[1][d],
                                                     raw.delayPanner[2][d], raw.delayPanner[3][d],
                                                     raw.delayPanner[4][d], raw.delayPanner[5][d] };
        const int32_t indices[3] = { raw.delayPannerIndex[0][d], raw.delayPannerIndex[1][d],
                                     raw.delayPannerIndex[2][d] };
        fillPlacement (placement, panner, indices, true, d);

        // Unlike a layer's level this is not divided by 100. Modulation is applied first and the
        // result is held to 0..4.
        placement.outputLevel = std::clamp (processor.applyModulationToValue (raw.delayOutputLevelIndex[d],
                                                                    load (raw.delayOutputLevel[d]), 0.0f, 4.0f),
                                            0.0f, 4.0f);

        placement.speakerMask = 0;
        // Each step shifts the bits gathered so far and adds the next speaker at the bottom. With
        // speakers 0 and 2 on, the mask goes 1, 2, 5 for k = 2, 1, 0, the same value the other
        // branch builds.
        if (sw.disableSampleAccurateDelaySpeakerMask)
        {
            // Built from the highest speaker down.
            for (int k = 10; k >= 0; --k)
                placement.speakerMask = (uint16_t) ((placement.speakerMask << 1) | (isOn (raw.delaySpeakerEnable[d][k]) ? 1u : 0u));
        }
        else
        {
            for (int k = 0; k < 11; ++k)
                if (isOn (raw.delaySpeakerEnable[d][k]))
                    placement.speakerMask = (uint16_t) (placement.speakerMask | (1u << k));
        }
    }

    return s;
}
