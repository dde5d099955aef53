// The message-thread layer operations: selection, record mode, layer mode and length, the
// content flag, the voices' per-layer flags, clearing a layer and its New action.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/AtomicParameterReads.h"
#include "processor/SuspendProcessingScope.h"

#include "processor/BlurVoiceMPEAdapter.h"
#include "processor/LayerParameters.h"
#include "processor/ModulationHub.h"
#include "params/ModulationDestinationKeys.h"
#include "params/ParameterIds.h"

#include <cmath>

namespace
{
using atomicparameterreads::isLayer;
using atomicparameterreads::isOnInOrder;

juce::String layerId (const char* prefix, int layer) { return prefix + juce::String (layer + 1); }

/** Suspends processing and restores the suspension state it found. */
/** The per-layer families whose ids are prefix + layer number. */
const char* const layerFamilies[] = { "level_",        "coarse_tune_",          "fine_tune_",
                                      "transpose_",    "length_",               "content_mode_",
                                      "blur_trim_",    "blur_start_position_",  "impact_start_position_",
                                      "midi_note_",    "filter_enabled_",       "filter_mode_",
                                      "filter_cutoff_", "filter_resonance_",    "solo_",
                                      "mute_",         "midi_mute_",            "layer_has_content_" };

/** Whether a parameter id belongs to layer 0..7: one of its own families or one of its sends. */
bool isParameterOfLayer (const juce::String& id, int layer)
{
    const juce::String n (layer + 1);

    for (auto* family : layerFamilies)
        if (id == family + n)
            return true;

    for (auto* prefix : delayLayerPrefixes)
        if (id == prefix + n + "_send" || id == prefix + n + "_post_filter")
            return true;

    return false;
}
} // namespace

void CorvaneAudioProcessor::setParameterPlain (const juce::String& id, float plainValue)
{
    if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (plainValue)));
}

//==============================================================================
void CorvaneAudioProcessor::setSelectedLayer (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    const auto old = selectedLayer.exchange (layer);
    if (old == layer)
        return;

    resetOutputLevels();

    if (isLayer (layer))
        selectedLayerListeners.notifyOutsideLock (layer);
    if (isLayer (old))
        selectedLayerListeners.notifyOutsideLock (old);
}

int CorvaneAudioProcessor::addSelectedLayerListener (std::function<void (int)> callback)
{
    return selectedLayerListeners.add (uiReloadListenerIds, std::move (callback));
}

void CorvaneAudioProcessor::removeSelectedLayerListener (int id) { selectedLayerListeners.remove (id); }

//==============================================================================
void CorvaneAudioProcessor::setLayerRecording (int layer, bool on)
{
    if (! isLayer (layer))
        return;

    // An Impact layer that holds material cannot record again.
    if (on && isOnInOrder (rawParameters.contentMode[layer]) && isOnInOrder (rawParameters.layerHasContent[layer]))
        return;

    if (on == layerRecording[layer].load())
    {
        layerRecordStopPending[layer].store (false);
        return;
    }

    layerRecording[layer].store (on);
    resetOutputLevels();
    layerRecordStopPending[layer].store (false);

    if (on)
    {
        recordInputBuffers[layer].clearRecordInputBuffers();
    }
    else
    {
        setSelectedLayer (-1);

        if (isOnInOrder (rawParameters.layerHasContent[layer]))
        {
            // The material was captured at the master tune's rate: keep its pitch.
            const auto factor = getMasterTune();
            const auto semitones = factor > 0.0f ? -12.0f * std::log2 (factor) : 0.0f;
            setParameterPlain (layerId ("coarse_tune_", layer), juce::jlimit (-48.0f, 48.0f, semitones));
            setLayerHasContent (layer, true);
        }
        else if (layerSlots[layer].getLayer().hasContent (0))
        {
            setLayerHasContent (layer, true);
        }
    }

    voiceFlagsDirty.store (true);
    {
        // The voices and layer slots belong to the audio thread; a block must not run while
        // they are written.
        const juce::ScopedLock lock (getCallbackLock());
        syncVoiceLayerFlags();
        syncLayersToEngine();
    }

    notifyLayerRecordingListeners (layer, on);
}

//==============================================================================
void CorvaneAudioProcessor::setLayerContentMode (int layer, int mode)
{
    if (! isLayer (layer) || isOnInOrder (rawParameters.layerHasContent[layer]))
        return;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (layerId ("content_mode_", layer))))
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) juce::jlimit (0, 1, mode)));

    applyLayerContentMode (layer);
}

