/*
 * Computes each layer's level, pitch and filter settings from base values, modulation taps and
 * input curves, then sends the voice only what has moved. A base value is normalised to 0..1,
 * passes through the taps and then the curve routes, and is converted back to its own range. Memos
 * of the normalised base and of the pitch ratio spare repeated conversions, and a source cache
 * lets one application read each input once. The tap values and tap table must already be up to
 * date, which updateModulation sees to.
 */
#include "processor/BlurVoiceMPEAdapter.h"

#include "engine/ControlModulation.h"
#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// These sources rest in the middle of their range, so their curve output is spread over -1..1 and
// can pull a parameter both ways.
bool isBipolarSource (int sourceType) noexcept
{
    return sourceType == CurveInputSourceType::pitchBend || sourceType == CurveInputSourceType::note;
}

float rawOr (const RawParameterCache::Value value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

// A memo is only reused for the very same input: -0 and 0, or two NaNs, are not the same.
bool sameBits (float a, float b) noexcept
{
    // Copying the bytes is the defined way to see a float's bits; reading it through an integer
    // pointer would break the aliasing rules.
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
} // namespace

// Gives 0..1 for a note, so note 60 reads about 0.47. Velocity, pressure and note belong to this
// voice; the rest comes from the shared controller state. Without a processor the bend reads 0.5,
// its centre, while the other shared inputs read 0, as does an unknown source.
float BlurVoiceMPEAdapter::getInputSourceValue (int s) const noexcept
{
    const auto* midi = processor != nullptr ? &processor->getMidiInputs().getControllerState() : nullptr;
    const auto load = [] (const std::atomic<float>& v) noexcept { return v.load (std::memory_order_relaxed); };

    switch (s)
    {
        case CurveInputSourceType::modWheel: return midi != nullptr ? load (midi->controllers[1]) : 0.0f;
        case CurveInputSourceType::velocityNoteOn: return voice.getVelocity();
        case CurveInputSourceType::channelAftertouch: return midi != nullptr ? load (midi->channelPressure) : 0.0f;
        case CurveInputSourceType::polyAftertouch: return pressure;
        case CurveInputSourceType::pitchBend: return midi != nullptr ? load (midi->pitchBend) : 0.5f;
        case CurveInputSourceType::note: return std::clamp ((float) voice.getNoteNumber() / 127.0f, 0.0f, 1.0f);
        default: break;
    }

    if (CurveInputSourceType::isController (s))
        return midi != nullptr ? load (midi->controllers[s - CurveInputSourceType::firstController]) : 0.0f;

    return 0.0f;
}

// The first read is kept for the life of the cache, so parameters sharing a source agree even if a
// controller moves meanwhile. Ids outside the cache are read afresh each time.
float BlurVoiceMPEAdapter::cachedSource (int s, SourceCache& sources) const noexcept
{
    if (s < 0 || s >= SourceCache::numSources)
        return getInputSourceValue (s);

    if (! sources.read[s])
    {
        sources.values[s] = getInputSourceValue (s);
        sources.read[s] = true;
    }

    return sources.values[s];
}

// Needs a processor, which callers check first. For a bipolar source a table value of 0.75 becomes
// 0.5, and 0.5 becomes 0.
float BlurVoiceMPEAdapter::curveOutput (int curve, int sourceType, SourceCache& sources) const noexcept
{
    const auto y = processor->getCurveTable (curve).lookup (std::clamp (cachedSource (sourceType, sources), 0.0f, 1.0f));
    return isBipolarSource (sourceType) ? 2.0f * y - 1.0f : y;
}

float BlurVoiceMPEAdapter::evaluateParameter (float x, int p, const ModulationRoutingSnapshot* routing,
                                              const CurveRoutingState& curves, SourceCache& sources) const noexcept
{
    // With no processor, index or range to work with, the value comes back untouched, not even
    // clamped.
    if (processor == nullptr || p < 0 || p >= parameterids::numModulationIndices || rangeByIndex[p] == nullptr)
        return x;

    const auto& range = *rangeByIndex[p];
    return range.convertFrom0to1 (modulateNormalised (range.convertTo0to1 (std::clamp (x, range.start, range.end)), p,
                                                      routing, curves, sources));
}

// Applies taps first, then curve routes, each working on the result of the one before. Order
// matters because the route steps clamp: 0.9 plus 0.3 stops at 1, and a further -0.2 gives 0.8,
// not 1.0.
float BlurVoiceMPEAdapter::modulateNormalised (float n, int p, const ModulationRoutingSnapshot* routing,
                                               const CurveRoutingState& curves, SourceCache& sources) const noexcept
{
    if (routing != nullptr)
    {
        const auto& bucket = voiceTapTable.buckets[p];

        for (int i = 0; i < bucket.count; ++i)
        {
            const auto entry = voiceTapTable.entries[bucket.start + i];

            if (entry.unit < 0 || entry.unit >= numUnits || entry.tap < 0 || entry.tap >= numTapSlots)
                continue;

            const auto& taps = routing->units[entry.unit].getTaps();
            if (entry.tap >= (int) taps.size())
                continue;

            const auto& tap = taps[(size_t) entry.tap];
            const auto o = smoothedTapValues[entry.unit][entry.tap];
            auto k = 1.0f;

            if (tap.sourceSlot > 0)
            {
                // Slots count from 1, with 0 meaning no curve: slot 1 uses curve 0, and a slot
                // past the end uses the last curve. An invalid curve leaves k at 1.
                const auto c = std::min ((int) tap.sourceSlot, CurveRoutingState::numCurves) - 1;
                if (processor->getCurveTable (c).isValid())
                    k = curveOutput (c, curves.inputSourceTypes[c], sources);
            }

            n = tap.mode == 1 ? applyTapMultiply (n, o, tap.depth, k) : applyTapOffset (n, o, tap.depth, k);
        }
    }

    const auto& list = curves.byIndex[p];
    const auto count = std::min ((int) list.count, CurveTargetList::maxSlots);

    for (int i = 0; i < count; ++i)
    {
        const auto c = curveOfSlot (list.slots[i]);
        const auto q = outputOfSlot (list.slots[i]);

        if (c < 0 || c >= CurveRoutingState::numCurves || q < 0)
            continue;

        const auto& route = curves.routes[c][q];
        auto m = curveOutput (c, curves.inputSourceTypes[c], sources);
        const auto a = clampedCurveOutputAmount (route.amount, route.fineAmount);

        // Source 0 means no second input; otherwise it scales the curve output, and a bipolar one
        // can also flip its sign.
        if (route.extraInputSource != 0)
        {
            auto w = cachedSource (route.extraInputSource, sources);
            if (isBipolarSource (route.extraInputSource))
                w = 2.0f * w - 1.0f;
            m *= w;
        }

        m *= a;
        // With n at 0.4 and m at 0.25, mode 1 scales to 0.5 and the other modes add to 0.65.
        n = route.outputMode == 1 ? std::clamp ((m + 1.0f) * n, 0.0f, 1.0f) : std::clamp (n + m, 0.0f, 1.0f);
    }

    return n;
}

float BlurVoiceMPEAdapter::evaluateVoiceParameter (float x, int parameter, int layer, const ModulationRoutingSnapshot* routing,
                                                   const CurveRoutingState& curves, SourceCache& sources) noexcept
{
    const auto p = voiceParameterIndices[parameter][layer];
    const auto& range = parameterRanges[parameter][layer];
    auto& memo = baseMemo[parameter][layer];

    // The memo is keyed on the base value alone, so a changed range must also clear its valid
    // flag.
    if (! memo.valid || ! sameBits (memo.base, x))
    {
        const auto n = range.convertTo0to1 (std::clamp (x, range.start, range.end));
        memo = { x, n, range.convertFrom0to1 (n), true };
    }

    const bool tapped = routing != nullptr && voiceTapTable.buckets[p].count > 0;

    // The unmodulated value has been through the range and back, so it matches what the full path
    // would give with nothing routed.
    if (! tapped && curves.byIndex[p].count == 0)
        return memo.unmodulated;

    return range.convertFrom0to1 (modulateNormalised (memo.normalised, p, routing, curves, sources));
}

// Fine is in cents, coarse and transpose in semitones, and g multiplies the result: coarse 7 and
// transpose 5 with g at 1 give a ratio of 2. The three exp2 calls are skipped while all five
// inputs, layer included, stay the same.
float BlurVoiceMPEAdapter::pitchRatioOf (int layer, float coarse, float fine, float transpose, float g) noexcept
{
    auto& last = lastRatio[layer];

    if (! last.valid || ! sameBits (last.coarse, coarse) || ! sameBits (last.fine, fine)
        || ! sameBits (last.transpose, transpose) || ! sameBits (last.master, g))
    {
        const auto ratio = std::exp2 (fine / 1200.0f) * std::exp2 (coarse / 12.0f) * std::exp2 (transpose / 12.0f) * g;
        last = { coarse, fine, transpose, g, ratio, true };
    }

    return last.ratio;
}

void BlurVoiceMPEAdapter::applyParameters (const ModulationRoutingSnapshot* routing, int) noexcept
{
    if (processor == nullptr)
    {
        lastApplyCount = 0;
        return;
    }

    // One reader for the whole application: it is one short evaluation, so a writer still
    // waits for at most one hold.
    const auto reading = processor->getModulationHub().readCurveRouting();
    const auto& curves = *reading;
    SourceCache sources;
    const auto& base = processor->getModulationHub().getVoiceBaseParameters();
    const auto& raw = processor->getRawParameters();
    const auto& render = processor->getBlockRender();
    const auto g = render.getMasterTune() * render.getMasterTransposeRatio() * render.getMasterFineTuneRatio();

    struct Settings
    {
        float level, ratio, fine, cutoff, resonance;
        int mode;
        bool active, bypass, levelChanged, pitchChanged, filterChanged;
    };
    // All layers are worked out before anything is sent, so the two loops stay separate: evaluate,
    // then apply.
    Settings next[numLayers];

    for (int i = 0; i < numLayers; ++i)
    {
        auto& s = next[i];
        s.level = evaluateVoiceParameter (base.level[i], levelParameter, i, routing, curves, sources) / 100.0f;
        const auto coarse = evaluateVoiceParameter (base.coarseTune[i], coarseTuneParameter, i, routing, curves, sources);
        s.fine = evaluateVoiceParameter (base.fineTune[i], fineTuneParameter, i, routing, curves, sources);
        // Transpose is read straight from the raw parameter, takes no modulation and moves in
        // whole semitones.
        const auto transpose = std::round (rawOr (raw.transpose[i], 0.0f));
        s.ratio = pitchRatioOf (i, coarse, s.fine, transpose, g);

        s.mode = (int) rawOr (raw.filterMode[i], 0.0f);
        // Mode 3 makes the filter inactive, which is separate from bypass. A missing mode reads as
        // 0, so active; a missing enable reads as off, so bypassed.
        s.active = s.mode != 3;
        s.bypass = rawOr (raw.filterEnabled[i], 0.0f) < 0.5f;
        s.cutoff = evaluateVoiceParameter (base.filterCutoff[i], filterCutoffParameter, i, routing, curves, sources);
        s.resonance = evaluateVoiceParameter (base.filterResonance[i], filterResonanceParameter, i, routing, curves, sources);

        const auto& last = lastApplied[i];
        s.levelChanged = std::abs (s.level - last.level) > 0.001f;
        // Near a ratio of 1, a step of 0.001 is about 1.7 cents; smaller differences are not sent.
        s.pitchChanged = std::abs (s.ratio - last.pitchRatio) > 0.001f;
        s.filterChanged = std::abs (s.cutoff - last.filterCutoff) > 0.001f
                          || std::abs (s.resonance - last.filterResonance) > 0.001f || s.mode != last.filterMode
                          || s.bypass != last.filterBypass;
    }

    int sent = 0;

    for (int i = 0; i < numLayers; ++i)
    {
        const auto& s = next[i];

        if (s.levelChanged)
        {
            setLayerLevel (i, s.level);
            ++sent;
        }

        if (s.pitchChanged)
        {
            setLayerPitchRatio (i, s.ratio, s.fine);
            ++sent;
        }

        if (s.filterChanged)
        {
            setLayerFilter (i, s.active, s.mode, s.cutoff, s.resonance, s.bypass);
            ++sent;
        }
    }

    // Counts setter calls, at most three per layer, and goes to the voice and the profiler with
    // the block's render information.
    lastApplyCount = sent;
}
