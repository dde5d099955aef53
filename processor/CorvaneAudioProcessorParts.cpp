// The calls the processor forwards to its parts, each documented in the part's header, and
// the parts' construction that needs the processor's own members.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/BlockRender.h"
#include "processor/DelayOutputStage.h"
#include "processor/EditorSide.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/OutputBusLayout.h"
#include "processor/ProcessorStateStore.h"
#include "processor/SurroundScene.h"
#include "processor/ThemeTint.h"

// Fixes part of the order of construction: the block render comes first, then this layer bank, and
// only then the state store, because makeStateStore dereferences the layer bank.
std::unique_ptr<LayerBank> CorvaneAudioProcessor::makeLayerBank()
{
    // Bound by reference, so the buffers passed on are the ones the block render works with; a
    // plain auto would ask for a copy.
    auto& scratch = blockRender->getScratchBuffers();
    auto& voices = blockRender->getVoices();
    // Filled by position: a new member in CaptureBuffers, or a changed order there, has to be
    // followed here in the same place.
    LayerBank::CaptureBuffers buffers { scratch.captureInput,      scratch.captureOutput, scratch.layerOutput,
                                        scratch.layerMono,         scratch.layerRecordSource, scratch.monitor };
    // The dirty flag is the one fillBlockCounts loads for its report, so the layer bank and the
    // diagnostics refer to the same state in the voices.
    LayerBank::RenderLinks render { voices.getFlagsDirty(), voices.getMidiMuteRequests(), [this]
                                    {
                                        // Goes through the processor's own methods, which look up
                                        // the block render at the time of the call. The voices'
                                        // flags are brought up to date before the layers are
                                        // passed to the engine.
                                        syncVoiceLayerFlags();
                                        syncLayersToEngine();
                                    } };

    // alive is shared with the state store, which receives it from makeStateStore. The preparation
    // values are the members that prepareToPlay writes.
    return std::make_unique<LayerBank> (*this, rawParameters, LayerFiles::Preparation { prepared, sampleRate, preparedBlockSize },
                                        buffers, std::move (render), alive, uiReloadListenerIds);
}

//==============================================================================
void CorvaneAudioProcessor::setLayerRecording (int layer, bool on) { layerBank->setLayerRecording (layer, on); }
// Asks for a stop without taking an on or off state, and returns no result;
// isLayerRecordStopPending is the query that goes with it.
void CorvaneAudioProcessor::requestRecordStop (int layer) noexcept { layerBank->requestRecordStop (layer); }
bool CorvaneAudioProcessor::isLayerRecording (int layer) const noexcept { return layerBank->isLayerRecording (layer); }
bool CorvaneAudioProcessor::isLayerRecordStopPending (int layer) const noexcept { return layerBank->isLayerRecordStopPending (layer); }
bool CorvaneAudioProcessor::isAnyLayerRecording() const noexcept { return layerBank->isAnyLayerRecording(); }

//==============================================================================
void CorvaneAudioProcessor::setSelectedLayer (int layer) { layerBank->setSelectedLayer (layer); }

void CorvaneAudioProcessor::setLayerContentMode (int layer, int mode) { layerBank->setLayerContentMode (layer, mode); }
// Takes no mode from the caller, in contrast to setLayerContentMode, so the mode has to be in
// place before this is called.
void CorvaneAudioProcessor::applyLayerContentMode (int layer) { layerBank->applyLayerContentMode (layer); }
float CorvaneAudioProcessor::getMaxLayerLength (int layer) const { return layerBank->getMaxLayerLength (layer); }
void CorvaneAudioProcessor::syncLayerParametersFromEngine (int layer) { layerBank->syncLayerParametersFromEngine (layer); }
// Callers that change the content state should go through here and not write the raw parameter, so
// that the layer bank takes part in the change.
void CorvaneAudioProcessor::setLayerHasContent (int layer, bool hasContent) { layerBank->setLayerHasContent (layer, hasContent); }
void CorvaneAudioProcessor::refreshVoiceLayerFlags (int layer) { layerBank->refreshVoiceLayerFlags (layer); }
void CorvaneAudioProcessor::setVoicesLayerMidiMute (int layer, bool muted) { layerBank->setVoicesLayerMidiMute (layer, muted); }
void CorvaneAudioProcessor::makeLayerAudible (int layer) { layerBank->makeLayerAudible (layer); }
void CorvaneAudioProcessor::clearLayerContent (int layer) { layerBank->clearLayerContent (layer); }
void CorvaneAudioProcessor::resetLayerToNew (int layer) { layerBank->resetLayerToNew (layer); }
void CorvaneAudioProcessor::resetOutputLevels() { layerBank->resetOutputLevels(); }
float CorvaneAudioProcessor::getRecordFadeMs() const { return layerBank->getRecordFadeMs(); }

// The callback arrives by value and is moved on, which spares a second copy of whatever it has
// captured. The id that comes back is needed to remove it.
int CorvaneAudioProcessor::addLayerRecordingListener (std::function<void (int, bool)> callback)
{
    return layerBank->addLayerRecordingListener (std::move (callback));
}
void CorvaneAudioProcessor::removeLayerRecordingListener (int id) { layerBank->removeLayerRecordingListener (id); }
// Passes the state it is given and does not look up whether the layer is recording, so the caller
// must hand over the state that is true at that moment.
void CorvaneAudioProcessor::notifyLayerRecordingListeners (int layerIndex, bool recording)
{
    layerBank->notifyLayerRecordingListeners (layerIndex, recording);
}

