#pragma once

#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/resources/WidgetWireRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class CorvaneAudioProcessor;
class ToggleWidget;
class Widget;

namespace corvane
{
class TintColourSelector;
}

/** The "Settings" tab: the preferences that are not parameters (auto-monitor, record
    latching, allpass), the theme tint switch and its colour picker, the surround-standard
    toggle, and the master dials whose MIDI-learn menu saves and loads all mappings as a
    ".midimap" file. Built from the "preferences_ui_container" layout; a widget that is
    missing or of another type leaves only its own row unwired. Message thread only. */
class PreferencesTabComponent : public juce::Component, public juce::ChangeListener
{
public:
    PreferencesTabComponent (CorvaneAudioProcessor& processor, WidgetWireRegistry& wireRegistry);
    ~PreferencesTabComponent() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Asks for a file and writes every mapping into it (the dials' "Save All"). */
    void saveMidiLearnMappings();
    /** Asks for a mapping file and replaces the mappings with its own ("Load All"). */
    void loadMidiLearnMappings();

    /** The save and load once the file is known; the dialogs' completions call them. */
    void saveMidiLearnMappingsTo (const juce::File& chosen);
    void loadMidiLearnMappingsFrom (const juce::File& file);

    /** Enables the picker at full opacity, or disables it at 30 % ignoring the mouse. */
    void applyTintEnabledState (bool enabled);
    void syncPickerFromProcessor();

    Widget* getRootWidget() const noexcept { return rootWidget.get(); }
    corvane::TintColourSelector* getColourPicker() const noexcept { return colourPicker; }
    ToggleWidget* getSurroundStandardToggle() const noexcept { return surroundStandardToggle; }
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    ConfirmationDialog* getReplaceDialog() const noexcept { return replaceDialog.get(); }
    juce::FileChooser* getMidiLearnFileChooser() const noexcept { return midiLearnFileChooser.get(); }
    bool isRebuildPending() const noexcept { return needsRebuild; }

private:
    void buildLayout();
    void attachColourPicker();
    void detachColourPicker();
    void rebuild();
    void showSurroundStandardControl();
    void showFileError (const juce::String& title, const juce::String& message);
    void writeMappings (const juce::File& target);

    CorvaneAudioProcessor& processor;
    WidgetWireRegistry& wireRegistry;

    std::unique_ptr<Widget> rootWidget;
    corvane::TintColourSelector* colourPicker = nullptr;
    std::optional<juce::Colour> pendingPickerColour;
    juce::Colour backgroundColour { 0xFF555555 };
    ToggleWidget* surroundStandardToggle = nullptr;
    bool pickerNeedsSync = false, needsRebuild = false;

    int stateRestoredListenerId = -1, tintListenerId = -1, uiReloadListenerId = -1, channelLayoutListenerId = -1;

    std::unique_ptr<juce::FileChooser> midiLearnFileChooser;
    std::unique_ptr<MessageDialog> messageDialog;
    std::unique_ptr<ConfirmationDialog> replaceDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PreferencesTabComponent)
    JUCE_DECLARE_NON_COPYABLE (PreferencesTabComponent)
};

/** The Settings tab a weak reference still points to, or null once it is gone. */
PreferencesTabComponent* findPreferencesTab (const juce::WeakReference<PreferencesTabComponent>& tab);
