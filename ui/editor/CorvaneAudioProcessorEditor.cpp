/*
 * Builds the editor window, takes it down again and keeps its look in step with theme, locale and
 * tint. The constructor publishes the editor on the processor, applies the theme, creates the tabs
 * through the replaceable seams in tabSeams(), wires them and adds them in tabTitles order, then
 * adds keyboard, overlays and toolbar. Tabs go by a fixed MainTabId, which differs from their
 * position in the bar as soon as an earlier one is missing; getTab, findTabIndex and
 * getMainTabIdOf translate between id, component and position. Callbacks given to the processor
 * hold this editor's pointer, so the destructor has to withdraw them.
 */
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "automation/CommandInterface.h"
#include "common/StartupSettings.h"
#include "persistence/PresetBrowserData.h"
#include "persistence/PresetBrowserModel.h"
#include "persistence/PresetLibrary.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/EditorWidgetTypes.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/editor/OnScreenKeyboard.h"
#include "ui/editor/OverviewTabComponent.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/editor/PreferencesTabComponent.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/vortane/VortaneTabComponent.h"
#include "ui/widgets/ValueDisplayRegistry.h"

namespace
{
// Used as a pair when the stored width or height is below 1.
constexpr int defaultWidth = 1130;
constexpr int defaultHeight = 683;
const juce::Colour tabColour { 0xff555555 };

// Ties a tab's fixed id to its title. The key goes through localise(), which shows the fallback
// when the resources have no text for it.
struct TabTitle
{
    MainTabId id;
    const char* key;
    const char* fallback;
};

// In tab-bar order.
constexpr TabTitle tabTitles[] = {
    { MainTabId::dashboard, "$locales.tabs.overview", "Dashboard" },
    { MainTabId::presets, "$locales.tabs.presets", "Presets" },
    { MainTabId::editor, "$locales.tabs.surround", "Editor" },
    { MainTabId::modulators, "$locales.tabs.vortane", "Modulators" },
    { MainTabId::controllers, "$locales.tabs.controllers", "Controllers" },
    { MainTabId::settings, "$locales.tabs.preferences", "Settings" },
};

/** The main tab set. The band behind the tab bar reaches one row below it, where the page
    begins: that row is drawn over the page. */
class MainTabs : public juce::TabbedComponent
{
public:
    // Takes a function rather than a colour, so that a theme or tint change shows at the next
    // repaint without this class being told.
    explicit MainTabs (std::function<juce::Colour()> colourOfBand)
        : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), bandColour (std::move (colourOfBand))
    {
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        // The page is a child component and would cover anything drawn in paint(), hence
        // paintOverChildren. With a bar 30 pixels deep, the bar fills rows 0 to 29 and this line
        // is row 30.
        g.setColour (bandColour());
        g.fillRect (0, getTabBarDepth(), getWidth(), 1);
    }

private:
    std::function<juce::Colour()> bandColour;
};

std::unique_ptr<juce::Component> createTab (MainTabId id, CorvaneAudioProcessor& processor, WidgetWireRegistry& wires)
{
    // The id is used as an array index without a check, so it must be 0..5; firstPresent (6) is
    // not a valid argument. A seam without a create function gives null, which the rest of the
    // editor treats as a tab that does not exist.
    auto& seam = CorvaneAudioProcessorEditor::tabSeams()[(size_t) id];
    return seam.create ? seam.create (processor, wires) : nullptr;
}
} // namespace

