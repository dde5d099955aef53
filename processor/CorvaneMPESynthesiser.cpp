/*
 * Picks a voice for each new note and renders the active voices, either into one output buffer or
 * into one buffer per layer. A note asks findFreeVoice for a voice, and once the limit is reached
 * findVoiceToSteal names a victim, which can fade on its own voice while an idle spare takes the
 * note. Allocation, stealing and plain rendering walk the framework's voice list, but per-layer
 * rendering walks the fixed slots, so a voice must be in both to be heard in both modes.
 */
#include "processor/CorvaneMPESynthesiser.h"

#include "engine/ProcessBlockProfiler.h"
#include "processor/BlurVoiceMPEAdapter.h"

namespace
{
// The cast is unchecked, so every voice in the framework's list has to be a BlurVoiceMPEAdapter;
// add voices through addFixedVoice, whose parameter type ensures it.
BlurVoiceMPEAdapter* asAdapter (juce::MPESynthesiserVoice* voice) noexcept
{
    return static_cast<BlurVoiceMPEAdapter*> (voice);
}

// A note held by the sustain pedal has another key state than off, so it counts as held, while a
// note sounding its release tail counts as released.
bool isReleased (const juce::MPESynthesiserVoice& v) noexcept
{
    return v.getCurrentlyPlayingNote().keyState == juce::MPENote::off;
}

bool isHeld (const juce::MPESynthesiserVoice& v) noexcept { return ! isReleased (v); }

bool isYoung (juce::MPESynthesiserVoice* v) noexcept { return asAdapter (v)->isYoung(); }

/** Started before: the framework's start counter, as unsigned 32-bit numbers. */
bool isOlder (const juce::MPESynthesiserVoice& a, const juce::MPESynthesiserVoice& b) noexcept
{
    return (juce::uint32) a.noteOnTime < (juce::uint32) b.noteOnTime;
}

/** The oldest candidate that passes the test; on equal counters the earlier one. */
template <typename Test>
juce::MPESynthesiserVoice* oldest (const juce::Array<juce::MPESynthesiserVoice*>& candidates, Test&& test) noexcept
{
    // Stays null when no candidate passes, which lets findVoiceToSteal try one rule after another.
    // Counters 7, 3, 3 give the second candidate.
    juce::MPESynthesiserVoice* found = nullptr;

    for (auto* v : candidates)
        if (test (v) && (found == nullptr || isOlder (*v, *found)))
            found = v;

    return found;
}
} // namespace

CorvaneMPESynthesiser::CorvaneMPESynthesiser()
{
    // A search adds each active voice at most once, so 32 entries leave ample room for the 16
    // fixed slots.
    stealCandidates.ensureStorageAllocated (32);
}

void CorvaneMPESynthesiser::addFixedVoice (int slot, BlurVoiceMPEAdapter* voice)
{
    // The framework's list takes ownership here and the slot keeps a plain pointer. With a slot
    // outside 0..15 the voice still plays in plain mode but is left out of per-layer rendering.
    addVoice (voice);

    if (slot >= 0 && slot < maxVoices)
        fixedVoices[slot] = voice;
}

int CorvaneMPESynthesiser::countActiveVoices() const noexcept
{
    int n = 0;
    for (auto* v : voices)
        n += v->isActive() ? 1 : 0;
    return n;
}

//==============================================================================
juce::MPESynthesiserVoice* CorvaneMPESynthesiser::findFreeVoice (juce::MPENote note, bool stealIfNoneAvailable) const
{
    // Read once, because another thread may change the limit between the comparisons below.
    const auto limit = getVoiceLimit();
    int active = 0, fading = 0;

    for (auto* v : voices)
    {
        if (v->isActive())
        {
            ++active;
            // A voice in its steal fade is still active, so it is part of both counts.
            fading += asAdapter (v)->isStealFadeRunning() ? 1 : 0;
        }
    }

    const auto firstFree = [this] () -> juce::MPESynthesiserVoice*
    {
        for (auto* v : voices)
            if (! v->isActive())
                return v;
        return nullptr;
    };

    if (active < limit)
    {
        // Low indices go first, which keeps the voices above the limit idle as spares. With a
        // limit of 4 and three active voices, at least one of voices 0 to 3 is idle.
        for (int i = 0; i < std::min (limit, voices.size()); ++i)
            if (! voices.getUnchecked (i)->isActive())
                return voices.getUnchecked (i);

        if (auto* v = firstFree())
            return v;
    }

    if (! stealIfNoneAvailable)
        return nullptr;

    auto* stolen = findVoiceToSteal (note);
    if (stolen == nullptr)
        return nullptr;

    // Just one fade may run at a time. With a limit of 4 and four active voices, the victim fades
    // and a fifth voice starts. If another note comes before the fade ends, five are active, so
    // its victim is handed over directly. The same happens when no voice is idle, or when the
    // limit was lowered below the active count.
    if (active == limit && fading == 0)
    {
        // The stolen note fades out over a few samples on its own voice while a spare voice
        // takes the new note.
        if (auto* spare = firstFree())
        {
            asAdapter (stolen)->startStealFade();
            return spare;
        }
    }

    return stolen;
}

