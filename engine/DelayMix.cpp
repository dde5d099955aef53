/*
 * Feeds four delay lines from eight layers and from each other, and shapes their levels, one block
 * at a time. Inputs are cleared, given the layer sends, then the pending inter-line sends, either
 * in two steps or in a single pass per input. The line then runs and its output is added into the
 * send targets. Nothing is stored here: ramps, limiter gains and pending buffers belong to the
 * caller and carry over between blocks, and decideDelayBlock only returns flags for the caller to
 * act on.
 */
#include "engine/DelayMix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
bool hasChannels (const juce::AudioBuffer<float>* buffer) noexcept
{
    return buffer != nullptr && buffer->getNumChannels() > 0;
}

void clearBlock (juce::AudioBuffer<float>* buffer, int n) noexcept
{
    if (! hasChannels (buffer))
        return;

    const auto m = std::min (buffer->getNumSamples(), n);
    // Clearing the full length also sets JUCE's clear mark on the buffer, which addFrom and
    // copyPending in sumInOnePass read. A negative n never gets here.
    if (m > 0)
        buffer->clear (0, m);
}

void addScaled (juce::AudioBuffer<float>* target, const juce::AudioBuffer<float>& source, float gain, int c) noexcept
{
    if (! hasChannels (target))
        return;

    const auto m = std::min (target->getNumSamples(), c);
    if (m > 0)
        juce::FloatVectorOperations::addWithMultiply (target->getWritePointer (0), source.getReadPointer (0), gain, m);
}
} // namespace

void sumDelayInputs (int n, juce::AudioBuffer<float>* const (&layerSources)[numMixLayers], const DelaySendGains& gains,
                     DelayInputSet& inputs) noexcept
{
    for (int d = 0; d < numMixDelays; ++d)
    {
        clearBlock (inputs.preFilter[d], n);
        clearBlock (inputs.postFilter[d], n);
        clearBlock (inputs.output[d], n);
        inputs.hasInput[d] = false;

        for (int j = 0; j < numMixLayers; ++j)
        {
            const auto* source = layerSources[j];
            if (! hasChannels (source))
                continue;

            const auto c = std::min (source->getNumSamples(), n);
            if (c <= 0)
                continue;

            const auto pre = gains.delays[d].pre[j];
            // A NaN gain fails the comparison, so it neither mixes nor counts as input.
            if (hasChannels (inputs.preFilter[d]) && pre > minimumSendGain)
            {
                addScaled (inputs.preFilter[d], *source, pre, c);
                inputs.hasInput[d] = true;
            }

            const auto post = gains.delays[d].post[j];
            if (hasChannels (inputs.postFilter[d]) && post > minimumSendGain)
            {
                addScaled (inputs.postFilter[d], *source, post, c);
                inputs.hasInput[d] = true;
            }
        }
    }
}

void takePendingDelaySends (juce::AudioBuffer<float>& pending, juce::AudioBuffer<float>& input, int n) noexcept
{
    if (pending.getNumChannels() == 0 || input.getNumChannels() == 0)
        return;

    const auto c = std::min ({ pending.getNumSamples(), input.getNumSamples(), n });
    if (c <= 0 || pending.hasBeenCleared())
        return;

    input.addFrom (0, 0, pending, 0, 0, c);
    // Without this the same sends would be added again in the next block.
    pending.clear (0, c);
}

namespace
{
/** One input's contributions: up to eight layer sends and the pending sends. */
struct InputSum
{
    const float* sources[numMixLayers] {};
    float gains[numMixLayers] {};
    int lengths[numMixLayers] {};
    int numSources = 0;
    const float* pending = nullptr;
    int pendingLength = 0;
};

// Adds in the order of the two-step path: what the buffer holds, the layers by rising index, the
// pending sends last. Float addition depends on its order, so reordering these sums could change
// the last bits of the result.
void sumInOnePass (juce::AudioBuffer<float>* input, const InputSum& sum, juce::AudioBuffer<float>* pendingBuffer,
                   bool consumePending) noexcept
{
    // Returning before getWritePointer leaves the clear mark on an input nobody feeds.
    if (sum.numSources == 0 && sum.pending == nullptr)
        return;

    // A buffer still marked clear takes the pending sends as a copy, as addFrom would.
    const bool copyPending = sum.numSources == 0 && input->hasBeenCleared();
    int length = sum.pendingLength;
    for (int k = 0; k < sum.numSources; ++k)
        length = std::max (length, sum.lengths[k]);

    // This call drops the clear mark, so copyPending has to be worked out before it.
    auto* out = input->getWritePointer (0);
    for (int i = 0; i < length; ++i)
    {
        auto v = out[i];
        for (int k = 0; k < sum.numSources; ++k)
            if (i < sum.lengths[k])
                v += sum.sources[k][i] * sum.gains[k];

        if (i < sum.pendingLength)
            v = copyPending ? sum.pending[i] : v + sum.pending[i];

        out[i] = v;
    }

    if (consumePending && sum.pending != nullptr)
        pendingBuffer->clear (0, sum.pendingLength);
}

void gatherPending (juce::AudioBuffer<float>* pending, juce::AudioBuffer<float>* input, int n, InputSum& sum) noexcept
{
    if (! hasChannels (pending) || ! hasChannels (input) || pending->hasBeenCleared())
        return;

    const auto c = std::min ({ pending->getNumSamples(), input->getNumSamples(), n });
    if (c <= 0)
        return;

    sum.pending = pending->getReadPointer (0);
    sum.pendingLength = c;
}
} // namespace

