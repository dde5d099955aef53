// The voice's two renders: into the synthesiser's output buffer, or one buffer per layer for
// the surround stage.

#include "processor/BlurVoiceMPEAdapter.h"

#include "engine/ProcessBlockProfiler.h"
#include "engine/VoiceProfiler.h"
#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationHub.h"

#include <algorithm>


// Null without a processor, so callers test the result before asking whether it is capturing.
ProcessBlockProfiler* BlurVoiceMPEAdapter::getProfiler() const noexcept
{
    return processor != nullptr ? &processor->getBlockRender().getProfiler() : nullptr;
}

// Without a processor this voice counts itself, so the answer is 1 rather than 0.
int BlurVoiceMPEAdapter::activeVoiceCount() const noexcept
{
    return processor != nullptr ? processor->getActiveVoiceCount() : 1;
}

// Call only while capturing, since the profiler is used without a null check, and after
// updateModulation, so the counts belong to this block.
void BlurVoiceMPEAdapter::addModulationRecord()
{
    // Two sums, because values of opposite sign cancel in the first: 0.5 and -0.5 give 0 and 1.
    // Slots of units without taps add their resting 0.5 to both.
    double sum = 0.0, absSum = 0.0;
    for (const auto& unit : smoothedTapValues)
        for (const auto v : unit)
        {
            sum += v;
            absSum += std::abs (v);
        }

    // The object is reference counted and the var built from it takes it over, so nothing here
    // deletes it.
    auto* record = new juce::DynamicObject();
    record->setProperty ("type", "voice_render_modulation");
    record->setProperty ("voice_index", voiceIndex);
    record->setProperty ("total_tap_count", cachedTapCount);
    record->setProperty ("smoothed_modulation_sum", sum);
    record->setProperty ("smoothed_modulation_abs_sum", absSum);
    record->setProperty ("last_parameter_apply_count", lastApplyCount);
    getProfiler()->addFirstBlockDetail (juce::var (record));
}

// Adds one record for the voice and then one per layer. Both renders call it after modulation and
// before the voice runs, so the filter and fade values are those the block starts with. It needs a
// profiler that is not null.
void BlurVoiceMPEAdapter::addRenderRecords (bool perLayer, int startSample, int numSamples)
{
    auto* profiler = getProfiler();

    auto* record = new juce::DynamicObject();
    record->setProperty ("type", "voice_render");
    record->setProperty ("voice_index", voiceIndex);
    record->setProperty ("per_layer_mode", perLayer);
    record->setProperty ("renderable_layer_mask", (int) voice.getRenderableLayerMask());
    record->setProperty ("active_voice_count", activeVoiceCount());
    record->setProperty ("entrypoint", perLayer ? "renderNextBlockPerLayer" : "renderNextBlock");
    record->setProperty ("start_sample", startSample);
    record->setProperty ("num_samples", numSamples);
    profiler->addFirstBlockDetail (juce::var (record));

    for (int l = 0; l < numLayers; ++l)
    {
        auto* layer = new juce::DynamicObject();
        layer->setProperty ("type", "voice_render_active_voice_loop");
        layer->setProperty ("voice_index", voiceIndex);
        layer->setProperty ("layer", l);
        layer->setProperty ("filter_cutoff_hz", voice.getFilterCutoff (l));
        layer->setProperty ("filter_resonance", voice.getFilterResonance (l));
        layer->setProperty ("filter_mode", voice.getFilterMode (l));
        layer->setProperty ("filter_bypassed", voice.isFilterBypassed (l));
        layer->setProperty ("fade_gain", voice.getFadeGain (l));
        layer->setProperty ("fade_target", voice.getFadeTarget (l));
        profiler->addFirstBlockDetail (juce::var (layer));
    }
}