std::array<CorvaneAudioProcessorEditor::TabSeam, 6>& CorvaneAudioProcessorEditor::tabSeams()
{
    // Built once, at the first call, and handed out by reference: replacing a seam affects the
    // tabs created after that, in whichever editor, and leaves existing tabs as they are.
    static std::array<TabSeam, 6> seams = []
    {
        std::array<TabSeam, 6> initial;
        initial[(size_t) MainTabId::dashboard].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        { return std::unique_ptr<juce::Component> (std::make_unique<OverviewTabComponent> (p, wires)); };
        initial[(size_t) MainTabId::dashboard].resumeRefresh = [] (juce::Component& tab)
        {
            // A replaced seam may have put another component in this place; the cast then gives
            // null and the call does nothing.
            if (auto* overview = dynamic_cast<OverviewTabComponent*> (&tab))
                overview->resumeRefresh();
        };
        initial[(size_t) MainTabId::editor].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        { return std::unique_ptr<juce::Component> (std::make_unique<SharedSurroundTabComponent> (p, &wires)); };
        initial[(size_t) MainTabId::editor].resumeRefresh = [] (juce::Component& tab)
        {
            if (auto* surround = dynamic_cast<SharedSurroundTabComponent*> (&tab))
                surround->resumeRefresh();
        };
        // Settings and Presets get no resumeRefresh. Their std::function stays empty, and calling
        // an empty one throws, so callers must test it first.
        initial[(size_t) MainTabId::settings].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        { return std::unique_ptr<juce::Component> (std::make_unique<PreferencesTabComponent> (p, wires)); };
        // The browser needs the tag store of the editor being built, which is the active one
        // from the first line of its constructor.
        initial[(size_t) MainTabId::presets].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        {
            // Reaches the library through the active editor because a seam receives just the
            // processor and the wires. No active editor, or one whose library is not made yet,
            // means no Presets tab.
            auto* editor = p.activeEditor.load();
            auto* library = editor != nullptr ? editor->getPresetLibrary() : nullptr;
            return library != nullptr ? std::unique_ptr<juce::Component> (std::make_unique<PresetBrowserTabComponent> (p, *library, wires))
                                      : nullptr;
        };
        initial[(size_t) MainTabId::modulators].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        { return std::unique_ptr<juce::Component> (std::make_unique<VortaneTabComponent> (p, &wires)); };
        initial[(size_t) MainTabId::modulators].resumeRefresh = [] (juce::Component& tab)
        {
            if (auto* vortane = dynamic_cast<VortaneTabComponent*> (&tab))
                vortane->resumeRefresh();
        };
        initial[(size_t) MainTabId::controllers].create = [] (CorvaneAudioProcessor& p, WidgetWireRegistry& wires)
        { return std::unique_ptr<juce::Component> (std::make_unique<ControllersTabComponent> (p, &wires)); };
        initial[(size_t) MainTabId::controllers].resumeRefresh = [] (juce::Component& tab)
        {
            if (auto* controllers = dynamic_cast<ControllersTabComponent*> (&tab))
                controllers->resumeRefresh();
        };
        return initial;
    }();
    return seams;
}

std::vector<std::pair<juce::String, juce::String>> CorvaneAudioProcessorEditor::getReloadContainerNames()
{
    std::vector<std::pair<juce::String, juce::String>> names;

    // Each pair holds the same name twice, so a container is prepared under its own name.
    for (auto* name : { "shared_surround_ui_container", "main_overview_container", "curves_overview_container",
                        "preset_browser_container", "preferences_ui_container", "mixer_ui_strip_panel" })
        names.emplace_back (name, name);

    return names;
}

