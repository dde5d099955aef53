// The delay lines' block work and the output stage: sends, delay processing, the surround
// output, master gain and meters.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/AtomicParameterReads.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int preFilterWork = 0, postFilterWork = 1, outputWork = 2, pendingPreWork = 3, pendingPostWork = 4;

using atomicparameterreads::isOn;
using atomicparameterreads::load;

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
} // namespace

int CorvaneAudioProcessor::mainOutputChannels (const juce::AudioBuffer<float>& buffer) const noexcept
{
    return std::clamp (currentOutputChannelCount, 0, buffer.getNumChannels());
}

//==============================================================================
void CorvaneAudioProcessor::snapshotDelayParameters (const RoutingSnapshot& routing, int n) noexcept
{
    const auto& raw = rawParameters;
    const auto& sw = diagnosticSwitches;
    const auto bpm = tempoBpm.load (std::memory_order_relaxed);

    for (int d = 0; d < numDelays; ++d)
    {
        auto& line = delayLines[d];
        auto& work = scratch.delayWork[d];

        auto outputLevel = routing.delayPlacement[d].outputLevel;
        if (! sw.disableSampleAccurateDelayOutputLevel)
            outputLevel = std::clamp (outputLevel, 0.0f, 4.0f);

        bool anyLayerSend = false;
        auto& gains = delaySendGains.delays[d];
        for (int l = 0; l < numLayers; ++l)
        {
            const auto p = applyModulationToValue (raw.delaySendIndex[d][l], load (raw.delayLayerSend[d][l]), 0.0f, 4.0f);
            const auto post = isOn (raw.delayLayerPostFilter[d][l]);
            const auto s = sw.disableSampleAccurateDelayLayerSend ? p : std::clamp (p, 0.0f, 4.0f);
            gains.pre[l] = post ? 0.0f : s;
            gains.post[l] = post ? s : 0.0f;
            anyLayerSend = anyLayerSend || p > minimumSendGain;
        }

        const bool hasTail = holdsSignal (work[pendingPreWork], n) || holdsSignal (work[pendingPostWork], n);

        // A delay's send to itself is its feedback.
        auto feedback = load (raw.delaySend[d][d]);
        if (! sw.disableSampleAccurateDelayFeedback)
            feedback = std::clamp (feedback, 0.0f, 4.0f);
        const auto feedbackPost = isOn (raw.delaySendPostFilter[d][d]);

        const auto frequency = std::clamp (applyModulationToValue (raw.delayFilterFreqIndex[d],
                                                                   load (raw.delayFilterFreq[d]), 20.0f, 20000.0f),
                                           20.0f, 20000.0f);
        const auto truncatedType = (int) load (raw.delayFilterType[d]);
        const auto type = sw.disableSampleAccurateDelayFilter ? truncatedType : (truncatedType == 1 ? 1 : 0);
        const auto bypass = load (raw.delayFilterEnabled[d]) < 0.5f;

        const auto applyFilter = [&]
        {
            line.setFilterFrequency (frequency);
            line.setFilterType (type);
            line.setFilterBypassed (bypass);
            line.setFeedbackBypassesFilter (feedbackPost);
        };
        applyFilter();

        const auto time = delayTimeMs (load (raw.delaySync[d]) > 0.5f, (int) load (raw.delaySyncDivision[d]),
                                       load (raw.delayNoteDotted[d]) > 0.5f, load (raw.delayNoteTriplet[d]) > 0.5f, bpm,
                                       load (raw.delayTimeMs[d]));

        const bool skip = routing.delayPlacement[d].silenced;
        const bool active = anyLayerSend || hasTail || feedback > minimumSendGain;
        const auto decision = decideDelayBlock (skip, active, outputLevel, delayWasSkipped[d], delayWasIdle[d],
                                                delayChanges.lastOutputLevel[d],
                                                sw.disableSampleAccurateDelayParameterSnapshot);

        if (decision.resetNow)
        {
            line.reset();
            delayLimiterGains[d] = 1.0f;
        }

        delayWasSkipped[d] = skip;
        delayWasIdle[d] = decision.idle;

        if (decision.levelUpdate)
        {
            setDelayOutputLevelTarget (delayOutputLevelRamps[d], outputLevel);
            delayChanges.lastOutputLevel[d] = outputLevel;
        }

        if (decision.clearOutput)
        {
            if (! work[outputWork].hasBeenCleared())
                work[outputWork].clear();
            continue;
        }

        line.setFeedback (std::clamp (feedback, 0.0f, 1.2f));
        applyFilter();
        line.setDelayTimeMs (time);
    }
}

