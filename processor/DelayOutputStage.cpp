// The delay lines' block work and the output stage: sends, delay processing, the surround
// output, master gain and meters.

#include "processor/DelayOutputStage.h"

#include "processor/AtomicParameterReads.h"
#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Indices into a delay's five work buffers. The pending pair collects what other delays send in
// process, and prepareSources moves it into the filter inputs of the next block.
constexpr int preFilterWork = 0, postFilterWork = 1, outputWork = 2, pendingPreWork = 3, pendingPostWork = 4;

using atomicparameterreads::isOn;
using atomicparameterreads::load;

// Looks at channel 0 only, which is enough for the mono work buffers. The cleared flag spares the
// scan, and the test is for exact zero, so even a very faint tail counts as signal.
bool holdsSignal (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return false;

    const auto m = std::min (buffer.getNumSamples(), n);
    const auto* data = buffer.getReadPointer (0);
    for (int i = 0; i < m; ++i)
        if (data[i] != 0.0f)
            return true;
    return false;
}

/** Resizes only when the shape differs, so preparing twice with the same sizes keeps the
    storage. */
void sizeWorkBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    // The old content is dropped and new storage is not asked to be zeroed, which is why prepare
    // clears the buffer afterwards.
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize (channels, samples, false, false, false);
}
} // namespace

// Everything passed in is kept by reference, including the arrays inside Buffers, so all of it
// must outlive the stage.
DelayOutputStage::DelayOutputStage (CorvaneAudioProcessor& p, const RawParameterCache& r, const DiagnosticSwitches& sw,
                                    const OutputBusLayout& l, SurroundScene& s, Buffers b)
    : processor (p), raw (r), switches (sw), layout (l), scene (s), buffers (b)
{
}

//==============================================================================
void DelayOutputStage::prepare (double rate, int blockSize)
{
    for (int d = 0; d < numDelays; ++d)
    {
        delayLines[d].prepare (rate, blockSize);

        for (auto& buffer : buffers.delayWork[d])
        {
            sizeWorkBuffer (buffer, 1, blockSize);
            if (! buffer.hasBeenCleared())
                buffer.clear();
        }

        auto& ramp = outputLevelRamps[d];
        ramp.targetValue = 1.0f;
        ramp.reset (rate, 0.05f);
        limiterGains[d] = 1.0f;
    }

    // The share of the remaining distance covered per sample for a time constant of 50 ms, so the
    // release lasts equally long at any sample rate. At 48000 Hz this is 1 - exp(-1/2400), about
    // 0.000417.
    limiterRelease = (float) (1.0 - std::exp (-1.0 / (0.05 * rate)));
}

void DelayOutputStage::resetChangeDetection() noexcept
{
    for (int d = 0; d < numDelays; ++d)
    {
        // NaN never equals anything, so the first block applies every level.
        changes.lastOutputLevel[d] = std::numeric_limits<float>::quiet_NaN();
        changes.muted[d] = load (raw.delayMute[d]) > 0.5f;

        bool silent = true;
        // Silent means that all eight sends are exactly zero, which is stricter than the
        // minimumSendGain test in snapshotParameters.
        for (int j = 0; j < numLayers; ++j)
            silent = silent && load (raw.delayLayerSend[d][j]) == 0.0f;
        changes.sendsSilent[d] = silent;
    }

    for (auto& word : changes.words)
        word = 0;
}

// Unlike prepare, this keeps every size and so allocates nothing.
void DelayOutputStage::reset() noexcept
{
    for (int d = 0; d < numDelays; ++d)
    {
        delayLines[d].reset();

        for (auto& work : buffers.delayWork[d])
            work.clear();

        // The ramp is put at unity with no steps left, so no old glide continues. The NaN below
        // then makes the next snapshot set the real level.
        auto& ramp = outputLevelRamps[d];
        ramp.currentValue = ramp.targetValue = 1.0f;
        ramp.stepsRemaining = 0;
        changes.lastOutputLevel[d] = std::numeric_limits<float>::quiet_NaN();
        limiterGains[d] = 1.0f;
    }
}

//==============================================================================
int DelayOutputStage::mainOutputChannels (const juce::AudioBuffer<float>& buffer) const noexcept
{
    // The layout may name more channels than the host's buffer holds. The clamp keeps the channel
    // loops inside the buffer: a layout of 12 with a 2-channel buffer gives 2.
    return std::clamp (layout.getCurrentOutputChannelCount(), 0, buffer.getNumChannels());
}

