// The message-thread layer operations: selection, record mode, layer mode and length, the
// content flag, the voices' per-layer flags, clearing a layer and its New action.

#include "processor/LayerBank.h"

#include "processor/RawParameterCache.h"

#include "processor/AtomicParameterReads.h"
#include "processor/SuspendProcessingScope.h"

#include "processor/BlockRender.h"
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

// Layers are counted from 0 in code but from 1 in parameter ids, so layerId ("level_", 0) gives
// "level_1".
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
    // The ids are compared whole, not by prefix, so a longer id that merely begins like one of
    // this layer's never matches.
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

LayerBank::LayerBank (CorvaneAudioProcessor& p, const RawParameterCache& raw, LayerFiles::Preparation prep,
                      CaptureBuffers buffers, RenderLinks renderLinks, const std::shared_ptr<OwnerLifetime>& lifetime,
                      std::atomic<int>& listenerIds)
    : processor (p), parameters (p.getParameters()), rawParameters (raw), preparation (prep), scratch (buffers),
      render (std::move (renderLinks)), selectedLayerListenerIds (listenerIds)
{
    // Built in the constructor's body because it takes *this: by now the members it may reach
    // through the bank exist.
    layerFiles = std::make_unique<LayerFiles> (processor, *this, rawParameters, preparation, lifetime);
}

LayerBank::~LayerBank() = default;

void LayerBank::setParameterPlain (const juce::String& id, float plainValue)
{
    // Takes a value in the parameter's own units, snaps it to a legal step and then normalises it,
    // as setValueNotifyingHost expects 0..1. An id that is missing or names no ranged parameter is
    // ignored.
    if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (plainValue)));
}

//==============================================================================
void LayerBank::setSelectedLayer (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    // The exchange stores the new layer and yields the old one in a single step. Choosing the same
    // layer again ends here, so it neither blanks the meters nor calls the listeners.
    const auto old = selectedLayer.exchange (layer);
    if (old == layer)
        return;

    resetOutputLevels();

    // -1 is not reported as a layer: going from 2 to 5 calls the listeners with 5 and then 2,
    // while going from 2 to -1 calls them with 2 alone.
    if (isLayer (layer))
        selectedLayerListeners.notifyOutsideLock (layer);
    if (isLayer (old))
        selectedLayerListeners.notifyOutsideLock (old);
}

int LayerBank::addSelectedLayerListener (std::function<void (int)> callback)
{
    // These ids come from the counter handed to the constructor, whereas the recording listeners
    // are numbered by the bank's own counter. An id is therefore valid just for the list that
    // issued it.
    return selectedLayerListeners.add (selectedLayerListenerIds, std::move (callback));
}

void LayerBank::removeSelectedLayerListener (int id) { selectedLayerListeners.remove (id); }

int LayerBank::addLayerRecordingListener (std::function<void (int, bool)> callback)
{
    return layerRecordingListeners.add (layerRecordingListenerIds, std::move (callback));
}

void LayerBank::removeLayerRecordingListener (int id) { layerRecordingListeners.remove (id); }

void LayerBank::notifyLayerRecordingListeners (int layer, bool recording)
{
    layerRecordingListeners.notifyOutsideLock (layer, recording);
}

//==============================================================================
void LayerBank::setLayerRecording (int layer, bool on)
{
    if (! isLayer (layer))
        return;

    // An Impact layer that holds material cannot record again.
    if (on && isOnInOrder (rawParameters.contentMode[layer]) && isOnInOrder (rawParameters.layerHasContent[layer]))
        return;

    // The layer is already in the wanted state, so the one thing to do is withdraw a stop request.
    // Arming a layer that is still fading out thus lets its recording go on.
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

        // The parameter already says the layer holds material, so the tuning is corrected as well.
        // In the other branch the engine layer has content the parameter does not show yet, and
        // just the flag is raised.
        if (isOnInOrder (rawParameters.layerHasContent[layer]))
        {
            // The material was captured at the master tune's rate: keep its pitch.
            const auto factor = processor.getBlockRender().getMasterTune();
            // Undoes the master tune in semitones: a factor of 2 gives -12, 0.5 gives +12 and 1
            // gives 0. A factor of zero or less has no logarithm and counts as no shift. The next
            // line limits the result to 48 semitones either way.
            const auto semitones = factor > 0.0f ? -12.0f * std::log2 (factor) : 0.0f;
            setParameterPlain (layerId ("coarse_tune_", layer), juce::jlimit (-48.0f, 48.0f, semitones));
            setLayerHasContent (layer, true);
        }
        else if (layerSlots[layer].getLayer().hasContent (0))
        {
            setLayerHasContent (layer, true);
        }
    }

    render.voiceFlagsDirty.store (true);
    {
        // The voices and layer slots belong to the audio thread; a block must not run while
        // they are written.
        const juce::ScopedLock lock (processor.getCallbackLock());
        render.syncVoicesAndLayers();
    }

    // Called after the lock's scope has closed, so listener code never runs with the callback lock
    // taken here.
    notifyLayerRecordingListeners (layer, on);
}

