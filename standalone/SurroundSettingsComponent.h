#pragma once

#include "standalone/StandaloneJuce.h"

namespace juce::corvane_standalone
{

/** The Audio/MIDI settings panel: JUCE's device selector and the "Output format:" list,
    through which the processor's main output layout is chosen and remembered per channel
    count. Follows the device manager while it exists. Message thread only. */
class SurroundSettingsComponent : public Component,
                                  public ChangeListener
{
public:
    /** `settings` may be null: choices then apply but are not remembered. */
    SurroundSettingsComponent (StandalonePluginHolder& owner, PropertySet* settings);
    ~SurroundSettingsComponent() override;

    void paint (Graphics& g) override;
    void resized() override;
    void changeListenerCallback (ChangeBroadcaster* source) override;

    /** Enables the formats the current device has enough outputs for; the list stays enabled. */
    void refreshOutputFormatAvailability();
    /** Selects the processor's current main output set, when it is one of the formats. */
    void syncOutputFormatSelection();

    ComboBox& getFormatList() noexcept { return formatList; }
    AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
    /** The line that says no audio device is open; visible only then. */
    Label& getNoDeviceLabel() noexcept { return noDeviceLabel; }

    /** The height the panel needs below the selector. */
    int getExtraHeight() const;

private:
    void formatChosen();

    StandalonePluginHolder& owner;
    PropertySet* settings;
    AudioDeviceSelectorComponent deviceSelector;
    ComboBox formatList;
    Label formatLabel;
    Label noDeviceLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundSettingsComponent)
};

/** Opens the Audio/MIDI settings dialog (asynchronous, modal, deletes itself on close); while
    one is open, brings that one to the front instead. */
void showAudioSettingsDialog (StandalonePluginHolder& holder, PropertySet* settings);

/** Opens the dialog for the running program's holder with its settings file; does nothing
    when there is no main window. */
void openStandaloneAudioSettings();

/** {"open": false} without a living panel; otherwise "open", "enabled", "visible",
    "selected_text" and "items" (each "text" and "enabled") of the newest panel's list. */
var getOutputFormatPickerState();

} // namespace juce::corvane_standalone
