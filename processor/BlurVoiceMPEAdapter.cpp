/*
 * Turns the events of one MPE note into calls on the engine voice and runs the per-unit Vortane
 * states beside it. Construction builds the range tables and the spare release paths, and prepare
 * sets sizes and smoothing before any note. A note start resets the tap values and states, sends
 * the parameters and only then starts the engine note. A note stop releases the engine voice and
 * the units, and checkLifetime later frees the voice once its envelopes are done. The setters
 * record what they send in lastApplied, which a note start clears.
 */
#include "processor/BlurVoiceMPEAdapter.h"

#include "common/EnvironmentFlag.h"
#include "engine/VoiceProfiler.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ModulationHub.h"

#include <algorithm>
#include <cmath>

namespace
{
// The order has to match VoiceParameter and firstIndexOf, because the same parameter number
// indexes all three.
const char* const voiceParameterPrefixes[] = { "level_", "coarse_tune_", "fine_tune_", "filter_cutoff_",
                                               "filter_resonance_" };

// The first modulation index of each parameter, with the layers following in sequence. Fine tune
// on layer 3 is therefore 452 + 3 = 455.
constexpr int firstIndexOf[] = { 0, 8, 452, 16, 24 };

// The skew puts centre at normalised 0.5, so half of the cutoff's travel covers 20 to 1000 Hz and
// the other half the rest up to 15000.
juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    range.setSkewForCentre (centre);
    return range;
}

/** What a layer uses when it finds no parameter: with a processor the parameter table's
    limits, without one the smaller tuning range. */
juce::NormalisableRange<float> fallbackRange (int parameter, bool withProcessor)
{
    switch (parameter)
    {
        case BlurVoiceMPEAdapter::coarseTuneParameter:
            return withProcessor ? juce::NormalisableRange<float> (-48.0f, 48.0f, 0.0f, 1.0f)
                                 : juce::NormalisableRange<float> (-36.0f, 36.0f, 0.0f, 1.0f);
        case BlurVoiceMPEAdapter::fineTuneParameter: return { -50.0f, 50.0f, 0.0f, 1.0f };
        case BlurVoiceMPEAdapter::filterCutoffParameter: return centredRange (20.0f, 15000.0f, 0.0f, 1000.0f);
        case BlurVoiceMPEAdapter::filterResonanceParameter:
            return centredRange (1.0f, 2.0f, withProcessor ? 0.001f : 0.0f, 1.5f);
        default: return { 0.0f, 1.0f, 0.0f, 1.0f };
    }
}
} // namespace

int BlurVoiceMPEAdapter::voiceParameterIndex (int parameter, int layer) noexcept
{
    // Neither argument is checked, so callers must pass a valid VoiceParameter and a layer from 0
    // to 7.
    return firstIndexOf[parameter] + layer;
}

BlurVoiceMPEAdapter::BlurVoiceMPEAdapter (CorvaneAudioProcessor* owner, int index)
    : voice (owner != nullptr ? static_cast<sablor::ILayerProvider*> (owner) : nullptr),
      processor (owner),
      rawVoiceTaps (readEnvironmentFlag ("CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_MODULATION_TAP_CALCULATION")),
      voiceIndex (index)
{
    clearCurrentNote();
    initNeutralTapValues (currentTapValues);
    initNeutralTapValues (smoothedTapValues);
    voiceTapTable.reset();

    for (int p = 0; p < numVoiceParameters; ++p)
    {
        for (int i = 0; i < numLayers; ++i)
        {
            voiceParameterIndices[p][i] = voiceParameterIndex (p, i);
            auto& range = parameterRanges[p][i];

            if (processor == nullptr)
            {
                range = fallbackRange (p, false);
                continue;
            }

            // Parameter ids count layers from 1, so layer 0 looks up "level_1".
            const auto id = voiceParameterPrefixes[p] + juce::String (i + 1);

            if (const auto* parameter = processor->getParameters().getParameter (id))
                range = parameter->getNormalisableRange();
            else
                range = fallbackRange (p, true);
        }
    }

    // Lets a modulation index reach its range directly. Indices that belong to no voice parameter
    // stay null. The pointers lead into this object's own table, which holds because the class
    // cannot be copied.
    for (int p = 0; p < numVoiceParameters; ++p)
        for (int i = 0; i < numLayers; ++i)
            rangeByIndex[voiceParameterIndices[p][i]] = &parameterRanges[p][i];

    // Allocated ahead of time so that beginUnitRelease can hand a path to a state without creating
    // one on the audio thread.
    for (auto& path : spareReleasePaths)
        path = std::make_unique<VortanePath> (VortanePath::release);

    controlCountdown = 0;
}