//==============================================================================
CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    defaultConstrainer = getConstrainer();
    // Must come before createTabs(): the Presets seam finds this editor, and through it the preset
    // library, by way of activeEditor.
    audioProcessor.activeEditor.store (this);

    // Before any surface is built: the features' widget types are not the toolkit's to know.
    registerEditorWidgetTypes();

    // The resources' own typeface, which every platform has, rather than a system one.
    corvaneLookAndFeel.setDefaultSansSerifTypefaceName (makeApplicationFont (15.0f).getTypefaceName());
    // The editor does not own the look-and-feel, which is a member here; the destructor therefore
    // unsets it before the member is destroyed.
    setLookAndFeel (&corvaneLookAndFeel);

    tintState = &audioProcessor.getEditorSide().getTintState();

    // One slot per layer, -1 meaning no note.
    keyboardNotes.assign (8, -1);
    for (int i = 0; i < 8; ++i)
    {
        // Parameter names count from 1 while slots count from 0: slot 0 reads midi_note_1 and slot
        // 7 reads midi_note_8. A parameter that is missing or not an integer leaves its slot at
        // -1.
        if (auto* note = dynamic_cast<juce::AudioParameterInt*> (
                audioProcessor.getParameters().getParameter ("midi_note_" + juce::String (i + 1))))
        {
            const auto value = note->get();
            // Keeps anything outside the MIDI note range out of the slots; a stored 128, for
            // example, leaves -1.
            if (value >= 0 && value <= 127)
                keyboardNotes[(size_t) i] = value;
        }
    }

    layerMidiMuteListenerId = audioProcessor.addLayerRecordingListener ([this] (int layer, bool recording)
    { onLayerMidiMuteChanged (layer, recording); });

    audioProcessor.fileLoadMessageCallback = [this] (const juce::String& title, const juce::String& message)
    { showMessage (title, message); };

    const bool resourcesLoaded = audioProcessor.getEditorSide().areResourcesLoaded();
    const auto resources = audioProcessor.getEditorSide().getResourceManager();

    if (! resourcesLoaded)
    {
        auto text = juce::String ("Failed to load UI resources.\n\n");
        if (audioProcessor.getEditorSide().getResourceError().isNotEmpty())
            text << audioProcessor.getEditorSide().getResourceError() << "\n\n";
        text << "The Main tab will be unavailable.";

        // Posted, so the message appears after the constructor has finished. The editor may be
        // deleted before the post is delivered; the safe pointer is null by then and the message
        // is dropped.
        juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self, text]
        {
            if (self != nullptr)
                self->showResourceError (text);
        });
    }

    // Set before applyTheme(), whose reload has to know which containers to prepare.
    if (resources != nullptr)
        resources->setComponentsToPrepare (getReloadContainerNames());

    // applyTheme() uses the resource manager without a null check, so the test belongs here. It
    // runs before createTabs() so that the tabs are built with the chosen theme and locale.
    if (resourcesLoaded && resources != nullptr)
        applyTheme();

    // The tabs register their surround controllers as they are built; without the factory
    // the first editor of a processor would get no live dots.
    audioProcessor.getEditorSide().getDisplayConsumerRegistry().setSurroundConsumerFactory (
        [] (SurroundUIController& controller) -> std::unique_ptr<quorvel::IDisplayConsumer>
        { return std::make_unique<SurroundControllerDisplayConsumer> (controller); });

    // The order matters: the audition manager listens to the scanner behind the Presets tab, and
    // the connect steps need the tabs to exist. addMainTabs() comes last and puts them in the bar.
    createTabs();
    createAuditionManager();
    connectSurroundTab();
    connectOverviewTab();
    connectControllersTab();
    connectVortaneTab();
    connectMidiLearn();
    addMainTabs();

    mainTabs->setOutline (0);

    // The wanted id may name a tab that does not exist. A stored 6, for instance, makes
    // findTabIndex return -1, and position 0 is selected instead.
    const auto first = findTabIndex (getWantedFirstTab());
    if (mainTabs->getNumTabs() > 0)
        mainTabs->setCurrentTabIndex (first >= 0 ? first : 0);

    auto& tabBar = mainTabs->getTabbedButtonBar();
    if (&tabBar.getLookAndFeel() != &tabBarLookAndFeel)
    {
        tabBar.setLookAndFeel (&tabBarLookAndFeel);
        tabBar.sendLookAndFeelChange();
    }
    tabBarLookAndFeel.setTintState (tintState);

    // Holds the tabs and the keyboard. The overlays are added to the editor itself afterwards and
    // so lie above both.
    contentComponent = std::make_unique<juce::Component>();
    contentComponent->setVisible (true);
    addAndMakeVisible (*contentComponent);
    contentComponent->addAndMakeVisible (*mainTabs);

    keyboardComponent = std::make_unique<OnScreenKeyboard> (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard);
    keyboardComponent->setKeyPressBaseOctave (5);
    keyboardComponent->setOpaque (true);
    // Without keyboard focus, a click on the on-screen keys does not take key presses away from
    // the component that has it.
    keyboardComponent->setWantsKeyboardFocus (false);
    contentComponent->addAndMakeVisible (*keyboardComponent);
    keyboardState.addListener (this);
    keyboardComponent->setVisible (false);

    valueDisplayOverlay = std::make_unique<ValueDisplayOverlay>();
    // zoomFactor is still 1 here; the stored zoom is read further down and passed on again if it
    // differs.
    valueDisplayOverlay->setUiScale (zoomFactor);
    addAndMakeVisible (*valueDisplayOverlay);
    // The registry is shared by the whole process and is given a plain pointer, so the destructor
    // must remove the overlay before freeing it.
    ValueDisplayRegistry::instance().setOverlay (valueDisplayOverlay.get());

    if (resourcesLoaded && resources != nullptr)
    {
        notificationOverlay = std::make_unique<NotificationOverlay> (resources.get());
        addAndMakeVisible (*notificationOverlay);
    }

    persistentNotification = std::make_unique<PersistentNotificationOverlay> (audioProcessor);
    addAndMakeVisible (*persistentNotification);

    createToolbar();
    connectAuditionManager();
    wireThemeAndUpdateHooks();

    if (resourcesLoaded && resources != nullptr)
        if (auto* resolver = resources->getPropertyResolver())
            tabBarLookAndFeel.applyTheme (*resolver);

    applyTabBarColours();

    uiReloadListenerId = audioProcessor.addUiReloadListener ([this] { onUiResourcesReloaded(); });

    zoomFactor = audioProcessor.getUiZoomFactor();
    auto width = audioProcessor.getWindowWidth();
    auto height = audioProcessor.getWindowHeight();
    // Either value being unusable replaces both: a stored 900 x 0 opens at 1130 x 683, not at 900
    // x 683.
    if (width < 1 || height < 1)
    {
        width = defaultWidth;
        height = defaultHeight;
    }

    // setSize() calls resized() at once when the size changes, so the components it lays out have
    // to be created above this line.
    setSize (width, height);
    setResizable (true, true);
    updateSizeLimits();

    // The overlay got its scale before the stored zoom was known, so it is set again. resized() is
    // called directly because the window size need not change here, and without a change nothing
    // else would redo the layout.
    if (zoomFactor != 1.0f)
    {
        valueDisplayOverlay->setUiScale (zoomFactor);
        updateSizeLimits();
        resized();
    }

    addKeyListener (this);

    registerOutputFormatPrompt();

    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        if (const auto notifyText = startup::getStartupNotifyText(); notifyText.isNotEmpty())
        {
            juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
            juce::MessageManager::callAsync ([self, notifyText]
            {
                if (self != nullptr)
                    self->showStartupNotification (notifyText);
            });
        }
    }

    tintListenerId = audioProcessor.addTintListener ([this] { onTintChanged(); });

    keyboardFeedbackTimer.start();

    audioProcessor.getEditorSide().getDisplayConsumerRegistry().attachEditor (this);

    createCommandInterface();
}

