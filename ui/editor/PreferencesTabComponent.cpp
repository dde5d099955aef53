/*
 * Builds the preferences page from a layout resource, finds its controls by wire name and ties
 * them to the processor. Control changes go straight to the processor, while changes made
 * elsewhere come back through four processor listeners that reach the tab by weak reference on the
 * message thread. The colour picker runs in both directions, so a remembered colour tells its own
 * echo from a user's choice. Raw pointers to the picker and the surround toggle point into the
 * widget tree and are cleared before that tree is replaced. MIDI mapping files pass through a
 * chooser, an optional replace question and then the read or write.
 */
#include "ui/editor/PreferencesTabComponent.h"

#include "persistence/MidiLearnMappingFile.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "processor/ThemeTint.h"
#include "ui/editor/MidiLearnMenus.h"
#include "ui/editor/TintColourSelector.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/PreparedComponentInstantiation.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetCreationContext.h"

namespace
{
constexpr const char* containerName = "preferences_ui_container";

// Pairs a dial's name in the layout with the id of the parameter its MIDI-learn menu works on.
struct MasterDial
{
    const char* wire;
    const char* parameterId;
};

// A dial listed here gets the right-click menu in buildLayout; an entry whose wire isn't found is
// skipped there.
constexpr MasterDial masterDials[] = {
    { "pref_master_transpose_dial", "master_transpose" },
    { "pref_master_fine_tune_dial", "master_fine_tune" },
    { "pref_master_vol_dial", "master_volume" },
};

// These two have to equal the results showParameterMidiLearnMenu reports for its save and load
// entries. The tab's callback ignores every other result.
constexpr int saveAllResult = 4;
constexpr int loadAllResult = 5;

/** Runs the step on the message thread: at once when already there, else posted. Listener
    lists can be notified from a host thread during a state restore. */
void onMessageThread (juce::WeakReference<PreferencesTabComponent> tab, std::function<void (PreferencesTabComponent&)> step)
{
    // On the message thread the step runs before this call returns, so callers there see its
    // effect at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* t = findPreferencesTab (tab))
            step (*t);
        return;
    }

    // The weak reference is tested when the posted step runs, not when it is posted, because the
    // tab may be deleted in between. Both the test and the deletion happen on the message thread,
    // so the pointer stays valid for the whole step.
    juce::MessageManager::callAsync ([tab, step = std::move (step)]
    {
        if (auto* t = findPreferencesTab (tab))
            step (*t);
    });
}

// Compares hue, saturation or brightness, each from 0 to 1, with a tolerance for 8-bit rounding. A
// brightness two steps of 1/255 away (about 0.008) counts as equal, three steps (about 0.012) as
// different.
bool differs (float a, float b) { return std::abs (a - b) > 0.01f; }
} // namespace

PreferencesTabComponent* findPreferencesTab (const juce::WeakReference<PreferencesTabComponent>& tab)
{
    return tab.get();
}

