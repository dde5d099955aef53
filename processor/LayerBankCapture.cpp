// Recording as block processing runs it: the input monitor, each recording layer's source,
// the capture with its fades and diffusion, and the clear requests. Audio thread throughout;
// nothing here allocates or locks.

#include "processor/LayerBank.h"

#include "processor/AtomicParameterReads.h"
#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/RawParameterCache.h"
#include "processor/RenderScratchBuffers.h"

#include <algorithm>

namespace
{
using atomicparameterreads::isOn;
using atomicparameterreads::load;

// Stops at the first sample that is not exactly zero, so even the faintest input counts as signal.
// With n at zero it returns false.
bool anyNonZero (const float* data, int n) noexcept
{
    // No level threshold is applied, so a constant offset or a noise floor counts as well.
    for (int i = 0; i < n; ++i)
        if (data[i] != 0.0f)
            return true;
    return false;
}

/** The average of the first (at most twelve) channels into channel 0 of the target. */
void mixDownToMono (const float* const* input, int numChannels, int n, juce::AudioBuffer<float>& target) noexcept
{
    // The target may be shorter than the block. Only the samples it can hold are written, and the
    // caller works out the same minimum before reading them.
    const auto m = std::min (n, target.getNumSamples());
    if (m <= 0 || target.getNumChannels() == 0)
        return;

    auto* out = target.getWritePointer (0);
    juce::FloatVectorOperations::clear (out, m);

    // Channels past the twelfth are left out of both the sum and the divisor. Sixteen channels
    // give the sum of the first twelve times 1/12, and stereo gives half of left plus right.
    const auto channels = std::min (numChannels, 12);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::add (out, input[ch], m);

    if (channels > 1)
        juce::FloatVectorOperations::multiply (out, 1.0f / (float) channels, m);
}
} // namespace

//==============================================================================
void LayerBank::prepareRecordSources (juce::AudioBuffer<float>& buffer, int inputChannels, int n) noexcept
{
    // Read once into a local, so the range check and the array index below use the same value even
    // if another thread changes the selection in between.
    const auto selected = selectedLayer.load (std::memory_order_relaxed);
    // A layer that is already recording is not monitored here, because its input reaches it
    // through captureLayers. The range check has to come before the array access.
    const bool monitoringWanted = selected >= 0 && selected < numLayers && inputChannels > 0
                               && ! layerRecording[selected].load (std::memory_order_relaxed);

    auto& monitor = scratch.monitor;
    renderscratch::clearSamples (monitor, n);

    // Both are reset before any test, so a block without input or with pure silence leaves no
    // signal and layer -1 instead of the previous block's result.
    monitorSignal = false;
    monitorLayer = -1;

    if (monitoringWanted && n > 0)
        mixDownToMono (buffer.getArrayOfReadPointers(), inputChannels, n, monitor);

    const auto m = std::min (n, monitor.getNumSamples());
    if (monitor.getNumChannels() > 0 && m > 0 && anyNonZero (monitor.getReadPointer (0), m))
    {
        monitorSignal = true;
        monitorLayer = selected;
    }
}

void LayerBank::captureLayers (juce::AudioBuffer<float>& buffer, int inputChannels, int n) noexcept
{
    if (inputChannels <= 0)
    {
        captureLayersWithoutInput (n);
        return;
    }

    // The count decides how the input is shared out below, so it must be complete before the first
    // source is filled.
    int recording = 0;
    for (auto& flag : layerRecording)
        recording += flag.load (std::memory_order_relaxed) ? 1 : 0;

    const auto* const* input = buffer.getArrayOfReadPointers();

    for (int i = 0; i < numLayers; ++i)
    {
        auto& target = scratch.layerRecordSource[i];
        // Cleared before the recording test, so a layer that is idle or has no matching channel
        // hands silence to captureLayerInputs and not an older block.
        renderscratch::clearSamples (target, n);

        const auto k = std::min (n, target.getNumSamples());
        if (! layerRecording[i].load (std::memory_order_relaxed) || k <= 0)
            continue;

        // A single recording layer gets the average of the inputs. With several, layer i takes
        // channel i alone: with stereo input and layers 0 and 2 recording, layer 0 gets channel 0
        // and layer 2 gets silence.
        if (recording <= 1)
            mixDownToMono (input, inputChannels, k, target);
        else if (i < inputChannels)
            target.copyFrom (0, 0, input[i], k);
    }

    captureLayerInputs (n);
}

