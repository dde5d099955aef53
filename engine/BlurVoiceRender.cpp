/*
 * Renders one block of the voice. render updates the gates, has readLayers read each renderable
 * layer into its own part of sourceBuffer, then passes them one by one through renderLayerCore for
 * filter, level, gate and note ramps and adds the result to the target channel. The layers are all
 * read before the first is processed, so that freeze reads can be planned together.
 * processedBuffer is shared, so each contribution must be added before the next layer is
 * processed. The note ramps advance once, after the last layer, because the layers all shape their
 * samples from the same ramp positions.
 */
#include "engine/BlurVoice.h"

#include "engine/BlurLayer.h"
#include "engine/ILayerProvider.h"
#include "engine/VoiceFreezeKernel.h"
#include "engine/VoiceLevelKernel.h"
#include "engine/VoiceProfiler.h"

#include <algorithm>
#include <cstring>

namespace sablor
{

namespace
{
// Built before main, so the audio thread never runs a guarded first initialisation.
const ChannelMap twoChannelIdentity = ChannelMap::setIdentity (2);

/** The smoother advanced n samples; its value there. */
float advanceSmoother (penfrid::LinearSmoother& smoother, int n) noexcept
{
    for (int s = 0; s < n && smoother.stepsRemaining > 0; ++s)
        smoother.getNextValue();

    return smoother.currentValue;
}

/** destination += source x scale, each product rounded before it is added, as when the
    level step writes the scaled samples first; unscaled when scale is 1. */
void addScaled (float* destination, const float* source, float scale, int n) noexcept
{
    if (scale == 1.0f)
    {
        for (int i = 0; i < n; ++i)
            destination[i] += source[i];
        return;
    }

    for (int i = 0; i < n; ++i)
        destination[i] += source[i] * scale;
}

// Compares the bits, so 0 and -0 count as different and a NaN matches itself, unlike ==.
bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
} // namespace

/** The layer's smoother's next n values into its ramp; once the smoother's ramp has ended
    the rest is one constant. A layer at a settled pitch finds its ramp already filled. */
bool BlurVoice::fillPitchRamp (int layer, int n) noexcept
{
    const auto l = (size_t) layer;
    auto& smoother = pitchSmoothers[l];
    auto* out = layerPitchRamp (layer);

    // A steady block of 512 leaves 512 usable samples, so a following block of 256 or 512 at the
    // same pitch writes nothing, while one of 1024 fills the ramp again.
    if (smoother.stepsRemaining <= 0 && steadyPitchSamples[l] >= n && sameBits (steadyPitch[l], smoother.currentValue))
        return true;

    int s = 0;
    for (; s < n && smoother.stepsRemaining > 0; ++s)
        out[s] = smoother.getNextValue();

    if (s < n)
        std::fill (out + s, out + n, smoother.currentValue);

    // A single gliding sample makes the whole ramp count as unsteady. If a glide ends at sample
    // 100 of 512, this call returns false, and the next one refills the ramp and returns true.
    steadyPitchSamples[l] = s == 0 ? n : 0;
    steadyPitch[l] = smoother.currentValue;
    return s == 0;
}

// Acts only on changes of audibility, against the flag kept from the last block; applyGate then
// moves the gain towards the target. The filters are reset as a layer returns, so that what they
// held before the gap is not heard.
void BlurVoice::updateGates() noexcept
{
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        const auto inaudible = ! isLayerAudible (l);

        if (! layerWasInaudible[i] && inaudible)
        {
            layerFadeTarget[i] = 0.0f;
        }
        else if (layerWasInaudible[i] && ! inaudible)
        {
            channelFilters[i].reset();
            ladderFilters[i].reset();
            layerFadeTarget[i] = 1.0f;
        }

        layerWasInaudible[i] = inaudible;
    }
}

void BlurVoice::renderNextBlock (float* const* outputs, int numOutputChannels, int numSamples) noexcept
{
    perLayerMode = false;
    render (outputs, nullptr, numOutputChannels, numSamples);
}

void BlurVoice::renderPerLayer (float* const* const* layerOutputs, int numOutputChannels, int numSamples) noexcept
{
    perLayerMode = true;
    render (nullptr, layerOutputs, numOutputChannels, numSamples);
}

