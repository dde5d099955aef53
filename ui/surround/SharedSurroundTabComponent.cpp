/*
 * Builds the surround editor's widget tree from a prepared resource and connects it to the
 * processor's parameters, panner and scene. Selecting a dot on the main pad reaches onDotSelected,
 * which stores either a layer or a delay and switches the left panel to match. Speaker edits
 * travel the other way, from the pad to the enable parameters of all layers and delays. The
 * controllers outlive a rebuild of the widgets, so each build must wire them again and then
 * reapply the channel layout and bounds. While the tab is visible, a timer keeps the selected
 * editor current.
 */
#include "ui/surround/SharedSurroundTabComponent.h"

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/MidiLearnMenus.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "params/ModulationDestinationKeys.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/surround/SharedSurroundModulationDisplays.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/WidgetCreationContext.h"
#include "processor/LayerBank.h"
#include "processor/ProcessorStateStore.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"
#include "processor/ThemeTint.h"

namespace
{
// Serves both as the key of the prepared component and as the parent path given to the widgets
// created from it.
constexpr const char* containerName = "shared_surround_ui_container";
constexpr const char* mainPadWire = "ss_main_xy_pad";
constexpr int refreshPeriodMs = 33;
// Speaker indices run from 0 to 10 and double as bit positions, so a full set fits in a 16-bit
// mask.
constexpr int speakersPerSource = 11;

// Links a widget's wire to the parameter its MIDI-learn menu acts on. isDial selects the widget
// class for the lookup, because dials and sliders are fetched by type.
struct MasterControl
{
    const char* wire;
    bool isDial;
    const char* parameterId;
};

constexpr MasterControl masterControls[] = {
    { "ss_main_pan_x", true, "master_panner_x" },
    { "ss_main_pan_y", true, "master_panner_y" },
    { "ss_main_width_x", true, "master_panner_extent_x" },
    { "ss_main_width_y", true, "master_panner_extent_y" },
    { "ss_main_width_z", true, "master_panner_extent_z" },
    { "ss_main_height_slider", false, "master_panner_z" },
};


} // namespace

// Builds the list once, on first call, and hands out the same array afterwards, so the constructor
// and destructor add and remove listeners for identical ids. Eight suffixes times four delays fill
// the 32 slots exactly; a further suffix needs a larger array.
const std::array<juce::String, 32>& SharedSurroundTabComponent::delayParameterIds()
{
    static const std::array<juce::String, 32> ids = []
    {
        std::array<juce::String, 32> out;
        size_t i = 0;
        // The suffix is the outer loop, so the ids are grouped by setting: slots 0 to 3 hold
        // "_sync" for the four delays, and slot 4 starts "_filter_enabled".
        for (auto* suffix : { "_sync", "_filter_enabled", "_filter_freq", "_filter_type", "_time_ms", "_sync_division",
                              "_note_dotted", "_note_triplet" })
            for (int d = 0; d < 4; ++d)
                out[i++] = "delay_" + delayLetterFromIndex (d) + suffix;
        return out;
    }();
    return ids;
}

// Reads the delay from the character after "delay_": "delay_c_time_ms" gives 2. An id such as
// "delay_spk_en_a_0" has 's' in that place and gives -1, as does an id that is too short or has
// another prefix.
int SharedSurroundTabComponent::delayIndexFromParameterId (const juce::String& id)
{
    if (! id.startsWith ("delay_") || id.length() < 7)
        return -1;
    const auto c = id[6];
    return (c >= 'a' && c <= 'd') ? (int) (c - 'a') : -1;
}