//==============================================================================
PreferencesTabComponent::PreferencesTabComponent (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
    : processor (p), wireRegistry (wires)
{
    // The picker reads nothing of a processor, so the process-wide map serves every instance.
    Brisolde::NativeComponentWidget::registerCreator (corvane::TintColourSelector::componentName, []
    { return std::unique_ptr<juce::Component> (std::make_unique<corvane::TintColourSelector>()); });

    // The order matters: the picker's creator is registered before the layout that may host it is
    // built, attachColourPicker searches the finished layout, and applyTintEnabledState returns
    // without effect until a picker is attached.
    buildLayout();
    attachColourPicker();
    applyTintEnabledState (processor.getThemeTint().isEnabled());

    // The listeners capture this weak reference instead of the tab, since work they post can still
    // be queued when the tab is destroyed.
    juce::WeakReference<PreferencesTabComponent> weak (this);

    // A restored state can carry another tint. A hidden tab only keeps the flag, and
    // visibilityChanged does the sync later.
    stateRestoredListenerId = processor.addStateRestoredListener ([weak]
    {
        onMessageThread (weak, [] (PreferencesTabComponent& tab)
        {
            tab.pickerNeedsSync = true;
            if (tab.isVisible())
                tab.syncPickerFromProcessor();
        });
    });

    tintListenerId = processor.addTintListener ([weak]
    {
        onMessageThread (weak, [] (PreferencesTabComponent& tab)
        {
            // The flag is set first because applyTintEnabledState syncs, and so clears it, only
            // when the tint is on. With the tint off it stays set until the tab next becomes
            // visible.
            tab.pickerNeedsSync = true;
            tab.applyTintEnabledState (tab.processor.getThemeTint().isEnabled());
            if (tab.rootWidget != nullptr)
                tab.rootWidget->refresh();
            tab.repaint();
        });
    });

    uiReloadListenerId = processor.addUiReloadListener ([weak]
    {
        onMessageThread (weak, [] (PreferencesTabComponent& tab)
        {
            // Rebuilding is put off while the tab isn't on screen; several reloads in that time
            // then cost one rebuild, made by visibilityChanged.
            if (tab.isShowing())
                tab.rebuild();
            else
                tab.needsRebuild = true;
        });
    });

    channelLayoutListenerId = processor.addChannelLayoutListener ([weak] (const sablor::ChannelLayoutInfo&)
    {
        // This is posted even when the notification already comes on the message thread, so the
        // control is shown after the notifying call has finished. The layout information itself
        // isn't used.
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* tab = findPreferencesTab (weak))
                tab->showSurroundStandardControl();
        });
    });
}

// Takes things down from the outside in: the picker's listener while the picker still exists, then
// the processor's listeners so that no new notification arrives, then the dialogs, and the widget
// tree last.
PreferencesTabComponent::~PreferencesTabComponent()
{
    detachColourPicker();

    processor.removeStateRestoredListener (stateRestoredListenerId);
    processor.removeTintListener (tintListenerId);
    processor.removeUiReloadListener (uiReloadListenerId);
    if (channelLayoutListenerId != -1)
        processor.removeChannelLayoutListener (channelLayoutListenerId);

    replaceDialog.reset();
    messageDialog.reset();
    midiLearnFileChooser.reset();
    surroundStandardToggle = nullptr;
    rootWidget.reset();
}

