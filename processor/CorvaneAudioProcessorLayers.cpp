// The layer calls, forwarded to the layer bank, and the delays' silencing.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/AtomicParameterReads.h"
#include "processor/BlockRender.h"
#include "processor/LayerBank.h"

// The block render is dereferenced straight away, so it has to be constructed before this is
// called. The caller becomes the owner of the new layer bank.
std::unique_ptr<LayerBank> CorvaneAudioProcessor::makeLayerBank()
{
    auto& scratch = blockRender->getScratchBuffers();
    auto& voices = blockRender->getVoices();
    // The buffers are matched to the members of CaptureBuffers by position alone. Swapping two of
    // the same type would still compile and connect the wrong buffers, so keep this order in step
    // with the struct.
    LayerBank::CaptureBuffers buffers { scratch.captureInput,      scratch.captureOutput, scratch.layerOutput,
                                        scratch.layerMono,         scratch.layerRecordSource, scratch.monitor };
    // The dirty flag and the mute requests come from the block render's voices. The function
    // captures the plain this pointer, so it must not be called once the processor is gone.
    LayerBank::RenderLinks render { voices.getFlagsDirty(), voices.getMidiMuteRequests(), [this]
                                    {
                                        // Runs when the layer bank asks for it, not during
                                        // construction: first the flags held by the voices, then
                                        // the layers in the engine.
                                        syncVoiceLayerFlags();
                                        syncLayersToEngine();
                                    } };

    // The layer bank gets the processor's own id source, uiReloadListenerIds, which the callback
    // lists draw on as well. The render links are moved, so they must not be used after this line.
    return std::make_unique<LayerBank> (*this, rawParameters, LayerFiles::Preparation { prepared, sampleRate, preparedBlockSize },
                                        buffers, std::move (render), alive, uiReloadListenerIds);
}

//==============================================================================
LayerSlot& CorvaneAudioProcessor::getLayerSlot (int layer) noexcept { return layerBank->getLayerSlot (layer); }
// Gives access to the layer bank's buffers and not to a copy, so what the caller writes is seen by
// the others who use them. The reference must not outlive the layer bank.
sablor::RecordInputBuffers& CorvaneAudioProcessor::getRecordInputBuffers (int layer) noexcept { return layerBank->getRecordInputBuffers (layer); }

void CorvaneAudioProcessor::setLayerRecording (int layer, bool on) { layerBank->setLayerRecording (layer, on); }
// As this is noexcept, an exception that escaped from the layer bank would end the program through
// std::terminate. Keep the layer bank's side free of throwing work; the same goes for the other
// noexcept forwards.
void CorvaneAudioProcessor::requestRecordStop (int layer) noexcept { layerBank->requestRecordStop (layer); }
// fillBlockCounts asks this as well, to leave the content of a layer out of its count while that
// layer is recording.
bool CorvaneAudioProcessor::isLayerRecording (int layer) const noexcept { return layerBank->isLayerRecording (layer); }
bool CorvaneAudioProcessor::isLayerRecordStopPending (int layer) const noexcept { return layerBank->isLayerRecordStopPending (layer); }
bool CorvaneAudioProcessor::isAnyLayerRecording() const noexcept { return layerBank->isAnyLayerRecording(); }
int CorvaneAudioProcessor::getSelectedLayer() const noexcept { return layerBank->getSelectedLayer(); }
float CorvaneAudioProcessor::getLayerRecordFadeGain (int layer) const noexcept { return layerBank->getLayerRecordFadeGain (layer); }
bool CorvaneAudioProcessor::isMonitorSignal() const noexcept { return layerBank->isMonitorSignal(); }
void CorvaneAudioProcessor::reportRecordingCompleted (int layerIndex) noexcept { layerBank->reportRecordingCompleted (layerIndex); }


//==============================================================================
void CorvaneAudioProcessor::setSelectedLayer (int layer) { layerBank->setSelectedLayer (layer); }
// The callback is called with an int. Hold on to the returned id, since
// removeSelectedLayerListener cannot find the callback without it.
int CorvaneAudioProcessor::addSelectedLayerListener (std::function<void (int)> callback)
{
    return layerBank->addSelectedLayerListener (std::move (callback));
}
void CorvaneAudioProcessor::removeSelectedLayerListener (int id) { layerBank->removeSelectedLayerListener (id); }