void CorvaneAudioProcessor::applyLayerContentMode (int layer)
{
    if (! isLayer (layer))
        return;

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (layerId ("content_mode_", layer)));
    auto* length = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (layerId ("length_", layer)));
    if (mode == nullptr || length == nullptr)
        return;

    auto& engineLayer = layerSlots[layer].getLayer();
    const int want = mode->getIndex() >= 1 ? 1 : 0;
    const int current = engineLayer.getLayerMode();

    if (isOnInOrder (rawParameters.layerHasContent[layer]) && current != want)
    {
        syncLayerParametersFromEngine (layer);
        return;
    }

    const auto applyLength = [&] (float value)
    {
        length->setValueNotifyingHost (length->convertTo0to1 (value));
        pendingLayerLength[layer].store (value);
        layerLengthChanged[layer].store (false);
        const SuspendProcessingScope suspension (*this);
        engineLayer.setLengthMultiplier (value);
    };

    if (want == 1)
    {
        if (current != 1)
        {
            savedBlurLength[layer] = length->convertFrom0to1 (length->getValue());
            savedBlurLengthValid[layer] = true;
        }
        applyLength (getMaxLayerLength (layer));
    }
    else if (current == 1 && savedBlurLengthValid[layer])
    {
        applyLength (savedBlurLength[layer]);
        savedBlurLengthValid[layer] = false;
    }

    engineLayer.setLayerMode (want);
}

float CorvaneAudioProcessor::getMaxLayerLength (int layer) const
{
    if (! isLayer (layer))
        return 1.0f;

    if (auto* length = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (layerId ("length_", layer))))
        return length->convertFrom0to1 (1.0f);
    return 1.0f;
}

void CorvaneAudioProcessor::syncLayerParametersFromEngine (int layer)
{
    if (! isLayer (layer))
        return;

    const auto& engineLayer = layerSlots[layer].getLayer();

    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (layerId ("content_mode_", layer))))
        mode->setValueNotifyingHost (mode->convertTo0to1 (engineLayer.getLayerMode() == 1 ? 1.0f : 0.0f));

    if (auto* length = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (layerId ("length_", layer))))
        setParameterPlain (length->paramID, engineLayer.getLengthMultiplier());

    if (auto* start = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (layerId ("impact_start_position_", layer))))
        setParameterPlain (start->paramID, engineLayer.getStartPosition());
}

void CorvaneAudioProcessor::setLayerHasContent (int layer, bool hasContent)
{
    if (! isLayer (layer))
        return;

    if (auto* p = parameters.getParameter (layerId ("layer_has_content_", layer)))
        p->setValueNotifyingHost (hasContent ? 1.0f : 0.0f);

    refreshVoiceLayerFlags (layer);
}

void CorvaneAudioProcessor::refreshVoiceLayerFlags (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    // The audio thread renders these voices: it takes every layer's flags at its next block.
    voiceFlagsDirty.store (true);
}

void CorvaneAudioProcessor::setVoicesLayerMidiMute (int layer, bool muted)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    for (int i = (layer == -1 ? 0 : layer); i <= (layer == -1 ? numLayers - 1 : layer); ++i)
        voiceMidiMuteRequests[i].store (muted ? 1 : 0);
}

void CorvaneAudioProcessor::makeLayerAudible (int layer)
{
    if (isLayer (layer))
    {
        int othersSoloed = 0;
        for (int i = 0; i < numLayers; ++i)
            if (i != layer)
                if (auto* solo = parameters.getParameter (layerId ("solo_", i)); solo != nullptr && solo->getValue() >= 0.5f)
                    ++othersSoloed;

        if (auto* mute = parameters.getParameter (layerId ("mute_", layer)))
            mute->setValueNotifyingHost (0.0f);

        if (othersSoloed == numLayers - 1)
        {
            // Every other layer soloed is the same as no solo at all.
            for (int i = 0; i < numLayers; ++i)
                if (auto* solo = parameters.getParameter (layerId ("solo_", i)))
                    solo->setValueNotifyingHost (0.0f);
        }
        else if (othersSoloed > 0)
        {
            if (auto* solo = parameters.getParameter (layerId ("solo_", layer)))
                solo->setValueNotifyingHost (1.0f);
        }
    }
    else if (layer == -1)
    {
        for (int i = 0; i < numLayers; ++i)
            if (auto* mute = parameters.getParameter (layerId ("mute_", i)))
                mute->setValueNotifyingHost (0.0f);
    }

    refreshVoiceLayerFlags (-1);
}

bool CorvaneAudioProcessor::isDelaySilenced (int delay) const noexcept
{
    if (delay < 0 || delay >= numDelays)
        return false;

    if (isOnInOrder (rawParameters.delayMute[delay]))
        return true;

    bool anySolo = false;
    for (int d = 0; d < numDelays; ++d)
        anySolo = anySolo || isOnInOrder (rawParameters.delaySolo[d]);

    return anySolo && ! isOnInOrder (rawParameters.delaySolo[delay]);
}

