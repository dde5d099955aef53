/*
 * Shows the audio device selector with a list of output formats, and applies the format the user
 * picks. A choice goes to the processor's main output bus first, then to the audio device, then to
 * the settings. Changes of the device manager come back through the change listener, which enables
 * the rows that fit and selects the layout in use. A static safe pointer to the newest panel links
 * the dialog, which is raised rather than opened twice, with the query that reports the list's
 * state.
 */
#include "standalone/SurroundSettingsComponent.h"

#include "common/StartupSettings.h"
#include "standalone/OutputFormats.h"

namespace juce::corvane_standalone
{

namespace
{
    // The panel of the dialog opened last; null once it is deleted.
    Component::SafePointer<SurroundSettingsComponent>& openSettingsPanel()
    {
        static Component::SafePointer<SurroundSettingsComponent> panel;
        return panel;
    }

    bool producesMidi (StandalonePluginHolder& holder)
    {
        return holder.processor != nullptr && holder.processor->producesMidi();
    }
}

// The selector is built from `owner`, so `owner` must stay declared before it in the class. It
// offers 0 to 12 channels each way, and a MIDI output only when the processor produces MIDI.
SurroundSettingsComponent::SurroundSettingsComponent (StandalonePluginHolder& ownerToUse, PropertySet* settingsToUse)
    : owner (ownerToUse),
      settings (settingsToUse),
      deviceSelector (owner.deviceManager, 0, 12, 0, 12, true, producesMidi (owner), true, false),
      formatLabel ({}, "Output format:"),
      noDeviceLabel ({}, "No audio device is open.")
{
    setOpaque (true);

    addAndMakeVisible (deviceSelector);
    addAndMakeVisible (formatList);
    addAndMakeVisible (formatLabel);
    addChildComponent (noDeviceLabel);
    formatLabel.attachToComponent (&formatList, true);

    // Item ids are the format's index plus 1, because a ComboBox uses id 0 for "nothing selected".
    // A format without text gets no row but keeps its number: if index 2 were left out, the ids
    // would run 1, 2, 4.
    for (int i = 0; i < getNumOutputFormats(); ++i)
    {
        const auto text = outputFormatItemText (getOutputFormat (i));

        if (text.isNotEmpty())
            formatList.addItem (text, i + 1);
    }

    syncOutputFormatSelection();
    refreshOutputFormatAvailability();

    formatList.onChange = [this] { formatChosen(); };
    owner.deviceManager.addChangeListener (this);
}

SurroundSettingsComponent::~SurroundSettingsComponent()
{
    // Without this the device manager would go on calling a deleted panel.
    owner.deviceManager.removeChangeListener (this);
}

void SurroundSettingsComponent::paint (Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
}

// Must agree with what resized() takes off below the selector: one row for the list, half a row as
// a gap and, when shown, one row for the label. An item height of 24 gives 36, or 60 with the
// label.
int SurroundSettingsComponent::getExtraHeight() const
{
    const auto itemHeight = deviceSelector.getItemHeight();
    return itemHeight + itemHeight / 2 + (noDeviceLabel.isVisible() ? itemHeight : 0);
}

void SurroundSettingsComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto itemHeight = deviceSelector.getItemHeight();
    const auto row = jmin (h, itemHeight);
    // The left 35% is kept for the attached label: at a width of 500 the list starts at 175 and is
    // 325 wide.
    const auto d = (int) ((float) w * 0.35f);

    formatList.setBounds (d, h - row, jmax (0, w - d), row);

    // The jmin calls keep the heights from going negative in a very small panel. With a height of
    // 100 and items of 24, the list takes 24 and the gap 12, which leaves 64.
    auto selectorHeight = (h - row) - jmin (h - row, itemHeight / 2);

    if (noDeviceLabel.isVisible())
    {
        const auto labelHeight = jmin (selectorHeight, itemHeight);
        selectorHeight -= labelHeight;
        noDeviceLabel.setBounds (0, selectorHeight, w, labelHeight);
    }

    deviceSelector.setBounds (0, 0, w, selectorHeight);
}

void SurroundSettingsComponent::changeListenerCallback (ChangeBroadcaster*)
{
    refreshOutputFormatAvailability();
    syncOutputFormatSelection();
}