//==============================================================================
SharedSurroundTabComponent::SharedSurroundTabComponent (CorvaneAudioProcessor& p, WidgetWireRegistry* registry)
    : processor (p), wireRegistry (registry), resourceManager (p.getEditorSide().getResourceManager()),
      layerEditorSeams (defaultLayerEditorSeams())
{
    layerEditorSeams.recordFadeMs = [this] { return processor.getRecordFadeMs(); };
    updateBackgroundColour();

    layerParameterSource = std::make_unique<SelectedLayerEditorParameterSource> (&processor.getEditorSide().getParameterSource(), &processor);
    delayParameterSource = std::make_unique<SelectedDelayEditorParameterSource> (&processor.getEditorSide().getParameterSource());

    // Both controllers must exist before buildUi runs, because wireMainPanner and
    // applyChannelLayout use them without a null check.
    mainController = std::make_unique<SurroundUIController> (wireRegistry, SurroundUIController::makeMainControllerConfig());
    mainController->setEnginePanner (processor.getSurroundScene().getPanner());
    mainController->setEngineScene (&processor.getSurroundScene().getScene());
    mainController->setZOrderTree (&processor.getSurroundScene().getZOrderTree());
    mainController->attachParameters (&processor.getParameters());
    mainController->onSelectionChanged = [this] (int row, int dot) { onDotSelected (row, dot); };

    delayRowsController = std::make_unique<SurroundUIController> (wireRegistry,
                                                                  SurroundUIController::makeDelayRowsControllerConfig());
    delayRowsController->setEnginePanner (processor.getSurroundScene().getPanner());
    delayRowsController->setEngineScene (&processor.getSurroundScene().getScene());
    delayRowsController->attachParameters (&processor.getParameters());

    // Made before buildUi too: bindModulationDisplays does nothing while this is null, and the
    // first tree would be left without read-outs.
    modulationDisplays = std::make_unique<SharedSurroundModulationDisplays> (processor);

    buildUi();

    // Callbacks that can be run or posted after the tab has gone hold this weak reference instead
    // of a plain pointer.
    juce::WeakReference<SharedSurroundTabComponent> weak (this);

    channelLayoutListenerId = processor.addChannelLayoutListener ([this] (const sablor::ChannelLayoutInfo& layout)
    { applyChannelLayout (layout); });
    // The mask handed over is what sounded in the last block (nothing, when no note plays), not
    // the enables: shown, a Shift-click would write it back over every source's enables.
    layerRecordedListenerId = processor.addSpeakerMaskListener ([this] (std::uint16_t)
    { refreshMainPadSpeakers(); });
    stateRestoredListenerId = processor.addStateRestoredListener ([weak]
    {
        // A host may restore from a thread of its own: then the whole reaction is posted.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (auto* tab = weak.get())
                tab->onStateRestored();
            return;
        }
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* tab = weak.get())
                tab->onStateRestored();
        });
    });
    uiReloadListenerId = processor.addUiReloadListener ([this] { onUiReload(); });

    // Audio-file imports started here report their failures to the user over this tab.
    loadErrorCallbackId = processor.getLayerBank().getLayerFiles().installLoadErrorCallback ([weak] (const juce::String& title, const juce::String& message)
    {
        if (auto* tab = weak.get())
            tab->showLayerFileFailure (title, message);
    });

    // These listeners call parameterChanged, which may run on whichever thread changes the
    // parameter, the audio thread included.
    for (const auto& id : delayParameterIds())
        processor.getParameters().addParameterListener (id, this);

    auto& displays = processor.getEditorSide().getDisplayConsumerRegistry();
    displays.addSurroundController (mainController.get());
    displays.addSurroundController (delayRowsController.get());

    // Takes over the layout already in force rather than waiting for the listener to report the
    // next one.
    applyChannelLayout (processor.getOutputBusLayout().getCurrentLayout());
}