void LayerBank::captureLayerInputs (int n) noexcept
{
    if (n <= 0)
        return;

    // Fade length in samples: 3 ms at 48000 Hz gives 144, so the gain moves by 1/144 per sample. A
    // length of zero gives a step of 1, which finishes the fade on the first sample.
    const auto fadeLength = load (rawParameters.recordFadeMs, 3.0f) * (float) preparation.sampleRate * 0.001f;
    const auto step = fadeLength > 0.0f ? 1.0f / fadeLength : 1.0f;
    auto& captureIn = scratch.captureInput;
    auto& captureOut = scratch.captureOutput;

    for (int i = 0; i < numLayers; ++i)
    {
        const auto m = std::min (n, captureIn.getNumSamples());
        // Cleared ahead of every early exit below, so a layer that captures nothing this block
        // leaves silence in both buffers.
        renderscratch::clearSamples (scratch.layerOutput[i], m);
        renderscratch::clearSamples (scratch.layerMono[i], m);

        auto g = layerRecordFadeGains[i];
        const bool recording = layerRecording[i].load (std::memory_order_relaxed);
        const bool stopPending = layerRecordStopPending[i].load (std::memory_order_relaxed);

        // Once a requested stop has faded to zero nothing more is written to the layer, although
        // its recording flag may still be set.
        if ((stopPending && g <= 0.0f) || layerCaptureBlocked[i].load (std::memory_order_relaxed))
            continue;

        // A pending stop turns the target to zero while the recording flag stays up. captureLayers
        // therefore keeps supplying real input, and the fade-out runs over sound instead of
        // silence.
        const auto target = recording && ! stopPending ? 1.0f : 0.0f;
        const bool fadingOut = target == 0.0f && g > 0.0f;

        if ((! recording && ! fadingOut) || m <= 0)
            continue;

        auto& layer = layerSlots[i].getLayer();
        const bool impact = isOn (rawParameters.contentMode[i]);
        auto* in = captureIn.getWritePointer (0);
        auto* out = captureOut.getWritePointer (0);
        juce::FloatVectorOperations::clear (in, m);
        juce::FloatVectorOperations::clear (out, m);

        // A layer that is fading out skips this branch, so muting does not cut its fade short. The
        // fade gain is not advanced here and stays where it was until the mute ends.
        if (isOn (rawParameters.mute[i]) && ! fadingOut)
        {
            // A muted recording layer keeps capturing, silence.
            if (impact)
                layer.recordImpactBlock (in, out, m);
            else
                layer.recordBlurBlock (&in, &out, 1, m);
            continue;
        }

        const auto& source = scratch.layerRecordSource[i];
        const auto available = std::min (m, source.getNumSamples());
        if (source.getNumChannels() > 0 && available > 0)
            juce::FloatVectorOperations::copy (in, source.getReadPointer (0), available);

        // Skipped only when the gain rests at 1 and is meant to stay there, where the ramp would
        // change nothing.
        if (g < 1.0f || target < 1.0f)
        {
            for (int s = 0; s < m; ++s)
            {
                // Each step is clamped at its end, so rounding cannot carry the gain past 0 or 1.
                // The test for a gain of zero above depends on that.
                g = g < target ? std::min (1.0f, g + step) : (g > target ? std::max (0.0f, g - step) : g);
                in[s] *= g;
            }
            layerRecordFadeGains[i] = g;
        }

        if (impact)
        {
            layer.recordImpactBlock (in, out, m);
        }
        else
        {
            // Diffusion rewrites the faded input in place before it is recorded, so it becomes
            // part of the material. Impact layers do not get it.
            if (processor.isAllpassEnabled())
                diffuse (i, in, m);
            layer.recordBlurBlock (&in, &out, 1, m);
        }

        scratch.layerOutput[i].copyFrom (0, 0, out, std::min (m, scratch.layerOutput[i].getNumSamples()));
        scratch.layerMono[i].copyFrom (0, 0, out, std::min (m, scratch.layerMono[i].getNumSamples()));

        // Raised by the first block that is captured unmuted, not at the end of a recording.
        // Reading first spares later blocks the store.
        if (! recordingCompleted[i].load (std::memory_order_relaxed))
            recordingCompleted[i].store (true);
    }
}

