#pragma once

#include "ui/presets/IAuditionControl.h"
#include "ui/resources/TintSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class BoxLayoutWidget;
class ButtonWidget;
class ConfirmationDialog;
class CorvaneAudioProcessor;
class ResourceManager;
class WidgetWireRegistry;

/** The name shown in the audition strip: the auditioned file's name (cut after the last
    '/' or '\\', without its extension) while one is auditioned, else the editing preset's
    name; the untitled text when that is empty; "* " in front while the editing preset is
    modified. */
juce::String makeAuditionStripName (const juce::String& auditionedPath, const juce::String& editingName,
                                    bool editingModified, const juce::String& untitledText);

/** The built-in name of one of the eighteen interface languages; empty for another code. */
juce::String getBuiltInLanguageName (const juce::String& localeCode);

/** The strip across the top of the editor. Its look is the layout component
    "application_toolbar_container"; the toolbar finds its buttons by wire name and gives them
    behaviour. Everything that belongs to the editor is reached through the hooks. Message
    thread only. */
class ApplicationToolbarComponent : public juce::Component,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public IAuditionControl::Listener
{
public:
    std::function<void()> onThemeChanged;
    std::function<void (const juce::String&)> onLanguageChanged;
    std::function<void()> onShowAudioMidiSettings;
    std::function<void()> onShowAudioOptions;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onZoomChanged;
    std::function<void()> onShowAbout;
    std::function<void()> onRevealAuditionPreset;
    std::function<void()> onAuditionFilterCleared;
    std::function<void()> onNewPresetCreated;
    std::function<void()> onSavePreset;
    std::function<void()> onStop;

    /** Opens a web address; the desktop's browser unless a test replaces it. */
    std::function<bool (const juce::String&)> openUrl;

    ApplicationToolbarComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry& wireRegistry);
    ~ApplicationToolbarComponent() override;

    void buildUi();
    void clearUi();

    /** Moves the toolbar's listener to the given manager (null: none) and rewires the strip. */
    void setAuditionManager (IAuditionControl* manager);
    IAuditionControl* getAuditionManager() const noexcept { return auditionManager; }
    void auditionStateChanged() override;
    void refreshAuditionStrip();
    /** Double click on the preset name: the saved version of the editing preset, and back. */
    void toggleCompareWithSaved();
    void refreshPlayFromSettings();
    /** Releases a latched Play when the Play setting is on; the on-screen keyboard calls it. */
    void stopPlay();
    void reloadColours();
    void refreshStyle();

    bool isAccessibleTheme() const;
    bool usesLightTheme() const;

    /** Builds the application menu from the current resources and settings. */
    juce::PopupMenu buildMenu();
    void showMenu();
    void handleMenuResult (int id);
    /** The id of "Check For Updates…", which no other item uses. */
    static constexpr int checkForUpdatesId = 8;

    /** The Stop button's action. */
    void stop();
    /** The New Preset button's action. */
    void requestNewPreset();

    void parameterChanged (const juce::String&, float) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    const TintSettings* tintState = nullptr;

    // For the editor and tests.
    BoxLayoutWidget* getRootWidget() const noexcept { return rootWidget.get(); }
    ButtonWidget* getPlayButton() const noexcept { return playButton; }
    ButtonWidget* getNewPresetButton() const noexcept { return newPresetButton; }
    ButtonWidget* getSavePresetButton() const noexcept { return savePresetButton; }
    ButtonWidget* getAuditionNameButton() const noexcept { return auditionNameButton; }
    ButtonWidget* getAuditionPreviousButton() const noexcept { return auditionPreviousButton; }
    ButtonWidget* getAuditionNextButton() const noexcept { return auditionNextButton; }
    ButtonWidget* getAuditionFilterButton() const noexcept { return auditionFilterButton; }
    ButtonWidget* getAuditionCloseButton() const noexcept { return auditionCloseButton; }
    ButtonWidget* getBurgerButton() const noexcept { return burgerButton; }
    ConfirmationDialog* getNewPresetDialog() const noexcept { return newPresetDialog.get(); }
    bool isNewPresetConfirmationOpen() const noexcept { return newPresetConfirmationOpen; }
    const std::vector<juce::String>& getAvailableLocales() const noexcept { return availableLocales; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

private:
    void registerLiveDisplayCreators();
    void wireControls();
    void wireAuditionStrip();
    void performNewPreset();
    juce::String localise (const juce::String& key, const juce::String& fallback) const;
    juce::Colour tinted (juce::Colour) const;

    CorvaneAudioProcessor& processor;
    WidgetWireRegistry& wireRegistry;
    std::shared_ptr<ResourceManager> resources;

    int uiReloadListenerId = 0;
    int channelLayoutListenerId = -1, stateRestoredListenerId = -1, allNotesOffListenerId = -1;

    juce::Colour backgroundColour { 0xff1a1a1a };
    juce::Colour textColour { 0xffffffff };

    std::unique_ptr<BoxLayoutWidget> rootWidget;
    ButtonWidget* newPresetButton = nullptr;
    ButtonWidget* savePresetButton = nullptr;
    ButtonWidget* playButton = nullptr;
    ButtonWidget* burgerButton = nullptr;

    bool newPresetConfirmationOpen = false;
    std::unique_ptr<ConfirmationDialog> newPresetDialog;

    IAuditionControl* auditionManager = nullptr;
    ButtonWidget* auditionPreviousButton = nullptr;
    ButtonWidget* auditionFilterButton = nullptr;
    ButtonWidget* auditionNextButton = nullptr;
    ButtonWidget* auditionNameButton = nullptr;
    ButtonWidget* auditionCloseButton = nullptr;

    std::vector<juce::String> availableLocales;
    juce::StringArray menuThemeIds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ApplicationToolbarComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationToolbarComponent)
};
