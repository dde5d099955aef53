/*
 * Owns one layer with the level smoother, biquads and channel filters around it, and computes its
 * trim ramp. A trim change travels in two steps: setTrimDecibels() stores a gain atomically, then
 * the audio thread calls updateTrimTarget() to aim the ramp and nextTrimGain() once per block to
 * read and advance it. The prepare methods set the smoother, ramp and filters up for a sample
 * rate.
 */
#include "engine/LayerSlot.h"

#include "common/ApproximatelyEqual.h"
#include "common/JuceBiquadAdapter.h"
#include "common/JuceSmootherAdapter.h"
#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"

#include <cmath>

namespace
{
bool isUsableGain (float g) noexcept
{
    // The ramp takes the logarithm of both its ends, so zero, negative, infinite and NaN gains are
    // refused.
    return std::isfinite (g) && g > 0.0f;
}
} // namespace

LayerSlot::LayerSlot()
    : layer (std::make_unique<sablor::BlurLayer>()),
      levelSmoother (std::make_unique<corvane::JuceSmootherAdapter>()),
      biquadA (corvane::createJuceBiquadAdapter()),
      biquadB (corvane::createJuceBiquadAdapter())
{
    for (auto& filter : channelFilters)
    {
        filter = std::make_unique<sablor::ChannelFilter>();
        filter->setBypassed (false);
    }
}

LayerSlot::~LayerSlot()
{
    // The resets follow the reverse of the declaration order, so the layer, which was handed a
    // plain pointer to the smoother, goes last.
    for (auto& filter : channelFilters)
        filter.reset();

    biquadB.reset();
    biquadA.reset();
    levelSmoother.reset();
    layer.reset();
}

void LayerSlot::clear() noexcept
{
    layer->clear();

    for (auto& filter : channelFilters)
        filter->reset();
}

void LayerSlot::readLayer (juce::InputStream& stream)
{
    corvane::JuceStreamReaderAdapter reader (stream);
    layer->readFrom (reader);
}

void LayerSlot::writeLayer (juce::MemoryOutputStream& stream) const
{
    corvane::JuceStreamWriterAdapter writer (stream);
    layer->writeTo (writer);
}

void LayerSlot::prepareLevelSmoother (double sampleRate, float rampSeconds)
{
    // Reset after setting the target puts the current value there too, so the first block
    // does not ramp up from zero.
    levelSmoother->setTargetValue (layer->getLevel());
    levelSmoother->reset (sampleRate, rampSeconds);
    layer->attachLevelSmoother (sampleRate, rampSeconds, levelSmoother.get());
}

void LayerSlot::prepareTrim (double sampleRate, float rampSeconds) noexcept
{
    trimRamp.length = penfrid::rampLengthInSamples (sampleRate, rampSeconds);
    trimRamp.current = trimRamp.target = getTrimGain();
    trimRamp.remaining = 0;
    trimRamp.stepFactor = 1.0f;
}

void LayerSlot::prepareChannelFilters (double sampleRate) noexcept
{
    for (auto& filter : channelFilters)
        filter->prepare (sampleRate);
}

void LayerSlot::setChannelFilterParameters (int mode, float cutoff, float resonance, int enabled) noexcept
{
    const int kept = (mode == 1 || mode == 2) ? mode : 0;

    for (int i = 0; i < numChannelFilters; ++i)
    {
        channelFilterModes[i] = kept;
        channelFilters[i]->setMode (kept);
        channelFilters[i]->setCutoff (cutoff);
        channelFilters[i]->setResonance (resonance);
        channelFilters[i]->setBypassed (enabled == 0);
    }
}

void LayerSlot::setTrimDecibels (float decibels) noexcept
{
    // -6 dB stores about 0.501. Relaxed order is enough because the ramp needs only this one
    // float.
    trimGain.store (std::pow (10.0f, decibels / 20.0f), std::memory_order_relaxed);
    layer->setTrimDecibels (decibels);
}

void LayerSlot::updateTrimTarget() noexcept
{
    const auto g = getTrimGain();

    // An unchanged target must not restart a ramp that is already running.
    if (corvane::approximatelyEqual (g, trimRamp.target))
        return;

    trimRamp.target = g;

    // A multiplicative ramp needs two positive, finite ends; otherwise jump, so a bad value
    // can never turn into NaN on the way.
    if (trimRamp.length > 0 && isUsableGain (g) && isUsableGain (trimRamp.current))
    {
        trimRamp.remaining = trimRamp.length;
        // The ratio per sample is constant: from 1 to 0.25 over 4 samples the factor is
        // 0.25^(1/4), about 0.707. A change in mid-ramp starts from the current gain and takes the
        // full length again.
        trimRamp.stepFactor = std::exp ((std::log (g) - std::log (trimRamp.current)) / (float) trimRamp.length);
    }
    else
    {
        trimRamp.current = g;
        trimRamp.remaining = 0;
    }
}

float LayerSlot::nextTrimGain (int numSamples) noexcept
{
    auto& r = trimRamp;
    float gain = r.target;

    if (r.remaining > 0)
    {
        --r.remaining;
        // The last step takes the target itself, which drops the rounding error of the
        // multiplications.
        r.current = r.remaining == 0 ? r.target : r.current * r.stepFactor;
        gain = r.current;
    }

    if (numSamples > 1)
    {
        // The first sample has used one step; the others are skipped at once. In a 4-sample ramp
        // from 1 to 0.25, a block of 3 returns 0.707 and leaves current at 0.354 with one step to
        // go.
        const int rest = numSamples - 1;

        if (rest < r.remaining)
        {
            r.current *= rest == 2 ? r.stepFactor * r.stepFactor : std::pow (r.stepFactor, (float) rest);
            r.remaining -= rest;
        }
        else
        {
            r.current = r.target;
            r.remaining = 0;
        }
    }

    return gain;
}