// Takes things down from the outside in. Whatever can call into the editor from elsewhere stops
// first, then the selected tab is stored while the tab bar still exists, then the look-and-feels
// are unset, and last the dialogs, overlays and tabs are freed. Moving a reset upwards can leave a
// later step using a freed object.
CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    // Its thread must not outlive anything a command reaches.
    commandInterface.reset();

    // Unset ids differ by listener kind: -1 for channel layout and layer recording, 0 for UI
    // reload and tint. Each test must match the initial value in the header.
    if (channelLayoutListenerId >= 0)
        audioProcessor.removeChannelLayoutListener (channelLayoutListenerId);

    // Waits for a running check: its request must give up promptly once cancelled.
    updateChecker.reset();

    keyboardFeedbackTimer.stop();

    audioProcessor.getEditorSide().getDisplayConsumerRegistry().detachEditor();
    audioProcessor.fileLoadMessageCallback = nullptr;

    if (mainTabs != nullptr)
    {
        // Stores the fixed id and not the bar position, since positions shift when a tab is
        // missing. With no current tab the id is 6, which the next editor turns into the first tab
        // present.
        audioProcessor.setSelectedMainTab (getMainTabIdOf (mainTabs->getCurrentContentComponent()));

        // Writes the settings to disk now instead of waiting for a later save.
        if (auto* file = audioProcessor.getUiSettings().getUserFile())
            file->saveIfNeeded();
    }

    if (uiReloadListenerId != 0)
        audioProcessor.removeUiReloadListener (uiReloadListenerId);
    if (tintListenerId != 0)
        audioProcessor.removeTintListener (tintListenerId);

    for (auto id : stateSaveListenerIds)
        audioProcessor.removeStateSaveListener (id);
    stateSaveListenerIds.clear();

    // The tab bar has its own look-and-feel, also a member of the editor, so it is unset
    // separately from the one below.
    if (mainTabs != nullptr)
        mainTabs->getTabbedButtonBar().setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    removeKeyListener (this);

    confirmationDialog.reset();
    aboutDialog.reset();
    progressDialog.reset();
    messageDialog.reset();
    persistentNotification.reset();
    notificationOverlay.reset();

    // Only this window's read-outs end; another open editor keeps its own.
    ValueDisplayRegistry::instance().removeOverlay (valueDisplayOverlay.get());
    valueDisplayOverlay.reset();

    toolbar.reset();
    disconnectMidiLearn();
    // Before the "Presets" tab, whose scanner it listens to.
    auditionManager.reset();
    keyboardComponent.reset();
    // Goes before the pages it shows. It was told not to delete them, so each is freed by its own
    // pointer below.
    mainTabs.reset();
    overviewTab.reset();
    preferencesTab.reset();
    presetBrowserTab.reset();
    // The Presets tab was given a reference to the library, so the library is freed after it.
    presetLibrary.reset();
    controllersTab.reset();
    surroundTab.reset();
    vortaneTab.reset();
    contentComponent.reset();

    keyboardState.removeListener (this);

    if (layerMidiMuteListenerId >= 0)
        audioProcessor.removeLayerRecordingListener (layerMidiMuteListenerId);

    // Compare-and-clear: a newer editor may already have taken the slot.
    auto* self = this;
    // The exchange needs a variable for the expected value and overwrites it on failure, which is
    // why `this` is copied first.
    audioProcessor.activeEditor.compare_exchange_strong (self, nullptr);
}