void BlurVoice::render (float* const* outputs, float* const* const* layerOutputs, int numOutputChannels,
                        int numSamples) noexcept
{
    activeLayerCount = countActiveLayers();
    bufferSpan = numSamples;
    soundingLayerReads = 0;
    const bool profiling = getVoiceProfiler().isEnabled();
    const auto renderStart = profiling ? voiceClockMicros() : 0.0;

    if (noteNumber < 0)
        return;

    // The buffers hold maximumBlockSize samples per layer, so at most that many are rendered.
    const auto n = std::min (numSamples, maximumBlockSize);

    if (n <= 0)
        return;

    if (ageSamples < ageLimitSamples)
        ageSamples += n;

    // Must come before the layers are processed, so that a layer muted since the last block starts
    // to fade in this one.
    updateGates();

    // Without a provider no layer is read, but the note ramps below still advance, so a stop fade
    // can finish.
    const auto& map = layerProvider != nullptr ? layerProvider->getChannelMap() : twoChannelIdentity;
    const auto numCh = std::max (0, std::min (numOutputChannels, (int) map.numChannels));
    const auto target = map.channels[0];

    // The unguarded mix trusts the targets: they are checked once here instead of per layer,
    // and a block with an unusable target takes the guarded mix.
    bool trustedTargets = layerOutputs != nullptr && ! kernels.guardedPerLayerMix && target >= 0;
    for (int l = 0; l < numLayers && trustedTargets; ++l)
        trustedTargets = layerOutputs[l] != nullptr && layerOutputs[l][target] != nullptr;

    if (layerProvider != nullptr)
    {
        const auto read = readLayers (numCh, n);

        for (int l = 0; l < numLayers; ++l)
        {
            if ((read & (1u << l)) == 0)
                continue;

            // Advanced for each layer in the mask even with no output channel, so that the glides
            // keep time.
            blockCutoff = advanceSmoother (cutoffSmoothers[(size_t) l], n);
            blockResonance = advanceSmoother (resonanceSmoothers[(size_t) l], n);
            const auto coreStart = profiling ? voiceClockMicros() : 0.0;
            float scale = 1.0f;
            const auto* contribution = renderLayerCore (l, numCh, n, scale);

            if (profiling)
                addProfileRecord (l, coreStart);

            if (numCh < 1)
                continue;

            if (trustedTargets)
            {
                auto* trusted = layerOutputs[l][target];
                addScaled (trusted, contribution, scale, n);
                continue;
            }

            float* destination = nullptr;

            if (layerOutputs == nullptr)
            {
                // A map naming a channel the caller did not pass is skipped, not written.
                if (outputs != nullptr && target >= 0 && target < numOutputChannels)
                    destination = outputs[target];
            }
            else if (layerOutputs[l] != nullptr && target >= 0)
            {
                destination = layerOutputs[l][target];
            }

            if (destination != nullptr)
                addScaled (destination, contribution, scale, n);
        }
    }

    advanceNoteRamps (n);

    if (profiling)
        addProfileRecord (-1, renderStart);
}

void BlurVoice::addProfileRecord (int layer, double start) const noexcept
{
    VoiceProfileRecord r;
    r.voiceIndex = voiceIndex;
    r.layerIndex = layer;
    r.activeVoiceCount = activeVoiceCount;
    r.activeLayerCount = activeLayerCount;
    r.bufferSpan = bufferSpan;
    r.elapsedMicros = voiceClockMicros() - start;
    r.perLayerCoreMicros = voiceClockMicros() - start;
    r.modulationMicros = modulationMicros;
    r.lifetimeMicros = lifetimeMicros;
    r.renderSetupMicros = renderSetupMicros;
    r.perLayerMode = perLayerMode ? 1 : 0;
    r.modulationEnabled = modulationEnabled;
    r.parameterApplyCount = parameterApplyCount;
    getVoiceProfiler().addRecord (r);
}

void BlurVoice::advanceNoteRamps (int n) noexcept
{
    // Stopping exactly at the length is what isStopFadeFinished waits for: a fade of 100 in blocks
    // of 64 goes to 64, then 100.
    if (stopFadeLength > 0)
        stopFadePosition = std::min (stopFadeLength, stopFadePosition + n);

    if (startRampPosition < startRampLength)
        startRampPosition = std::min (startRampLength, startRampPosition + n);
}