// Tears down in order: the preview ends while the pad still exists, then the timer and callbacks
// stop, and the objects they use are destroyed last.
SharedSurroundTabComponent::~SharedSurroundTabComponent()
{
    // The speaker preview must not outlive the tab in the parameters it wrote.
    if (auto* pad = findMainPad())
        pad->endSpeakerSolo();

    stopTimer();
    processor.getLayerBank().getLayerFiles().removeLoadErrorCallback (loadErrorCallbackId);

    // The registry was given raw pointers, so both controllers must leave it before they are
    // destroyed below.
    auto& displays = processor.getEditorSide().getDisplayConsumerRegistry();
    displays.removeSurroundController (delayRowsController.get());
    displays.removeSurroundController (mainController.get());

    for (const auto& id : delayParameterIds())
        processor.getParameters().removeParameterListener (id, this);

    if (uiReloadListenerId != 0)
        processor.removeUiReloadListener (uiReloadListenerId);
    if (channelLayoutListenerId != 0)
        processor.removeChannelLayoutListener (channelLayoutListenerId);
    if (layerRecordedListenerId != 0)
        processor.removeSpeakerMaskListener (layerRecordedListenerId);
    // Here 0 counts as a registered id and a negative value as none, unlike the three ids above,
    // where 0 means none.
    if (stateRestoredListenerId >= 0)
        processor.removeStateRestoredListener (stateRestoredListenerId);

    // The binder is attached to widgets of the tree, so it lets go of them before rootBox is
    // destroyed.
    unbindModulationDisplays();

    for (auto& chooser : layerFileChoosers)
        chooser.reset();
    messageDialog.reset();
    confirmationDialog.reset();
    delayParameterSource.reset();
    layerParameterSource.reset();
    modulationDisplays.reset();
    delayRowsController.reset();
    mainController.reset();
    errorLabel.reset();
    // The viewport shows rootBox without owning it, so it goes first.
    viewport.reset();
    rootBox.reset();
}

//==============================================================================
void SharedSurroundTabComponent::updateBackgroundColour()
{
    // Without a resource manager or resolver the previous colour stays in use.
    if (resourceManager != nullptr)
        if (auto* resolver = resourceManager->getPropertyResolver())
            backgroundColour = resolver->resolveColour ("$semantics.background.default");
}

// Replaces the whole widget tree, at construction and on each reload. If the resources are not
// available it returns before touching anything, so an existing tree stays up. If the component is
// missing or has the wrong root type, the old tree is gone and the error label is shown.
void SharedSurroundTabComponent::buildUi()
{
    if (resourceManager == nullptr)
        return;
    auto* resolver = resourceManager->getPropertyResolver();
    auto* templates = resourceManager->getTemplateRegistry();
    if (resolver == nullptr || templates == nullptr)
        return;

    // Bindings, button lists and the controller's root belong to the old tree, so they are cleared
    // before that tree is destroyed.
    unbindModulationDisplays();
    filterTypeButtons = {};
    divisionButtons = {};
    if (mainController != nullptr)
        mainController->setRootWidget (nullptr);
    viewport.reset();
    rootBox.reset();
    errorLabel.reset();
    ++buildCount;

    WidgetCreationContext context;
    context.ownId = {};
    context.parentPath = containerName;
    context.parameterSource = &processor.getEditorSide().getParameterSource();
    context.wireRegistry = wireRegistry;
    context.tint = &processor.getEditorSide().getTintState();
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resourceManager->getResourcesFolder().getFullPathName();
    context.depth = 0;

    if (const auto* prepared = resourceManager->findPreparedComponent (containerName))
    {
        auto widget = instantiatePreparedComponent (*prepared, *resolver, *templates, context);
        // Ownership moves to rootBox after the cast has succeeded. With another root type, the
        // widget is freed at the end of this block and rootBox stays null, which leads to the
        // error label.
        if (auto* box = dynamic_cast<BoxLayoutWidget*> (widget.get()))
        {
            widget.release();
            rootBox.reset (box);
            rootBox->applyPreferredSize (prepared->node);
        }
    }

    if (rootBox != nullptr)
    {
        viewport = std::make_unique<juce::Viewport> (juce::String());
        // The false keeps ownership with rootBox; with true the tree would be deleted twice.
        viewport->setViewedComponent (rootBox.get(), false);
        // The first two values hide the scroll bars, and the last two also keep the mouse wheel
        // from scrolling without them.
        viewport->setScrollBarsShown (false, false, false, false);
        addAndMakeVisible (*viewport);
        wireMainPanner();
        bindModulationDisplays();
        return;
    }

    errorLabel = std::make_unique<juce::Label>();
    errorLabel->setText ("Failed to load shared surround UI", juce::dontSendNotification);
    errorLabel->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*errorLabel);
}

// Looks the pad up on each call instead of keeping a pointer, so a rebuild cannot leave a stale
// one behind. Callers must handle null, which they get when there is no tree or the wire is not
// found.
CircularPannerWidget* SharedSurroundTabComponent::findMainPad() const
{
    return rootBox != nullptr ? findWired<CircularPannerWidget> (wireRegistry, mainPadWire) : nullptr;
}