//==============================================================================
void CorvaneAudioProcessorEditor::applyTheme()
{
    // Not checked for null; the caller makes sure that a resource manager exists.
    auto resources = audioProcessor.getEditorSide().getResourceManager();

    // An empty code means no language was chosen, and the manager's current locale stays.
    if (const auto locale = audioProcessor.getSelectedLocale(); locale.isNotEmpty())
        resources->setLocale (locale);

    juce::String themeId;
    // The parameter stores an index into the theme list, which can be shorter than when the index
    // was saved. With three themes, a stored 5 falls outside 0..2 and selects theme 0.
    if (auto* theme = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.getParameters().getParameter ("app_theme")))
    {
        const auto ids = resources->getThemeIds();
        if (! ids.isEmpty())
        {
            auto index = theme->getIndex();
            if (index < 0 || index >= ids.size())
                index = 0;
            themeId = ids[index];
        }
        resources->selectTheme (themeId);
    }

    // A reopened editor keeps the set the processor holds unless a file or a choice changed.
    resources->reloadIfChanged();

    // Selects again so that the choice also holds for a set the reload has just brought in. Unlike
    // the call above, this one is skipped when the list of themes was empty.
    if (themeId.isNotEmpty())
        resources->selectTheme (themeId);

    resources->releaseRetiredSnapshots();
}

