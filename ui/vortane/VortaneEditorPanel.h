#pragma once

#include "ui/editor/PanelFileFlow.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"
#include "ui/vortane/VortaneTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class BoxLayoutWidget;
class ComboBoxWidget;
class ConfirmationDialog;
class CorvaneAudioProcessor;
class MessageDialog;
class PropertyResolver;
class SliderWidget;
class TemplateRegistry;
class VortaneData;
class VortaneModulationSource;
class Widget;

/** The speed as its text field shows it: beats "16.0"; seconds "8.00s" below a minute, else
    "m:ss" (seconds rounded half to even). */
juce::String formatVortaneSpeedText (float value, bool sync);
/** 0.125..128 beats with 16 at the centre when synced, else 0.01..300 s with 8 at the centre. */
void setVortaneSpeedSliderRange (SliderWidget& slider, bool sync);
/** The speed a typed text asks for, or none when it gives no value in range. Without sync
    "m:ss" is minutes and seconds, rounded to whole seconds. */
std::optional<float> parseVortaneSpeedText (const juce::String& text, bool sync);
/** The tempo a typed text asks for: 20..300 in quarter steps; none for 0 or below. */
std::optional<float> parseVortaneTempoText (const juce::String& text);

/** The destination combo position of a stored tap: 0 the prompt, 1 none or unknown, else the
    catalogue index + 1. Keys without the "dest:" form are older parameter ids. */
int destinationPositionForTap (const std::string& key, int mode);
/** What a destination combo position stores: the prompt for 0, the entry's key and mode, or
    none (empty key, mode 0). */
DestinationChoice destinationChoiceForPosition (int position);

/** "Fellmoor_C<n>_YYYYMMDD_HHMMSS.cvc" for unit 0..8 at that local time. */
juce::String defaultVortaneFileName (int unitIndex, juce::Time time);
/** The unit on the clipboard, as XML text of its "VortaneData" tree; false and the target
    untouched for empty text, text that is not XML or a tree of another type. */
bool readVortaneData (VortaneData& target);

/** One unit's editing view: the disc in the middle, four tap groups in a column on each side,
    and below them the main strip (speed, sync, tempo, scope, static) and the clear and
    transform strip (clear, snap, scale, offset, rescale, files and clipboard). Strips and
    groups come from the layout resources; whatever is missing is left out. The controls write
    into the unit and call onChange after a change of its data; writing the controls from the
    data (refreshControls, building) calls nothing. Message thread only. */
class VortaneTabComponent::VortaneEditorPanel : public juce::Component
{
public:
    static constexpr int numTapGroups = 8;

    VortaneEditorPanel (VortaneWidget& widget, VortaneData& data, CorvaneAudioProcessor& processor, int index);
    ~VortaneEditorPanel() override;

    /** After the panel changed the unit's data; the tab rebuilds the routing. */
    std::function<void()> onChange;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Re-reads the unit and its speed parameters into every control. */
    void refreshControls();
    void buildControlStrips();
    void rebuildControlStrips();
    void bindControls();
    void applyThemeColours();
    /** Writes sync, beats and time into the unit's parameters, each only when it differs. */
    void pushSpeedParameters();
    PropertyResolver* getResolver() const;
    juce::String localise (const juce::String& key, const juce::String& fallback) const;

    // Tap groups.
    void buildTapGroups();
    void rebuildTapGroups();
    void fillSourceCombo (ComboBoxWidget& combo);
    void fillDestinationCombo (ComboBoxWidget& combo);
    void applyTapAmount (int group);
    void showDestinationMenu (int group, juce::Rectangle<int> screenArea, int currentPosition,
                              std::function<void (int)> choose);
    juce::PopupMenu buildDestinationMenu (int currentPosition) const;
    SliderWidget* getAmountSlider (int group) const noexcept { return amountSliders[(size_t) group]; }
    SliderWidget* getFineSlider (int group) const noexcept { return fineSliders[(size_t) group]; }
    ComboBoxWidget* getSourceCombo (int group) const noexcept { return sourceCombos[(size_t) group]; }
    ComboBoxWidget* getDestinationCombo (int group) const noexcept { return destinationCombos[(size_t) group]; }