//==============================================================================
void LayerBank::setLayerContentMode (int layer, int mode)
{
    // Material belongs to the mode it was recorded in, so the mode stays until the layer is
    // emptied.
    if (! isLayer (layer) || isOnInOrder (rawParameters.layerHasContent[layer]))
        return;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (layerId ("content_mode_", layer))))
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) juce::jlimit (0, 1, mode)));

    // Brings the engine layer along at once instead of leaving the step to the timer.
    applyLayerContentMode (layer);
}

void LayerBank::applyLayerContentMode (int layer)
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

    // With material in the layer the engine's mode wins: the parameters are written back from the
    // engine layer, and neither its mode nor its length is touched.
    if (isOnInOrder (rawParameters.layerHasContent[layer]) && current != want)
    {
        syncLayerParametersFromEngine (layer);
        return;
    }

    // Sets the length in three places. Notifying the host can make the parameter listener note a
    // pending change, so the settling has to come after it, or the timer would resize the layer
    // again. The engine layer is resized last, with processing suspended.
    const auto applyLength = [&] (float value)
    {
        length->setValueNotifyingHost (length->convertTo0to1 (value));
        settlePendingLayerLength (layer, value);
        const SuspendProcessingScope suspension (processor);
        engineLayer.setLengthMultiplier (value);
    };

    if (want == 1)
    {
        // The Blur length is saved just on the way into Impact. Were this repeated for a layer
        // already in Impact, it would save the maximum set below and lose the user's value: a Blur
        // length of 2 would come back as the top of the range.
        if (current != 1)
        {
            savedBlurLength[layer] = length->convertFrom0to1 (length->getValue());
            savedBlurLengthValid[layer] = true;
        }
        applyLength (getMaxLayerLength (layer));
    }
    else if (current == 1 && savedBlurLengthValid[layer])
    {
        // Back to Blur with the length saved on entry. Without a saved one, as after a restore,
        // this branch is skipped and the length stays as it is.
        applyLength (savedBlurLength[layer]);
        savedBlurLengthValid[layer] = false;
    }

    engineLayer.setLayerMode (want);
}

float LayerBank::getMaxLayerLength (int layer) const
{
    if (! isLayer (layer))
        return 1.0f;

    // Normalised 1 maps to the top of the parameter's range, so the maximum follows the
    // parameter's definition and is not repeated here.
    if (auto* length = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (layerId ("length_", layer))))
        return length->convertFrom0to1 (1.0f);
    return 1.0f;
}

void LayerBank::syncLayerParametersFromEngine (int layer)
{
    if (! isLayer (layer))
        return;

    const auto& engineLayer = layerSlots[layer].getLayer();

    // The three parameters are handled separately, so a missing one does not keep the others from
    // being written. These writes notify like a user's change and can leave steps for the timer;
    // resetLayerToNew drops them afterwards.
    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (layerId ("content_mode_", layer))))
        mode->setValueNotifyingHost (mode->convertTo0to1 (engineLayer.getLayerMode() == 1 ? 1.0f : 0.0f));

    if (auto* length = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (layerId ("length_", layer))))
        setParameterPlain (length->paramID, engineLayer.getLengthMultiplier());

    if (auto* start = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (layerId ("impact_start_position_", layer))))
        setParameterPlain (start->paramID, engineLayer.getStartPosition());
}