// Runs modulation, picks an output, renders, then checks whether the voice is finished. Modulation
// comes first because it sends the layers their settings and sets the tap flag and apply count
// passed to the voice below.
void BlurVoiceMPEAdapter::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isActive() || numSamples <= 0)
        return;

    auto* profiler = getProfiler();
    const bool capturing = profiler != nullptr && profiler->isCapturing();

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderModulation);
        updateModulation (numSamples);
        if (capturing)
            addModulationRecord();
    }

    const auto c = juce::jlimit (1, numScratchChannels, (int) channelMap.numChannels);
    const auto scratchLength = (int) scratchChannels[0].size();
    float* p[numScratchChannels];
    // Direct output needs enough channels in the buffer and a map that leaves them in order: 0, 1
    // is written straight in, while 1, 0 goes through scratch.
    bool direct = buffer.getNumChannels() >= c;

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderScratchMixdown);

        for (int i = 0; i < c && direct; ++i)
            direct = channelMap.channels[i] == i;

        for (int i = 0; i < numScratchChannels; ++i)
            p[i] = scratchChannels[i].data();

        if (direct)
        {
            // The buffer is not cleared here, since a JUCE synthesiser renders its voices into the
            // same one.
            for (int i = 0; i < c; ++i)
                p[i] = buffer.getWritePointer (i, startSample);
        }
        else
        {
            for (int i = 0; i < c; ++i)
            {
                // Clears the channels that the mixdown will read, with the map index held inside
                // the scratch array, so a previous block's samples are not added again.
                auto& channel = scratchChannels[(size_t) juce::jlimit (0, numScratchChannels - 1, (int) channelMap.channels[i])];
                std::fill_n (channel.data(), std::min (numSamples, (int) channel.size()), 0.0f);
            }
        }
    }

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderSynthDispatch);

        if (capturing)
            addRenderRecords (false, startSample, numSamples);

        voice.setRenderInfo (voiceIndex, activeVoiceCount(), routingHadTaps, lastApplyCount);
        voice.setProfiler (profiler);

        {
            ProfilerRegionScope core (profiler, profilerregion::voiceRenderSablorCore);
            // Scratch output is cut to the scratch length; direct output covers the whole block.
            voice.renderNextBlock (p, c, direct ? numSamples : std::min (numSamples, scratchLength));
        }

        // Checked after rendering, so the end of the fade is already in the output before the note
        // is cleared and JUCE can give the voice a new one.
        if (voice.isStopFadeFinished())
        {
            voice.stopNote (false);
            clearCurrentNote();
        }
    }

    if (! direct)
    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderScratchMixdown);
        // The same limit as the render, so only samples written in this block are added.
        const auto n = std::min (numSamples, scratchLength);

        // The buffer may have fewer channels than the voice rendered, and those without a
        // counterpart are dropped.
        for (int i = 0; i < std::min (c, buffer.getNumChannels()); ++i)
        {
            const auto& channel = scratchChannels[(size_t) juce::jlimit (0, numScratchChannels - 1, (int) channelMap.channels[i])];
            buffer.addFrom (i, startSample, channel.data(), n);
        }
    }

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderLifetime);
        // Comes last, once the block's audio and any finished fade are dealt with, and gets a null
        // routing when there is no processor.
        checkLifetime (processor != nullptr ? processor->getModulationHub().getCurrentRouting() : nullptr);
    }
}

// Renders each layer into its own target and leaves mixing to the caller. Only the channel count
// of the map is used here, not its order. The length is settled before modulation runs, so the
// units advance by exactly the samples rendered.
void BlurVoiceMPEAdapter::renderNextBlockPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples)
{
    if (! isActive() || numSamples <= 0 || targets == nullptr)
        return;

    // A host block longer than the prepared size would run past the targets' end: the part
    // that does not fit is not rendered.
    for (int l = 0; l < numLayers; ++l)
        if (targets[l].getNumChannels() > 0)
            numSamples = std::min (numSamples, targets[l].getNumSamples() - startSample);

    // With 512-sample targets, a start of 256 leaves room for 256; a start at or past the end
    // leaves nothing to do.
    if (numSamples <= 0)
        return;

    auto* profiler = getProfiler();
    const bool capturing = profiler != nullptr && profiler->isCapturing();
    double modulationMicros = 0.0, setupMicros = 0.0, lifetimeMicros = 0.0;

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderModulation);
        updateModulation (numSamples);
        // Taken before the record is added, so the reported modulation time leaves out the cost of
        // recording it.
        modulationMicros = region.elapsed() * 0.001;
        if (capturing)
            addModulationRecord();
    }

    const auto c = juce::jlimit (1, numScratchChannels, (int) channelMap.numChannels);
    float* channels[numLayers][numScratchChannels];
    float* const* layerPointers[numLayers];

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderSetup);

        for (int l = 0; l < numLayers; ++l)
        {
            auto& target = targets[l];
            const auto available = target.getNumChannels();

            // Targets are sized in preparation; a narrower one gets its last channel repeated
            // rather than a write past its end. One call marks the whole target written.
            if (available > 0)
            {
                auto* const* writable = target.getArrayOfWritePointers();

                // Every pointer gets filled, though the voice is told to use only c of them. The
                // start offset is already included, so the voice counts samples from 0.
                for (int ch = 0; ch < numScratchChannels; ++ch)
                    channels[l][ch] = writable[std::min (ch, available - 1)] + startSample;
            }
            else
            {
                // A target without channels still needs valid pointers, so its layer renders into
                // scratch, which is not mixed into anything here.
                for (int ch = 0; ch < numScratchChannels; ++ch)
                    channels[l][ch] = scratchChannels[ch].data();
            }

            // These point into arrays on this call's stack, so they are good only until the method
            // returns.
            layerPointers[l] = channels[l];
        }

        setupMicros = region.elapsed() * 0.001;
    }

    if (capturing)
        addRenderRecords (true, startSample, numSamples);

    voice.setRenderInfo (voiceIndex, activeVoiceCount(), routingHadTaps, lastApplyCount);
    voice.setProfiler (profiler);
    // The lifetime check has not run yet, so its time goes in as 0 and is filled in by the second
    // call at the end.
    voice.setProfileTimings (modulationMicros, 0.0, setupMicros);

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderPerLayerCore);

        {
            ProfilerRegionScope core (profiler, profilerregion::voiceRenderSablorCore);
            voice.renderPerLayer (layerPointers, c, numSamples);
        }

        if (voice.isStopFadeFinished())
        {
            voice.stopNote (false);
            clearCurrentNote();
        }
    }

    {
        ProfilerRegionScope region (profiler, profilerregion::voiceRenderLifetime);
        checkLifetime (processor != nullptr ? processor->getModulationHub().getCurrentRouting() : nullptr);
        lifetimeMicros = region.elapsed() * 0.001;
    }

    // Repeats the earlier timings with the lifetime check now measured.
    voice.setProfileTimings (modulationMicros, lifetimeMicros, setupMicros);
}