//==============================================================================
void PreferencesTabComponent::buildLayout()
{
    // This copy of the shared pointer keeps the resource manager alive until the build is done.
    const auto resources = processor.getEditorSide().getResourceManager();
    if (resources == nullptr)
        return;

    auto* resolver = resources->getPropertyResolver();
    auto* templates = resources->getTemplateRegistry();
    // The var has to stay in scope as long as table is used, because table is a plain pointer to
    // the object it holds.
    const auto components = resources->getComponents();
    auto* table = components.getDynamicObject();
    if (resolver == nullptr || templates == nullptr || table == nullptr)
        return;

    // The context hands out addresses of objects owned by the processor's editor side and of the
    // wire registry, not copies of them.
    WidgetCreationContext context;
    context.ownId = containerName;
    context.parameterSource = &processor.getEditorSide().getParameterSource();
    context.wireRegistry = &wireRegistry;
    context.tint = &processor.getEditorSide().getTintState();
    context.nativeCreators = &processor.getEditorSide().getNativeComponentCreators();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    // A prepared component is tried first. The tree is reset before the new one is made, and the
    // toggle pointer before that, as it points into the tree.
    if (const auto* prepared = resources->findPreparedComponent (containerName))
    {
        surroundStandardToggle = nullptr;
        rootWidget.reset();
        rootWidget = instantiatePreparedComponent (*prepared, *resolver, *templates, context);
        if (rootWidget != nullptr)
            rootWidget->applyPreferredSize (prepared->node);
    }

    // Reached with no root both when nothing was prepared and when instantiating it returned null;
    // the raw layout node is then built directly.
    if (rootWidget == nullptr)
    {
        const auto node = table->getProperty (containerName);
        if (node.isVoid())
            return;

        rootWidget = std::make_unique<BoxLayoutWidget> (node, *resolver, *templates, context);
        rootWidget->applyPreferredSize (node);
    }

    addAndMakeVisible (*rootWidget);

    // Each toggle shows its setting before it gets its callback, so building writes nothing.
    if (auto* t = findToggleWidget (wireRegistry, "pref_auto_monitor_toggle"))
    {
        t->setToggleState (processor.getAutoMonitorEnabled());
        t->onToggle = [this] (bool on) { processor.setAutoMonitorEnabled (on); };
    }

    if (auto* t = findToggleWidget (wireRegistry, "pref_record_latching_toggle"))
    {
        t->setToggleState (processor.getRecordLatchingEnabled());
        t->onToggle = [this] (bool on) { processor.setRecordLatchingEnabled (on); };
    }

    if (auto* t = findToggleWidget (wireRegistry, "pref_allpass_toggle"))
    {
        t->setToggleState (processor.getAllpassEnabledSetting());
        t->onToggle = [this] (bool on) { processor.setAllpassEnabled (on); };
    }

    if (auto* b = findButtonWidget (wireRegistry, "pref_tint_enable_btn"))
    {
        b->setLatched (processor.getThemeTint().isEnabled());
        // The picker follows the button at once here, without waiting for the tint listener.
        b->onLatchChanged = [this] (bool on)
        {
            processor.setTintEnabled (on);
            applyTintEnabledState (on);
        };
    }

    applyTintEnabledState (processor.getThemeTint().isEnabled());

    surroundStandardToggle = findToggleWidget (wireRegistry, "pref_surround_standard_toggle");
    if (surroundStandardToggle != nullptr)
        surroundStandardToggle->bindParameter (&processor.getEditorSide().getParameterSource(), "surround_standard");

    juce::WeakReference<PreferencesTabComponent> weak (this);
    // Every master dial gets the same menu, differing only in the parameter id it is opened for.
    for (const auto& d : masterDials)
    {
        auto* dial = findDialWidget (wireRegistry, d.wire);
        if (dial == nullptr)
            continue;

        const juce::String parameterId (d.parameterId);
        // The dial owns this callback, so its own pointer is valid when the callback runs. The
        // menu's result can come after the tab is gone, which is why the inner callback goes
        // through the weak reference alone.
        dial->onRightClick = [this, weak, dial, parameterId] (const juce::MouseEvent&)
        {
            showParameterMidiLearnMenu (processor, dial, parameterId, [weak] (int result)
            {
                auto* tab = findPreferencesTab (weak);
                if (tab == nullptr)
                    return;

                if (result == saveAllResult)
                    tab->saveMidiLearnMappings();
                else if (result == loadAllResult)
                    tab->loadMidiLearnMappings();
            });
        };
    }

    showSurroundStandardControl();
    // Only a completed build gets here; after an early return the previous colour stays, at first
    // the grey from the member's initialiser.
    backgroundColour = resolver->resolveColour ("$semantics.background.default");
}

// Shows the control and has the root lay out its children again at its present size. It runs after
// each completed build, because a new tree starts from the layout's own visibility, and after
// channel layout changes.
void PreferencesTabComponent::showSurroundStandardControl()
{
    if (auto* control = wireRegistry.find ("pref_surround_standard_control"))
    {
        control->setVisible (true);
        if (rootWidget != nullptr)
            rootWidget->resized();
    }
}

// Finds the picker inside its host widget and starts listening to it. A missing host or a hosted
// component of another type leaves colourPicker null, and the methods using it then do nothing.
void PreferencesTabComponent::attachColourPicker()
{
    auto* host = findNativeComponentWidget (wireRegistry, "pref_colour_picker");
    auto* picker = host != nullptr ? dynamic_cast<corvane::TintColourSelector*> (host->getHostedComponent()) : nullptr;
    if (picker == nullptr)
        return;

    colourPicker = picker;
    colourPicker->addChangeListener (this);
    syncPickerFromProcessor();
}

// Has to run while the picker still exists, so before rootWidget is reset. Calling it with no
// picker attached is harmless.
void PreferencesTabComponent::detachColourPicker()
{
    if (colourPicker != nullptr)
        colourPicker->removeChangeListener (this);
    colourPicker = nullptr;
}

