#pragma once

#include "ui/editor/AboutDialog.h"
#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/OutputLayoutPrompt.h"
#include "ui/editor/PersistentNotificationOverlay.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/resources/CorvaneLookAndFeel.h"
#include "ui/resources/ThemeAwareTabBarLookAndFeel.h"
#include "ui/resources/TintSettings.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/NotificationOverlay.h"
#include "ui/widgets/PollClock.h"
#include "ui/widgets/ValueDisplayOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Theme switching and the update check.
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/editor/UpdateChecker.h"
#include "ui/resources/ResourceManager.h"

class CorvaneAudioProcessor;
class OverviewTabComponent;
class PresetBrowserModel;
class PresetLibrary;
class CommandInterface;
class PresetBrowserTabComponent;
class SharedSurroundTabComponent;
class SurroundUIController;
class VortaneTabComponent;

/** The main tabs by a fixed number, whatever tabs exist. */
enum class MainTabId : int
{
    dashboard = 0,
    presets = 1,
    editor = 2,
    modulators = 3,
    controllers = 4,
    settings = 5,
    /** Stored as 6, or read above it: the first tab present. */
    firstPresent = 6
};

/** The editor window. Owns everything that is shown; keeps no instrument state: what it
    restores comes from the processor or the per-user settings, and what the next editor needs
    (tab, zoom, size) goes back there on resize and on destruction. Message thread only. */
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::MidiKeyboardState::Listener,
                                    public juce::KeyListener,
                                    public juce::DragAndDropContainer,
                                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** How a main tab comes into being: one seam per MainTabId. A tab's own class installs
        its seam; without one the tab does not exist. `resumeRefresh` is what the tab-shown
        protocol calls on it (the Dashboard, Editor, Modulators and Controllers tabs). */
    struct TabSeam
    {
        std::function<std::unique_ptr<juce::Component> (CorvaneAudioProcessor&, WidgetWireRegistry&)> create;
        std::function<void (juce::Component&)> resumeRefresh;
    };

    /** The process-wide seams, indexed by MainTabId 0..5. */
    static std::array<TabSeam, 6>& tabSeams();

    explicit CorvaneAudioProcessorEditor (CorvaneAudioProcessor& processor);
    ~CorvaneAudioProcessorEditor() override;

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    void parameterChanged (const juce::String&, float) override {}

    /** Every note of the on-screen keyboard off, the layer slots cleared; sends no MIDI. */
    void releaseAllKeyboardNotes();
    /** Mirrors the notes that reached the processor from outside onto the keyboard. */
    void drainKeyboardFeedback();
    void applyKeyboardFeedback (const juce::MidiMessage& message);
    void onLayerMidiMuteChanged (int layer, bool muted);
    /** Standalone only: shows in the panners whether the audio device has outputs. */
    void refreshAudioOutputIndicators();
    /** Whether the audio device has an active output; the standalone program installs it. */
    static std::function<bool()>& audioOutputQuery();
    SharedSurroundTabComponent* getSurroundTab() const noexcept;
    VortaneTabComponent* getVortaneTab() const noexcept;
    /** Every Modulators panel's controls re-read (after the curves' input sources changed). */
    void refreshVortanePanels();
    /** The Modulators tab becomes current, showing unit 0..8. */
    void showVortaneForOverviewItem (int index);

    // The Dashboard's jumps (CorvaneAudioProcessorEditorOverview.cpp).
    /** The Editor tab, current, with the dot of layer 0..7 or delay 0..3 selected. */
    void showTabForOverviewItem (bool isDelay, int index);
    OverviewTabComponent* getOverviewTab() const noexcept;

    /** Whether Shift is held; the framework's modifier keys unless a test replaces it. */
    static std::function<bool()>& shiftKeyQuery();
    /** Opens the standalone program's Audio/MIDI settings; the standalone program installs it. */
    static std::function<void()>& audioMidiSettingsOpener();
    void openAudioMidiSettings();
    void showAbout();
    AboutDialog* getAboutDialog() const noexcept { return aboutDialog.get(); }

    //==============================================================================
    /** Applies a zoom without storing it. */
    void setUiZoom (float zoom);
    /** The stored zoom, applied as setUiZoom does. */
    void applyZoomFromSettings();
    void updateSizeLimits();

    /** Replaces the current message dialog with a new one ("OK") shown over the editor. */
    void showMessage (const juce::String& title, const juce::String& message);
    /** The start-up message when the resources failed to load. */
    void showResourceError (const juce::String& text);

    void showPersistentNotification (const juce::String& text);
    void showStartupNotification (const juce::String& text);
    /** Lets the current main tab resume its refresh, when it has one to resume. */
    void notifyCurrentTabShown();

    /** The resolver's text for the key when that is neither empty nor the key; else the
        fallback, or the key when the fallback is empty. */
    juce::String localise (const juce::String& key, const juce::String& fallback) const;

    /** The position of the tab in mainTabs; -1 when it does not exist or the id is not 0..5. */
    int findTabIndex (int mainTabId) const;
    /** The MainTabId of a tab component; MainTabId::firstPresent (6) when it is none of them. */
    int getMainTabIdOf (const juce::Component* tab) const;
    /** The MainTabId the first tab rule asks for. */
    int getWantedFirstTab() const;

    // Re-application steps after a theme or tint change.
    void onUiResourcesReloaded();
    void retitleMainTabs();
    void applyTabBarColours();
    void applyThemeColours (PropertyResolver& resolver);
    void onTintChanged();

    /** The six layout containers every resource load prepares. */
    static std::vector<std::pair<juce::String, juce::String>> getReloadContainerNames();

    //==============================================================================
    // Theme and language switching, resource reload, the update check
    // (CorvaneAudioProcessorEditorThemes.cpp, CorvaneAudioProcessorEditorUpdateCheck.cpp).

    /** Rebuilds the interface for the theme the resource manager has selected. */
    void switchTheme();
    /** Stores the locale code and rebuilds the interface in it. */
    void switchLocale (const juce::String& localeCode);
    /** Rebuilds the interface from the resource files as they are now; shows no dialog. */
    void reloadUiResources();
    /** What the command interface's reload callback does: reloadUiResources, one message later. */
    void postReloadUiResources();

    void checkForUpdates();
    void cancelUpdateCheck();
    void discardUpdateCheck();
    void showUpdateCheckResult (UpdateChecker::Result result);
    void openDownloadsPage();

    /** Opens a web address; the desktop's browser unless a test replaces it. */
    std::function<bool (const juce::String&)> openUrl;

    //==============================================================================
    // Preset audition (CorvaneAudioProcessorEditorPresets.cpp).

    PresetAuditionManager* getAuditionManager() const noexcept { return auditionManager.get(); }
    /** The preset library (scanner, tag store, browser files) that the "Presets" tab, the
        audition and the pipe share; made and loaded before the tabs. */
    PresetLibrary* getPresetLibrary() const noexcept { return presetLibrary.get(); }
    /** The library's tag store. */
    PresetBrowserModel* getPresetBrowserModel() const noexcept;
    /** The automation interface serving this editor's socket; made last, destroyed first. */
    CommandInterface* getCommandInterface() const noexcept { return commandInterface.get(); }
    /** The "Presets" tab when it is the browser (a test may put another component there). */
    PresetBrowserTabComponent* getPresetBrowserTab() const noexcept;
    /** Toolbar: a click on the audition name shows the auditioned preset in the browser. */
    void revealAuditionedPreset();
    /** Toolbar: after the filter button cleared the audition filter. */
    void clearPresetFilter();
    /** Toolbar: after a New Preset reset. */
    void showCleanPreset();

    /** What the audition callbacks need of the "Presets" tab; each is skipped while unset. */
    struct PresetsTabAuditionHooks
    {
        std::function<void (const juce::File&)> selectPresetFile;
        /** Clears its tags and search text, refreshes, then reports the empty filter. */
        std::function<void()> clearFilter;
        std::function<void()> markNoPresetLoaded;
    };
    PresetsTabAuditionHooks presetsTabHooks;

    ProgressDialog* getProgressDialog() const noexcept { return progressDialog.get(); }
    /** Replaces the progress dialog (one showing is dismissed first) by a new one shown from
        the anchor (null: this editor, so it covers the window). With a cancel action it has a
        Cancel button, which closes it and then runs the action. */
    void showProgressDialog (const juce::String& title, const juce::String& message,
                             std::function<void()> cancelAction = nullptr, juce::Component* anchor = nullptr);
    UpdateChecker* getUpdateChecker() const noexcept { return updateChecker.get(); }
    ConfirmationDialog* getConfirmationDialog() const noexcept { return confirmationDialog.get(); }