// Runs after each build, because new widgets come without handlers. Handlers are attached first
// and the panels are refreshed at the end, so the refresh meets a fully wired tree.
void SharedSurroundTabComponent::wireMainPanner()
{
    if (rootBox == nullptr)
        return;

    mainController->setRootWidget (rootBox.get());

    if (auto* pad = findMainPad())
    {
        pad->setController (mainController.get());
        // From here on the pad reports edits to speakerMaskChanged and previews to
        // speakerSoloMaskChanged.
        pad->addSpeakerMaskListener (this);
        mainController->attachPanner (0, pad);
        juce::Component::SafePointer<CircularPannerWidget> safePad (pad);
        pad->onRightClick = [this, safePad]
        {
            if (safePad != nullptr)
                showPannerMidiLearnMenu (processor, safePad.getComponent(), "master_panner_x", "master_panner_y");
        };
        refreshMainPadSpeakers();
    }

    if (auto* reset = findWired<ButtonWidget> (wireRegistry, "ss_main_reset_btn"))
        reset->onClick = [this]
        {
            if (mainController != nullptr)
                mainController->resetToDefaults();
        };

    for (const auto& control : masterControls)
    {
        // The handlers below capture this String by value, so each keeps its own copy of the id
        // after the loop has moved on.
        const juce::String id (control.parameterId);
        if (control.isDial)
        {
            if (auto* dial = findWired<DialWidget> (wireRegistry, control.wire))
                dial->onRightClick = [this, dial, id] (const juce::MouseEvent&)
                { showParameterMidiLearnMenu (processor, dial, id, nullptr); };
        }
        else if (auto* slider = findWired<SliderWidget> (wireRegistry, control.wire))
        {
            slider->onRightClick = [this, slider, id] (const juce::MouseEvent&)
            { showParameterMidiLearnMenu (processor, slider, id, nullptr); };
        }
    }

    wireLayerEditor();
    wireDelayEditorButtons();

    mainController->refreshPanners();
    delayRowsController->refreshPanners();
    showLeftPanelForSelection();
    refreshLayerEditor();
    refreshDelayEditorIfSelected();
}

void SharedSurroundTabComponent::refreshDelayEditorIfSelected()
{
    // The atomic is read once, so the value tested is also the value used. It is atomic because
    // parameterChanged reads it too, possibly from another thread.
    if (const auto d = selectedDelay.load(); d >= 0)
        refreshDelayEditor (d);
}

// Hands the layout to both controllers, then refreshes what depends on it. It also runs after each
// rebuild, when the layout is unchanged but the widgets are new.
void SharedSurroundTabComponent::applyChannelLayout (const sablor::ChannelLayoutInfo& layout)
{
    const auto buses = processor.getBusesLayout();
    // The channel count comes from the first input bus: 2 for a stereo input, 0 when the processor
    // has no input bus.
    const auto inputs = buses.inputBuses.isEmpty() ? 0 : buses.inputBuses.getReference (0).size();

    for (auto* controller : { mainController.get(), delayRowsController.get() })
    {
        // A tab made before the first preparation (no audio device yet) meets the engine's
        // panner with the first layout.
        controller->setEnginePanner (processor.getSurroundScene().getPanner());
        controller->setChannelLayout (layout);
        controller->setInputChannelCount (inputs);
    }

    refreshMainPadSpeakers();
    showLeftPanelForSelection();
    refreshLayerEditor();
    refreshDelayEditorIfSelected();
}

// Builds the mask through a lookup function, so it needs no parameter tree of its own. If speakers
// 0 and 2 are on and the others off, bits 0 and 2 are set and the result is 5.
uint16_t SharedSurroundTabComponent::mainPadSpeakerMask (
    const std::function<const std::atomic<float>* (const juce::String&)>& raw)
{
    uint16_t mask = 0;
    for (int s = 0; s < speakersPerSource; ++s)
    {
        // Edits on the main pad give every source the same mask, so layer 1 stands for all.
        const auto* value = raw ("spk_en_1_" + juce::String (s));
        // The fallback is decided per speaker, and a speaker found under neither id counts as off.
        if (value == nullptr)
            value = raw ("delay_spk_en_a_" + juce::String (s));
        if (value != nullptr && value->load() >= 0.5f)
            mask = (uint16_t) (mask | (1u << s));
    }
    return mask;
}