//==============================================================================
void DelayOutputStage::snapshotParameters (const RoutingSnapshot& routing, int n) noexcept
{
    const auto& sw = switches;
    // Read once, so the four delays work out their times from the same tempo.
    const auto bpm = processor.getBlockRender().getTempoBpm();

    for (int d = 0; d < numDelays; ++d)
    {
        auto& line = delayLines[d];
        auto& work = buffers.delayWork[d];

        auto outputLevel = routing.delayPlacement[d].outputLevel;
        if (! sw.disableSampleAccurateDelayOutputLevel)
            outputLevel = std::clamp (outputLevel, 0.0f, 4.0f);

        bool anyLayerSend = false;
        auto& gains = sendGains.delays[d];
        for (int l = 0; l < numLayers; ++l)
        {
            const auto p = processor.applyModulationToValue (raw.delaySendIndex[d][l], load (raw.delayLayerSend[d][l]), 0.0f, 4.0f);
            const auto post = isOn (raw.delayLayerPostFilter[d][l]);
            const auto s = sw.disableSampleAccurateDelayLayerSend ? p : std::clamp (p, 0.0f, 4.0f);
            // A layer feeds a delay either before or after its filter, not both. A send of 0.5
            // with the post switch on gives pre 0 and post 0.5.
            gains.pre[l] = post ? 0.0f : s;
            gains.post[l] = post ? s : 0.0f;
            anyLayerSend = anyLayerSend || p > minimumSendGain;
        }

        // Sends left by other delays in the previous block keep this delay active even when no
        // layer feeds it. This must be checked before prepareSources takes them.
        const bool hasTail = holdsSignal (work[pendingPreWork], n) || holdsSignal (work[pendingPostWork], n);

        // A delay's send to itself is its feedback.
        auto feedback = load (raw.delaySend[d][d]);
        if (! sw.disableSampleAccurateDelayFeedback)
            feedback = std::clamp (feedback, 0.0f, 4.0f);
        const auto feedbackPost = isOn (raw.delaySendPostFilter[d][d]);

        const auto frequency = std::clamp (processor.applyModulationToValue (raw.delayFilterFreqIndex[d],
                                                                   load (raw.delayFilterFreq[d]), 20.0f, 20000.0f),
                                           20.0f, 20000.0f);
        const auto truncatedType = (int) load (raw.delayFilterType[d]);
        // Any type other than 1 becomes 0, so a stored 2 acts as 0; with the switch set, the 2 is
        // passed on as it is.
        const auto type = sw.disableSampleAccurateDelayFilter ? truncatedType : (truncatedType == 1 ? 1 : 0);
        const auto bypass = load (raw.delayFilterEnabled[d]) < 0.5f;

        const auto applyFilter = [&]
        {
            line.setFilterFrequency (frequency);
            line.setFilterType (type);
            line.setFilterBypassed (bypass);
            line.setFeedbackBypassesFilter (feedbackPost);
        };
        // Applied before the decision, so a delay that is silenced or idle in this block still
        // follows its filter parameters.
        applyFilter();

        const auto time = delayTimeMs (load (raw.delaySync[d]) > 0.5f, (int) load (raw.delaySyncDivision[d]),
                                       load (raw.delayNoteDotted[d]) > 0.5f, load (raw.delayNoteTriplet[d]) > 0.5f, bpm,
                                       load (raw.delayTimeMs[d]));

        const bool skip = routing.delayPlacement[d].silenced;
        const bool active = anyLayerSend || hasTail || feedback > minimumSendGain;
        // The skipped and idle flags passed here are still those of the previous block, which lets
        // the decision see a change of state. They must not be overwritten before this call.
        const auto decision = decideDelayBlock (skip, active, outputLevel, skipped[d], idle[d],
                                                changes.lastOutputLevel[d],
                                                sw.disableSampleAccurateDelayParameterSnapshot);

        if (decision.resetNow)
        {
            line.reset();
            // The limiter restarts with the line, so gain reduction caused by the discarded signal
            // does not hold down the new one.
            limiterGains[d] = 1.0f;
        }

        skipped[d] = skip;
        idle[d] = decision.idle;

        if (decision.levelUpdate)
        {
            setDelayOutputLevelTarget (outputLevelRamps[d], outputLevel);
            // Stored together with the ramp's target, so the comparison in the next block is
            // against the level last applied.
            changes.lastOutputLevel[d] = outputLevel;
        }

        if (decision.clearOutput)
        {
            if (! work[outputWork].hasBeenCleared())
                work[outputWork].clear();
            // Feedback and delay time stay as they were, because the line is not updated further
            // in this block.
            continue;
        }

        // The line accepts less than the parameter's range: a feedback of 2 arrives as 1.2. The
        // activity test above uses the value before this limit.
        line.setFeedback (std::clamp (feedback, 0.0f, 1.2f));
        applyFilter();
        line.setDelayTimeMs (time);
    }
}