void CorvaneAudioProcessorEditor::createTabs()
{
    // The Editor and Dashboard tabs are created only when the resources loaded; the other four are
    // tried regardless.
    const bool resourcesLoaded = audioProcessor.getEditorSide().areResourcesLoaded();

    vortaneTab = createTab (MainTabId::modulators, audioProcessor, wireRegistry);
    if (resourcesLoaded)
        surroundTab = createTab (MainTabId::editor, audioProcessor, wireRegistry);

    mainTabs = std::make_unique<MainTabs> ([this] { return tabBarBandColour(); });

    controllersTab = createTab (MainTabId::controllers, audioProcessor, wireRegistry);
    preferencesTab = createTab (MainTabId::settings, audioProcessor, wireRegistry);
    if (resourcesLoaded)
        overviewTab = createTab (MainTabId::dashboard, audioProcessor, wireRegistry);

    // Missing or broken files leave the store empty or partly filled; the scanned presets'
    // own tags are in it either way.
    presetLibrary = std::make_unique<PresetLibrary> (getPresetBrowserDataDirectory());
    presetLibrary->loadBrowserFiles();
    // Has to follow the creation of presetLibrary, because the seam asks this editor for it and
    // makes no tab without it.
    presetBrowserTab = createTab (MainTabId::presets, audioProcessor, wireRegistry);
}

void CorvaneAudioProcessorEditor::addMainTabs()
{
    // Missing tabs are skipped and the rest close up. Without resources the bar holds Presets 0,
    // Modulators 1, Controllers 2 and Settings 3. The final false leaves ownership with this
    // editor's pointers.
    for (const auto& t : tabTitles)
        if (auto* tab = getTab ((int) t.id))
            mainTabs->addTab (localise (t.key, t.fallback), tabColour, tab, false);
}

juce::Component* CorvaneAudioProcessorEditor::getTab (int id) const noexcept
{
    // Takes an int because ids also come from stored settings: 6 or any other unknown number gives
    // null rather than a wrong tab.
    switch (id)
    {
        case (int) MainTabId::dashboard: return overviewTab.get();
        case (int) MainTabId::presets: return presetBrowserTab.get();
        case (int) MainTabId::editor: return surroundTab.get();
        case (int) MainTabId::modulators: return vortaneTab.get();
        case (int) MainTabId::controllers: return controllersTab.get();
        case (int) MainTabId::settings: return preferencesTab.get();
        default: return nullptr;
    }
}

int CorvaneAudioProcessorEditor::findTabIndex (int id) const
{
    auto* tab = getTab (id);

    if (tab == nullptr || mainTabs == nullptr)
        return -1;

    // Compares components, as an id says nothing certain about position: if just the Dashboard is
    // missing, the Editor tab has id 2 but position 1.
    for (int i = 0; i < mainTabs->getNumTabs(); ++i)
        if (mainTabs->getTabContentComponent (i) == tab)
            return i;

    return -1;
}

int CorvaneAudioProcessorEditor::getMainTabIdOf (const juce::Component* tab) const
{
    // A null argument must not reach the loop: getTab() returns null for a missing tab, and the
    // two would compare equal and yield that tab's id.
    if (tab != nullptr)
        for (int id = 0; id < 6; ++id)
            if (getTab (id) == tab)
                return id;

    return (int) MainTabId::firstPresent;
}

int CorvaneAudioProcessorEditor::getWantedFirstTab() const
{
    // Returned unchecked, so the caller must expect an id whose tab does not exist.
    if (audioProcessor.hasSelectedMainTab())
        return audioProcessor.getSelectedMainTab();

    // Without a stored choice, a configured clean-start preset opens the Dashboard, and its
    // absence opens the Editor tab.
    return audioProcessor.getCleanStartPresetFile() != juce::File() ? (int) MainTabId::dashboard
                                                                      : (int) MainTabId::editor;
}