void SharedSurroundTabComponent::refreshMainPadSpeakers()
{
    auto& tree = processor.getParameters();
    showSpeakerMaskOnMainPad (mainPadSpeakerMask ([&tree] (const juce::String& id) -> const std::atomic<float>*
    { return tree.getRawParameterValue (id); }));
}

void SharedSurroundTabComponent::showSpeakerMaskOnMainPad (uint16_t mask)
{
    if (auto* pad = findMainPad())
        pad->setSpeakerMask (mask, processor.getOutputBusLayout().getCurrentLayout().countMainSpeakers());
}

//==============================================================================
void SharedSurroundTabComponent::speakerMaskChanged (CircularPannerWidget*, uint16_t mask)
{
    // A user's edit is wrapped in change gestures, so the host can treat it as a deliberate change
    // and record it as automation.
    writeMaskToEverySource (mask, true);
}

void SharedSurroundTabComponent::speakerSoloMaskChanged (CircularPannerWidget* panner, uint16_t mask)
{
    // The write comes before the release below: when a preview ends, the user's values must be
    // back in the parameters before saves stop using the held ones.
    writeMaskToEverySource (mask, false);

    // The preview has ended with the user's mask back in place.
    if (panner == nullptr || ! panner->isSoloActive())
        processor.getStateStore().releaseValuesHeldForSaves();
}

// Sets the speaker enables of eight layers and four delays from one mask, up to 132 parameters.
// With mask 5, speakers 0 and 2 become 1 and the other nine become 0 for each source.
void SharedSurroundTabComponent::writeMaskToEverySource (uint16_t mask, bool withGestures)
{
    auto& tree = processor.getParameters();

    const auto write = [&] (const juce::String& id, int s)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            return;
        const auto target = ((mask >> s) & 1u) != 0 ? 1.0f : 0.0f;
        // A parameter that already has the target value is skipped, so the host sees neither a
        // gesture nor a change for it.
        if (parameter->getValue() == target)
            return;
        // Must come before the write below, since afterwards getValue would return the preview's
        // value instead of the one to keep.
        if (! withGestures) // a preview's value: saves keep the user's meanwhile
            processor.getStateStore().holdValueForSaves (id, parameter->getValue());
        if (withGestures)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        if (withGestures)
            parameter->endChangeGesture();
    };

    // Layer ids count from 1, whereas selectedLayer and the dots' keys count from 0.
    for (int n = 1; n <= 8; ++n)
        for (int s = 0; s < speakersPerSource; ++s)
            write ("spk_en_" + juce::String (n) + "_" + juce::String (s), s);

    for (int d = 0; d < 4; ++d)
        for (int s = 0; s < speakersPerSource; ++s)
            write ("delay_spk_en_" + delayLetterFromIndex (d) + "_" + juce::String (s), s);
}

//==============================================================================
void SharedSurroundTabComponent::onDotSelected (int, int dot)
{
    // Works on copies, so the stored selection stays untouched until the new one is known. At most
    // one of layer and delay is selected, with -1 meaning none; a negative dot clears both, and an
    // index past the last dot changes nothing.
    const auto oldLayer = selectedLayer;
    const auto oldDelay = selectedDelay.load();
    auto newLayer = oldLayer, newDelay = oldDelay;

    if (dot < 0)
    {
        newLayer = -1;
        newDelay = -1;
    }
    else if (mainController != nullptr && mainController->getConfig().rowCount > 0)
    {
        const auto& dots = mainController->getRowState (0).dots;
        if (dot < (int) dots.size())
        {
            const auto source = dots[(size_t) dot].source;
            if (source.kind == 1)
            {
                // A layer key outside 0 to 7 keeps the old selection and just refreshes the
                // editors.
                if (source.key < 0 || source.key > 7)
                {
                    refreshLayerEditor();
                    refreshDelayEditorIfSelected();
                    return;
                }
                newLayer = source.key;
                newDelay = -1;
            }
            else if (source.kind == 2)
            {
                // A delay key is clamped rather than rejected: 5 selects delay 3.
                newDelay = juce::jlimit (0, 3, (int) source.key);
                newLayer = -1;
            }
        }
    }

    selectedLayer = newLayer;
    selectedDelay.store (newDelay);

    // The hosts are switched when the selection really changes, while the editors below are
    // refreshed even if the same dot is selected again.
    if (newLayer != oldLayer || newDelay != oldDelay)
        showLeftPanelForSelection();

    refreshLayerEditor();
    refreshDelayEditorIfSelected();
}

