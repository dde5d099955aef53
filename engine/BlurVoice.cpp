/*
 * Keeps the state of one voice between blocks: its note, its layers' settings, the read positions
 * and the ramps that shape its start and end. prepare must come first, since it sizes the buffers
 * and sets the rate-dependent lengths that startNote and the renderer use. The pitch and filter
 * setters store a value and aim a smoother at it, while startNote jumps the smoothers to the
 * stored values. The renderable-layer mask combines the layer flags with the fade gains that
 * rendering moves, and so decides which layers the next block reads.
 */
#include "engine/BlurVoice.h"

#include "engine/BlurLayer.h"
#include "engine/ILayerProvider.h"

#include <algorithm>

namespace sablor
{

namespace
{
inline bool validLayer (int layer) noexcept
{
    return layer >= 0 && layer < BlurVoice::numLayers;
}

inline void jumpTo (penfrid::LinearSmoother& smoother, float value) noexcept
{
    smoother.currentValue = smoother.targetValue = value;
    smoother.stepSize = 0.0f;
    smoother.stepsRemaining = 0;
}
} // namespace

// Gates start open, with gain and target 1, while every layer is empty and so inaudible until
// setLayerEmpty says otherwise.
BlurVoice::BlurVoice (ILayerProvider* provider)
    : layerProvider (provider)
{
    layerLevel.fill (1.0f);
    layerPitchRatio.fill (1.0f);
    layerStartPosition.fill (0.5f);
    layerEmpty.fill (true);
    layerCutoff.fill (1000.0f);
    layerFilterKind.fill (1);
    layerFilterBypassed.fill (true);
    layerFadeGain.fill (1.0f);
    layerFadeTarget.fill (1.0f);
}

void BlurVoice::prepare (double newSampleRate, int newMaximumBlockSize)
{
    sampleRate = newSampleRate;

    if (! (newSampleRate > 0.0))
        return;

    ageLimitSamples = (int32_t) (newSampleRate * 0.15);
    maximumBlockSize = std::max (0, newMaximumBlockSize);
    // One allocation holds a block per layer; layerSource finds layer l at l x maximumBlockSize,
    // so the stride and the size must change together.
    sourceBuffer.resize ((size_t) maximumBlockSize * numLayers, 0.0f);
    processedBuffer.resize ((size_t) maximumBlockSize, 0.0f);

    // 3 ms from closed to open: 44100 Hz gives 132.3, cut to 132 samples. The minimum of 1 keeps
    // fadeStep finite at very low rates.
    fadeLengthSamples = std::max (1, (int) (newSampleRate * 3.0 / 1000.0));
    fadeStep = 1.0f / (float) fadeLengthSamples;

    for (int l = 0; l < numLayers; ++l)
    {
        channelFilters[(size_t) l].prepare (newSampleRate);
        ladderFilters[(size_t) l].prepare (newSampleRate);

        pitchSmoothers[(size_t) l].reset (newSampleRate, 0.005f);
        cutoffSmoothers[(size_t) l].reset (newSampleRate, 0.01f);
        resonanceSmoothers[(size_t) l].reset (newSampleRate, 0.01f);
        // The smoothers are put straight on the stored settings, so preparing again does not start
        // a glide.
        jumpTo (pitchSmoothers[(size_t) l], layerPitchRatio[(size_t) l]);
        jumpTo (cutoffSmoothers[(size_t) l], layerCutoff[(size_t) l]);
        jumpTo (resonanceSmoothers[(size_t) l], layerResonance[(size_t) l]);

        freezeScratch[(size_t) l].resize ((size_t) maximumBlockSize * 32, 0.0f);
    }

    pitchRamp.resize ((size_t) maximumBlockSize * numLayers, 0.0f);
    // A changed block size moves the layers' ramps within pitchRamp, so no earlier fill may be
    // reused.
    steadyPitchSamples.fill (0);

    for (int k = 0; k < numBlurNodes; ++k)
        nodeLengths[(size_t) k] = blurNodeBaseLength (blurNodeLengthTable[0][k], newSampleRate);
}

void BlurVoice::reset() noexcept
{
    clearLayerState (-1);

    for (int l = 0; l < numLayers; ++l)
    {
        channelFilters[(size_t) l].reset();
        ladderFilters[(size_t) l].reset();
        // A glide in progress ends at its target rather than being cut off midway.
        jumpTo (pitchSmoothers[(size_t) l], pitchSmoothers[(size_t) l].targetValue);
        jumpTo (cutoffSmoothers[(size_t) l], cutoffSmoothers[(size_t) l].targetValue);
        jumpTo (resonanceSmoothers[(size_t) l], resonanceSmoothers[(size_t) l].targetValue);
    }

    // With the gates open and no layer marked inaudible, updateGates treats a layer that is
    // inaudible at the next block as newly so and fades it down from 1.
    layerFadeGain.fill (1.0f);
    layerFadeTarget.fill (1.0f);
    layerWasInaudible.fill (false);
    layerFiltersCleared.fill (false);
    startRampLength = startRampPosition = 0;
    stopFadeLength = stopFadePosition = 0;
}

//==============================================================================
void BlurVoice::startNote (int newNoteNumber, float newVelocity) noexcept
{
    noteNumber = newNoteNumber;
    velocity = newVelocity;
    ageSamples = 0;
    startRampPosition = 0;
    // Length 0 means no fade, so a voice taken over during its stop fade is not faded any further.
    stopFadeLength = 0;
    stopFadePosition = 0;
    startRampLength = std::max (1, (int) (sampleRate * 2.0 / 1000.0));

    for (int l = 0; l < numLayers; ++l)
    {
        impactStartSample[l] = impactReadPosition[l] = 0.0;
        const auto s = std::clamp (layerStartPosition[(size_t) l], 0.0f, 1.0f);

        // Start 0.5 in a loop of 1117 samples gives 1116 x 0.5 = 558, and start 1 gives the last
        // sample, not one past it. The max covers lengths that are still 0 before prepare.
        for (int k = 0; k < numBlurNodes; ++k)
            readPositions[l][k] = std::max (0, nodeLengths[(size_t) k] - 1) * (double) s;
    }

    // The start sample is fetched here and not during rendering, so a change on the layer takes
    // effect at the next note.
    if (layerProvider != nullptr)
        for (int l = 0; l < numLayers; ++l)
            if (auto* layer = layerProvider->getLayer (l); layer != nullptr && layer->getLayerMode() == 1)
                impactStartSample[l] = layer->getImpactStartSample();

    for (int l = 0; l < numLayers; ++l)
    {
        // A new note begins on its own pitch and filter settings instead of gliding from those of
        // the previous one.
        jumpTo (pitchSmoothers[(size_t) l], layerPitchRatio[(size_t) l]);
        jumpTo (cutoffSmoothers[(size_t) l], layerCutoff[(size_t) l]);
        jumpTo (resonanceSmoothers[(size_t) l], layerResonance[(size_t) l]);
    }
}

void BlurVoice::stopNote (bool allowTailOff) noexcept
{
    if (allowTailOff)
        return;

    // -1 marks the voice idle: render returns early and the layer mask is empty.
    noteNumber = -1;
    velocity = 0.0f;
    clearLayerState (-1);
}

void BlurVoice::beginStopFade (int samples) noexcept
{
    stopFadeLength = std::max (1, samples);
    stopFadePosition = 0;
}

bool BlurVoice::isStopFadeFinished() const noexcept
{
    // stopFadePosition moves only in rendering, so a voice that is not rendered does not finish
    // its fade.
    return stopFadeLength > 0 && stopFadeLength <= stopFadePosition;
}

bool BlurVoice::isRecentlyStarted() const noexcept
{
    return noteNumber != -1 && ageSamples < ageLimitSamples;
}

bool BlurVoice::isImpactPlaying() const noexcept
{
    if (noteNumber < 0 || layerProvider == nullptr)
        return false;

    for (int l = 0; l < numLayers; ++l)
    {
        if (layerEmpty[(size_t) l])
            continue;

        if (auto* layer = layerProvider->getLayer (l);
            layer != nullptr && layer->getLayerMode() == 1 && impactReadPosition[l] < layer->getTotalLength())
            return true;
    }

    return false;
}

void BlurVoice::clearLayerState (int layer) noexcept
{
    const auto clearOne = [this] (int l)
    {
        std::fill (std::begin (readPositions[l]), std::end (readPositions[l]), 0.0);
        impactStartSample[l] = impactReadPosition[l] = 0.0;
    };

    if (layer == -1)
        for (int l = 0; l < numLayers; ++l)
            clearOne (l);
    else if (validLayer (layer))
        clearOne (layer);
}

//==============================================================================
void BlurVoice::setLayerEmpty (int layer, bool empty) noexcept      { if (validLayer (layer)) layerEmpty[(size_t) layer] = empty; }
void BlurVoice::setLayerMuted (int layer, bool muted) noexcept      { if (validLayer (layer)) layerMuted[(size_t) layer] = muted; }
void BlurVoice::setLayerMidiMuted (int layer, bool muted) noexcept  { if (validLayer (layer)) layerMidiMuted[(size_t) layer] = muted; }
void BlurVoice::setLayerSolo (int layer, bool solo) noexcept        { if (validLayer (layer)) layerSolo[(size_t) layer] = solo; }
void BlurVoice::setLayerLevel (int layer, float level) noexcept     { if (validLayer (layer)) layerLevel[(size_t) layer] = level; }

void BlurVoice::setLayerPitchRatio (int layer, float ratio) noexcept
{
    if (! validLayer (layer))
        return;

    layerPitchRatio[(size_t) layer] = ratio;
    // A sounding voice glides to the ratio over 5 ms; the stored copy is what startNote and
    // prepare jump to.
    pitchSmoothers[(size_t) layer].setTargetValue (ratio);
}

void BlurVoice::setLayerStartPosition (int layer, float position) noexcept
{
    if (validLayer (layer))
        layerStartPosition[(size_t) layer] = std::clamp (position, 0.0f, 1.0f);
}

void BlurVoice::setLayerFilter (int layer, int kind, int mode, float cutoff, float resonance, bool bypassed) noexcept
{
    if (! validLayer (layer))
        return;

    const auto l = (size_t) layer;
    layerFilterKind[l] = kind;
    layerFilterMode[l] = mode;
    layerFilterBypassed[l] = bypassed;
    layerCutoff[l] = cutoff;
    layerResonance[l] = std::clamp (resonance, 0.0f, 100.0f);
    cutoffSmoothers[l].setTargetValue (layerCutoff[l]);
    resonanceSmoothers[l].setTargetValue (layerResonance[l]);

    // Only the filter of the chosen kind is told of the bypass and mode. Cutoff and resonance
    // reach it later, during rendering.
    if (kind == 0)
    {
        ladderFilters[l].setBypassed (bypassed);
    }
    else
    {
        // An unknown mode falls back to 0 in the filter, while getFilterMode still returns the
        // value as given.
        channelFilters[l].setMode (mode == 1 || mode == 2 ? mode : 0);
        channelFilters[l].setBypassed (bypassed);
    }
}

void BlurVoice::setRenderInfo (int newVoiceIndex, int newActiveVoiceCount, bool newModulationEnabled,
                               int newParameterApplyCount) noexcept
{
    voiceIndex = newVoiceIndex;
    activeVoiceCount = newActiveVoiceCount;
    modulationEnabled = newModulationEnabled;
    parameterApplyCount = newParameterApplyCount;
}

void BlurVoice::setProfileTimings (double modulation, double lifetime, double renderSetup) noexcept
{
    modulationMicros = modulation;
    lifetimeMicros = lifetime;
    renderSetupMicros = renderSetup;
}

//==============================================================================
float BlurVoice::getFadeGain (int layer) const noexcept          { return validLayer (layer) ? layerFadeGain[(size_t) layer] : 0.0f; }
float BlurVoice::getFadeTarget (int layer) const noexcept        { return validLayer (layer) ? layerFadeTarget[(size_t) layer] : 0.0f; }
float BlurVoice::getFilterCutoff (int layer) const noexcept      { return validLayer (layer) ? layerCutoff[(size_t) layer] : 0.0f; }
float BlurVoice::getFilterResonance (int layer) const noexcept   { return validLayer (layer) ? layerResonance[(size_t) layer] : 0.0f; }
int BlurVoice::getFilterMode (int layer) const noexcept          { return validLayer (layer) ? layerFilterMode[(size_t) layer] : 0; }
bool BlurVoice::isFilterBypassed (int layer) const noexcept      { return validLayer (layer) ? layerFilterBypassed[(size_t) layer] : true; }

double BlurVoice::getReadPosition (int layer, int node) const noexcept
{
    return validLayer (layer) && node >= 0 && node < numBlurNodes ? readPositions[layer][node] : 0.0;
}

// Empty or muted outranks solo. With layer 2 soloed, layer 3 is silent even if layer 2 is itself
// muted, because only the solo flag of the other layers is looked at. The index is not checked, so
// callers must pass 0..7.
bool BlurVoice::isLayerAudible (int layer) const noexcept
{
    const auto l = (size_t) layer;

    if (layerEmpty[l] || layerMuted[l] || layerMidiMuted[l])
        return false;

    if (layerSolo[l])
        return true;

    for (int other = 0; other < numLayers; ++other)
        if (other != layer && layerSolo[(size_t) other])
            return false;

    return true;
}

bool BlurVoice::isLayerRenderable (int layer) const noexcept
{
    // A layer just muted stays renderable until its gate has reached exactly 0, which gives the
    // fade-out time to play.
    return isLayerAudible (layer) || layerFadeGain[(size_t) layer] != 0.0f;
}

int BlurVoice::countActiveLayers() const noexcept
{
    int count = 0;

    // Each pass clears the lowest set bit: 0b1010, then 0b1000, then 0, giving a count of 2.
    for (auto mask = getRenderableLayerMask(); mask != 0; mask &= mask - 1)
        ++count;

    return count;
}

uint32_t BlurVoice::getRenderableLayerMask() const noexcept
{
    if (noteNumber < 0 || layerProvider == nullptr)
        return 0;

    uint32_t mask = 0;

    for (int l = 0; l < numLayers; ++l)
        if (isLayerRenderable (l))
            mask |= 1u << l;

    return mask;
}

} // namespace sablor