BlurVoiceMPEAdapter::~BlurVoiceMPEAdapter() = default;

//==============================================================================
void BlurVoiceMPEAdapter::prepare (double sampleRate, int blockSize)
{
    voice.prepare (sampleRate, blockSize);

    // The render never reads the environment: a changed switch counts from the next preparation.
    const auto switches = sablor::VoiceKernelSwitches::read();
    voice.setKernelChoice ({ switches.layerFreezeRead, switches.levelSegmentKernel, switches.guardedPerLayerMix });
    maximumBlockSize = blockSize;

    for (auto& channel : scratchChannels)
        channel.resize ((size_t) std::max (0, blockSize), 0.0f);

    // Without a positive rate and block size the earlier coefficient and countdown stay. At 48000
    // Hz with 480 samples an update spans 10 ms, so the coefficient is 1 - exp(-10 / 3), about
    // 0.964.
    if (sampleRate > 0.0 && blockSize > 0)
    {
        // A 3 ms time constant for one update per maximum block.
        smoothingCoefficient = (float) (1.0 - std::exp (-((double) blockSize / sampleRate) / 0.003));
        // The starting value depends on the voice's index: with a block of 512, voice 0 gets 0 and
        // voice 4 gets 512 * 4 / 16 = 128. A note start or a reset puts it back to 0.
        controlCountdown = (blockSize * voiceIndex) / 16;
    }

    // One evaluation off the audio thread sets up the evaluator's per-thread scratch paths.
    {
        VortaneData unit;
        VortaneVoiceState state;
        (void) VortaneData::evaluateTapForVoice (unit, state, 0);
    }
}

void BlurVoiceMPEAdapter::setCurrentSampleRate (double newRate)
{
    juce::MPESynthesiserVoice::setCurrentSampleRate (newRate);
    // Reuses the block size of the last prepare. The smoothing coefficient and scratch channels
    // are set in prepare alone, so a new rate needs a prepare to refresh them.
    voice.prepare (newRate, maximumBlockSize);
}

void BlurVoiceMPEAdapter::setChannelLayout (int, const sablor::ChannelLayoutInfo&)
{
    channelMap = sablor::ChannelMap::setIdentity (1);
}

void BlurVoiceMPEAdapter::resetVoice() noexcept
{
    voice.reset();
    released = false;
    resetVortaneStates();
    resetTapValues();
    resetLastApplied();
    controlCountdown = 0;
}

void BlurVoiceMPEAdapter::resetTapValues() noexcept
{
    initNeutralTapValues (currentTapValues);
    initNeutralTapValues (smoothedTapValues);
}

void BlurVoiceMPEAdapter::resetLastApplied() noexcept
{
    // The defaults lie outside real settings, such as level -1 and pitch ratio -1000, so a
    // comparison with them finds a difference and the values are sent again.
    for (auto& values : lastApplied)
        values = AppliedValues();
}

//==============================================================================
void BlurVoiceMPEAdapter::setLayerLevel (int layer, float gain) noexcept
{
    voice.setLayerLevel (layer, gain);
    // The engine voice ignores a layer outside the range by itself, but this array needs its own
    // check.
    if (layer >= 0 && layer < numLayers)
        lastApplied[layer].level = gain;
}

void BlurVoiceMPEAdapter::setLayerPitchRatio (int layer, float ratio, float fineCents) noexcept
{
    // Only the ratio goes to the engine. The cents are kept beside it as the fine tune that
    // belongs to that ratio.
    voice.setLayerPitchRatio (layer, ratio);
    if (layer >= 0 && layer < numLayers)
    {
        lastApplied[layer].pitchRatio = ratio;
        lastApplied[layer].fineTune = fineCents;
    }
}

void BlurVoiceMPEAdapter::setLayerFilter (int layer, bool active, int mode, float cutoffHz, float resonance, bool bypass) noexcept
{
    voice.setLayerFilter (layer, active ? 1 : 0, mode, cutoffHz, resonance, bypass);
    if (layer >= 0 && layer < numLayers)
    {
        auto& last = lastApplied[layer];
        last.filterCutoff = cutoffHz;
        last.filterResonance = resonance;
        last.filterMode = mode;
        last.filterBypass = bypass;
    }
}

//==============================================================================
void BlurVoiceMPEAdapter::resetVortaneStates() noexcept
{
    for (auto& state : voiceStates)
        state.reset();
}

const VortaneVoiceState* BlurVoiceMPEAdapter::getVortaneVoiceState (int unit) const noexcept
{
    return unit >= 0 && unit < numUnits ? &voiceStates[unit] : nullptr;
}

