/*
 * Takes one block from separate layer and delay buffers to metered speaker outputs. The prepare
 * functions fill a LayerSourceSet with gain-scaled mono sources, activity flags and the monitor
 * state; buildSurroundMixSnapshot combines that set with the block's routing,
 * applySurroundMixSnapshot hands the result to the panner scene, and renderSurroundOutput runs the
 * panner. applyMasterGainAndMeasure scales the outputs and reads their peaks. Preparing the layers
 * resets the monitor state and clears its buffer, so prepareMonitorSource has to come after it.
 */
#include "engine/SurroundOutputStage.h"

#include <algorithm>
#include <cmath>

namespace sablor
{
namespace
{
// Covers null and zero channels together, so callers may take channel 0 once this returns true.
bool hasChannels (const juce::AudioBuffer<float>* buffer) noexcept
{
    return buffer != nullptr && buffer->getNumChannels() > 0;
}

bool isValidLayer (int index) noexcept { return index >= 0 && index < numSurroundLayers; }
} // namespace

void clearSamples (juce::AudioBuffer<float>* buffer, int n) noexcept
{
    if (! hasChannels (buffer))
        return;

    const auto m = std::min (buffer->getNumSamples(), n);
    if (m > 0)
        buffer->clear (0, m); // skips a buffer marked clear; marks it clear when m is its length
}

// Looks at channel 0 only, and stops at the first sample that is not zero.
bool hasSignal (const juce::AudioBuffer<float>* buffer, int n) noexcept
{
    if (! hasChannels (buffer) || n < 1)
        return false;

    const auto m = std::min (buffer->getNumSamples(), n);
    const auto* data = buffer->getReadPointer (0);

    // The negated comparison makes NaN count as signal, while negative zero counts as silence.
    for (int i = 0; i < m; ++i)
        if (! (data[i] == 0.0f))
            return true;

    return false;
}

void downmixToMono (const juce::AudioBuffer<float>& source, int n, juce::AudioBuffer<float>& target) noexcept
{
    // The channels are added into the target, so it must start silent; this also leaves silence on
    // the early returns and past the shorter buffer's end. The source must be a different buffer,
    // or it would be wiped here.
    clearSamples (&target, n);

    if (target.getNumChannels() == 0 || source.getNumChannels() == 0)
        return;

    const auto m = std::min ({ n, source.getNumSamples(), target.getNumSamples() });
    if (m <= 0)
        return;

    // Channels past the twelfth are neither summed nor counted in the average.
    const auto channels = std::min (source.getNumChannels(), 12);
    // Taking the write pointer also drops the buffer's clear mark, so a later clear is not
    // skipped.
    auto* out = target.getWritePointer (0);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::add (out, source.getReadPointer (ch), m);

    // Averages instead of summing: 0.5 and 0.3 give 0.4.
    if (channels > 1)
        juce::FloatVectorOperations::multiply (out, 1.0f / (float) channels, m);
}

void splitToTargets (const juce::AudioBuffer<float>& source, const bool (&selected)[numSurroundLayers], int n,
                     juce::AudioBuffer<float>* const (&targets)[numSurroundLayers]) noexcept
{
    int numSelected = 0;
    // A selected target that is null does not count, so it cannot switch the others out of the
    // mono case.
    for (int i = 0; i < numSurroundLayers; ++i)
        numSelected += selected[i] && targets[i] != nullptr ? 1 : 0;

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        auto* target = targets[i];
        if (target == nullptr)
            continue;

        // Cleared before the selection is checked, so unselected targets end up silent too.
        clearSamples (target, n);

        if (! selected[i] || source.getNumChannels() == 0 || target->getNumChannels() == 0)
            continue;

        // A single target gets the whole source mixed to mono. With several, target i gets source
        // channel i: for a stereo source and targets 0 and 3, target 0 gets the left channel and
        // target 3 stays silent.
        if (numSelected <= 1)
        {
            downmixToMono (source, n, *target);
        }
        else if (i < source.getNumChannels())
        {
            const auto m = std::min ({ n, source.getNumSamples(), target->getNumSamples() });
            if (m > 0)
                target->copyFrom (0, 0, source, i, 0, m);
        }
    }
}