// Copies the processor's tint into the picker without having it come back as a user's choice. With
// no picker it returns before clearing the flag, so the request isn't lost.
void PreferencesTabComponent::syncPickerFromProcessor()
{
    if (colourPicker == nullptr)
        return;

    pickerNeedsSync = false;
    // The alpha is forced to opaque here and in changeListenerCallback, so that the two colours
    // can be compared for equality.
    const auto c = processor.getThemeTint().getDerivedColour().withAlpha (1.0f);
    // Set before the picker changes, so that the notification this causes finds the colour already
    // waiting.
    pendingPickerColour = c;
    colourPicker->setCurrentColour (c);
    colourPicker->lastColour = c;
}

void PreferencesTabComponent::applyTintEnabledState (bool enabled)
{
    if (colourPicker == nullptr)
        return;

    colourPicker->setEnabled (enabled);
    colourPicker->setAlpha (enabled ? 1.0f : 0.3f);
    // The second argument covers the picker's child components, which would otherwise still take
    // clicks.
    colourPicker->setInterceptsMouseClicks (enabled, enabled);

    if (enabled)
        syncPickerFromProcessor();
}

// Turns a picker change into a tint change, naming the components that moved so that the processor
// can tell them from the rest. From hue 0.60, saturation 0.50, brightness 0.80 to 0.60, 0.70,
// 0.80, only the saturation flag is true.
void PreferencesTabComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* picker = dynamic_cast<corvane::TintColourSelector*> (source);
    if (picker == nullptr)
        return;

    const auto c = picker->getCurrentColour().withAlpha (1.0f);

    // This is the echo of syncPickerFromProcessor. Passing it on would write the processor's own
    // colour back as a new preset.
    if (pendingPickerColour.has_value() && *pendingPickerColour == c)
    {
        pendingPickerColour.reset();
        picker->lastColour = c;
        return;
    }

    // Any other colour ends the wait as well; otherwise a user returning to the synced colour
    // later would have that choice swallowed.
    pendingPickerColour.reset();

    // With no earlier colour to compare against, all three components count as changed.
    bool hueChanged = true, saturationChanged = true, brightnessChanged = true;
    if (picker->lastColour.has_value())
    {
        const auto last = *picker->lastColour;
        // A grey has no hue: moving between greys or to and from one never moves the hue.
        hueChanged = c.getSaturation() > 0.01f && last.getSaturation() > 0.01f && differs (c.getHue(), last.getHue());
        saturationChanged = differs (c.getSaturation(), last.getSaturation());
        brightnessChanged = differs (c.getBrightness(), last.getBrightness());
    }

    picker->lastColour = c;

    if (hueChanged || saturationChanged || brightnessChanged)
        processor.applyTintPreset (c, hueChanged, saturationChanged, brightnessChanged);
}

//==============================================================================
void PreferencesTabComponent::visibilityChanged()
{
    // The rebuild goes first because it attaches a new picker and syncs it, which normally clears
    // the flag tested next.
    if (isVisible() && isShowing() && needsRebuild)
        rebuild();

    if (isVisible() && pickerNeedsSync)
        syncPickerFromProcessor();
}

// Replaces the whole tree after the resources changed. Both pointers into the old tree are dropped
// before it is destroyed, and the picker is looked up again in the new one.
void PreferencesTabComponent::rebuild()
{
    needsRebuild = false;
    detachColourPicker();
    surroundStandardToggle = nullptr;
    rootWidget.reset();
    buildLayout();
    // The tab's own size hasn't changed, so JUCE won't call this by itself and the new root would
    // not be fitted to the tab.
    resized();
    repaint();
    attachColourPicker();
    applyTintEnabledState (processor.getThemeTint().isEnabled());
}

void PreferencesTabComponent::paint (juce::Graphics& g)
{
    // The tint is read at every paint, so a repaint is enough to show a new one.
    const auto& tint = processor.getEditorSide().getTintState();
    g.fillAll (tintColour (backgroundColour, juce::Colour (tint.colour), tint.amount));
}