private:
    enum class ReconfigureKind
    {
        locale,
        theme,
        reload
    };

    void wireThemeAndUpdateHooks();
    std::function<void (ReloadResult)> makeReconfigureCompletion (ReconfigureKind kind, const juce::String& themeId);
    void onUiReconfigured (ReconfigureKind kind, const juce::String& themeId, ReloadResult result);
    void showReconfiguringDialog();

    std::unique_ptr<ProgressDialog> progressDialog;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::unique_ptr<ConfirmationDialog> confirmationDialog;
    /** Tells the result of the running check from those of checks given up earlier. */
    int updateCheckSerial = 0;

public:
    //==============================================================================

    //==============================================================================
    juce::Component* getContentComponent() const noexcept { return contentComponent.get(); }
    juce::TabbedComponent* getMainTabs() const noexcept { return mainTabs.get(); }
    juce::MidiKeyboardComponent* getKeyboardComponent() const noexcept { return keyboardComponent.get(); }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    ApplicationToolbarComponent* getToolbar() const noexcept { return toolbar.get(); }
    juce::Component* getTab (int mainTabId) const noexcept;
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    NotificationOverlay* getNotificationOverlay() const noexcept { return notificationOverlay.get(); }
    PersistentNotificationOverlay* getPersistentNotification() const noexcept { return persistentNotification.get(); }
    ValueDisplayOverlay* getValueDisplayOverlay() const noexcept { return valueDisplayOverlay.get(); }
    float getZoomFactor() const noexcept { return zoomFactor; }
    juce::Colour getTabBarBackgroundColour() const noexcept { return tabBarBackgroundColour; }
    /** The band's colour as drawn: the tab-bar colour, tinted. */
    juce::Colour tabBarBandColour() const;
    const std::vector<int>& getKeyboardNotes() const noexcept { return keyboardNotes; }
    WidgetWireRegistry& getWireRegistry() noexcept { return wireRegistry; }
    CorvaneLookAndFeel& getCorvaneLookAndFeel() noexcept { return corvaneLookAndFeel; }

    //==============================================================================
    // Output-format prompt.

    /** The automatic rule: a bus of a width with several known layouts, whose set is none of
        them, and whose width the user has not answered yet. */
    static bool wouldPromptForOutputFormat (const juce::AudioChannelSet& set, int lastPromptedWidth);
    /** Asks for the speaker layout when the rule says so or the user asked; otherwise closes
        a prompt that is shown. */
    void showOutputFormatPrompt (bool userRequested);
    /** The channel-layout listener: re-evaluates the prompt once the notification is over. */
    void onOutputLayoutChanged (const sablor::ChannelLayoutInfo&);
    /** Opens the prompt as on request and describes it for the automation tools. */
    juce::var openOutputFormatPromptForTool();
    corvane::OutputLayoutPrompt* getOutputLayoutPrompt() const noexcept { return outputLayoutPrompt.get(); }
    //==============================================================================

