/*
 * Registers sixteen voices with the synthesiser and keeps a pointer to each in a slot table,
 * through which the channel layout, block size and layer flags reach them. Changes arrive as a
 * dirty mark and per-layer mute requests held in atomics. The sync step takes both, copies the
 * parameter flags into the voices if the mark was set, then lays the requested mutes over them.
 */
#include "processor/VoiceBank.h"

#include "processor/AtomicParameterReads.h"

#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/CorvaneAudioProcessor.h"

#include <algorithm>

namespace
{
using atomicparameterreads::isOn;
} // namespace

VoiceBank::VoiceBank (CorvaneAudioProcessor& p) : processor (p) {}

void VoiceBank::createVoices (ProcessBlockProfiler& profiler)
{
    synthesiser.setProfiler (&profiler);
    // Each channel's bend, pressure and timbre apply to that channel's notes.
    synthesiser.enableLegacyMode (2, juce::Range<int> (1, 17));
    synthesiser.setVoiceStealingEnabled (true);

    // One index serves the voice, the synthesiser's fixed list and the slot table, so slot i and
    // fixed voice i have to stay the same object.
    for (int i = 0; i < numVoiceSlots; ++i)
    {
        auto* voice = new BlurVoiceMPEAdapter (&processor, i);
        synthesiser.addFixedVoice (i, voice);
        voiceSlots[i] = voice;
    }

    const auto* polyphony = processor.getParameters().getRawParameterValue ("polyphony");
    synthesiser.setVoiceLimit (CorvaneAudioProcessor::voiceLimitForPolyphony (polyphony != nullptr ? polyphony->load() : 15.0f));
}

// Taking the smaller count keeps the loops inside the slot table, whatever the synthesiser holds.
int VoiceBank::numVoices() const noexcept { return std::min (synthesiser.getNumVoices(), numVoiceSlots); }

void VoiceBank::prepare (double rate, int blockSize, int outputChannels, const sablor::ChannelLayoutInfo& layout)
{
    for (auto* voice : voiceSlots)
        if (voice != nullptr)
            voice->setChannelLayout (outputChannels, layout);

    for (auto* voice : voiceSlots)
        if (voice != nullptr)
            voice->prepare (rate, blockSize);

    synthesiser.setCurrentPlaybackSampleRate (rate);
}

void VoiceBank::resetVoices() noexcept
{
    for (int i = 0; i < numVoices(); ++i)
        if (auto* voice = voiceSlots[i])
            voice->resetVoice();
}

//==============================================================================
void VoiceBank::syncVoiceLayerFlags() noexcept
{
    applyVoiceMidiMuteRequests (voiceFlagsDirty.exchange (false, std::memory_order_relaxed));
}

void VoiceBank::applyVoiceMidiMuteRequests (bool flagsDirty) noexcept
{
    int requests[numLayers];
    bool requested = false;

    for (int i = 0; i < numLayers; ++i)
    {
        // Swapping in -1 takes a request exactly once; one posted after this waits for the next
        // call.
        requests[i] = voiceMidiMuteRequests[i].exchange (-1);
        requested = requested || requests[i] >= 0;
    }

    // Order matters: with a layer's MIDI mute parameter off and a request of 1, both steps write
    // that layer and it ends muted. Reversed, the parameter would undo the request at once.
    if (flagsDirty)
        applyVoiceLayerFlags();

    // A direct MIDI mute (the editor's keyboard) stands until the flags are next taken.
    if (requested)
        for (int v = 0; v < numVoices(); ++v)
            if (auto* voice = voiceSlots[v])
                for (int i = 0; i < numLayers; ++i)
                    if (requests[i] >= 0)
                        voice->setLayerMidiMuted (i, requests[i] == 1);
}

void VoiceBank::applyVoiceLayerFlags() noexcept
{
    const auto& raw = processor.getRawParameters();
    const auto q = getEngineQuality();
    // An index outside 0 to 2 falls back to 1, so 3 reaches the voices as 1.
    const auto quality = q >= 0 && q <= 2 ? q : 1;
    bool solo[numLayers], muted[numLayers], midiMuted[numLayers], content[numLayers];

    // Each flag is read once, ahead of the voice loop, so every voice gets the same values even if
    // a parameter changes meanwhile.
    for (int i = 0; i < numLayers; ++i)
    {
        solo[i] = isOn (raw.solo[i]);
        muted[i] = isOn (raw.mute[i]);
        midiMuted[i] = isOn (raw.midiMute[i]);
        content[i] = isOn (raw.layerHasContent[i]);
    }

    for (int v = 0; v < numVoices(); ++v)
    {
        auto* voice = voiceSlots[v];
        if (voice == nullptr)
            continue;

        voice->setEngineQuality (quality);
        for (int i = 0; i < numLayers; ++i)
        {
            voice->setLayerSolo (i, solo[i]);
            voice->setLayerMuted (i, muted[i]);
            voice->setLayerMidiMuted (i, midiMuted[i]);
            voice->setLayerEmpty (i, ! content[i]);
        }
    }
}