void PreferencesTabComponent::resized()
{
    if (rootWidget != nullptr)
        rootWidget->setBounds (getLocalBounds());
}

//==============================================================================
void PreferencesTabComponent::saveMidiLearnMappings()
{
    filedialogs::Request request { "Save MIDI Learn Mappings", processor.getLastMidiLearnDirectory(),
                                   midimap::filePattern,
                                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles };

    juce::WeakReference<PreferencesTabComponent> weak (this);
    // The chooser lives in a member because it must outlast this call while its dialog is open.
    // Saving and loading share that member. An empty file means nothing was chosen and is ignored.
    filedialogs::launch (midiLearnFileChooser, request, [weak] (const juce::File& chosen)
    {
        if (auto* tab = findPreferencesTab (weak); tab != nullptr && chosen != juce::File())
            tab->saveMidiLearnMappingsTo (chosen);
    });
}

void PreferencesTabComponent::loadMidiLearnMappings()
{
    filedialogs::Request request { "Load MIDI Learn Mappings", processor.getLastMidiLearnDirectory(),
                                   midimap::filePattern,
                                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    juce::WeakReference<PreferencesTabComponent> weak (this);
    filedialogs::launch (midiLearnFileChooser, request, [weak] (const juce::File& chosen)
    {
        if (auto* tab = findPreferencesTab (weak); tab != nullptr && chosen != juce::File())
            tab->loadMidiLearnMappingsFrom (chosen);
    });
}

void PreferencesTabComponent::saveMidiLearnMappingsTo (const juce::File& chosen)
{
    const auto target = midimap::withMappingExtension (chosen);

    // The dialog showed the name the user typed; a file under the corrected name is one they
    // never saw, so replacing it is asked about first.
    if (target != chosen && target.exists())
    {
        juce::WeakReference<PreferencesTabComponent> weak (this);
        replaceDialog = std::make_unique<ConfirmationDialog> (
            processor, "Replace File?",
            "\"" + target.getFileName() + "\" already exists. Do you want to replace it?", "Replace", "Cancel");
        replaceDialog->setOnConfirm ([weak, target]
        {
            if (auto* tab = findPreferencesTab (weak))
                tab->writeMappings (target);
        });
        replaceDialog->setOnCancel ([] {});
        replaceDialog->show (this);
        return;
    }

    writeMappings (target);
}

// The last step of both save routes, direct or confirmed. The folder is remembered for the next
// dialog only if the write succeeded.
void PreferencesTabComponent::writeMappings (const juce::File& target)
{
    const auto result = midimap::writeFile (target, processor.getMidiInputs().getMidiLearnManager().getMappings());

    if (result.ok)
        processor.setLastMidiLearnDirectory (target.getParentDirectory());
    else
        showFileError ("Save Failed", "Could not save MIDI Learn mappings to file.");
}

void PreferencesTabComponent::loadMidiLearnMappingsFrom (const juce::File& file)
{
    // The file is read and judged in full before the manager is touched, so a failed load leaves
    // the current mappings and the remembered folder as they were.
    const auto read = midimap::readFile (file);

    switch (read.error)
    {
        case midimap::ReadError::notAFile:
            showFileError ("Load Failed", "File does not exist.");
            return;
        case midimap::ReadError::notMappings:
            showFileError ("Load Failed", "Could not parse MIDI Learn mappings file.");
            return;
        case midimap::ReadError::none:
            break;
    }

    processor.getMidiInputs().getMidiLearnManager().loadMappings (read.mappings);
    processor.setLastMidiLearnDirectory (file.getParentDirectory());
}

void PreferencesTabComponent::showFileError (const juce::String& title, const juce::String& message)
{
    juce::WeakReference<PreferencesTabComponent> weak (this);
    // Assigning the member destroys any earlier message, so at most one is held at a time.
    messageDialog = std::make_unique<MessageDialog> (processor, title, message, "OK");
    messageDialog->onClose = [] {};
    messageDialog->show (this);
}
