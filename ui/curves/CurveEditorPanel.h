#pragma once

#include "ui/curves/ControllersTabComponent.h"
#include "ui/curves/CurveConfigSettings.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurveInputSources.h"
#include "ui/editor/PanelFileFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BoxLayoutWidget;
class ButtonWidget;
class ComboBoxWidget;
class ConfirmationDialog;
class CorvaneAudioProcessor;
class MessageDialog;
class PropertyResolver;
class ResourceManager;
class SliderWidget;
class Widget;

/** "fixed_output_" followed by k + 1. */
juce::String fixedOutputRowName (int k);

/** The sixteen curve colours from the theme; a colour the theme does not resolve keeps its
    default. The defaults without a resolver. */
CurveEditor::Style themedCurveEditorStyle (PropertyResolver* resolver);

/** The full-size editing view of one control curve: its CurveEditor, the input-source combo,
    the Linear/Smooth pair, the flips, the file and clipboard buttons on the left, and the four
    fixed outputs on the right. Every accepted control event writes config and hands both of
    the curve's trees to the processor at once; building, rebuilding and re-texting the controls
    send nothing. The controls come from templates of the loaded resources; any that are missing
    are left out. Message thread only. */
class ControllersTabComponent::CurveEditorPanel : public juce::Component
{
public:
    using ChoiceCache = CurveChoiceCache;

    static constexpr int numOutputs = CurveConfigSettings::numOutputs;

    CurveEditorPanel (CurveEditor& editor, int curveIndex, CurveConfigSettings& config,
                      CorvaneAudioProcessor& processor, std::shared_ptr<ResourceManager> resources,
                      std::shared_ptr<ChoiceCache> choiceCache);
    ~CurveEditorPanel() override;

    /** After the configuration, and so possibly the input source, changed. */
    std::function<void()> onInputSourceChanged;
    /** After the panel pushed its curve to the processor. */
    std::function<void()> onEdited;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setStyle (const CurveEditor::Style& newStyle);
    void buildButtons();
    void createInputSourceCombo();
    void buildRightPanel();
    void refreshTexts();
    void syncControlsFromConfig();
    void updateActiveState();
    void applyAmountReadoutFormats (int k);

    juce::String localise (const juce::String& key, const juce::String& fallback) const;
    juce::StringArray buildInputSourceItems() const;
    juce::StringArray buildExtraInputItems() const;
    void fillDestinationCombo (ComboBoxWidget& combo);
    int destinationItemForOutput (const FixedOutputSettings& output) const;

    /** Hands the curve's two trees to the processor, then calls onEdited. */
    void pushToProcessor();
    void showDestinationMenu (juce::Component::SafePointer<ComboBoxWidget> combo, juce::Rectangle<int> area,
                              int currentPosition, std::function<void (int)> choose);
    void attachMidiAssign (ComboBoxWidget& combo, const juce::String& targetId,
                           std::function<bool (int sourceType)> completion);

    void saveCurveToFile();
    void loadCurveFromFile();
    void copyCurveToClipboard();
    void pasteCurveFromClipboard();

    /** The MIDI Assign target ids of the input-source combo and of output k's extra input. */
    juce::String primaryInputTargetId() const;
    juce::String extraInputTargetId (int k) const;

    // Read access for the tab and for tests.
    CurveEditor& getEditor() noexcept { return editor; }
    int getCurveIndex() const noexcept { return curveIndex; }
    CurveConfigSettings& getConfig() noexcept { return config; }
    const CurveEditor::Style& getStyle() const noexcept { return style; }
    ComboBoxWidget* getInputSourceCombo() const noexcept { return inputSourceCombo.get(); }
    BoxLayoutWidget* getRightPanel() const noexcept { return rightPanel.get(); }
    ComboBoxWidget* getExtraInputCombo (int k) const;
    ComboBoxWidget* getDestinationCombo (int k) const;
    SliderWidget* getAmountSlider (int k) const;
    SliderWidget* getFineTrimSlider (int k) const;
    ButtonWidget* getFlipXButton() const noexcept { return flipXButton; }
    ButtonWidget* getFlipYButton() const noexcept { return flipYButton; }
    ButtonWidget* getLinearButton() const noexcept { return linearButton; }
    ButtonWidget* getSmoothButton() const noexcept { return smoothButton; }
    ButtonWidget* getSaveButton() const noexcept { return saveButton; }
    ButtonWidget* getLoadButton() const noexcept { return loadButton; }
    ButtonWidget* getCopyButton() const noexcept { return copyButton; }
    ButtonWidget* getPasteButton() const noexcept { return pasteButton; }
    size_t getNumButtons() const noexcept { return ownedWidgets.size(); }
    ConfirmationDialog* getReplaceDialog() const noexcept { return replaceDialog.get(); }
    MessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }

    /** The default file name of a save at that local time. */
    static juce::String defaultFileName (int curveIndex, juce::Time time);

private:
    void makeButton (ButtonWidget*& member, const juce::var& node, const juce::String& name, const juce::String& text);
    bool canBuildWidgets (const char* templateKey, juce::var& node) const;
    void handleLinearLatch (bool latched);
    void handleSmoothLatch (bool latched);
    void handleInputSourceSelected (int position);
    void handleExtraInputSelected (int k, int position);
    void handleDestinationSelected (int k, int position);
    bool completeAssign (ComboBoxWidget* combo, int sourceType);
    PanelFileFlow::Kind curveFileKind();
    void applyLoadedCurve (const juce::ValueTree& configTree);
    juce::String widgetIdPrefix() const;

    CurveEditor& editor;
    int curveIndex;
    CurveConfigSettings& config;
    CorvaneAudioProcessor& processor;
    std::shared_ptr<ResourceManager> resources;
    std::shared_ptr<ChoiceCache> choiceCache;
    CurveEditor::Style style;
    std::unique_ptr<ComboBoxWidget> inputSourceCombo;
    std::unique_ptr<BoxLayoutWidget> rightPanel;
    std::array<Widget*, 4 * numOutputs> outputControls {};
    std::vector<std::unique_ptr<Widget>> ownedWidgets;
    ButtonWidget* flipXButton = nullptr;
    ButtonWidget* flipYButton = nullptr;
    ButtonWidget* linearButton = nullptr;
    ButtonWidget* smoothButton = nullptr;
    ButtonWidget* saveButton = nullptr;
    ButtonWidget* loadButton = nullptr;
    ButtonWidget* copyButton = nullptr;
    ButtonWidget* pasteButton = nullptr;
    bool modeChangeGuard = false;
    bool updatingControls = false;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ConfirmationDialog> replaceDialog;
    std::unique_ptr<MessageDialog> messageDialog;
    PanelFileFlow curveFiles { *this, processor, { fileChooser, replaceDialog, messageDialog }, curveFileKind() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditorPanel)
};