void CorvaneAudioProcessor::setLayerContentMode (int layer, int mode) { layerBank->setLayerContentMode (layer, mode); }
void CorvaneAudioProcessor::applyLayerContentMode (int layer) { layerBank->applyLayerContentMode (layer); }
float CorvaneAudioProcessor::getMaxLayerLength (int layer) const { return layerBank->getMaxLayerLength (layer); }
void CorvaneAudioProcessor::syncLayerParametersFromEngine (int layer) { layerBank->syncLayerParametersFromEngine (layer); }
// The matching query, layerHasContent, does not ask the layer bank but reads the raw parameter,
// with 0.5 as the limit between empty and filled.
void CorvaneAudioProcessor::setLayerHasContent (int layer, bool hasContent) { layerBank->setLayerHasContent (layer, hasContent); }
void CorvaneAudioProcessor::refreshVoiceLayerFlags (int layer) { layerBank->refreshVoiceLayerFlags (layer); }
void CorvaneAudioProcessor::setVoicesLayerMidiMute (int layer, bool muted) { layerBank->setVoicesLayerMidiMute (layer, muted); }
void CorvaneAudioProcessor::makeLayerAudible (int layer) { layerBank->makeLayerAudible (layer); }
void CorvaneAudioProcessor::clearLayerContent (int layer) { layerBank->clearLayerContent (layer); }
void CorvaneAudioProcessor::resetLayerToNew (int layer) { layerBank->resetLayerToNew (layer); }
void CorvaneAudioProcessor::resetOutputLevels() { layerBank->resetOutputLevels(); }
float CorvaneAudioProcessor::getRecordFadeMs() const { return layerBank->getRecordFadeMs(); }

void CorvaneAudioProcessor::requestLayerClear (int layer) noexcept { layerBank->requestLayerClear (layer); }
bool CorvaneAudioProcessor::isLayerClearPending (int layer) const noexcept { return layerBank->isLayerClearPending (layer); }

bool CorvaneAudioProcessor::isSavedBlurLengthValid (int layer) const noexcept { return layerBank->isSavedBlurLengthValid (layer); }
bool CorvaneAudioProcessor::isLengthChangePending (int layer) const noexcept { return layerBank->isLengthChangePending (layer); }
bool CorvaneAudioProcessor::isContentModeChangePending (int layer) const noexcept
{
    return layerBank->isContentModeChangePending (layer);
}
void CorvaneAudioProcessor::dropPendingLayerSteps (int layer) noexcept { layerBank->dropPendingLayerSteps (layer); }

// The callback takes the layer index first and the recording state second, the order in which
// notifyLayerRecordingListeners receives them.
int CorvaneAudioProcessor::addLayerRecordingListener (std::function<void (int, bool)> callback)
{
    return layerBank->addLayerRecordingListener (std::move (callback));
}
void CorvaneAudioProcessor::removeLayerRecordingListener (int id) { layerBank->removeLayerRecordingListener (id); }
void CorvaneAudioProcessor::notifyLayerRecordingListeners (int layerIndex, bool recording)
{
    layerBank->notifyLayerRecordingListeners (layerIndex, recording);
}

//==============================================================================
bool CorvaneAudioProcessor::isDelaySilenced (int delay) const noexcept
{
    using atomicparameterreads::isOnInOrder;

    // A delay that does not exist is reported as not silenced. The check also guards the array
    // reads below: valid indices run from 0 to numDelays - 1, so both -1 and numDelays return
    // false here.
    if (delay < 0 || delay >= numDelays)
        return false;

    // Mute wins over solo: a delay that is both muted and soloed is silenced, and the solo
    // switches need not be read at all.
    if (isOnInOrder (rawParameters.delayMute[delay]))
        return true;

    // Looks for a solo on any delay, the one asked about included. Once one is found, the short
    // circuit skips the remaining reads.
    bool anySolo = false;
    for (int d = 0; d < numDelays; ++d)
        anySolo = anySolo || isOnInOrder (rawParameters.delaySolo[d]);

    // With solos off, on, off, delay 0 gives true and delay 1 gives false. With no solo set, each
    // delay that got past the mute check gives false.
    return anySolo && ! isOnInOrder (rawParameters.delaySolo[delay]);
}