bool BlurVoiceMPEAdapter::isLastStartedVoice() const noexcept
{
    // A voice is recognised by the address of its state array, the same pointer noteStarted
    // publishes through setLastStartedVoice. With no processor the answer is false, so callers may
    // use the processor after a true result.
    return processor != nullptr && processor->getModulationHub().getLastStartedVoice() == voiceStates;
}

//==============================================================================
void BlurVoiceMPEAdapter::noteStarted()
{
    const auto note = getCurrentlyPlayingNote();
    // The 14-bit value spans 0 to 16383, so the division gives 0..1 with full velocity at exactly
    // 1.
    const auto velocity = note.noteOnVelocity.as14BitInt() / 16383.0f;

    if (processor != nullptr)
        for (int i = 0; i < numLayers; ++i)
            voice.setLayerEmpty (i, ! processor->layerHasContent (i));

    // Clears what the previous note left behind, so its modulation does not colour the start of
    // this one.
    resetTapValues();

    const ModulationRoutingSnapshot* routing = nullptr;

    // The pointer is assigned inside the condition. It stays null without a processor or a current
    // routing, and applyParameters below then receives null.
    if (processor != nullptr && (routing = processor->getModulationHub().getCurrentRouting()) != nullptr)
    {
        for (int u = 0; u < numUnits; ++u)
            voiceStates[u].start (&routing->units[u]);

        rebuildTapTable (routing);
        // Remembers which routing the tap table was built from, so a different serial shows that
        // the table is out of date.
        cachedRoutingSerial = routing->serial;
    }
    else
    {
        for (auto& state : voiceStates)
            state.start (nullptr);
    }

    // Forgetting the applied values first makes applyParameters treat them as changed. The block
    // size is raised to at least 1 because it is still 0 before the first prepare.
    resetLastApplied();
    applyParameters (routing, std::max (maximumBlockSize, 1));

    if (processor != nullptr)
    {
        const auto& raw = processor->getRawParameters();
        for (int i = 0; i < numLayers; ++i)
            if (const auto* position = raw.blurStartPosition[i])
                voice.setLayerStartPosition (i, position->load (std::memory_order_relaxed));
    }

    // Started only after the empty flags, parameters and start positions are set, so the engine
    // voice begins with this note's values and not those of the last one.
    voice.startNote (note.initialNote, velocity);

    released = false;
    controlCountdown = 0;
    pressure = note.pressure.as14BitInt() / 16383.0f;
    timbre = note.timbre.as14BitInt() / 16383.0f;
    pitchBend = (float) note.totalPitchbendInSemitones;

    if (processor != nullptr)
    {
        // The fields are stored one by one, so a reader on another thread can briefly see values
        // from two different notes together.
        auto& last = processor->getModulationHub().getLastStartedNote();
        last.velocity.store (velocity, std::memory_order_relaxed);
        last.pressure.store (pressure, std::memory_order_relaxed);
        last.note.store (note.initialNote, std::memory_order_relaxed);
        last.noteOnMillis.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
        processor->setLastStartedVoice (voiceStates);
    }
}

void BlurVoiceMPEAdapter::noteStopped (bool allowTailOff)
{
    // Without a current note there is nothing to release, so the voice is brought fully back to
    // silence.
    if (! isActive())
    {
        resetVoice();
        clearCurrentNote();
        return;
    }

    voice.stopNote (allowTailOff);
    released = true;

    if (processor != nullptr)
        if (const auto* routing = processor->getModulationHub().getCurrentRouting())
            for (int u = 0; u < numUnits; ++u)
                beginUnitRelease (u, routing->units[u]);

    // A voice stopped without a tail must give up its note at once so that the synthesiser can
    // reuse it. With a tail the note stays until the voice is ended later, for instance by
    // checkLifetime.
    if (! allowTailOff)
        clearCurrentNote();
}