void DelayOutputStage::prepareSources (int n) noexcept
{
    juce::AudioBuffer<float>* sources[numLayers];
    for (int l = 0; l < numLayers; ++l)
        sources[l] = &buffers.layerMono[l];

    DelayInputSet inputs;
    PendingDelaySends pending;
    for (int d = 0; d < numDelays; ++d)
    {
        inputs.preFilter[d] = &buffers.delayWork[d][preFilterWork];
        inputs.postFilter[d] = &buffers.delayWork[d][postFilterWork];
        inputs.output[d] = &buffers.delayWork[d][outputWork];
        pending.preFilter[d] = &buffers.delayWork[d][pendingPreWork];
        pending.postFilter[d] = &buffers.delayWork[d][pendingPostWork];
    }

    // Both routes fill the same inputs from the same gains. This one receives the pending sends
    // along with the layers; the other sums the layers first and then takes the pending sends.
    if (switches.disableSampleAccurateDelaySourcePreparation)
    {
        mixDelayInputsInOnePass (n, sources, sendGains, pending, inputs, true);
    }
    else
    {
        sumDelayInputs (n, sources, sendGains, inputs);

        // What the other delays sent in the previous block arrives now.
        for (int d = 0; d < numDelays; ++d)
        {
            takePendingDelaySends (*pending.preFilter[d], *inputs.preFilter[d], n);
            takePendingDelaySends (*pending.postFilter[d], *inputs.postFilter[d], n);
        }
    }

    if (switches.compareSampleAccurateDelaySourcePreparation)
    {
        // The alternative runs as well, into buffers nobody reads; the pending sends were
        // taken above, so it sees them empty.
        DelayInputSet comparison;
        for (int d = 0; d < numDelays; ++d)
        {
            comparison.preFilter[d] = &buffers.compareDelayInputs[d][0];
            comparison.postFilter[d] = &buffers.compareDelayInputs[d][1];
            comparison.output[d] = &buffers.compareDelayInputs[d][2];
        }
        mixDelayInputsInOnePass (n, sources, sendGains, pending, comparison, false);
    }
}

void DelayOutputStage::process (juce::AudioBuffer<float>& buffer, bool surroundPath, int n) noexcept
{
    // Either switch lifts the limits on the sends between delays.
    const bool unclamped = switches.disableSampleAccurateDelayProcessAndIntersend
                        || switches.disableSampleAccurateDelayInterSend;
    const auto outputs = mainOutputChannels (buffer);

    for (int d = 0; d < numDelays; ++d)
    {
        // Set first, so that each early exit below leaves the delay marked inaudible for the
        // surround mix.
        audible[d] = false;
        // A silenced delay also sends nothing to the others, while prepareSources still takes what
        // they sent to it.
        if (skipped[d])
            continue;

        auto& work = buffers.delayWork[d];
        DelayProcessRequest request;

        for (int e = 0; e < numDelays; ++e)
        {
            // The send to itself has already been given to the line as feedback in
            // snapshotParameters.
            if (e == d)
                continue;

            auto& target = request.targets[e];
            target.gain = load (raw.delaySend[d][e]);
            target.postFilter = isOn (raw.delaySendPostFilter[d][e]);

            // Only a send that will be mixed needs its buffer; the rest stay marked clear.
            if (! (target.gain > minimumSendGain))
                continue;

            // Writing to the pending buffer rather than to the input makes the result independent
            // of the loop order. What delay 0 sends to delay 2 and what delay 2 sends to delay 0
            // both arrive one block later.
            auto& destination = buffers.delayWork[e][target.postFilter ? pendingPostWork : pendingPreWork];
            if (destination.getNumChannels() > 0)
            {
                target.destination = destination.getWritePointer (0);
                target.destinationLength = destination.getNumSamples();
            }
        }

        auto& out = work[outputWork];
        if (out.getNumChannels() == 0)
            continue;

        request.count = n;
        request.preFilterInput = work[preFilterWork].getNumChannels() > 0 ? work[preFilterWork].getReadPointer (0) : nullptr;
        request.postFilterInput = work[postFilterWork].getNumChannels() > 0 ? work[postFilterWork].getReadPointer (0) : nullptr;
        request.output = out.getWritePointer (0);
        request.outputLength = out.getNumSamples();
        request.unclampedSends = unclamped;

        if (! processDelayAndInterSend (request, delayLines[d]).processed)
            continue;

        // The level and the limiter come after the sends have been mixed, so turning a delay down
        // does not change what it feeds to the others.
        applyDelayOutputLevel (outputLevelRamps[d], limiterGains[d], limiterRelease, request.output, n);

        if (surroundPath)
        {
            // On the surround path nothing is added to the buffer yet; mixSurroundOutput places
            // the delay later and relies on this flag.
            audible[d] = holdsSignal (out, n);
        }
        else
        {
            // Without surround, the mono output is added at equal level to each output channel, on
            // top of what the buffer already holds.
            for (int ch = 0; ch < outputs; ++ch)
                buffer.addFrom (ch, 0, out, 0, 0, n);
        }
    }
}