    // Files and clipboard.
    void saveToFile();
    void loadFromFile();
    void copyToClipboard();
    void pasteFromClipboard();

    void applyTempoText (const juce::String& text, bool rewrite);
    void applySpeedText (const juce::String& text);

    // Read access for the tab and tests.
    VortaneWidget& getWidget() noexcept { return widget; }
    VortaneData& getData() noexcept { return data; }
    int getIndex() const noexcept { return index; }
    Widget* getMainStrip() const noexcept { return mainStrip.get(); }
    Widget* getClearStrip() const noexcept { return clearStrip.get(); }
    Widget* getTapGroup (int group) const noexcept { return tapGroups[(size_t) group].get(); }
    WidgetWireRegistry& getWires() noexcept { return wires; }
    SliderWidget* getRegisteredSpeedSlider() const noexcept { return registeredSpeedSlider; }
    float getCoarseAmount (int group) const noexcept { return coarseAmounts[(size_t) group]; }
    float getFineAmount (int group) const noexcept { return fineAmounts[(size_t) group]; }
    juce::Rectangle<int> getUpperSeparator() const noexcept { return upperSeparator; }
    juce::Rectangle<int> getLowerSeparator() const noexcept { return lowerSeparator; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    ConfirmationDialog* getReplaceDialog() const noexcept { return replaceDialog.get(); }
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    bool isRefreshing() const noexcept { return refreshing; }

private:
    /** What building from the layout resources takes; missing pieces leave it unfilled. */
    struct LayoutSource
    {
        PropertyResolver* resolver = nullptr;
        TemplateRegistry* templates = nullptr;
        juce::var components;
        juce::DynamicObject* table = nullptr;
        juce::String iconFolder;
    };
    bool findLayoutSource (LayoutSource& source) const;

    template <typename W>
    W* wired (const char* wireName) const { return findWired<W> (&wires, wireName); }

    void refreshSpeedControls();
    void applySyncToggle (bool on);
    void transformEdited();
    void updateTransformLock();
    void refreshTapRows();
    void installTapCallbacks (int group);
    void replaceTap (int group, const std::string& destination, int mode, float depth, int sourceSlot);
    void unregisterSpeedSlider();
    void layoutTapColumn (juce::Rectangle<int> column, int firstGroup, int spacing);
    PanelFileFlow::Kind unitFileKind();
    void unitReplaced();

    VortaneWidget& widget;
    VortaneData& data;
    bool refreshing = false;
    bool updatingSpeedText = false;
    bool updatingTempoText = false;
    CorvaneAudioProcessor& processor;
    WidgetWireRegistry wires;
    std::array<std::unique_ptr<Widget>, numTapGroups> tapGroups;
    std::array<SliderWidget*, numTapGroups> amountSliders {};
    std::array<SliderWidget*, numTapGroups> fineSliders {};
    std::array<ComboBoxWidget*, numTapGroups> sourceCombos {};
    std::array<ComboBoxWidget*, numTapGroups> destinationCombos {};
    std::array<float, numTapGroups> coarseAmounts {};
    std::array<float, numTapGroups> fineAmounts {};
    int index;
    std::unique_ptr<Widget> mainStrip;
    std::unique_ptr<Widget> clearStrip;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ConfirmationDialog> replaceDialog;
    std::unique_ptr<MessageDialog> messageDialog;
    PanelFileFlow unitFiles { *this, processor, { fileChooser, replaceDialog, messageDialog }, unitFileKind() };
    std::unique_ptr<VortaneModulationSource> modulationSource;
    SliderWidget* registeredSpeedSlider = nullptr;
    juce::String beatsFormat, timeFormat;
    juce::Rectangle<int> upperSeparator, lowerSeparator;
    juce::Colour backgroundColour { 0xff555555 }, darkSeparatorColour { 0xff000000 },
        lightSeparatorColour { 0xffffffff };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneEditorPanel)
};