uint32_t BlurVoice::readLayers (int numChannels, int n) noexcept
{
    uint32_t read = 0;
    BlurLayer::FreezeReadRequest together[numLayers];
    bool steady[numLayers];
    int count = 0;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        auto* layer = isLayerRenderable (l) ? layerProvider->getLayer (l) : nullptr;

        if (layer == nullptr)
            continue;

        // Set before the channel test, so a layer with no output still has its gate and smoothers
        // advanced. Its pitch ramp moves on too, but its read positions do not.
        read |= 1u << l;
        const auto steadyRamp = fillPitchRamp (l, n);
        const float* rates = layerPitchRamp (l);
        float* source[] = { layerSource (l) };

        if (numChannels < 1)
            continue;

        // Counted before the read, because renderImpact is handed the position by address and may
        // move it.
        if (layer->hasContent (0)
            && (layer->getLayerMode() != 1 || impactReadPosition[i] < (double) layer->getTotalLength()))
            ++soundingLayerReads;

        if (layer->getLayerMode() == 1)
        {
            layer->renderImpact (source, numChannels, n, rates, impactStartSample[l], &impactReadPosition[l], 1.0f);
        }
        else if (! kernels.layerFreezeRead)
        {
            renderFreezeVoiceSide (*layer, readPositions[l], source[0], n, rates, 1.0f, freezeScratch[i].data(),
                                   (int) freezeScratch[i].size());
        }
        else if (! kernels.layerReadsTogether)
        {
            layer->renderFreezeKeyboard (source, numChannels, n, rates, readPositions[l], 1.0f);
        }
        else
        {
            // Layers at one pitch hand over one ramp, so that their reads are planned together.
            for (int r = 0; r < count; ++r)
            {
                // Steady ramps match on their first value alone, gliding ones only if all n
                // samples are equal. The two kinds are not compared, since one value says nothing
                // about a glide.
                if (steady[r] != steadyRamp)
                    continue;

                if (steadyRamp ? sameBits (*together[r].rates, *rates)
                               : std::memcmp (together[r].rates, rates, sizeof (float) * (size_t) n) == 0)
                {
                    rates = together[r].rates;
                    break;
                }
            }

            steady[count] = steadyRamp;
            together[count++] = { layer, source[0], readPositions[l], rates };
        }
    }

    // Until this call the batched layers' source buffers are not filled, so it must run before
    // renderLayerCore uses them.
    BlurLayer::renderFreezeKeyboards (together, count, n);
    return read;
}