void prepareMonitorSource (const juce::AudioBuffer<float>* layerBuffer, bool enabled, int layerIndex, int n,
                           LayerSourceSet& set) noexcept
{
    // Reset and cleared before the checks, so any failed condition leaves a silent, inactive
    // monitor instead of the previous block's.
    set.resetMonitor();
    clearSamples (set.monitor, n);

    if (! enabled || set.monitor == nullptr || ! hasChannels (layerBuffer) || ! isValidLayer (layerIndex)
        || layerBuffer->getNumSamples() <= 0 || n <= 0)
        return;

    downmixToMono (*layerBuffer, n, *set.monitor);

    // Tested after the downmix, so channels that cancel out, such as 0.5 against -0.5, count as
    // silence and monitoring stays off.
    if (hasSignal (set.monitor, n))
    {
        set.monitorSignal = true;
        set.monitorLayer = layerIndex;
        set.monitorMode = 1;
    }
}

void prepareLayerSources (int n, const bool (&selectors)[numSurroundLayers], const float (&gains)[numSurroundLayers],
                          juce::AudioBuffer<float>* const (&setA)[numSurroundLayers],
                          juce::AudioBuffer<float>* const (&setB)[numSurroundLayers], LayerSourceSet& set) noexcept
{
    set.resetMonitor();

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        set.active[i] = set.activeCopy[i] = false;

        auto* source = set.outputs[i];
        if (source == nullptr)
            continue;

        clearSamples (source, n);

        // The negated test turns away NaN as well as zero and negative gains; the source stays
        // silent and inactive.
        if (! (gains[i] > 0.0f))
            continue;

        const auto* input = selectors[i] ? setA[i] : setB[i];
        if (! hasChannels (input) || source->getNumChannels() == 0)
            continue;

        const auto m = std::min ({ input->getNumSamples(), source->getNumSamples(), n });
        if (m <= 0)
            continue;

        // Overwrites the first m samples of channel 0; the rest of the block keeps the silence
        // from the clear above.
        juce::FloatVectorOperations::multiply (source->getWritePointer (0), input->getReadPointer (0), gains[i], m);
        // Judged after the gain, so a layer is active only if something is left to hear.
        set.active[i] = set.activeCopy[i] = hasSignal (source, n);
    }

    clearSamples (set.monitor, n);
}

// Gives the same activity flags as prepareLayerSources, but scales each layer and looks for signal
// in one loop rather than clearing, multiplying and scanning in turn.
void prepareLayerSourcesInOnePass (int n, const bool (&selectors)[numSurroundLayers],
                                   const float (&gains)[numSurroundLayers],
                                   juce::AudioBuffer<float>* const (&setA)[numSurroundLayers],
                                   juce::AudioBuffer<float>* const (&setB)[numSurroundLayers],
                                   LayerSourceSet& set) noexcept
{
    set.resetMonitor();

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        set.active[i] = set.activeCopy[i] = false;

        auto* source = set.outputs[i];
        if (source == nullptr)
            continue;

        const auto* input = selectors[i] ? setA[i] : setB[i];
        // A null or empty buffer on either side gives length 0, which takes the silent path below.
        const auto m = hasChannels (input) && hasChannels (source)
                         ? std::min ({ input->getNumSamples(), source->getNumSamples(), n })
                         : 0;

        if (! (gains[i] > 0.0f) || m <= 0)
        {
            clearSamples (source, n);
            continue;
        }

        const auto* in = input->getReadPointer (0);
        auto* out = source->getWritePointer (0);
        const auto gain = gains[i];
        bool signal = false;

        for (int s = 0; s < m; ++s)
        {
            out[s] = in[s] * gain;
            // Latches at the first sample that is not zero, by the same test as hasSignal.
            signal = signal || ! (out[s] == 0.0f);
        }

        // The rest of the block stays silent.
        for (int s = m; s < std::min (source->getNumSamples(), n); ++s)
            out[s] = 0.0f;

        set.active[i] = set.activeCopy[i] = signal;
    }

    clearSamples (set.monitor, n);
}