//==============================================================================
void CorvaneAudioProcessor::requestLayerClear (int layer) noexcept
{
    if (layer == -1)
        pendingLayerClear[numLayers].store (true);
    else if (isLayer (layer))
        pendingLayerClear[layer].store (true);
}

bool CorvaneAudioProcessor::isLayerClearPending (int layer) const noexcept
{
    if (layer == -1)
        return pendingLayerClear[numLayers].load();
    return isLayer (layer) && pendingLayerClear[layer].load();
}

void CorvaneAudioProcessor::carryOutLayerClears() noexcept
{
    const bool all = pendingLayerClear[numLayers].exchange (false);
    const int voices = std::min (synthesiser.getNumVoices(), numVoiceSlots);

    for (int i = 0; i < numLayers; ++i)
    {
        if (! pendingLayerClear[i].exchange (false) && ! all)
            continue;

        layerSlots[i].getLayer().clear();
        for (int v = 0; v < voices; ++v)
            if (auto* voice = voiceSlots[v])
                voice->clearLayerState (i);
    }
}

void CorvaneAudioProcessor::clearLayerContent (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    const int first = layer == -1 ? 0 : layer;
    const int last = layer == -1 ? numLayers - 1 : layer;

    for (int i = first; i <= last; ++i)
    {
        recordingCompleted[i].store (false);
        if (auto* p = parameters.getParameter (layerId ("layer_has_content_", i)))
            p->setValueNotifyingHost (0.0f);
    }

    const juce::ScopedLock lock (getCallbackLock());

    if (layer == -1)
        pendingLayerClear[numLayers].store (false);

    for (int i = first; i <= last; ++i)
    {
        pendingLayerClear[i].store (false);
        layerSlots[i].getLayer().clear();
    }

    for (int v = 0; v < std::min (synthesiser.getNumVoices(), numVoiceSlots); ++v)
        if (auto* voice = voiceSlots[v])
            voice->clearLayerState (layer);
}

void CorvaneAudioProcessor::resetLayerToNew (int layer)
{
    if (! isLayer (layer))
        return;

    setLayerRecording (layer, false);
    clearLayerContent (layer);

    {
        const SuspendProcessingScope suspension (*this);
        auto& engineLayer = layerSlots[layer].getLayer();
        engineLayer.setLayerMode (0);
        engineLayer.setNodeLengthRow (layer);
        engineLayer.setLengthMultiplier (1.0f);
        engineLayer.setStartPosition (0.0f);
    }

    savedBlurLength[layer] = 1.0f;
    savedBlurLengthValid[layer] = false;

    syncLayerParametersFromEngine (layer);
    // The values just written are in the engine layer already.
    layerLengthChanged[layer].store (false);
    layerContentModeChanged[layer].store (false);

    resetLayerParameters (parameters, juce::String (layer + 1));

    if (auto* surroundPanner = getSurroundPanner())
    {
        const juce::ScopedLock lock (getCallbackLock());
        auto& panner = *surroundPanner;
        auto& pannerScene = getPannerScene();
        panner.setActiveInputCount (pannerScene, 12);
        panner.setInputChannel (pannerScene, layer, layer);
        panner.setInputIdentity (pannerScene, layer, sablor::packPannerInputIdentity (1, layer));
        panner.setInputPosition (pannerScene, layer, (float) layer / 7.0f * 1.4f - 0.7f, -0.32f, 0.0f);
        panner.setInputEnabled (pannerScene, layer, true);
        panner.commitInputs (pannerScene);
    }

    {
        bool removed = false;
        for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
        {
            auto& unit = getModulationHub().writableVortaneDefinitions()[u];
            for (int t = unit.getNumTaps() - 1; t >= 0; --t)
            {
                const auto id = parameterIdFromModulationDestinationKey (unit.getTap (t).destinationHandle);
                if (id.isNotEmpty() && isParameterOfLayer (id, layer))
                    removed = unit.removeTap (t) || removed;
            }
        }
        juce::ignoreUnused (removed);
        rebuildModulationRouting();
    }

    selectedLayerListeners.notifyUnderLock ([] {}, layer);
}

void CorvaneAudioProcessor::resetOutputLevels()
{
    for (auto& level : displayFields.outputLevels)
        level.store (0.0f, std::memory_order_relaxed);
    displayFields.levelsChanged.store (true);
}

float CorvaneAudioProcessor::getRecordFadeMs() const
{
    return rawParameters.recordFadeMs != nullptr ? rawParameters.recordFadeMs->load() : 3.0f;
}