void SharedSurroundTabComponent::showLeftPanelForSelection()
{
    const auto delay = selectedDelay.load();
    // The layer panel is also the one shown when nothing is selected; it is then visible but
    // disabled, since selectedLayer is -1.
    const bool showLayer = delay < 0;

    // Comes before the early return, so the delay source is detached from its delay even when
    // there is no widget tree.
    if (showLayer && delayParameterSource != nullptr)
        delayParameterSource->selectDelay (-1);

    if (rootBox == nullptr || wireRegistry == nullptr)
        return;

    if (auto* layerHost = wireRegistry->find ("ss_layer_editor_host"))
    {
        layerHost->setVisible (showLayer);
        layerHost->setWidgetEnabled (showLayer && selectedLayer >= 0 && selectedLayer <= 7);
        // The false brings the host forward without taking the keyboard focus.
        if (showLayer)
            layerHost->toFront (false);
    }

    if (auto* delayHost = wireRegistry->find ("ss_delay_editor_host"))
    {
        delayHost->setVisible (! showLayer);
        delayHost->setWidgetEnabled (! showLayer);
        if (! showLayer)
            delayHost->toFront (false);
    }
}

// Returns true when the key was used, so the caller can pass other keys on. Keys 1 to 8 and A to D
// select a dot, and 0 redraws the pad from the controller without changing the selection.
bool SharedSurroundTabComponent::handleDotSelectionKey (int keyCode)
{
    if (mainController == nullptr)
        return false;

    if (keyCode == '0')
    {
        auto* pad = findMainPad();
        if (pad == nullptr)
            return false;
        pad->refreshFromController();
        return true;
    }

    // Linux reports a letter typed without Shift in lower case: both select the delay.
    if (keyCode >= 'a' && keyCode <= 'd')
        keyCode += 'A' - 'a';

    const bool digit = keyCode >= '1' && keyCode <= '8';
    const bool letter = keyCode >= 'A' && keyCode <= 'D';
    if (! digit && ! letter)
        return false;

    // Dots are matched by label, not by position, so the order in the row does not matter. A valid
    // key whose dot is not in the row returns false.
    const auto label = juce::String::charToString ((juce::juce_wchar) keyCode);
    const auto& dots = mainController->getRowState (0).dots;
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].label == label)
        {
            mainController->selectDot (0, (int) i);
            return true;
        }
    return false;
}

// Selects by kind and zero-based key, so (true, 1) looks for kind 2 with key 1. If no dot matches,
// the selection stays as it is.
void SharedSurroundTabComponent::selectSurroundDot (bool isDelay, int index)
{
    if (mainController == nullptr)
        return;

    // Brings the row up to date before its dots are searched.
    mainController->pullRowPositions (0);
    const uint8_t kind = isDelay ? 2 : 1;
    const auto& dots = mainController->getRowState (0).dots;
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots[i].source.kind == kind && dots[i].source.key == index)
        {
            mainController->selectDot (0, (int) i);
            return;
        }
}

//==============================================================================
void SharedSurroundTabComponent::parameterChanged (const juce::String& id, float)
{
    // Speaker ids and other delays' ids end here: with delay 2 selected, "delay_c_time_ms" passes
    // and "delay_a_time_ms" does not.
    const auto index = delayIndexFromParameterId (id);
    if (index < 0 || index != selectedDelay.load())
        return;
    // The next tick, or becoming visible, refreshes; nothing is posted from this thread.
    delayRefreshPending.store (true);
}