void mixDelayInputsInOnePass (int n, juce::AudioBuffer<float>* const (&layerSources)[numMixLayers],
                              const DelaySendGains& gains, const PendingDelaySends& pending, DelayInputSet& inputs,
                              bool consumePending) noexcept
{
    for (int d = 0; d < numMixDelays; ++d)
    {
        clearBlock (inputs.preFilter[d], n);
        clearBlock (inputs.postFilter[d], n);
        clearBlock (inputs.output[d], n);

        InputSum pre, post;

        for (int j = 0; j < numMixLayers; ++j)
        {
            const auto* source = layerSources[j];
            if (! hasChannels (source))
                continue;

            const auto c = std::min (source->getNumSamples(), n);
            if (c <= 0)
                continue;

            const auto add = [&] (juce::AudioBuffer<float>* input, float gain, InputSum& sum)
            {
                if (! hasChannels (input) || ! (gain > minimumSendGain))
                    return;

                // add runs once per layer for each sum, so numSources cannot pass numMixLayers and
                // the arrays cannot overrun.
                sum.sources[sum.numSources] = source->getReadPointer (0);
                sum.gains[sum.numSources] = gain;
                sum.lengths[sum.numSources] = std::min (input->getNumSamples(), c);
                ++sum.numSources;
            };

            add (inputs.preFilter[d], gains.delays[d].pre[j], pre);
            add (inputs.postFilter[d], gains.delays[d].post[j], post);
        }

        // Set before the pending sends are gathered: only layer sends count as input, as in
        // sumDelayInputs.
        inputs.hasInput[d] = pre.numSources > 0 || post.numSources > 0;

        gatherPending (pending.preFilter[d], inputs.preFilter[d], n, pre);
        gatherPending (pending.postFilter[d], inputs.postFilter[d], n, post);

        sumInOnePass (inputs.preFilter[d], pre, pending.preFilter[d], consumePending);
        sumInOnePass (inputs.postFilter[d], post, pending.postFilter[d], consumePending);
    }
}

DelayProcessResult processDelayAndInterSend (const DelayProcessRequest& request, DelayLine& line) noexcept
{
    DelayProcessResult result;
    const auto count = request.count;

    if (count < 0 || request.output == nullptr || request.outputLength < count)
        return result;

    result.processed = true;

    // The line is not run here, so its memory and ramps stand still, nothing is sent on and the
    // reported send gains stay 0.
    if (request.zeroOutput)
    {
        std::fill (request.output, request.output + count, 0.0f);
        return result;
    }

    line.process (request.preFilterInput, request.postFilterInput, request.output, count);

    for (int i = 0; i < numMixDelays; ++i)
    {
        const auto& target = request.targets[i];
        const auto clamped = std::clamp (target.gain, 0.0f, 4.0f);
        // std::clamp passes NaN through, hence the separate test. With unclampedSends a gain of 6
        // is mixed as 6 but still reported as 4; a raw NaN is stopped by the negated comparison
        // below.
        result.sendGains[i] = std::isnan (target.gain) ? 0.0f : clamped;
        const auto gain = request.unclampedSends ? target.gain : result.sendGains[i];

        if (! (gain > minimumSendGain) || target.destination == nullptr || target.destinationLength < 1)
            continue;

        if (request.segments != nullptr)
        {
            for (int s = 0; s < request.numSegments; ++s)
            {
                // Both ends are held within the block and the destination. With count 64 and
                // destinationLength 48, a segment 40 to 60 adds samples 40 to 47; a reversed one,
                // 20 to 10, becomes 20 to 20 and is skipped.
                const auto start = std::clamp (request.segments[s].start, 0, std::min (count, target.destinationLength));
                const auto end = std::clamp (request.segments[s].end, start, std::min (count, target.destinationLength));
                if (end > start)
                    juce::FloatVectorOperations::addWithMultiply (target.destination + start, request.output + start,
                                                                  gain, end - start);
            }
        }
        else
        {
            const auto m = std::min (target.destinationLength, count);
            if (m > 0)
                juce::FloatVectorOperations::addWithMultiply (target.destination, request.output, gain, m);
        }
    }

    // Stops at the first sample that is not zero. Negative zero counts as silence, NaN as output.
    for (int i = 0; i < count && ! result.hasOutput; ++i)
        result.hasOutput = request.output[i] != 0.0f;

    return result;
}