// Applies filter, level, gate, start ramp and stop fade in that order. The filter comes before the
// gate, so its state follows the ungated signal.
const float* BlurVoice::renderLayerCore (int l, int numChannels, int n, float& scale) noexcept
{
    const auto i = (size_t) l;
    const auto* read = layerSource (l);
    const auto level = layerLevel[i];
    const auto kind = layerFilterKind[i];
    const auto bypassed = layerFilterBypassed[i];
    const auto cutoff = blockCutoff;
    const auto resonance = blockResonance;
    const auto r = std::clamp (resonance / 100.0f, 0.0f, 1.0f);
    auto* out = processedBuffer.data();

    if (numChannels >= 1)
    {
        // No filter, the gate open and no note ramp: the level is all that changes the
        // samples, and it is applied as they are added in.
        if (bypassed && level != 0.0f && layerFadeGain[i] == 1.0f && layerFadeTarget[i] == 1.0f
            && startRampPosition >= startRampLength && stopFadeLength <= 0)
        {
            // Returning before applyGate loses nothing, as a gate whose gain equals its target has
            // nowhere to move. Clearing the flag lets a later level of 0 reset the filters again.
            layerFiltersCleared[i] = false;
            scale = level;
            return read;
        }

        if (level == 0.0f)
        {
            // Only the first silent block resets the filters; the flag spares the following ones.
            // When the level comes back, the filters start from their reset state.
            if (! layerFiltersCleared[i])
            {
                channelFilters[i].reset();
                ladderFilters[i].reset();
                layerFiltersCleared[i] = true;
            }

            std::fill (out, out + n, 0.0f);
        }
        else
        {
            layerFiltersCleared[i] = false;

            if (kernels.levelSegmentKernel)
            {
                LevelSegmentContext context;
                context.source = read;
                context.destination = out;
                context.sampleCount = n;
                context.filterKind = kind;
                context.bypassed = bypassed;
                context.cutoff = cutoff;
                context.resonance = resonance;
                context.level = level;
                context.channelFilter = &channelFilters[i];
                context.ladderFilter = &ladderFilters[i];
                processLevelSegment (context, out, 0, n);
            }
            else
            {
                std::copy (read, read + n, out);

                if (! bypassed)
                {
                    if (kind == 0)
                    {
                        auto& ladder = ladderFilters[i];
                        ladder.setCutoff (cutoff);
                        // The two filter kinds take different ranges from r: a resonance of 50
                        // gives r = 0.5, so 0.25 here and 1.5 for the channel filter.
                        ladder.setResonance (r * 0.5f);

                        for (int s = 0; s < n; ++s)
                            out[s] = ladder.processSample (out[s]);
                    }
                    else
                    {
                        auto& filter = channelFilters[i];
                        filter.setCutoff (cutoff);
                        filter.setResonance (r + 1.0f);
                        filter.process (out, out, n);
                    }
                }

                if (level != 1.0f)
                    for (int s = 0; s < n; ++s)
                        out[s] *= level;
            }
        }
    }

    // The gate moves on even when nothing is written, so a hidden layer still closes in time.
    applyGate (l, n);

    if (numChannels < 1)
        return out;

    if (startRampPosition < startRampLength)
    {
        for (int s = 0; s < n; ++s)
        {
            // The first sample of a note is multiplied by 0; with a ramp of 88, sample 44 gets
            // 0.5. From startRampLength on, the samples stay as they are.
            const auto k = startRampPosition + s;

            if (k >= startRampLength)
                break;

            out[s] *= (float) k / (float) startRampLength;
        }
    }

    if (stopFadeLength > 0)
    {
        for (int s = 0; s < n; ++s)
        {
            // The + 1 lets the fade end on silence: over 4 samples the gains are 0.75, 0.5, 0.25
            // and 0. Samples after the end are 0 too, so a finished voice stays silent while it is
            // still rendered.
            const auto k = stopFadePosition + s + 1;
            out[s] *= k < stopFadeLength ? 1.0f - (float) k / (float) stopFadeLength : 0.0f;
        }
    }

    return out;
}

// Multiplies the layer's gain into processedBuffer while moving it linearly to the target. The
// gain is stored at the end, so a fade of 132 samples carries on over three blocks of 64.
void BlurVoice::applyGate (int l, int n) noexcept
{
    const auto i = (size_t) l;
    auto g = layerFadeGain[i];
    const auto t = layerFadeTarget[i];
    const auto step = fadeStep;
    auto* out = processedBuffer.data();

    if (g == t)
    {
        // Targets are 0 or 1, so a settled gate is either open, leaving the samples alone, or
        // closed.
        if (! (g == 1.0f))
            std::fill (out, out + n, 0.0f);

        return;
    }

    int m = 0;

    if (t < g)
    {
        // Counts the whole steps that fit. With a step of 0.25, a gain of 0.625 closing to 0 has
        // room for 2, which bring it to 0.125.
        m = std::min (n, std::max (0, (int) ((g - t) / step)));

        for (int s = 0; s < m; ++s)
        {
            g -= step;
            out[s] *= g;
        }

        // What remains is less than a step, so this sample takes the target itself. g must become
        // exactly t: the test g == t and isLayerRenderable's test against 0 are exact, and a tiny
        // leftover gain would keep a muted layer rendering.
        if (m < n && t < g)
        {
            out[m++] *= t;
            g = t;
        }
    }
    else
    {
        m = std::min (n, std::max (0, (int) ((t - g) / step)));

        for (int s = 0; s < m; ++s)
        {
            g += step;
            out[s] *= g;
        }

        if (m < n && g < t)
        {
            out[m++] *= t;
            g = t;
        }
    }

    if (m < n)
    {
        // The fade ended inside the block, and the remaining samples hold its final gain.
        if (g == 0.0f)
            std::fill (out + m, out + n, 0.0f);
        else
            for (int s = m; s < n; ++s)
                out[s] *= g;
    }

    layerFadeGain[i] = g;
}

} // namespace sablor
