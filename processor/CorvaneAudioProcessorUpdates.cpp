// The message-thread side of the processor: the parameter listener, the 15 ms timer and the
// asynchronous output-layout update.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlockRender.h"
#include "processor/DelayOutputStage.h"
#include "processor/LayerBank.h"
#include "processor/OutputBusLayout.h"
#include "processor/ProcessorStateStore.h"
#include "processor/SuspendProcessingScope.h"
#include "processor/ThemeTint.h"

#include <cmath>

namespace
{
/** The layer number written after a prefix: the digits up to the first non-digit, 0 when
    there are none. */
int layerNumberAfter (const juce::String& id, int prefixLength)
{
    int n = 0;
    for (auto p = id.getCharPointer() + prefixLength; juce::CharacterFunctions::isDigit (*p) && n < 1000; ++p)
        n = n * 10 + (int) (*p - '0');
    return n;
}

bool isLayerNumber (int n) { return n >= 1 && n <= 8; }

} // namespace

juce::StringArray CorvaneAudioProcessor::listenedParameterIds()
{
    juce::StringArray ids;

    for (int n = 1; n <= 8; ++n)
        for (auto* prefix : { "filter_cutoff_", "filter_resonance_", "filter_mode_", "filter_enabled_", "length_",
                              "blur_trim_", "content_mode_", "impact_start_position_" })
            ids.add (prefix + juce::String (n));

    ids.addArray ({ "master_volume", "master_tune", "master_transpose", "master_fine_tune", "surround_standard",
                    "polyphony", "tint_hue", "tint_saturation", "tint_brightness", "tint_enabled" });

    // The ids whose changes the voices' per-layer flags and engine quality must follow.
    for (int n = 1; n <= 8; ++n)
        for (auto* prefix : { "solo_", "mute_", "midi_mute_", "layer_has_content_" })
            ids.add (prefix + juce::String (n));

    ids.add ("engine_quality");
    return ids;
}

int CorvaneAudioProcessor::voiceLimitForPolyphony (float value) noexcept
{
    if (! (value >= 0.0f)) // negative or NaN
        return 1;

    return value >= 16.0f ? 16 : juce::jlimit (1, 16, (int) value + 1);
}

void CorvaneAudioProcessor::updateEngineQuality()
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("engine_quality")))
        blockRender->getVoices().setEngineQuality (choice->getIndex());
}

float CorvaneAudioProcessor::rawValue (const char* id) const
{
    auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

bool CorvaneAudioProcessor::storeMasterValue (const juce::String& id, float value)
{
    return blockRender->storeMasterValue (id, value);
}

//==============================================================================
void CorvaneAudioProcessor::parameterChanged (const juce::String& id, float newValue)
{
    // Any thread: only stores atomics and flags. The value used is the tree's, in the
    // parameter's own range.
    const auto current = [&]
    {
        auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? value->load (std::memory_order_relaxed) : newValue;
    };

    auto* hooks = engineHooks.load();

    if (id.startsWith ("master_") && storeMasterValue (id, current()))
    {
        if (id != "master_volume")
            blockRender->getVoices().getFlagsDirty().store (true);
    }
    else if (id == "surround_standard")
    {
        outputLayout->noteSurroundStandardChange();
    }
    else if (id == "polyphony")
    {
        if (hooks != nullptr)
            hooks->setVoiceLimit (voiceLimitForPolyphony (newValue));
    }
    else if (id.startsWith ("length_"))
    {
        const auto n = layerNumberAfter (id, 7);
        if (isLayerNumber (n))
        {
            layerBank->notePendingLayerLength (n - 1, current());
        }
    }
    else if (id.startsWith ("blur_trim_"))
    {
        const auto n = layerNumberAfter (id, 10);
        if (isLayerNumber (n))
        {
            const auto decibels = current();
            layerBank->getLayerSlot (n - 1).setTrimDecibels (decibels);

            if (hooks != nullptr)
                hooks->setLayerTrim (n - 1, layerBank->getLayerSlot (n - 1).getTrimGain(), decibels);
        }
    }
    else if (id.startsWith ("content_mode_"))
    {
        const auto n = layerNumberAfter (id, 13);
        if (isLayerNumber (n))
            layerBank->noteContentModeChange (n - 1);
    }
    else if (id.startsWith ("filter_cutoff_") || id.startsWith ("impact_start_position_")
             || id.startsWith ("filter_resonance_") || id.startsWith ("filter_mode_")
             || id.startsWith ("filter_enabled_"))
    {
        // Block processing reads these itself.
    }
    else if (id == "tint_hue" || id == "tint_saturation" || id == "tint_brightness" || id == "tint_enabled")
    {
        themeTint->noteParameterChange (id, current());
    }
    else if (id == "engine_quality")
    {
        updateEngineQuality();
        blockRender->getVoices().getFlagsDirty().store (true);
    }
    else if (id.startsWith ("solo_") || id.startsWith ("mute_") || id.startsWith ("midi_mute_")
             || id.startsWith ("layer_has_content_"))
    {
        blockRender->getVoices().getFlagsDirty().store (true);
    }
}

//==============================================================================
void CorvaneAudioProcessor::timerCallback()
{
    // JUCE's stopTimer does not wait for a tick already running on the message thread, so a
    // host destroying us on another thread would free the parts under it: a tick runs only
    // while we live, and the destructor's end of the lifetime waits for one in progress.
    alive->runWhileAlive ([this] { runTimerSteps(); });
}

void CorvaneAudioProcessor::runTimerSteps()
{
    BlockRender::writePendingDiagnosticLines();
    midiInputs->getMidiLearnManager().handlePendingUpdate();

    auto* hooks = engineHooks.load();

    stateStore->applyPendingLayerStepsUnlessRestoring();

    if (outputLayout->takeUpdateNotify())
        triggerAsyncUpdate();

    themeTint->applyPendingChanges();

    for (int i = 0; i < 8; ++i)
    {
        if (! layerBank->takeRecordingCompleted (i) || ! layerBank->isLayerRecording (i, std::memory_order_seq_cst))
            continue;

        if (hooks != nullptr)
            hooks->markLayerRecorded (i);

        notifySpeakerMaskListeners (delayOutputStage->getSpeakerMask (std::memory_order_seq_cst));
    }
}

void CorvaneAudioProcessor::handleAsyncUpdate()
{
    if (! outputLayout->takeLayoutDirty())
        return;

    outputLayout->takeHostBuses();

    if (auto* hooks = engineHooks.load())
        hooks->resetSurroundScene();

    outputLayout->publishBusSnapshot();
    notifyChannelLayoutListeners (outputLayout->getPendingOutputLayout());
}
