/*
 * Builds and tears down the instrument and answers the host's basic questions about it. The
 * constructor wires the parts in dependency order: the render, layout, delay stage and layer bank
 * first, then the editor side, MIDI, modulation and state store, then listeners, voices, engine
 * hooks and restore steps, with the clean-start preset near the end because loading it relies on
 * the rest. The destructor ends posted work, imports, timer and listeners while the members still
 * exist. createPluginFilter is where an instance is allocated.
 */
#include "processor/CorvaneAudioProcessor.h"

#include "processor/LayerBank.h"

#include "processor/BlockRender.h"

#include "common/Log.h"
#include "processor/DelayOutputStage.h"
#include "processor/OutputBusLayout.h"
#include "processor/ParameterLayout.h"
#include "processor/ProcessorEngineHooks.h"
#include "processor/ProcessorStateStore.h"
#include "processor/SurroundScene.h"
#include "params/ParameterIdMigrations.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/ThemeTint.h"

#include "engine/SurroundOutputStage.h"

#include <algorithm>
#include <iterator>
#include <new>

static_assert (DisplayFields::maxChannels == sablor::maxMeteredChannels);

// Static because it runs as the base class's constructor argument, before any member of this
// object exists.
juce::AudioProcessor::BusesProperties CorvaneAudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

// Members initialise in the header's declaration order, not in the order of this list. The delay
// stage therefore receives references to rawParameters and diagnosticSwitches before either is
// constructed, and its constructor must not read them. Likewise makeLayerBank runs while
// modulation, stateStore and editorSide are still null.
CorvaneAudioProcessor::CorvaneAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      blockRender (std::make_unique<BlockRender> (*this)),
      surroundScene (std::make_unique<SurroundScene>()),
      outputLayout (std::make_unique<OutputBusLayout> (*this, *surroundScene, parameters.getRawParameterValue ("surround_standard"))),
      delayOutputStage (std::make_unique<DelayOutputStage> (*this, rawParameters, diagnosticSwitches, *outputLayout, *surroundScene,
                                                            DelayOutputStage::Buffers { blockRender->getScratchBuffers().layerMono, blockRender->getScratchBuffers().delayWork,
                                                                                        blockRender->getScratchBuffers().compareDelayInputs })),
      layerBank (makeLayerBank())
{
    // The render is constructed before the bank, so it can only be given the layers here.
    blockRender->attachLayers (layerBank->getRenderAccess());
    editorSide = createEditorSide (*this, parameters, displayFields);
    themeTint = std::make_unique<ThemeTint> (*this, parameters, *editorSide);

    // Fills the cache before the modulation hub is handed it below.
    cacheParameterPointers (rawParameters, parameters);

    midiInputs = std::make_unique<MidiInputs> (parameters);
    modulation = std::make_unique<ModulationHub> (*this, rawParameters, midiInputs->getControllerState());
    // Over the layer bank, which owns the import's layer-write mutex, and the modulation.
    stateStore = makeStateStore();

    // From here on a parameter change can reach parameterChanged. The destructor walks the same
    // list, so listenedParameterIds must give the same ids both times.
    for (const auto& id : listenedParameterIds())
        parameters.addParameterListener (id, this);

    // The master values start from the parameters' stored values, computed as the listener
    // computes them: a stored default is not always the nominal one (100 % volume is stored
    // as 99.99999), and a fresh instance must sound exactly like one restored from its state.
    for (const char* id : { "master_volume", "master_tune", "master_transpose", "master_fine_tune" })
        storeMasterValue (id, rawValue (id));

    blockRender->getVoices().createVoices (blockRender->getProfiler());
    ownEngineHooks = std::make_unique<ProcessorEngineHooks> (*this);
    // The atomic holds a plain pointer. ownEngineHooks is declared ahead of the layer bank,
    // modulation and state store, so it is destroyed after them.
    setEngineUpdateHooks (ownEngineHooks.get());

    // Must be set before loadCleanStartPreset below, since a restore skips steps that are null.
    StateRestoreSteps steps;
    steps.resetToCleanState = [this] { resetToCleanState (ToolbarPlaySetting::keep); };
    steps.setLayerHasContent = [this] (int layer, bool hasContent) { setLayerHasContent (layer, hasContent); };
    steps.refreshVoiceLayerFlags = [this] (int layer) { refreshVoiceLayerFlags (layer); };
    steps.writeMidiLearn = [this] (juce::ValueTree& root) { midiInputs->getMidiLearnManager().writeToState (root); };
    steps.restoreMidiLearn = [this] (const juce::ValueTree& root) { midiInputs->getMidiLearnManager().restoreFromState (root); };
    stateStore->setStateRestoreSteps (std::move (steps));

    uiSettings.openUserFile();
    // Copies the stored preference into the atomic that isAllpassEnabled reads, so the file must
    // be open first.
    allpassEnabled.store (uiSettings.getAllpassEnabled(), std::memory_order_relaxed);

    stateStore->loadCleanStartPreset();
    outputLayout->publishBusSnapshot();
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    // First, so that no posted step, timer tick or layout update starts from here on; one
    // running on the message thread while a host destroys us elsewhere is waited for.
    alive->end();
    endAsyncUpdates();

    // Running imports use this object until they return: stop them and wait.
    layerBank->getLayerFiles().waitForImports();

    // Both callbacks use members through this object, so they are stopped before any member is
    // destroyed.
    stopTimer();
    cancelPendingUpdate();

    editorSide->stopWatchingResources();

    // The parameter tree is the first member declared and so the last destroyed; a listener left
    // registered could be called after the parts it uses are gone.
    for (const auto& id : listenedParameterIds())
        parameters.removeParameterListener (id, this);

    midiInputs->getKeyboardMidiQueue().reset();
}