juce::MPESynthesiserVoice* CorvaneMPESynthesiser::findVoiceToSteal (juce::MPENote note) const
{
    // Emptied without freeing, so that a steal never allocates once the array has grown.
    stealCandidates.clearQuick();

    for (auto* v : voices)
        if (v->isActive())
            stealCandidates.add (v);

    if (stealCandidates.isEmpty())
        return nullptr;

    // The lowest and highest held notes, usually bass and melody, are spared as long as another
    // voice can go. With 40, 52 and 67 held, 52 is the one exposed.
    juce::MPESynthesiserVoice* low = nullptr;
    juce::MPESynthesiserVoice* top = nullptr;

    for (auto* v : stealCandidates)
    {
        if (! isHeld (*v))
            continue;

        const auto n = v->getCurrentlyPlayingNote().initialNote;
        if (low == nullptr || n < low->getCurrentlyPlayingNote().initialNote)
            low = v;
        if (top == nullptr || n > top->getCurrentlyPlayingNote().initialNote)
            top = v;
    }

    // One held note, or several of the same pitch, gives the same voice twice; it is then kept as
    // low alone.
    if (top == low)
        top = nullptr;

    const auto releasedVoice = [] (juce::MPESynthesiserVoice* v) { return isReleased (*v); };
    const auto notLowOrTop = [low, top] (juce::MPESynthesiserVoice* v) { return v != low && v != top; };

    // The rules run from least to most audible loss: released voices first, then the same pitch,
    // then the middle notes. Where a rule spares young voices, a later one may take them.
    if (auto* v = oldest (stealCandidates, [&] (auto* c) { return releasedVoice (c) && ! isYoung (c); }))
        return v;

    if (auto* v = oldest (stealCandidates, releasedVoice))
        return v;

    // A repeated key replaces its own earlier note, even if that is the lowest or highest. The
    // default argument is not a valid note and skips this rule.
    if (note.isValid())
        if (auto* v = oldest (stealCandidates, [&] (auto* c)
                              { return c->getCurrentlyPlayingNote().initialNote == note.initialNote && ! isYoung (c); }))
            return v;

    if (auto* v = oldest (stealCandidates, [&] (auto* c) { return notLowOrTop (c) && ! isYoung (c); }))
        return v;

    if (auto* v = oldest (stealCandidates, notLowOrTop))
        return v;

    // Just the protected voices are left, so the top note goes before the bass.
    return top != nullptr ? top : low;
}

//==============================================================================
void CorvaneMPESynthesiser::addDispatchRecord (const char* entryPoint, int activeVoices, int startSample, int numSamples)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("type", "voice_render_sub_block_dispatch");
    record->setProperty ("entrypoint", entryPoint);
    record->setProperty ("per_layer_mode_enabled", perLayerMode);
    record->setProperty ("per_layer_targets_non_null", perLayerTargets != nullptr);
    record->setProperty ("active_voice_count", activeVoices);
    record->setProperty ("start_sample", startSample);
    record->setProperty ("num_samples", numSamples);
    profiler->addFirstBlockDetail (juce::var (record));
}

void CorvaneMPESynthesiser::renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Recorded before the branch, so a per-layer sub-block leaves two records: this one counts the
    // framework's voices, the next one the fixed slots.
    if (profiler != nullptr && profiler->isCapturing())
        addDispatchRecord ("renderNextSubBlock", countActiveVoices(), startSample, numSamples);

    // In per-layer mode the output buffer is left untouched; without targets, rendering falls back
    // to it.
    if (perLayerMode && perLayerTargets != nullptr)
    {
        renderNextSubBlockPerLayer (perLayerTargets, startSample, numSamples);
        return;
    }

    ProfilerRegionScope region (profiler, profilerregion::voiceRenderActiveVoiceLoop);
    ScopedCurrentProfiler current (profiler);

    for (auto* v : voices)
        if (v->isActive())
            v->renderNextBlock (buffer, startSample, numSamples);
}

void CorvaneMPESynthesiser::renderNextSubBlockPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples)
{
    if (profiler != nullptr && profiler->isCapturing())
    {
        int active = 0;
        for (auto* v : fixedVoices)
            active += v != nullptr && v->isActive() ? 1 : 0;
        addDispatchRecord ("renderNextSubBlockPerLayer", active, startSample, numSamples);
    }

    renderFixedVoicesPerLayer (targets, startSample, numSamples);
}

void CorvaneMPESynthesiser::renderFixedVoicesPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples)
{
    // Named locals, so both scopes last until the loop has finished.
    ProfilerRegionScope region (profiler, profilerregion::voiceRenderActiveVoiceLoop);
    ScopedCurrentProfiler current (profiler);

    for (auto* v : fixedVoices)
        if (v != nullptr && v->isActive())
            v->renderNextBlockPerLayer (targets, startSample, numSamples);
}