void CorvaneAudioProcessor::prepareDelaySources (int n) noexcept
{
    juce::AudioBuffer<float>* sources[numLayers];
    for (int l = 0; l < numLayers; ++l)
        sources[l] = &scratch.layerMono[l];

    DelayInputSet inputs;
    PendingDelaySends pending;
    for (int d = 0; d < numDelays; ++d)
    {
        inputs.preFilter[d] = &scratch.delayWork[d][preFilterWork];
        inputs.postFilter[d] = &scratch.delayWork[d][postFilterWork];
        inputs.output[d] = &scratch.delayWork[d][outputWork];
        pending.preFilter[d] = &scratch.delayWork[d][pendingPreWork];
        pending.postFilter[d] = &scratch.delayWork[d][pendingPostWork];
    }

    if (diagnosticSwitches.disableSampleAccurateDelaySourcePreparation)
    {
        mixDelayInputsInOnePass (n, sources, delaySendGains, pending, inputs, true);
    }
    else
    {
        sumDelayInputs (n, sources, delaySendGains, inputs);

        // What the other delays sent in the previous block arrives now.
        for (int d = 0; d < numDelays; ++d)
        {
            takePendingDelaySends (*pending.preFilter[d], *inputs.preFilter[d], n);
            takePendingDelaySends (*pending.postFilter[d], *inputs.postFilter[d], n);
        }
    }

    if (diagnosticSwitches.compareSampleAccurateDelaySourcePreparation)
    {
        // The alternative runs as well, into buffers nobody reads; the pending sends were
        // taken above, so it sees them empty.
        DelayInputSet comparison;
        for (int d = 0; d < numDelays; ++d)
        {
            comparison.preFilter[d] = &scratch.compareDelayInputs[d][0];
            comparison.postFilter[d] = &scratch.compareDelayInputs[d][1];
            comparison.output[d] = &scratch.compareDelayInputs[d][2];
        }
        mixDelayInputsInOnePass (n, sources, delaySendGains, pending, comparison, false);
    }
}

void CorvaneAudioProcessor::processDelays (juce::AudioBuffer<float>& buffer, bool surroundPath, int n) noexcept
{
    const auto& raw = rawParameters;
    const bool unclamped = diagnosticSwitches.disableSampleAccurateDelayProcessAndIntersend
                        || diagnosticSwitches.disableSampleAccurateDelayInterSend;
    const auto outputs = mainOutputChannels (buffer);

    for (int d = 0; d < numDelays; ++d)
    {
        delayAudible[d] = false;
        if (delayWasSkipped[d])
            continue;

        auto& work = scratch.delayWork[d];
        DelayProcessRequest request;

        for (int e = 0; e < numDelays; ++e)
        {
            if (e == d)
                continue;

            auto& target = request.targets[e];
            target.gain = load (raw.delaySend[d][e]);
            target.postFilter = isOn (raw.delaySendPostFilter[d][e]);

            // Only a send that will be mixed needs its buffer; the rest stay marked clear.
            if (! (target.gain > minimumSendGain))
                continue;

            auto& destination = scratch.delayWork[e][target.postFilter ? pendingPostWork : pendingPreWork];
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

        applyDelayOutputLevel (delayOutputLevelRamps[d], delayLimiterGains[d], delayLimiterRelease, request.output, n);

        if (surroundPath)
        {
            delayAudible[d] = holdsSignal (out, n);
        }
        else
        {
            for (int ch = 0; ch < outputs; ++ch)
                buffer.addFrom (ch, 0, out, 0, 0, n);
        }
    }
}

//==============================================================================
void CorvaneAudioProcessor::mixSurroundOutput (juce::AudioBuffer<float>& buffer, const RoutingSnapshot& routing,
                                               int n) noexcept
{
    const auto outputs = mainOutputChannels (buffer);
    for (int ch = 0; ch < outputs; ++ch)
        buffer.clear (ch, 0, n);

    if (surroundPanner == nullptr)
        return;

    const auto snapshot = sablor::buildSurroundMixSnapshot (routing, layerSourceSet, delayAudible);
    sablor::applySurroundMixSnapshot (*surroundPanner, pannerScene, snapshot);
    publishSpeakerMask (snapshot.speakerMask);

    juce::AudioBuffer<float>* delayOutputs[numDelays];
    for (int d = 0; d < numDelays; ++d)
        delayOutputs[d] = &scratch.delayWork[d][outputWork];

    sablor::renderSurroundOutput (*surroundPanner, pannerScene, layerSourceSet, layerSourceSet.outputs, delayOutputs,
                                  delayAudible, layerSourceGains, buffer.getArrayOfWritePointers(), outputs, n);
}

void CorvaneAudioProcessor::applyMasterGainAndMeters (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    float levels[sablor::maxMeteredChannels] {};
    const auto m = sablor::applyMasterGainAndMeasure (buffer.getArrayOfWritePointers(), mainOutputChannels (buffer),
                                                      std::min (n, buffer.getNumSamples()),
                                                      masterGain.load (std::memory_order_relaxed), levels);

    for (int ch = 0; ch < m; ++ch)
        displayFields.outputLevels[ch].store (levels[ch], std::memory_order_relaxed);

    // Channels the previous block metered and this one does not.
    const auto previous = (int) displayFields.outputLevelCount.load (std::memory_order_relaxed);
    for (int ch = m; ch < std::min (previous, sablor::maxMeteredChannels); ++ch)
        displayFields.outputLevels[ch].store (0.0f, std::memory_order_relaxed);

    displayFields.outputLevelCount.store (m, std::memory_order_relaxed);
    displayFields.levelsChanged.store (true, std::memory_order_release);
}