void CorvaneAudioProcessor::setAllpassEnabled (bool on)
{
    // Relaxed order is enough because the flag publishes no other data.
    allpassEnabled.store (on, std::memory_order_relaxed);
    uiSettings.setAllpassEnabled (on);
}

//==============================================================================
const juce::String CorvaneAudioProcessor::getName() const { return "Fellmoor"; }

// A fixed three seconds, whatever the delay settings are.
double CorvaneAudioProcessor::getTailLengthSeconds() const { return 3.0; }
bool CorvaneAudioProcessor::acceptsMidi() const { return true; }
bool CorvaneAudioProcessor::producesMidi() const { return false; }
bool CorvaneAudioProcessor::isMidiEffect() const { return false; }

bool CorvaneAudioProcessor::hasEditor() const { return true; }
int CorvaneAudioProcessor::getNumPrograms() { return 1; }
int CorvaneAudioProcessor::getCurrentProgram() { return 0; }
void CorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String CorvaneAudioProcessor::getProgramName (int) { return {}; }
void CorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::VST3ClientExtensions* CorvaneAudioProcessor::getVST3ClientExtensions() { return this; }

bool CorvaneAudioProcessor::getPluginHasMainInput() const { return false; }

bool CorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return outputLayout->isBusesLayoutSupported (layouts);
}

//==============================================================================
sablor::BlurLayer* CorvaneAudioProcessor::getLayer (int index)
{
    // Indices 0 to 7 give a layer; -1 or 8 gives null, so callers must check.
    return index >= 0 && index < numLayers ? &layerBank->getLayerSlot (index).getLayer() : nullptr;
}

bool CorvaneAudioProcessor::isGlobalParameterId (const juce::String& id)
{
    // The leading :: selects the free function; without it the member would call itself without
    // end.
    return ::isGlobalParameterId (id);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    constexpr auto alignment = std::align_val_t { alignof (CorvaneAudioProcessor) };
    static_assert (alignof (CorvaneAudioProcessor) == 64);

    // The nothrow form makes a failed allocation return null here instead of throwing into the
    // host.
    void* storage = ::operator new (sizeof (CorvaneAudioProcessor), alignment, std::nothrow);
    if (storage == nullptr)
        return nullptr;

    // Placement new does not release storage it was given, so a throwing constructor needs the
    // explicit delete below, with the same alignment.
    try
    {
        // The class is over-aligned, so its deleting destructor frees with the same alignment.
        return ::new (storage) CorvaneAudioProcessor();
    }
    catch (...)
    {
        ::operator delete (storage, alignment);
        // Null means only that this allocation failed; a constructor's exception still reaches the
        // caller.
        throw;
    }
}