juce::String CorvaneAudioProcessorEditor::localise (const juce::String& key, const juce::String& fallback) const
{
    if (auto resources = audioProcessor.getEditorSide().getResourceManager())
    {
        if (auto* resolver = resources->getPropertyResolver())
        {
            const auto text = resolver->resolve (key);
            if (text.isNotEmpty() && text != key)
                return text;
        }
    }

    return fallback.isNotEmpty() ? fallback : key;
}

//==============================================================================
void CorvaneAudioProcessorEditor::onUiResourcesReloaded()
{
    // Runs even without resources, since localise() then supplies the fallback titles.
    retitleMainTabs();

    if (auto resources = audioProcessor.getEditorSide().getResourceManager())
    {
        if (auto* resolver = resources->getPropertyResolver())
        {
            tabBarLookAndFeel.applyTheme (*resolver);

            if (mainTabs != nullptr)
            {
                // Tab widths depend on the look-and-feel, so a new theme needs a new layout and
                // not just a repaint.
                mainTabs->getTabbedButtonBar().resized();
                mainTabs->getTabbedButtonBar().repaint();
            }

            applyThemeColours (*resolver);
        }
    }

    applyTabBarColours();
    updateSizeLimits();
}

void CorvaneAudioProcessorEditor::retitleMainTabs()
{
    if (mainTabs == nullptr)
        return;

    const int n = mainTabs->getNumTabs();
    // Counts along tabTitles just as addMainTabs() filled the bar. The two loops must skip the
    // same tabs, or titles land on the wrong pages.
    int position = 0;

    for (const auto& t : tabTitles)
    {
        // Tabs arrive one at a time: a missing one holds no position.
        if (getTab ((int) t.id) == nullptr)
            continue;

        // Guards against a tab component that exists but has not been added to the bar.
        if (position < n)
            mainTabs->setTabName (position, localise (t.key, t.fallback));

        ++position;
    }

    mainTabs->getTabbedButtonBar().repaint();
}

void CorvaneAudioProcessorEditor::applyThemeColours (PropertyResolver& resolver)
{
    if (keyboardComponent == nullptr)
        return;

    // Drops the colours set for an earlier theme so that the keys return to their defaults.
    // Without this, the white-key colour set below would survive a switch to a theme that does not
    // want it.
    for (auto id : { juce::MidiKeyboardComponent::whiteNoteColourId, juce::MidiKeyboardComponent::blackNoteColourId,
                     juce::MidiKeyboardComponent::keySeparatorLineColourId,
                     juce::MidiKeyboardComponent::textLabelColourId })
        keyboardComponent->removeColour (id);

    keyboardComponent->setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId,
                                  resolver.resolveColour ("$semantics.background.default"));

    // Only an accessible theme that is not light recolours the white keys, giving them the primary
    // text colour.
    if (toolbar != nullptr && toolbar->isAccessibleTheme() && ! toolbar->usesLightTheme())
        keyboardComponent->setColour (juce::MidiKeyboardComponent::whiteNoteColourId,
                                      resolver.resolveColour ("$semantics.text.primary"));

    keyboardComponent->repaint();
}

void CorvaneAudioProcessorEditor::applyTabBarColours()
{
    auto resources = audioProcessor.getEditorSide().getResourceManager();
    auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;

    // Without a resolver the band keeps its last colour, at first the one given in the header.
    if (resolver == nullptr)
        return;

    auto colour = resolver->resolveColour ("$semantics.background.tab_bar");
    // Opaque magenta counts as no colour found, so the default background stands in. A theme that
    // really sets magenta for the tab bar gets the default background too.
    if (colour == juce::Colour (0xffff00ff))
        colour = resolver->resolveColour ("$semantics.background.default");

    tabBarBackgroundColour = colour;
    repaint();
}

void CorvaneAudioProcessorEditor::onTintChanged()
{
    // A repaint is enough for the band, because MainTabs asks for its colour at each paint; the
    // toolbar has to be told to refresh its style.
    repaint();

    if (mainTabs != nullptr)
        mainTabs->getTabbedButtonBar().repaint();

    if (toolbar != nullptr)
        toolbar->refreshStyle();
}