SurroundMixSnapshot buildSurroundMixSnapshot (const RoutingSnapshot& routing, const LayerSourceSet& set,
                                              const bool (&delayActive)[numSurroundDelays]) noexcept
{
    SurroundMixSnapshot snapshot;
    const bool monitoring = set.monitorMode == 1;
    const bool monitoredLayerValid = set.monitorSignal && isValidLayer (set.monitorLayer);

    // The focus source supplies the offset and extent for the whole scene. While monitoring it can
    // be only the monitored layer; otherwise it is the first active one, so with layers 2 and 5
    // active it is layer 2.
    int focusLayer = -1;
    if (monitoring)
    {
        focusLayer = monitoredLayerValid ? set.monitorLayer : -1;
    }
    else
    {
        for (int i = 0; i < numSurroundLayers && focusLayer < 0; ++i)
            if (set.active[i])
                focusLayer = i;
    }

    int focusDelay = -1;
    for (int d = 0; d < numSurroundDelays && focusDelay < 0; ++d)
        if (delayActive[d])
            focusDelay = d;

    // A layer takes precedence over a delay. With neither, the offset and extent keep the
    // snapshot's defaults.
    const RoutingSnapshot::Placement* focus = nullptr;
    if (focusLayer >= 0)
        focus = &routing.layerPlacement[focusLayer];
    else if (focusDelay >= 0)
        focus = &routing.delayPlacement[focusDelay];

    if (focus != nullptr)
    {
        snapshot.offsetX = focus->x;
        snapshot.offsetY = focus->y;
        snapshot.offsetZ = focus->z;
        snapshot.extentX = focus->extentX;
        snapshot.extentY = focus->extentY;
        snapshot.extentZ = focus->extentZ;
    }

    for (int i = 0; i < numSurroundLayers; ++i)
    {
        const auto& placement = routing.layerPlacement[i];
        // The monitored layer is on even if its own source is inactive, because its audio comes
        // from the monitor buffer. Other active layers keep gain 1 here, but renderSurroundOutput
        // gives them no input while monitoring.
        const bool on = set.active[i] || (monitoring && set.monitorSignal && set.monitorLayer == i);
        snapshot.sources[i] = { on ? 1.0f : 0.0f, placement.channelX, placement.channelY, placement.channelZ,
                                placement.speakerMask };

        // While monitoring, only the monitored layer's speakers count.
        if (on && (! monitoring || set.monitorLayer == i))
            snapshot.speakerMask = (uint16_t) (snapshot.speakerMask | placement.speakerMask);
    }

    for (int d = 0; d < numSurroundDelays; ++d)
    {
        const auto& placement = routing.delayPlacement[d];
        // Delays follow the layers in the panner's inputs; renderSurroundOutput places their
        // buffers by the same index, so the two must change together.
        snapshot.sources[numSurroundLayers + d] = { delayActive[d] ? 1.0f : 0.0f, placement.channelX,
                                                    placement.channelY, placement.channelZ, placement.speakerMask };
        if (delayActive[d])
            snapshot.speakerMask = (uint16_t) (snapshot.speakerMask | placement.speakerMask);
    }

    return snapshot;
}

void applySurroundMixSnapshot (SurroundPanner& panner, SurroundPannerScene& scene,
                               const SurroundMixSnapshot& snapshot) noexcept
{
    panner.setOffset (scene, snapshot.offsetX, snapshot.offsetY, snapshot.offsetZ);
    panner.setExtent (scene, snapshot.extentX, snapshot.extentY, snapshot.extentZ);

    // Inputs with zero gain are written too, so none keeps a setting from an earlier snapshot.
    for (int i = 0; i < maxPannerInputs; ++i)
    {
        const auto& source = snapshot.sources[i];
        panner.setInputGain (scene, i, source.gain);
        panner.setInputBasePosition (scene, i, source.x, source.y, source.z);
        panner.setInputSpeakerMask (scene, i, source.speakerMask);
    }

    panner.setSpeakerMask (scene, snapshot.speakerMask);
}