void SurroundSettingsComponent::refreshOutputFormatAvailability()
{
    auto* device = owner.deviceManager.getCurrentAudioDevice();
    // Counts the outputs the device has, not those now active, so a device opened with 2 of its 8
    // outputs counts as 8.
    const auto available = device != nullptr ? device->getOutputChannelNames().size() : 0;

    // With 6 outputs, a 6-channel format is enabled and an 8-channel one is not. Ids without a row
    // are ignored by the list.
    for (int i = 0; i < getNumOutputFormats(); ++i)
        formatList.setItemEnabled (i + 1, getOutputFormat (i).makeChannelSet().size() <= available);

    formatList.setEnabled (true);

    // Laid out again only when the label appears or goes, since its row is taken from the
    // selector's height.
    if (noDeviceLabel.isVisible() != (device == nullptr))
    {
        noDeviceLabel.setVisible (device == nullptr);
        resized();
    }
}

void SurroundSettingsComponent::syncOutputFormatSelection()
{
    if (owner.processor == nullptr)
        return;

    const auto* bus = owner.processor->getBus (false, 0);
    const auto current = bus != nullptr ? bus->getCurrentLayout() : AudioChannelSet();

    // A layout that is not among the formats leaves the selection as it was. No notification is
    // sent, because onChange would run formatChosen() and reopen the device.
    if (const auto index = findOutputFormatBySet (current))
        formatList.setSelectedId (*index + 1, dontSendNotification);
}

void SurroundSettingsComponent::formatChosen()
{
    const auto id = formatList.getSelectedId();

    if (id < 1 || id > getNumOutputFormats() || owner.processor == nullptr)
        return;

    const auto& format = getOutputFormat (id - 1);
    const auto set = format.makeChannelSet();

    // The audio callback must not run the processor while its buses change.
    owner.player.setProcessor (nullptr);
    // The player gets its processor back before the result is looked at, so a refused layout does
    // not leave it silent.
    const auto accepted = applyOutputLayoutToProcessor (*owner.processor, set);
    owner.player.setProcessor (owner.processor.get());

    if (! accepted)
    {
        // The list already shows the refused choice, so it is set back to the layout in use.
        // Device and settings stay untouched.
        syncOutputFormatSelection();
        return;
    }

    reopenDeviceWithOutputChannels (owner.deviceManager, set.size());

    if (settings != nullptr)
        settings->setValue (outputLayoutSettingKey (set.size()), format.name);
}

//==============================================================================
void showAudioSettingsDialog (StandalonePluginHolder& holder, PropertySet* settings)
{
    // One dialog at a time: asking again brings the open one to the front.
    if (auto* open = openSettingsPanel().getComponent())
        if (auto* window = open->getTopLevelComponent(); window != nullptr && window->isOnDesktop())
        {
            window->toFront (true);
            return;
        }

    auto panel = std::make_unique<SurroundSettingsComponent> (holder, settings);

    // The first size lays out the selector, which then fits its own height to its controls.
    panel->setSize (500, 550);
    // getExtraHeight() adds just what resized() takes off again, so the selector keeps the height
    // it fitted itself to.
    panel->setSize (500, panel->getDeviceSelector().getHeight() + panel->getExtraHeight());

    openSettingsPanel() = panel.get();

    DialogWindow::LaunchOptions options;
    options.content.setOwned (panel.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void openStandaloneAudioSettings()
{
    auto& desktop = Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = dynamic_cast<StandaloneFilterWindow*> (desktop.getComponent (i)))
        {
            if (auto* holder = window->getPluginHolder())
            {
                showAudioSettingsDialog (*holder, startup::getStandaloneSettings());
                return;
            }
        }
    }
}

var getOutputFormatPickerState()
{
    auto* state = new DynamicObject();
    // The var takes a reference to the object at once, so both return paths release it properly.
    var result (state);

    auto* panel = openSettingsPanel().getComponent();

    if (panel == nullptr)
    {
        state->setProperty ("open", false);
        return result;
    }

    auto& list = panel->getFormatList();

    state->setProperty ("open", true);
    state->setProperty ("enabled", list.isEnabled());
    state->setProperty ("visible", list.isVisible());
    state->setProperty ("selected_text", list.getText());

    Array<var> items;

    for (int i = 0; i < list.getNumItems(); ++i)
    {
        auto* item = new DynamicObject();
        item->setProperty ("text", list.getItemText (i));
        // Looked up by id, not by row, because the ids can have gaps.
        item->setProperty ("enabled", list.isItemEnabled (list.getItemId (i)));
        items.add (var (item));
    }

    state->setProperty ("items", items);
    return result;
}

} // namespace juce::corvane_standalone