// Controllers and pad are refreshed at once, the left panel in a later message. It needs the
// message thread, which the listener in the constructor ensures.
void SharedSurroundTabComponent::onStateRestored()
{
    mainController->refreshAll();
    delayRowsController->refreshAll();
    refreshMainPadSpeakers();

    // The tab may be closed before the posted message runs, so the message holds a weak reference.
    juce::WeakReference<SharedSurroundTabComponent> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* tab = weak.get())
        {
            tab->showLeftPanelForSelection();
            tab->refreshLayerEditor();
            tab->refreshDelayEditorIfSelected();
        }
    });
}

void SharedSurroundTabComponent::onUiReload()
{
    // A hidden tab just notes that its tree is out of date; rebuildIfStaleAndStartRefresh does the
    // work when the tab is next shown.
    if (! isShowing())
    {
        uiStale = true;
        return;
    }

    updateBackgroundColour();
    uiStale = false;
    buildUi();
    // The order matters: the new pad needs the layout and speaker mask, and the new viewport has
    // no bounds until resized gives it some.
    applyChannelLayout (processor.getOutputBusLayout().getCurrentLayout());
    resized();
    repaint();
}

//==============================================================================
void SharedSurroundTabComponent::rebuildIfStaleAndStartRefresh()
{
    if (uiStale)
    {
        updateBackgroundColour();
        uiStale = false;
        buildUi();
        applyChannelLayout (processor.getOutputBusLayout().getCurrentLayout());
        resized();
    }

    // One refresh is made directly, so the editors are current at once instead of after the first
    // 33 ms period.
    timerCallback();
    startTimer (refreshPeriodMs);
}

void SharedSurroundTabComponent::visibilityChanged()
{
    if (isVisible())
    {
        rebuildIfStaleAndStartRefresh();
        return;
    }

    // Hiding the tab stops the refresh, ends a preview and stops unlatched recordings; latched
    // ones carry on.
    stopTimer();
    // A speaker preview ends with the tab that shows it.
    if (auto* pad = findMainPad())
        pad->endSpeakerSolo();
    stopMomentaryRecordings();
}

void SharedSurroundTabComponent::resumeRefresh()
{
    if (isVisible())
        rebuildIfStaleAndStartRefresh();
}

void SharedSurroundTabComponent::timerCallback()
{
    delayRefreshPending.store (false);
    refreshLayerEditor();
    refreshDelayEditorIfSelected();
}

void SharedSurroundTabComponent::focusLost (FocusChangeType) { stopMomentaryRecordings(); }

void SharedSurroundTabComponent::setRecordLatched (int layer, bool latched)
{
    // Layers outside 0 to 7 are ignored, which keeps the index within the array.
    if (layer >= 0 && layer < 8)
        recordLatched[(size_t) layer] = latched;
}

// Stops each layer that is recording without being latched. It runs when the tab is hidden or
// loses focus.
void SharedSurroundTabComponent::stopMomentaryRecordings()
{
    for (int l = 0; l < 8; ++l)
        if (! recordLatched[(size_t) l] && processor.isLayerRecording (l))
            processor.setLayerRecording (l, false);
}

//==============================================================================
void SharedSurroundTabComponent::paint (juce::Graphics& g)
{
    g.fillAll (tintColour (backgroundColour, processor.getThemeTint().getEffectiveColour(), processor.getThemeTint().getEffectiveAmount()));
}

void SharedSurroundTabComponent::resized()
{
    if (viewport != nullptr)
        viewport->setBounds (0, 0, getWidth(), getHeight());

    if (rootBox != nullptr)
    {
        const auto& c = rootBox->getConstraints();
        const auto w = viewport != nullptr ? viewport->getWidth() : getWidth();
        const auto h = viewport != nullptr ? viewport->getHeight() : getHeight();
        // The tree fills the viewport but never shrinks below its own minimum: with a minimum
        // width of 1000 in a tab 800 wide, it stays 1000 wide and the rest is cut off. A missing
        // minimum counts as 0.
        rootBox->setBounds (0, 0, std::max (w, c.minWidth.value_or (0)), std::max (h, c.minHeight.value_or (0)));
    }

    if (errorLabel != nullptr)
        errorLabel->setBounds (16, 16, std::max (0, getWidth() - 32), std::max (0, getHeight() - 32));
}