void LayerBank::setLayerHasContent (int layer, bool hasContent)
{
    if (! isLayer (layer))
        return;

    if (auto* p = parameters.getParameter (layerId ("layer_has_content_", layer)))
        p->setValueNotifyingHost (hasContent ? 1.0f : 0.0f);

    // Comes after the parameter is written, so a block that takes the flags because of this
    // request finds the new content state.
    refreshVoiceLayerFlags (layer);
}

void LayerBank::refreshVoiceLayerFlags (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    // The audio thread renders these voices: it takes every layer's flags at its next block.
    render.voiceFlagsDirty.store (true);
}

void LayerBank::setVoicesLayerMidiMute (int layer, bool muted)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    // -1 spans layers 0..7, while any other index makes the loop run once. The request holds 1 or
    // 0 because -1 is kept for "nothing requested".
    for (int i = (layer == -1 ? 0 : layer); i <= (layer == -1 ? numLayers - 1 : layer); ++i)
        render.voiceMidiMuteRequests[i].store (muted ? 1 : 0);
}

void LayerBank::makeLayerAudible (int layer)
{
    if (isLayer (layer))
    {
        // Counts the solos of the other layers, not the layer's own. With layers 2 and 5 soloed, a
        // call for layer 0 counts 2 and solos layer 0 as well. With none soloed, unmuting is
        // enough and the solos stay untouched.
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

    // All layers are refreshed, since a solo changed on one layer decides whether the others are
    // heard.
    refreshVoiceLayerFlags (-1);
}

//==============================================================================
void LayerBank::requestLayerClear (int layer) noexcept
{
    // Slot 8, one past the layers, stands for all of them, so a request for everything stays
    // distinct from eight single ones.
    if (layer == -1)
        pendingLayerClear[numLayers].store (true);
    else if (isLayer (layer))
        pendingLayerClear[layer].store (true);
}

bool LayerBank::isLayerClearPending (int layer) const noexcept
{
    // Looks at the one slot asked for: a pending clear of all layers shows up for -1, not for a
    // single index.
    if (layer == -1)
        return pendingLayerClear[numLayers].load();
    return isLayer (layer) && pendingLayerClear[layer].load();
}

void LayerBank::clearLayerContent (int layer)
{
    if (layer != -1 && ! isLayer (layer))
        return;

    const int first = layer == -1 ? 0 : layer;
    const int last = layer == -1 ? numLayers - 1 : layer;

    for (int i = first; i <= last; ++i)
    {
        // Drops a finished-recording mark the timer has not taken yet; otherwise it would mark the
        // emptied layer as holding content again. The mark and the parameter are dealt with before
        // the lock is taken, so host and listener callbacks do not run under it.
        recordingCompleted[i].store (false);
        if (auto* p = parameters.getParameter (layerId ("layer_has_content_", i)))
            p->setValueNotifyingHost (0.0f);
    }

    const juce::ScopedLock lock (processor.getCallbackLock());

    // This call does the work of a waiting request, so the request is withdrawn. Clearing a single
    // layer leaves a request for all layers standing.
    if (layer == -1)
        pendingLayerClear[numLayers].store (false);

    for (int i = first; i <= last; ++i)
    {
        pendingLayerClear[i].store (false);
        layerSlots[i].getLayer().clear();
    }

    // Bounded by both the synthesiser's voice count and the number of adapter slots, so neither is
    // overrun. The voices are cleared under the same lock as the layers, and no block runs with
    // just one of the two emptied.
    for (int v = 0; v < std::min (processor.getBlockRender().getVoices().getSynthesiser().getNumVoices(), CorvaneAudioProcessor::numVoiceSlots); ++v)
        if (auto* voice = processor.getVoiceAdapter (v))
            voice->clearLayerState (layer);
}

void LayerBank::resetLayerToNew (int layer)
{
    if (! isLayer (layer))
        return;

    // Stopping comes before clearing because a stop can raise the content flag and change the
    // coarse tune. In the reverse order the new layer could end up marked as full.
    setLayerRecording (layer, false);
    clearLayerContent (layer);

    {
        const SuspendProcessingScope suspension (processor);
        auto& engineLayer = layerSlots[layer].getLayer();
        engineLayer.setLayerMode (0);
        engineLayer.setNodeLengthRow (layer);
        engineLayer.setLengthMultiplier (1.0f);
        engineLayer.setStartPosition (0.0f);
    }

    // Forgets the length kept from an earlier Impact phase, so that a later return to Blur cannot
    // bring it back.
    savedBlurLength[layer] = 1.0f;
    savedBlurLengthValid[layer] = false;

    syncLayerParametersFromEngine (layer);
    // The values just written are in the engine layer already.
    layerLengthChanged[layer].store (false);
    layerContentModeChanged[layer].store (false);

    // The parameters are addressed by the number in their ids, so layer 0 is passed as "1".
    resetLayerParameters (parameters, juce::String (layer + 1));

    // Without a panner the input is left out and the rest of the reset still runs.
    if (auto* surroundPanner = processor.getSurroundScene().getPanner())
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        auto& panner = *surroundPanner;
        auto& pannerScene = processor.getSurroundScene().getScene();
        panner.setActiveInputCount (pannerScene, 12);
        panner.setInputChannel (pannerScene, layer, layer);
        panner.setInputIdentity (pannerScene, layer, sablor::packPannerInputIdentity (1, layer));
        // Spreads the eight layers evenly from left to right in steps of 0.2: layer 0 lands at
        // -0.7, layer 3 at -0.1 and layer 7 at 0.7.
        panner.setInputPosition (pannerScene, layer, (float) layer / 7.0f * 1.4f - 0.7f, -0.32f, 0.0f);
        panner.setInputEnabled (pannerScene, layer, true);
        panner.commitInputs (pannerScene);
    }

    {
        bool removed = false;
        for (int u = 0; u < VortaneDefinitions::numUnits; ++u)
        {
            auto& unit = processor.getModulationHub().writableVortaneDefinitions()[u];
            // Runs from the last tap down, so removing one cannot shift a tap that is still to be
            // visited.
            for (int t = unit.getNumTaps() - 1; t >= 0; --t)
            {
                const auto id = parameterIdFromModulationDestinationKey (unit.getTap (t).destinationHandle);
                // An empty id means the destination maps to no parameter, and its tap stays.
                // removeTap stands left of the ||, so it is called even when an earlier tap has
                // already been removed.
                if (id.isNotEmpty() && isParameterOfLayer (id, layer))
                    removed = unit.removeTap (t) || removed;
            }
        }
        juce::ignoreUnused (removed);
        // Rebuilt once, after the taps of all units have been gone through, and whether or not one
        // was removed.
        processor.getModulationHub().rebuildModulationRouting();
    }

    // Sent for this layer whether or not it is the selected one, since its content and settings
    // have changed.
    selectedLayerListeners.notifyUnderLock ([] {}, layer);
}