void renderSurroundOutput (SurroundPanner& panner, SurroundPannerScene& scene, const LayerSourceSet& set,
                           juce::AudioBuffer<float>* const (&layerSources)[numSurroundLayers],
                           juce::AudioBuffer<float>* const (&delayOutputs)[numSurroundDelays],
                           const bool (&delayAudible)[numSurroundDelays], const float (&monitorGains)[numSurroundLayers],
                           float* const* outputs, int numOutputs, int n) noexcept
{
    // A null entry marks an input without audio this block; the length checks below rely on that.
    const float* inputs[maxPannerInputs] {};
    bool anyInput = false;

    const bool monitorActive = set.monitorSignal && hasChannels (set.monitor);

    // In mode 1 the monitor buffer replaces all layers, in the monitored layer's own slot so that
    // it keeps that layer's position. Delays are still added below.
    if (set.monitorMode == 1)
    {
        if (monitorActive && isValidLayer (set.monitorLayer))
        {
            inputs[set.monitorLayer] = set.monitor->getReadPointer (0);
            anyInput = true;
        }
    }
    else
    {
        for (int i = 0; i < numSurroundLayers; ++i)
        {
            if (set.active[i] && hasChannels (layerSources[i]))
            {
                inputs[i] = layerSources[i]->getReadPointer (0);
                anyInput = true;
            }
        }
    }

    for (int d = 0; d < numSurroundDelays; ++d)
    {
        if (delayAudible[d] && hasChannels (delayOutputs[d]))
        {
            inputs[numSurroundLayers + d] = delayOutputs[d]->getReadPointer (0);
            anyInput = true;
        }
    }

    // Returns without touching the outputs, so whatever the caller left in them remains.
    if (! anyInput && ! set.monitorSignal)
        return;

    if (outputs == nullptr || numOutputs <= 0 || n <= 0)
        return;

    int speakers[maxLayoutSpeakers] {};
    const auto numSpeakers = panner.getMainSpeakerIndices (speakers);

    // Reduces the speaker list to distinct channels that exist: speakers 0, 1, 1, 9 with 8 outputs
    // give channels 0 and 1. A repeat would otherwise get the monitor twice and skew the count
    // behind its gain.
    bool driven[maxLayoutSpeakers] {};
    int drivenChannels[maxLayoutSpeakers] {};
    int numDriven = 0;
    for (int s = 0; s < numSpeakers; ++s)
    {
        const auto channel = speakers[s];
        if (channel >= 0 && channel < numOutputs && channel < maxLayoutSpeakers && ! driven[channel])
        {
            driven[channel] = true;
            drivenChannels[numDriven++] = channel;
        }
    }

    // Silences only the channels no speaker uses; the driven ones are left to the steps below.
    for (int ch = 0; ch < numOutputs; ++ch)
        if ((ch >= maxLayoutSpeakers || ! driven[ch]) && outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], n);

    if (anyInput)
    {
        // No source is read past its own length.
        int m = n;
        if (set.monitorMode == 1)
        {
            // The monitor layer may be -1, hence the lower bound; slot 0 is then null, as no layer
            // input was set in this mode.
            if (inputs[std::max (0, (int) set.monitorLayer)] != nullptr)
                m = std::min (m, set.monitor->getNumSamples());
        }
        else
        {
            for (int i = 0; i < numSurroundLayers; ++i)
                if (inputs[i] != nullptr)
                    m = std::min (m, layerSources[i]->getNumSamples());
        }
        for (int d = 0; d < numSurroundDelays; ++d)
            if (inputs[numSurroundLayers + d] != nullptr)
                m = std::min (m, delayOutputs[d]->getNumSamples());

        // One length serves all inputs, so the shortest sets it: a 256-sample source in a
        // 512-sample block gives 256.
        if (m > 0)
            panner.process (inputs, maxPannerInputs, outputs, std::min (numOutputs, maxLayoutSpeakers), m, scene);
    }

    // Mode 2 adds the monitor on top of the panned mix instead of replacing the layers.
    if (set.monitorMode == 2 && monitorActive && isValidLayer (set.monitorLayer))
    {
        // With no driven channel, the monitor goes to the first output, or the first two if there
        // are more.
        if (numDriven == 0)
        {
            drivenChannels[numDriven++] = 0;
            if (numOutputs > 1)
                drivenChannels[numDriven++] = 1;
        }

        // Dividing by the square root keeps the total power the same however many channels play
        // it: over 4 channels each gets half the gain, and 4 x 0.25 is 1.
        const auto gain = monitorGains[set.monitorLayer] / std::sqrt ((float) numDriven);
        const auto m = std::min (n, set.monitor->getNumSamples());
        const auto* monitor = set.monitor->getReadPointer (0);

        for (int k = 0; k < numDriven; ++k)
            if (auto* out = outputs[drivenChannels[k]])
                juce::FloatVectorOperations::addWithMultiply (out, monitor, gain, m);
    }
}

int applyMasterGainAndMeasure (float* const* channels, int numChannels, int n, float gain,
                               float (&levels)[maxMeteredChannels]) noexcept
{
    if (channels == nullptr || numChannels <= 0)
        return 0;

    // Every channel is scaled, including those beyond the metered ones; a gain of exactly 1 skips
    // the work.
    if (n > 0 && gain != 1.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                juce::FloatVectorOperations::multiply (channels[ch], gain, n);

    // The return value says how many levels were written; entries after that are left alone.
    const auto m = std::min (numChannels, maxMeteredChannels);
    for (int ch = 0; ch < m; ++ch)
    {
        float peak = 0.0f;
        if (channels[ch] != nullptr && n > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[ch], n);
            // The larger magnitude of the two extremes, after the gain: a range from -0.8 to 0.5
            // gives 0.8. A null channel or an empty block reads 0.
            peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        levels[ch] = peak;
    }

    return m;
}

} // namespace sablor