private:
    /** The keyboard feedback poll: every 16 ms, on the shared poll clock. */
    void keyboardFeedbackTick();

    void createToolbar();
    void createAuditionManager();
    void bindPresetsTab (PresetBrowserTabComponent& tab);
    void matchEditingPresetWithBrowser (PresetBrowserTabComponent& tab);
    void connectAuditionManager();
    /** Starts the automation socket once tabs and toolbar exist. */
    void createCommandInterface();
    void setLayerNote (int slot, int note);
    void createTabs();
    /** Edits mark the preset modified; every state save first takes the curves. */
    void connectControllersTab();
    /** A learned, unlearned or cleared controller, or a finished recording, marks the preset
        modified. */
    void connectMidiLearn();
    void disconnectMidiLearn();
    /** Unit edits mark the preset modified. */
    void connectVortaneTab();
    void addMainTabs();
    void connectSurroundTab();
    void connectOverviewTab();
    /** Edits mark the preset modified; every state save first ends the controller's solo previews. */
    void connectSurroundController (SurroundUIController& controller);
    bool handleSurroundTabKey (const juce::KeyPress& key);
    void applyTheme();

    CorvaneAudioProcessor& audioProcessor;
    WidgetWireRegistry wireRegistry;
    juce::MidiKeyboardState keyboardState;
    float zoomFactor = 1.0f;
    std::unique_ptr<juce::Component> contentComponent;
    std::vector<int> keyboardNotes;
    int layerMidiMuteListenerId = -1;
    std::atomic<bool> keyboardFeedbackActive { false };
    bool releasingKeyboardNotes = false;
    PollClock::Subscription keyboardFeedbackTimer { [this] { keyboardFeedbackTick(); } };
    std::unique_ptr<juce::TabbedComponent> mainTabs;
    CorvaneLookAndFeel corvaneLookAndFeel;
    ThemeAwareTabBarLookAndFeel tabBarLookAndFeel;
    std::unique_ptr<juce::Component> vortaneTab;
    std::unique_ptr<juce::Component> surroundTab;
    std::unique_ptr<juce::Component> controllersTab;
    std::unique_ptr<juce::MidiKeyboardComponent> keyboardComponent;
    std::unique_ptr<ValueDisplayOverlay> valueDisplayOverlay;
    std::unique_ptr<NotificationOverlay> notificationOverlay;
    std::unique_ptr<PersistentNotificationOverlay> persistentNotification;
    std::unique_ptr<juce::Component> presetBrowserTab;
    std::unique_ptr<juce::Component> preferencesTab;
    std::unique_ptr<juce::Component> overviewTab;
    std::unique_ptr<MessageDialog> messageDialog;
    std::unique_ptr<ApplicationToolbarComponent> toolbar;
    std::unique_ptr<PresetLibrary> presetLibrary;
    // Walks the library's scanner: none without the "Presets" tab.
    std::unique_ptr<PresetAuditionManager> auditionManager;
    std::unique_ptr<AboutDialog> aboutDialog;
    std::unique_ptr<CommandInterface> commandInterface;
    int uiReloadListenerId = 0;
    int tintListenerId = 0;
    int channelLayoutListenerId = -1;
    int recordingListenerId = -1;
    std::vector<int> stateSaveListenerIds;
    juce::Colour tabBarBackgroundColour { 0xff555555 };
    const TintSettings* tintState = nullptr;

    // The constrainer the framework installs; updateSizeLimits leaves any other alone.
    juce::ComponentBoundsConstrainer* defaultConstrainer = nullptr;

    //==============================================================================
    // Output-format prompt.
    void registerOutputFormatPrompt();
    void layoutOutputLayoutPrompt();
    void closeOutputLayoutPrompt();
    juce::AudioChannelSet getMainOutputChannelSet() const;

    std::unique_ptr<corvane::OutputLayoutPrompt> outputLayoutPrompt;
    //==============================================================================

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};