//==============================================================================
FileOperationResult CorvaneAudioProcessor::saveLayerFile (int layer, const juce::File& target, bool overwrite)
{
    // Two steps: the layer bank gives out its LayerFiles, and that object does the work. The layer
    // bank must therefore exist before any file call is made.
    return layerBank->getLayerFiles().saveLayerFile (layer, target, overwrite);
}

FileOperationResult CorvaneAudioProcessor::loadLayerFile (int layer, const juce::File& source) { return layerBank->getLayerFiles().loadLayerFile (layer, source); }
// The source comes first and the target second. Both are ints, so a swapped call compiles and
// would copy in the wrong direction.
void CorvaneAudioProcessor::copyLayer (int from, int to) { layerBank->getLayerFiles().copyLayer (from, to); }

// A juce::Result carries an error message when it has failed, so callers can test wasOk() and show
// getErrorMessage() without a separate error path.
juce::Result CorvaneAudioProcessor::loadAudioFileIntoLayer (int layer, const juce::File& file)
{
    return layerBank->getLayerFiles().loadAudioFileIntoLayer (layer, file);
}

//==============================================================================
void CorvaneAudioProcessor::setUserOutputLayout (int layoutType) { outputLayout->setUserOutputLayout (layoutType); }
// A query without a noexcept promise, unlike applyHostLayoutChange below it, so callers that must
// not throw cannot rely on it.
bool CorvaneAudioProcessor::shouldOfferOutputLayoutChoice() const { return outputLayout->shouldOfferOutputLayoutChoice(); }
void CorvaneAudioProcessor::applyHostLayoutChange() noexcept { outputLayout->applyHostLayoutChange(); }
void CorvaneAudioProcessor::refreshOutputBusWidth() { outputLayout->refreshOutputBusWidth(); }
const sablor::ChannelMap& CorvaneAudioProcessor::getChannelMap() { return outputLayout->getChannelMap(); }

// Overrides the JUCE notification for changed buses and goes straight to the output layout, which
// then publishes a fresh snapshot for readers.
void CorvaneAudioProcessor::processorLayoutsChanged() { outputLayout->publishBusSnapshot(); }

//==============================================================================
void CorvaneAudioProcessor::resetSurroundScene() noexcept { surroundScene->resetSurroundScene(); }
bool CorvaneAudioProcessor::applySurroundPannerState (const juce::ValueTree& state) { return surroundScene->applySurroundPannerState (state); }
// Takes a tree, as applySurroundPannerState does, but reaches a different entry of the scene; the
// compiler cannot tell when the wrong kind of tree is passed.
bool CorvaneAudioProcessor::applyPannerInput (const juce::ValueTree& input) { return surroundScene->applyPannerInput (input); }

//==============================================================================
void CorvaneAudioProcessor::setToolbarPlayActive (bool on) { midiInputs->setToolbarPlayActive (on); }
void CorvaneAudioProcessor::ensureToolbarPlayActive() { midiInputs->ensureToolbarPlayActive(); }
// Tracking and queueing are separate calls: this one does not go through queueMidiMessage, so a
// caller that wants both has to make both.
void CorvaneAudioProcessor::trackHeldNote (const juce::MidiMessage& message) { midiInputs->trackHeldNote (message); }
void CorvaneAudioProcessor::queueMidiMessage (const juce::MidiMessage& message) { midiInputs->queueMidiMessage (message); }

//==============================================================================
void CorvaneAudioProcessor::updateTintFromParameters() { themeTint->updateFromParameters(); }
void CorvaneAudioProcessor::setTintEnabled (bool enabled) { themeTint->setEnabled (enabled); }

// The three flags are passed on in the order hue, saturation, brightness. As they are all bools, a
// call such as true, false, false relies on that order alone to select the hue.
void CorvaneAudioProcessor::applyTintPreset (juce::Colour colour, bool writeHue, bool writeSaturation,
                                             bool writeBrightness)
{
    themeTint->applyPreset (colour, writeHue, writeSaturation, writeBrightness);
}

//==============================================================================
std::unique_ptr<ProcessorStateStore> CorvaneAudioProcessor::makeStateStore()
{
    // The members are matched by position. The layer bank and the modulation hub are dereferenced
    // here and must already exist. The editor side is looked up only when the last function is
    // called, so it may be constructed later, but it has to be there by the first call.
    ProcessorStateStore::Links links {
        alive,
        engineHooks,
        layerBank->getLayerFiles().getLayerWriteMutex(),
        *layerBank,
        *modulation,
        [this] { editorSide->invalidateTintCache(); },
    };

    // The links are moved into the store, so the local object must not be read afterwards. The
    // store also gets the processor itself by reference and so must not be used after it.
    return std::make_unique<ProcessorStateStore> (*this, std::move (links));
}

// The host calls this to save and setStateInformation to restore, and it may do so at any time
// between construction and destruction. The state store must therefore be in place before the host
// gets hold of the processor.
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { stateStore->getStateInformation (destData); }
// The bytes belong to the caller and come with their size, so they must not be read beyond
// sizeInBytes or kept as a pointer after the call.
void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { stateStore->setStateInformation (data, sizeInBytes); }

// The name, the file and the modified flag travel in one call, so the store can update them
// together; pass all three values as they should stand afterwards.
void CorvaneAudioProcessor::setCurrentPreset (const juce::String& name, const juce::File& file, bool modified)
{
    stateStore->setCurrentPreset (name, file, modified);
}

//==============================================================================
bool CorvaneAudioProcessor::isDelaySilenced (int delay) const noexcept { return delayOutputStage->isDelaySilenced (delay); }