void LayerBank::captureLayersWithoutInput (int n) noexcept
{
    auto& captureIn = scratch.captureInput;
    auto& captureOut = scratch.captureOutput;

    for (int i = 0; i < numLayers; ++i)
    {
        if (! layerRecording[i].load (std::memory_order_relaxed) || layerCaptureBlocked[i].load (std::memory_order_relaxed))
            continue;

        const auto m = std::min (n, captureIn.getNumSamples());
        if (m <= 0)
            continue;

        auto* in = captureIn.getWritePointer (0);
        auto* out = captureOut.getWritePointer (0);
        juce::FloatVectorOperations::clear (in, m);
        juce::FloatVectorOperations::clear (out, m);
        renderscratch::clearSamples (scratch.layerMono[i], m);

        // Without input a blur layer still records a block of silence, while an impact layer gets
        // no record call and only has its output silenced.
        if (! isOn (rawParameters.contentMode[i]))
            layerSlots[i].getLayer().recordBlurBlock (&in, &out, 1, m);

        scratch.layerOutput[i].copyFrom (0, 0, out, std::min (m, scratch.layerOutput[i].getNumSamples()));
        scratch.layerMono[i].copyFrom (0, 0, out, std::min (m, scratch.layerMono[i].getNumSamples()));
    }
}

// Runs the samples in place through a chain of feedback delays whose contents carry over between
// blocks. An impulse of 1 into an empty stage gives -0.65 at once, then 1 after stage.size samples
// and 0.65 after as many again.
void LayerBank::diffuse (int layer, float* samples, int n) noexcept
{
    auto& stages = recordInputBuffers[layer];

    for (int s = 0; s < n; ++s)
    {
        auto x = samples[s];

        for (int k = 0; k < sablor::numRecordInputBuffers; ++k)
        {
            auto& stage = stages[k];
            if (stage.data == nullptr || stage.size <= 0)
                continue;

            auto& index = stage.writeIndex;
            // The oldest sample sits at the index about to be overwritten, so it must be read
            // before the write.
            const auto d = stage.data[(size_t) index];
            stage.data[(size_t) index] = 0.65f * d + x;
            x = d - 0.65f * x;
            if (++index >= stage.size)
                index = 0;
        }

        samples[s] = x;
    }
}

void LayerBank::mixRecordingMonitor (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() == 0 || n <= 0)
        return;

    for (int i = 0; i < numLayers; ++i)
    {
        if (! layerRecording[i].load (std::memory_order_relaxed))
            continue;

        const auto& monitor = scratch.layerOutput[i];
        const auto k = std::min (n, scratch.captureOutput.getNumSamples());
        // Called ahead of the mute and level test, so the trim gain is requested for each
        // recording layer in every block, whether or not the layer is heard.
        const auto c = layerSlots[i].nextTrimGain (n);
        const auto level = load (rawParameters.level[i], 100.0f) / 100.0f;

        if (isOn (rawParameters.mute[i]) || level <= 0.0f || monitor.getNumChannels() == 0)
            continue;

        // The capture output carries the layer's level already.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addFrom (ch, 0, monitor, std::min (ch, monitor.getNumChannels() - 1), 0,
                            std::min (k, monitor.getNumSamples()), c);
    }
}

bool LayerBank::isAnyLayerRecording() const noexcept
{
    for (auto& flag : layerRecording)
        if (flag.load (std::memory_order_relaxed))
            return true;
    return false;
}

void LayerBank::requestRecordStop (int layer) noexcept
{
    // Only marks the request; captureLayerInputs does the fading. An idle layer is refused, since
    // a flag left up would hold its fade target at zero when it next records.
    if (layer >= 0 && layer < numLayers && layerRecording[layer].load())
        layerRecordStopPending[layer].store (true);
}

void LayerBank::reportRecordingCompleted (int layer) noexcept
{
    if (layer >= 0 && layer < numLayers)
        recordingCompleted[layer].store (true);
}

void LayerBank::carryOutLayerClears() noexcept
{
    // The slot after the last layer stands for a request to clear all of them. The exchange takes
    // the request and resets it in one step, so one arriving later is kept for the next call.
    const bool all = pendingLayerClear[numLayers].exchange (false);
    const int voices = std::min (processor.getBlockRender().getVoices().getSynthesiser().getNumVoices(), CorvaneAudioProcessor::numVoiceSlots);

    for (int i = 0; i < numLayers; ++i)
    {
        // The exchange stands first so that it runs even when all layers are being cleared.
        // Otherwise a layer's own request would survive and clear it again on the next call.
        if (! pendingLayerClear[i].exchange (false) && ! all)
            continue;

        layerSlots[i].getLayer().clear();
        // The voices hold state per layer too, so it is cleared together with the layer's
        // material.
        for (int v = 0; v < voices; ++v)
            if (auto* voice = processor.getVoiceAdapter (v))
                voice->clearLayerState (i);
    }
}