//==============================================================================
void DelayOutputStage::mixSurroundOutput (juce::AudioBuffer<float>& buffer, const RoutingSnapshot& routing,
                                          const sablor::LayerSourceSet& layerSourceSet,
                                          const float (&layerSourceGains)[numLayers], int n) noexcept
{
    const auto outputs = mainOutputChannels (buffer);
    // The surround mix replaces the buffer's content. As this comes before the panner check, a
    // missing panner gives silence rather than leftover audio.
    for (int ch = 0; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);

    auto* panner = scene.getPanner();
    if (panner == nullptr)
        return;

    auto& pannerScene = scene.getScene();
    // Uses the audible flags of this block, so process must have run first. The snapshot is
    // applied to the panner before rendering, so positions and signal belong to the same block.
    const auto snapshot = sablor::buildSurroundMixSnapshot (routing, layerSourceSet, audible);
    sablor::applySurroundMixSnapshot (*panner, pannerScene, snapshot);
    publishSpeakerMask (snapshot.speakerMask);

    juce::AudioBuffer<float>* delayOutputs[numDelays];
    for (int d = 0; d < numDelays; ++d)
        delayOutputs[d] = &buffers.delayWork[d][outputWork];

    sablor::renderSurroundOutput (*panner, pannerScene, layerSourceSet, layerSourceSet.outputs, delayOutputs,
                                  audible, layerSourceGains, buffer.getArrayOfWritePointers(), outputs, n);
}

void DelayOutputStage::applyMasterGainAndMeters (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    auto& display = processor.getDisplayFields();
    float levels[sablor::maxMeteredChannels] {};
    // The gain is applied and the levels are measured in one call, and m is the number of channels
    // it metered.
    const auto m = sablor::applyMasterGainAndMeasure (buffer.getArrayOfWritePointers(), mainOutputChannels (buffer),
                                                      std::min (n, buffer.getNumSamples()),
                                                      processor.getBlockRender().getMasterGain(), levels);

    for (int ch = 0; ch < m; ++ch)
        display.outputLevels[ch].store (levels[ch], std::memory_order_relaxed);

    // Channels the previous block metered and this one does not.
    const auto previous = (int) display.outputLevelCount.load (std::memory_order_relaxed);
    // Going from 6 metered channels to 2 sets channels 2 to 5 to zero, so their meters do not
    // freeze at the last level.
    for (int ch = m; ch < std::min (previous, sablor::maxMeteredChannels); ++ch)
        display.outputLevels[ch].store (0.0f, std::memory_order_relaxed);

    display.outputLevelCount.store (m, std::memory_order_relaxed);
    // Stored last and with release order: a reader that sees the flag with acquire order also sees
    // the levels and the count written before it.
    display.levelsChanged.store (true, std::memory_order_release);
}

void DelayOutputStage::publishSpeakerMask (std::uint16_t mask) noexcept
{
    speakerMask.store (mask, std::memory_order_relaxed);
    // Counts every publication, even one that repeats the same mask, so a higher count does not
    // mean that the mask changed.
    speakerMaskGeneration.fetch_add (1, std::memory_order_relaxed);
}

// Reads the parameters directly instead of the skipped flags, which belong to the audio thread and
// describe a single block.
bool DelayOutputStage::isDelaySilenced (int delay) const noexcept
{
    using atomicparameterreads::isOnInOrder;

    if (delay < 0 || delay >= numDelays)
        return false;

    // Mute wins over the delay's own solo. With delay 1 alone soloed, delays 0, 2 and 3 are
    // silenced; if delay 1 is muted as well, all four are.
    if (isOnInOrder (raw.delayMute[delay]))
        return true;

    bool anySolo = false;
    for (int d = 0; d < numDelays; ++d)
        anySolo = anySolo || isOnInOrder (raw.delaySolo[d]);

    return anySolo && ! isOnInOrder (raw.delaySolo[delay]);
}