void applyDelayOutputLevel (penfrid::LinearSmoother& ramp, float& limiterGain, float release, float* samples,
                            int count) noexcept
{
    if (samples == nullptr)
        return;

    auto limiter = limiterGain;

    // An idle delay's silence at a settled level with the limiter at rest: every step below
    // would leave the samples, the ramp and the limiter as they are.
    const auto level = ramp.currentValue;

    // Each condition rules out a way for silence to change something: an infinite or NaN level
    // turns 0 into NaN, a negative one turns it into -0, and a non-finite release makes the
    // limiter NaN even though its distance from 1 is 0.
    if (ramp.stepsRemaining <= 0 && limiter == 1.0f && std::isfinite (level) && ! std::signbit (level)
        && std::isfinite (release))
    {
        // Combining the raw bits finds anything but +0, including the -0 that a float comparison
        // would miss.
        uint32_t any = 0;
        for (int i = 0; i < count; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            any |= bits;
        }

        if (any == 0)
            return;
    }

    for (int i = 0; i < count; ++i)
    {
        const auto v = ramp.getNextValue();
        const auto e = std::abs (v * samples[i]);

        // The peak is measured after the level. At level 1 a sample of 2 gives e = 2, drops the
        // limiter to 0.5 at once and leaves as 1. With release 0.01 a quiet next sample lifts the
        // limiter to 0.505. The min keeps a deeper reduction already in force.
        if (e > 1.0f)
            limiter = std::min (1.0f / e, limiter);
        else
            limiter += (1.0f - limiter) * release;

        const auto g = limiter * v;
        if (g != 1.0f)
            samples[i] *= g;
    }

    limiterGain = limiter;
}

void setDelayOutputLevelTarget (penfrid::LinearSmoother& ramp, float target) noexcept
{
    const auto current = ramp.targetValue;
    const auto difference = std::abs (target - current);
    const auto largest = std::max (std::abs (target), std::abs (current));

    // Compared with the ramp's target, not its current value, so repeating a target during a ramp
    // does not restart it. The tolerance scales with the level, about 1.2e-7 at 1.0; the absolute
    // limit covers values next to zero.
    if (difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * largest)
        return;

    ramp.targetValue = target;

    if (ramp.rampLengthSamples <= 0)
    {
        ramp.currentValue = target;
        ramp.stepsRemaining = 0;
        return;
    }

    ramp.stepsRemaining = ramp.rampLengthSamples;
    // Starts from the current value, so a change in mid-ramp continues without a jump: from 0.2 to
    // 1.0 over 400 samples is 0.002 per sample.
    ramp.stepSize = (target - ramp.currentValue) / (float) ramp.rampLengthSamples;
}

float delayTimeMs (bool sync, int division, bool dotted, bool triplet, float bpm, float freeTimeMs) noexcept
{
    float t = freeTimeMs;

    if (sync)
    {
        static constexpr float divisors[] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };
        // std::max would return a NaN bpm unchanged, so it is replaced first.
        const auto tempo = std::isnan (bpm) ? 20.0f : std::max (bpm, 20.0f);
        const auto factor = dotted ? 1.5f : (triplet ? 0.6666667f : 1.0f);
        // At 120 bpm, division 2 dotted gives 500 * 4 / 4 * 1.5 = 750 ms. A whole note at 20 bpm
        // would be 12000 ms and is cut to 3000 below. Dotted wins when both flags are set.
        t = 60000.0f / tempo * 4.0f / divisors[std::clamp (division, 0, 5)] * factor;
    }

    if (std::isnan (t))
        return 1.0f;

    return std::clamp (t, 1.0f, DelayLine::maximumDelayMs);
}

DelayBlockDecision decideDelayBlock (bool skip, bool active, float outputLevel, bool wasSkipped, bool wasIdle,
                                     float lastOutputLevel, bool skippedIdleFollowsActivity) noexcept
{
    DelayBlockDecision decision;

    if (skip)
    {
        // Only the first skipped block resets. levelUpdate stays false on this path.
        decision.resetNow = ! wasSkipped;
        decision.idle = skippedIdleFollowsActivity ? ! active : true;
        decision.clearOutput = true;
        return decision;
    }

    // A non-finite last level forces an update; with NaN the difference test alone would never be
    // true.
    decision.levelUpdate = ! std::isfinite (lastOutputLevel) || std::abs (lastOutputLevel - outputLevel) > 0.000001f;

    if (active)
        return decision;

    decision.idle = true;

    // While the level is up, only entering idle resets and the output is not flagged for clearing.
    if (outputLevel > 0.0f)
    {
        decision.resetNow = ! wasIdle;
    }
    else
    {
        decision.resetNow = true;
        decision.clearOutput = true;
    }

    return decision;
}