// Fits the unit's release path to the point where the attack stands, then moves the state into
// release. Units that have no taps, fewer than two release points or are already past the attack
// skip the fitting but still begin their release.
void BlurVoiceMPEAdapter::beginUnitRelease (int u, const VortaneData& unit) noexcept
{
    auto& state = voiceStates[u];

    // The release continues from the radius the attack reached, not from the drawn start.
    if (unit.releasePath.getPointCount() >= 2 && state.phase == VortaneVoiceState::attackPhase
        && unit.getNumTaps() > 0)
    {
        auto value = VortaneData::evaluateTapForVoice (unit, state, 0);
        auto radius = VortaneData::tapRadiusForVoice (unit, state, 0);

        // A value of zero or a negative radius is not a usable reading, so the last radius and tap
        // value stored in the state take its place.
        if (value <= 0.0f || radius < 0.0f)
        {
            radius = state.lastAttackRadius;
            value = state.tapValues[0];
        }

        state.tapValues[0] = value;

        // If the stored radius is negative too, no path is fitted.
        if (radius >= 0.0f)
        {
            // Kept in the coordinates of the drawn path, with scale and bias undone, whereas the
            // release path is scaled with the radius as evaluated.
            state.releaseFirstPointRadius = untransformedRadius (unit, radius);

            if (state.voiceReleasePath != nullptr)
            {
                *state.voiceReleasePath = unit.releasePath.scaledToStartRadius (radius);
            }
            else if (spareReleasePaths[u] != nullptr)
            {
                *spareReleasePaths[u] = unit.releasePath.scaledToStartRadius (radius);
                // Ownership passes to the state and the spare slot becomes null. While the state
                // holds a path, later releases write into it through the branch above.
                state.voiceReleasePath = std::move (spareReleasePaths[u]);
            }
        }
    }

    state.beginRelease (&unit);
}

// Runs the mapping backwards: radius to 0..1, bias undone, scale undone, back to a radius. With
// scale 0.5 and bias 0, a radius of 0.72375 becomes 0.75, then (0.75 - 0.5) / 0.5 + 0.5 = 1, and
// returns as 0.925.
float BlurVoiceMPEAdapter::untransformedRadius (const VortaneData& unit, float radius) noexcept
{
    // A scale near zero flattens the path to one radius and cannot be inverted, so the input is
    // returned. The negated test also catches a scale that is not a number.
    if (! (std::abs (unit.scale) > 0.001f))
        return radius;

    // Radii run from 0.12 to 0.925, a span of 0.805, and 1.242236 is its reciprocal.
    auto n = juce::jlimit (0.0f, 1.0f, (radius - 0.12f) * 1.242236f);
    // A bias of 0 gives k = 1 and changes nothing. A bias of 0.5 gives k = 0.5 and takes 0.75 to
    // 0.375 / 0.625 = 0.6.
    const auto k = std::pow (2.0f, -2.0f * unit.bias);
    const auto d = 1.0f - n + k * n;
    if (d > 1.0e-7f)
        n = k * n / d;
    n = juce::jlimit (0.0f, 1.0f, n);
    n = juce::jlimit (0.0f, 1.0f, (n - 0.5f) / unit.scale + 0.5f);
    return n * 0.805f + 0.12f;
}

void BlurVoiceMPEAdapter::checkLifetime (const ModulationRoutingSnapshot* routing) noexcept
{
    if (routing == nullptr)
        return;

    bool considered = false;

    for (int u = 0; u < numUnits; ++u)
    {
        const auto& unit = routing->units[u];
        // These units neither keep the voice alive nor allow it to end.
        if (unit.getNumTaps() == 0 || unit.scope == 1)
            continue;

        // The release path decides when it has at least two points, otherwise the attack path
        // does. A closed path has no end to wait for, so it is passed over.
        const auto& path = unit.releasePath.getPointCount() > 1 ? unit.releasePath : unit.attackPath;
        if (path.isClosed())
            continue;

        const auto& state = voiceStates[u];
        // One envelope still moving is enough to keep the voice, so the remaining units need no
        // look.
        if (state.isRotationActive)
            return;

        considered = true;

        // A unit still in its attack means the note has not been released for it, so the voice
        // must stay.
        if (state.phase == VortaneVoiceState::attackPhase)
            return;
    }

    // A voice no open envelope reads ends only by a cut, a steal or a reset.
    if (! considered || voice.isImpactPlaying())
        return;

    // The envelopes have already run out, so the engine voice stops without a tail, and clearing
    // the note makes the voice available again.
    voice.stopNote (false);
    clearCurrentNote();
}

void BlurVoiceMPEAdapter::notePressureChanged()
{
    pressure = getCurrentlyPlayingNote().pressure.as14BitInt() / 16383.0f;

    // Only the voice started last may update the shared read-out; otherwise pressure on an older
    // held note would overwrite it.
    if (isLastStartedVoice())
        processor->getModulationHub().getLastStartedNote().pressure.store (pressure, std::memory_order_relaxed);
}

void BlurVoiceMPEAdapter::notePitchbendChanged()
{
    pitchBend = (float) getCurrentlyPlayingNote().totalPitchbendInSemitones;
}

void BlurVoiceMPEAdapter::noteTimbreChanged()
{
    timbre = getCurrentlyPlayingNote().timbre.as14BitInt() / 16383.0f;
}