void LayerBank::stopAllRecording()
{
    // For a layer that is not recording, this merely withdraws a pending stop request.
    for (int i = 0; i < numLayers; ++i)
        setLayerRecording (i, false);
}

void LayerBank::resetAllLayersToNew()
{
    for (int i = 0; i < numLayers; ++i)
        resetLayerToNew (i);
}

void LayerBank::resetOutputLevels()
{
    for (auto& level : processor.getDisplayFields().outputLevels)
        level.store (0.0f, std::memory_order_relaxed);
    // Raised after the zeros are stored, so a reader that sees the flag also sees the silent
    // levels. The channel count stays as it was.
    processor.getDisplayFields().levelsChanged.store (true);
}

float LayerBank::getRecordFadeMs() const
{
    return rawParameters.recordFadeMs != nullptr ? rawParameters.recordFadeMs->load() : 3.0f;
}

//==============================================================================
void LayerBank::clearRecordFlags() noexcept
{
    for (auto& recording : layerRecording)
        recording.store (false);
}

void LayerBank::notePendingLayerLength (int layer, float length) noexcept
{
    // The value is stored before the flag, so whoever consumes the flag finds this length or a
    // newer one.
    pendingLayerLength[layer].store (length);
    layerLengthChanged[layer].store (true);
}

void LayerBank::settlePendingLayerLength (int layer, float length) noexcept
{
    pendingLayerLength[layer].store (length);
    layerLengthChanged[layer].store (false);
}

void LayerBank::dropPendingLayerSteps (int layer) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    // Just the two flags are dropped; the stored pending length keeps its value.
    layerLengthChanged[layer].store (false);
    layerContentModeChanged[layer].store (false);
}
