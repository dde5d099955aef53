/*
 * Wires the widgets around one curve editor to that curve's config and passes changes on to the
 * processor. The widgets come from templates, and one that can't be built leaves a null pointer,
 * which the code tests before use. Handlers for user input write into config first, then
 * pushToProcessor sends the curve and the config together as trees. The other direction, from
 * config to widgets, runs with updatingControls set so that those handlers don't write back.
 * Loading and pasting fill the editor, replace config, sync the widgets and push at the end.
 */
#include "ui/curves/CurveEditorPanel.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "params/ModulationDestinationKeys.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/curves/ControlCurvePresets.h"
#include "ui/curves/CurvePanelPlatform.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/PanelFileFlow.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/vortane/ModulationDestinationCatalogue.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/PopupMenuOptions.h"
#include "ui/widgets/SliderWidget.h"

namespace
{
const char* const logContext = "CurveEditorPanel";

// The result goes to editor.setBipolarInput. The places here that change config.inputSource call
// that again, so a new one must do the same or the editor keeps the old input range.
bool isBipolarSource (int type) noexcept
{
    return type == CurveInputSourceType::pitchBend || type == CurveInputSourceType::note;
}

// Guards the calls that hand the processor a single source type; for an index outside 0 to
// numCurves - 1 they are skipped.
bool isCurveIndex (int index) noexcept { return index >= 0 && index < CurveRoutingState::numCurves; }

// A locale key with the English text to show when the key doesn't resolve. buildButtons and
// refreshTexts share these pairs, so a refreshed label can't drift from the one first built.
struct ButtonText
{
    const char* key;
    const char* fallback;
};

const ButtonText flipXText { "$locales.control_curve.flip_x", "Flip-X" };
const ButtonText flipYText { "$locales.control_curve.flip_y", "Flip-Y" };
const ButtonText linearText { "$locales.control_curve.linear", "Linear" };
const ButtonText smoothText { "$locales.control_curve.smooth", "Smooth" };

/** The template of that name, or void when the table lacks it or holds a method there. */
juce::var readTemplate (juce::DynamicObject& table, const char* key)
{
    const juce::Identifier name (key);
    if (! table.hasProperty (name))
        return {};

    const auto node = table.getProperty (name);
    return node.isMethod() ? juce::var() : node;
}
} // namespace

// Turns the zero-based output number into the one-based name used in the panel template: 0 gives
// fixed_output_1. buildRightPanel finds its widgets through this name, so it must match the
// template's ids.
juce::String fixedOutputRowName (int k)
{
    return "fixed_output_" + juce::String (k + 1);
}

// Starts from the defaults of Style and replaces only the colours the theme can resolve, so a null
// resolver or an incomplete theme still gives a complete style.
CurveEditor::Style themedCurveEditorStyle (PropertyResolver* resolver)
{
    CurveEditor::Style style;
    if (resolver == nullptr)
        return style;

    const auto resolve = [resolver] (juce::Colour& colour, const char* key)
    {
        const auto resolved = resolver->resolveColour (key);
        // failureColour marks a key that could not be resolved; the default already in colour then
        // stays.
        if (resolved.getARGB() != PropertyResolver::failureColour)
            colour = resolved;
    };

    resolve (style.background, "$semantics.background.default");
    resolve (style.editorBackground, "$semantics.background.default");
    resolve (style.grid, "$semantics.curveeditor.grid");
    resolve (style.gridBorder, "$semantics.curveeditor.grid_border");
    resolve (style.overviewGrid, "$semantics.curveeditor.overview_grid");
    resolve (style.curve, "$semantics.curveeditor.curve");
    resolve (style.pointFixed, "$semantics.curveeditor.point_fixed");
    resolve (style.pointMovable, "$semantics.curveeditor.point_movable");
    resolve (style.pointOutline, "$semantics.curveeditor.point_outline");
    resolve (style.axisLabel, "$semantics.curveeditor.axis_label");
    resolve (style.curveLabel, "$semantics.curveeditor.curve_label");
    resolve (style.inputMarker, "$semantics.curveeditor.input_marker");
    resolve (style.intersectionCore, "$semantics.curveeditor.intersection_core");
    resolve (style.intersectionGlow, "$semantics.curveeditor.intersection_glow");
    resolve (style.title, "$semantics.curveeditor.title");
    resolve (style.sectionLabel, "$semantics.curveeditor.section_label");
    return style;
}

//==============================================================================
ControllersTabComponent::CurveEditorPanel::CurveEditorPanel (CurveEditor& curveEditor, int index,
                                                             CurveConfigSettings& curveConfig,
                                                             CorvaneAudioProcessor& owner,
                                                             std::shared_ptr<ResourceManager> resourceManager,
                                                             std::shared_ptr<ChoiceCache> cache)
    : editor (curveEditor),
      curveIndex (index),
      config (curveConfig),
      processor (owner),
      resources (std::move (resourceManager)),
      choiceCache (std::move (cache))
{
    // resources is the member here. The parameter resourceManager was moved from in the
    // initialiser list and is empty by now.
    style = themedCurveEditorStyle (resources != nullptr ? resources->getPropertyResolver() : nullptr);

    editor.readOnly = false;
    editor.setInterceptsMouseClicks (true, true);
    editor.style = style;
    editor.repaint();
    editor.setBipolarInput (isBipolarSource (config.inputSource));
    addAndMakeVisible (editor);

    // This already calls updateActiveState, at a time when rightPanel doesn't exist yet; that is
    // one reason why updateActiveState tests it for null.
    createInputSourceCombo();

    // Sends the source type alone. pushToProcessor isn't used here because it would also call
    // onEdited, although the user has edited nothing.
    if (isCurveIndex (curveIndex))
        processor.setCurveInputSourceType (curveIndex, config.inputSource);

    buildButtons();
    buildRightPanel();
    updateActiveState();
}

ControllersTabComponent::CurveEditorPanel::~CurveEditorPanel()
{
    // A waiting assignment this panel began calls back into it; another's stands.
    getInputSourceAssignMode().endIfStartedBy (this);

    fileChooser.reset();
    replaceDialog.reset();
    messageDialog.reset();

    // These point to buttons owned by ownedWidgets, so they are cleared before the buttons are
    // deleted and none is left dangling.
    flipXButton = flipYButton = linearButton = smoothButton = nullptr;
    saveButton = loadButton = copyButton = pasteButton = nullptr;
    ownedWidgets.clear();

    // outputControls points into the widget tree of rightPanel and goes first for the same reason.
    outputControls.fill (nullptr);
    rightPanel.reset();
    inputSourceCombo.reset();

    // The editor is held by reference and belongs to someone else, so it is only detached from
    // this panel, not deleted.
    removeChildComponent (&editor);
}

//==============================================================================
void ControllersTabComponent::CurveEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (style.background);
}

void ControllersTabComponent::CurveEditorPanel::resized()
{
    auto area = getLocalBounds().reduced (20);

    // The left column and the right panel are cut off first and the editor takes what remains. Of
    // the column's 140 pixels 20 are margin, which leaves 120: two buttons of 56 with a gap of 8.
    auto column = area.removeFromLeft (140);
    column.removeFromLeft (20);
    const int columnWidth = column.getWidth();

    if (rightPanel != nullptr)
    {
        const auto& constraints = rightPanel->getConstraints();
        const int preferred = constraints.preferredWidth.value_or (rightPanel->getPreferredSize().getWidth());
        // A width in the constraints wins over the panel's own preferred size. The current width
        // is a lower bound, so a new layout asks for no less than the panel already has;
        // removeFromRight still cuts this to the space there is.
        const int width = std::max (preferred, rightPanel->getWidth());
        rightPanel->setBounds (area.removeFromRight (width));
        area.removeFromRight (12);
    }

    area.removeFromLeft (10);
    editor.setBounds (area);

    // The combo's 28 pixels are taken only when it exists, so without it the rows below move up.
    // The rows of buttons keep their height even when a button is missing.
    if (inputSourceCombo != nullptr)
        inputSourceCombo->setBounds (column.removeFromTop (28));
    column.removeFromTop (12);

    auto modeRow = column.removeFromTop (28);
    if (linearButton != nullptr)
        linearButton->setBounds (modeRow.removeFromLeft (56));
    if (smoothButton != nullptr)
        smoothButton->setBounds (modeRow.removeFromRight (56));
    column.removeFromTop (12);

    auto flipRow = column.removeFromTop (28);
    if (flipXButton != nullptr)
        flipXButton->setBounds (flipRow.removeFromLeft (56));
    if (flipYButton != nullptr)
        flipYButton->setBounds (flipRow.removeFromRight (56));
    column.removeFromTop (12);

    auto fileRow = column.removeFromTop (28);
    // Solves 4 * width + 3 * 8 = columnWidth for the width of one button: with 120 pixels, 128 / 4
    // - 8 = 24, and 4 * 24 + 24 is 120 again.
    const int buttonWidth = (columnWidth + 8) / 4 - 8;
    // A slot is used up even when its button is null, so the other buttons keep their places. The
    // last button takes all that is left of the row, including pixels lost in the integer
    // division.
    const auto place = [&fileRow, buttonWidth] (ButtonWidget* button, bool last)
    {
        auto slot = last ? fileRow : fileRow.removeFromLeft (buttonWidth);
        if (button != nullptr)
            button->setBounds (slot);
        if (! last)
            fileRow.removeFromLeft (8);
    };
    place (copyButton, false);
    place (pasteButton, false);
    place (loadButton, false);
    place (saveButton, true);
}

// The panel paints its background from its own copy of the style and the editor has a second one,
// so both copies are replaced and both components repainted.
void ControllersTabComponent::CurveEditorPanel::setStyle (const CurveEditor::Style& newStyle)
{
    style = newStyle;
    editor.style = newStyle;
    editor.repaint();
    repaint();
}

// Gives the resolved text, else the fallback, else the key itself, so a missing translation shows
// up as readable text or as its key rather than as a blank label.
juce::String ControllersTabComponent::CurveEditorPanel::localise (const juce::String& key,
                                                                  const juce::String& fallback) const
{
    if (resources != nullptr)
    {
        if (auto* resolver = resources->getPropertyResolver())
        {
            const auto text = resolver->resolve (key);
            // A result equal to the key counts as not found, as does an empty one.
            if (text.isNotEmpty() && text != key)
                return text;
        }
    }

    return fallback.isNotEmpty() ? fallback : key;
}

// Curve 2 gives "curve_panel_2.", with the index zero-based as stored. The index keeps widget ids
// apart when several panels exist.
juce::String ControllersTabComponent::CurveEditorPanel::widgetIdPrefix() const
{
    return "curve_panel_" + juce::String (curveIndex) + ".";
}

// Checks all that building a widget depends on. After a true result callers dereference resources,
// its resolver, its template registry and the component table without further tests. With a null
// templateKey only these shared parts are checked and node is left alone; with a key, node
// receives the template, and a missing template makes the result false.
bool ControllersTabComponent::CurveEditorPanel::canBuildWidgets (const char* templateKey, juce::var& node) const
{
    if (resources == nullptr || resources->getPropertyResolver() == nullptr
        || resources->getTemplateRegistry() == nullptr)
        return false;

    // table points into the object that components keeps alive, so this local must not be dropped
    // in favour of a temporary.
    const auto components = resources->getComponents();
    auto* table = components.getDynamicObject();
    if (table == nullptr)
        return false;

    if (templateKey != nullptr)
    {
        node = readTemplate (*table, templateKey);
        return ! node.isVoid();
    }

    return true;
}

//==============================================================================
// Buttons

void ControllersTabComponent::CurveEditorPanel::buildButtons()
{
    // Clearing first makes a second call rebuild the buttons instead of adding to them. If the
    // check below fails, the panel simply has no buttons and all eight pointers are null.
    flipXButton = flipYButton = linearButton = smoothButton = nullptr;
    saveButton = loadButton = copyButton = pasteButton = nullptr;
    ownedWidgets.clear();

    juce::var unused;
    if (! canBuildWidgets (nullptr, unused))
        return;

    const auto components = resources->getComponents();
    auto& table = *components.getDynamicObject();
    // A template missing from the table gives a void node, and makeButton then leaves just the
    // buttons that use it null; the others are still built.
    const auto presetTemplate = readTemplate (table, "button_curve_preset");
    const auto modeTemplate = readTemplate (table, "button_curve_mode");
    const auto saveTemplate = readTemplate (table, "icon_button_save");
    const auto loadTemplate = readTemplate (table, "icon_button_load");
    const auto copyTemplate = readTemplate (table, "icon_button_copy_momentary");
    const auto pasteTemplate = readTemplate (table, "icon_button_paste");

    makeButton (flipXButton, presetTemplate, "flip_x", localise (flipXText.key, flipXText.fallback));
    makeButton (flipYButton, presetTemplate, "flip_y", localise (flipYText.key, flipYText.fallback));
    makeButton (linearButton, modeTemplate, "mode_linear", localise (linearText.key, linearText.fallback));
    makeButton (smoothButton, modeTemplate, "mode_smooth", localise (smoothText.key, smoothText.fallback));

    if (flipXButton != nullptr)
        flipXButton->onClick = [this] { editor.flipX(); };
    if (flipYButton != nullptr)
        flipYButton->onClick = [this] { editor.flipY(); };
    // The mode buttons report a latch state rather than a click, because clicking the one that is
    // already latched has to be undone.
    if (linearButton != nullptr)
        linearButton->onLatchChanged = [this] (bool latched) { handleLinearLatch (latched); };
    if (smoothButton != nullptr)
        smoothButton->onLatchChanged = [this] (bool latched) { handleSmoothLatch (latched); };

    makeButton (saveButton, saveTemplate, "file_save", {});
    makeButton (loadButton, loadTemplate, "file_load", {});
    makeButton (copyButton, copyTemplate, "file_copy", {});
    makeButton (pasteButton, pasteTemplate, "file_paste", {});

    if (saveButton != nullptr)
        saveButton->onClick = [this] { saveCurveToFile(); };
    if (loadButton != nullptr)
        loadButton->onClick = [this] { loadCurveFromFile(); };
    if (copyButton != nullptr)
        copyButton->onClick = [this] { copyCurveToClipboard(); };
    if (pasteButton != nullptr)
        pasteButton->onClick = [this] { pasteCurveFromClipboard(); };

    // The editor holds the interpolation mode, so the two buttons are set from it, one latched and
    // the other not.
    const bool linear = editor.getInterpolationMode() == CurveEditor::Linear;
    if (linearButton != nullptr)
        linearButton->setLatched (linear);
    if (smoothButton != nullptr)
        smoothButton->setLatched (! linear);
}

// Builds one button and stores a borrowed pointer to it in member, while ownedWidgets owns it. A
// void template leaves member null. Call it only after canBuildWidgets has returned true, since
// resources and its parts are dereferenced unchecked.
void ControllersTabComponent::CurveEditorPanel::makeButton (ButtonWidget*& member, const juce::var& node,
                                                            const juce::String& name, const juce::String& text)
{
    member = nullptr;
    if (node.isVoid())
        return;

    WidgetCreationContext context;
    context.ownId = widgetIdPrefix() + name;
    context.tint = &processor.getEditorSide().getTintState();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    auto button = std::make_unique<ButtonWidget> (node, *resources->getPropertyResolver(),
                                                  *resources->getTemplateRegistry(), context);
    button->setLabelText (text);
    // The pointer is taken and the button added before the unique_ptr moves into the vector, after
    // which button is null. The widget itself stays at its address even when the vector grows.
    member = button.get();
    addAndMakeVisible (*button);
    ownedWidgets.push_back (std::move (button));
}

// Keeps one of the two mode buttons latched. With Smooth active, pressing Linear switches the
// editor and unlatches Smooth; pressing Linear again arrives here with latched false, and the
// button is latched again with the mode unchanged.
void ControllersTabComponent::CurveEditorPanel::handleLinearLatch (bool latched)
{
    if (modeChangeGuard)
        return;
    // Both handlers share this guard. Setting a button's latch below can itself report a change,
    // and the nested call then returns at once instead of switching the mode back.
    modeChangeGuard = true;

    if (latched)
    {
        editor.setInterpolationMode (CurveEditor::Linear);
        if (smoothButton != nullptr)
            smoothButton->setLatched (false);
    }
    else if (linearButton != nullptr)
    {
        linearButton->setLatched (true); // the latched mode button stays latched
    }

    modeChangeGuard = false;
}

// The mirror image of handleLinearLatch. The two must be changed together, or both buttons could
// end up latched, or neither.
void ControllersTabComponent::CurveEditorPanel::handleSmoothLatch (bool latched)
{
    if (modeChangeGuard)
        return;
    modeChangeGuard = true;

    if (latched)
    {
        editor.setInterpolationMode (CurveEditor::Smooth);
        if (linearButton != nullptr)
            linearButton->setLatched (false);
    }
    else if (smoothButton != nullptr)
    {
        smoothButton->setLatched (true);
    }

    modeChangeGuard = false;
}

//==============================================================================
// Texts and syncing

void ControllersTabComponent::CurveEditorPanel::refreshTexts()
{
    // The earlier state is restored at the end instead of plain false, so that a call made during
    // another sync doesn't lift the guard too soon.
    const auto wasUpdating = updatingControls;
    updatingControls = true;

    const std::pair<ButtonWidget*, const ButtonText*> labelled[] = {
        { flipXButton, &flipXText }, { flipYButton, &flipYText },
        { linearButton, &linearText }, { smoothButton, &smoothText },
    };
    for (const auto& [button, text] : labelled)
        if (button != nullptr)
            button->setLabelText (localise (text->key, text->fallback));

    if (inputSourceCombo != nullptr)
    {
        // Selections are read before setItems replaces the list and are put back by position,
        // since the texts are the very thing that changes.
        const int selection = inputSourceCombo->getSelectedIndex();
        inputSourceCombo->setItems (buildInputSourceItems());
        inputSourceCombo->setSelectedIndex (selection);
        // Written here directly because handleInputSourceSelected returns early while
        // updatingControls is set.
        config.inputSourceMenuIndex = selection;
    }

    for (int k = 0; k < numOutputs; ++k)
    {
        if (auto* combo = getExtraInputCombo (k))
        {
            auto& output = config.outputs[k];
            // The index in config has priority here; the combo's own selection is used only when
            // config has none, shown by a negative value.
            const int selection = output.inputSourceMenuIndex >= 0 ? output.inputSourceMenuIndex
                                                                   : combo->getSelectedIndex();
            combo->setItems (buildExtraInputItems());
            combo->setSelectedIndex (selection);
            output.inputSourceMenuIndex = selection;
        }

        applyAmountReadoutFormats (k);

        if (auto* combo = getDestinationCombo (k))
        {
            // Only the combo's position is kept. config stores a destination as parameter id and
            // mode, not as a position, so it needs no update.
            const int selection = combo->getSelectedIndex();
            fillDestinationCombo (*combo);
            combo->setSelectedIndex (selection);
        }
    }

    // The menu index may have changed above, and it helps decide whether the panel counts as
    // active.
    updateActiveState();
    updatingControls = wasUpdating;
}

void ControllersTabComponent::CurveEditorPanel::syncControlsFromConfig()
{
    // While this flag is set, the combo and slider handlers return without touching config, so
    // showing the stored values doesn't push them back to the processor one by one.
    const auto wasUpdating = updatingControls;
    updatingControls = true;

    // A negative menu index means none was stored; the position is then derived from the source
    // type.
    if (inputSourceCombo != nullptr)
        inputSourceCombo->setSelectedIndex (config.inputSourceMenuIndex >= 0
                                                ? config.inputSourceMenuIndex
                                                : inputSourceTypeToMenuIndex (config.inputSource));

    for (int k = 0; k < numOutputs; ++k)
    {
        const auto& output = config.outputs[k];
        if (auto* combo = getExtraInputCombo (k))
            combo->setSelectedIndex (std::max (0, (int) output.inputSourceMenuIndex));
        if (auto* combo = getDestinationCombo (k))
            combo->setSelectedIndex (destinationItemForOutput (output));
        if (auto* slider = getAmountSlider (k))
            slider->setValue (output.amount);
        if (auto* slider = getFineTrimSlider (k))
            slider->setValue (output.fineAmount);
    }

    editor.setBipolarInput (isBipolarSource (config.inputSource));
    updateActiveState();

    // The mode is read from the editor, not from config, so a loaded curve must already be in the
    // editor when this runs.
    const bool linear = editor.getInterpolationMode() == CurveEditor::Linear;
    if (linearButton != nullptr)
        linearButton->setLatched (linear);
    if (smoothButton != nullptr)
        smoothButton->setLatched (! linear);

    updatingControls = wasUpdating;
}

// Finds the combo item for a stored output: item 0 is the prompt to select something and item 1
// means no destination. An id without a catalogue entry also shows as item 1, but output itself
// isn't changed, so the stored id survives being displayed.
int ControllersTabComponent::CurveEditorPanel::destinationItemForOutput (const FixedOutputSettings& output) const
{
    if (output.outputSelectPrompt)
        return 0;

    constexpr int none = 1;
    if (output.outputParameterId.isEmpty())
        return none;

    // The id and the mode together name a destination; the same pair is stored by
    // handleDestinationSelected.
    const auto key = modulationDestinationKeyFromId (output.outputParameterId, output.outputMode);
    if (key.empty())
        return none;

    const auto* entry = findModulationDestination (key, output.outputMode);
    if (entry == nullptr || entry->index < 0)
        return none;

    return destinationIndexToItemId (entry->index);
}

void ControllersTabComponent::CurveEditorPanel::fillDestinationCombo (ComboBoxWidget& combo)
{
    // Cached items are used as they stand. After a change of texts the cache has to be refilled
    // before refreshTexts runs, or the combo gets the old names again; only without a cache are
    // the names built here.
    if (choiceCache != nullptr)
        combo.setItems (choiceCache->destinationItems);
    else
        combo.setItems (buildModulationDestinationNames ([this] (const juce::String& key, const juce::String& fallback)
                                                         { return localise (key, fallback); }));
    combo.setTextWhenNothingSelected ("---");
}

//==============================================================================
// Input source and fixed outputs

juce::StringArray ControllersTabComponent::CurveEditorPanel::buildInputSourceItems() const
{
    if (choiceCache != nullptr)
        return choiceCache->inputSourceItems;

    // The leading :: selects the free function. Without it the name would find this method, which
    // takes no argument and hides the other.
    return ::buildInputSourceItems (resources != nullptr ? resources->getPropertyResolver() : nullptr);
}

juce::StringArray ControllersTabComponent::CurveEditorPanel::buildExtraInputItems() const
{
    if (choiceCache != nullptr)
        return choiceCache->extraInputItems;

    return ::buildExtraInputItems (resources != nullptr ? resources->getPropertyResolver() : nullptr);
}

// Names this curve's main input for MIDI assignment. attachMidiAssign compares these strings to
// tell whether its own combo is the one waiting, so no two combos may share an id.
juce::String ControllersTabComponent::CurveEditorPanel::primaryInputTargetId() const
{
    return "controllers.curve." + juce::String (curveIndex) + ".primary_input";
}

// Curve and output are both zero-based here: output 0 of curve 1 gives
// controllers.curve.1.fixed_output.0.extra_input, although its template row is named
// fixed_output_1.
juce::String ControllersTabComponent::CurveEditorPanel::extraInputTargetId (int k) const
{
    return "controllers.curve." + juce::String (curveIndex) + ".fixed_output." + juce::String (k) + ".extra_input";
}

void ControllersTabComponent::CurveEditorPanel::createInputSourceCombo()
{
    // The starting position comes from the stored menu index, or from the source type when that is
    // negative. If a combo already exists, its current selection replaces both, so a rebuild keeps
    // what the user sees.
    int position = config.inputSourceMenuIndex >= 0 ? config.inputSourceMenuIndex
                                                    : inputSourceTypeToMenuIndex (config.inputSource);
    if (inputSourceCombo != nullptr)
    {
        position = inputSourceCombo->getSelectedIndex();
        inputSourceCombo.reset();
    }

    juce::var node;
    if (! canBuildWidgets ("curve_combobox", node))
        return;

    WidgetCreationContext context;
    context.ownId = widgetIdPrefix() + "input_source_combo";
    context.tint = &processor.getEditorSide().getTintState();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    inputSourceCombo = std::make_unique<ComboBoxWidget> (node, *resources->getPropertyResolver(),
                                                         *resources->getTemplateRegistry(), context);
    inputSourceCombo->setItems (buildInputSourceItems());
    // The position is set before the handler is attached, so this first selection isn't taken for
    // a user's choice and nothing is pushed.
    inputSourceCombo->setSelectedIndex (position);
    inputSourceCombo->onSelectionChanged = [this] (int p) { handleInputSourceSelected (p); };

    // The completion is handed to the assign mode, which lives outside the panel. The SafePointer
    // turns null when the panel is deleted, and the combo is looked up only when the completion
    // runs, because a rebuild may have replaced it.
    juce::Component::SafePointer<CurveEditorPanel> self (this);
    attachMidiAssign (*inputSourceCombo, primaryInputTargetId(), [self] (int source)
    {
        return self != nullptr && self->completeAssign (self->inputSourceCombo.get(), source);
    });

    addAndMakeVisible (*inputSourceCombo);
    updateActiveState();
}

void ControllersTabComponent::CurveEditorPanel::buildRightPanel()
{
    // The borrowed pointers are cleared before the widgets they point to are deleted. If the
    // template is missing, they stay null and so does rightPanel.
    outputControls.fill (nullptr);
    rightPanel.reset();

    juce::var node;
    if (! canBuildWidgets ("curve_editor_right_panel", node))
        return;

    WidgetCreationContext context;
    context.ownId = widgetIdPrefix() + "right_panel";
    context.tint = &processor.getEditorSide().getTintState();
    context.iconFolder = resources->getResourcesFolder().getFullPathName();

    rightPanel = std::make_unique<BoxLayoutWidget> (node, *resources->getPropertyResolver(),
                                                    *resources->getTemplateRegistry(), context);
    rightPanel->applyPreferredSize (node);

    juce::Component::SafePointer<CurveEditorPanel> self (this);

    for (int k = 0; k < numOutputs; ++k)
    {
        // For output 0 of curve 1 this is
        // curve_panel_1.right_panel.fixed_output_1.content.input_stack. and the names below are
        // appended to it.
        const auto row = context.ownId + "." + fixedOutputRowName (k) + ".content.input_stack.";
        auto& output = config.outputs[k];

        // The cast gives null both for an unknown id and for a widget of another type; that
        // control is then left out and its slot in outputControls stays null.
        if (auto* combo = dynamic_cast<ComboBoxWidget*> (
                findWidgetByQualifiedId (rightPanel.get(), row + "combo_row.input_source_combo")))
        {
            // outputControls holds four groups of numOutputs slots: extra inputs, destinations,
            // amounts and fine trims. If numOutputs were 4, the fine trim of output 1 would be in
            // slot 3 * 4 + 1 = 13. The getters below use the same sums.
            outputControls[(size_t) k] = combo;
            combo->setItems (buildExtraInputItems());
            // A missing index becomes 0 in config as well, so that config and combo agree from the
            // start.
            if (output.inputSourceMenuIndex < 0)
                output.inputSourceMenuIndex = 0;
            combo->setSelectedIndex (output.inputSourceMenuIndex);
            combo->onSelectionChanged = [this, k] (int p) { handleExtraInputSelected (k, p); };
            attachMidiAssign (*combo, extraInputTargetId (k), [self, k] (int source)
            {
                return self != nullptr && self->completeAssign (self->getExtraInputCombo (k), source);
            });
        }

        if (auto* combo = dynamic_cast<ComboBoxWidget*> (
                findWidgetByQualifiedId (rightPanel.get(), row + "combo_row.destination_combo")))
        {
            outputControls[(size_t) (numOutputs + k)] = combo;
            fillDestinationCombo (*combo);
            // The destination menu stays open after this handler has returned, so its callback
            // needs a pointer that turns null if the combo is deleted meanwhile.
            juce::Component::SafePointer<ComboBoxWidget> weakCombo (combo);
            combo->onShowPopup = [this, weakCombo] (juce::Rectangle<int> area, int current, std::function<void (int)> choose)
            {
                showDestinationMenu (weakCombo, area, current, std::move (choose));
            };
            combo->setSelectedIndex (destinationItemForOutput (output));
            combo->onSelectionChanged = [this, k] (int p) { handleDestinationSelected (k, p); };
        }

        if (auto* slider = dynamic_cast<SliderWidget*> (findWidgetByQualifiedId (rightPanel.get(), row + "modulation_slider")))
        {
            outputControls[(size_t) (2 * numOutputs + k)] = slider;
            // As with the combos, the stored value is set before the handler is attached, so
            // building the panel causes no push.
            slider->setValue (output.amount);
            slider->onValueChange = [this, k] (float v)
            {
                if (updatingControls)
                    return;
                config.outputs[k].amount = v;
                pushToProcessor();
            };
        }

        if (auto* slider = dynamic_cast<SliderWidget*> (
                findWidgetByQualifiedId (rightPanel.get(), row + "fine_modulation_slider")))
        {
            outputControls[(size_t) (3 * numOutputs + k)] = slider;
            slider->setValue (output.fineAmount);
            slider->onValueChange = [this, k] (float v)
            {
                if (updatingControls)
                    return;
                config.outputs[k].fineAmount = v;
                pushToProcessor();
            };
        }

        applyAmountReadoutFormats (k);
    }

    addAndMakeVisible (*rightPanel);
    updateActiveState();
}

// Gives null for an output number out of range or a control that wasn't found. The static casts in
// these four getters are valid because buildRightPanel fills each slot only after a dynamic_cast
// to the same type; storing another type in a slot would break them.
ComboBoxWidget* ControllersTabComponent::CurveEditorPanel::getExtraInputCombo (int k) const
{
    return k >= 0 && k < numOutputs ? static_cast<ComboBoxWidget*> (outputControls[(size_t) k]) : nullptr;
}

ComboBoxWidget* ControllersTabComponent::CurveEditorPanel::getDestinationCombo (int k) const
{
    return k >= 0 && k < numOutputs ? static_cast<ComboBoxWidget*> (outputControls[(size_t) (numOutputs + k)]) : nullptr;
}

SliderWidget* ControllersTabComponent::CurveEditorPanel::getAmountSlider (int k) const
{
    return k >= 0 && k < numOutputs ? static_cast<SliderWidget*> (outputControls[(size_t) (2 * numOutputs + k)]) : nullptr;
}

SliderWidget* ControllersTabComponent::CurveEditorPanel::getFineTrimSlider (int k) const
{
    return k >= 0 && k < numOutputs ? static_cast<SliderWidget*> (outputControls[(size_t) (3 * numOutputs + k)]) : nullptr;
}

void ControllersTabComponent::CurveEditorPanel::applyAmountReadoutFormats (int k)
{
    if (auto* slider = getAmountSlider (k))
        slider->setValueDisplayFormat (localise ("$locales.control_curve.fixed_output_amount_popup",
                                                 "Fixed Output Amount: %+.0f%%"),
                                       "fraction_percent");
    if (auto* slider = getFineTrimSlider (k))
        slider->setValueDisplayFormat (localise ("$locales.control_curve.fixed_output_fine_trim_popup",
                                                 "Fixed Output Fine Trim: %+.1f%%"),
                                       "fraction_percent");
}

void ControllersTabComponent::CurveEditorPanel::handleInputSourceSelected (int position)
{
    // A negative position means nothing is selected and must not overwrite the stored source.
    if (updatingControls || position < 0)
        return;

    // The menu position and the source type describe one choice and are written together;
    // updateActiveState looks at both, so one left stale could disable the panel wrongly.
    config.inputSourceMenuIndex = position;
    config.inputSource = menuIndexToInputSourceType (position);
    if (isCurveIndex (curveIndex))
        processor.setCurveInputSourceType (curveIndex, config.inputSource);

    pushToProcessor();
    editor.setBipolarInput (isBipolarSource (config.inputSource));
    updateActiveState();

    // Called last, when config, processor and editor already agree on the new source.
    if (onInputSourceChanged)
        onInputSourceChanged();
}

void ControllersTabComponent::CurveEditorPanel::handleExtraInputSelected (int k, int position)
{
    if (updatingControls || position < 0)
        return;

    // config must hold the new choice before the push, which serialises it as a whole.
    auto& output = config.outputs[k];
    output.inputSourceMenuIndex = position;
    output.extraInputSource = menuIndexToInputSourceType (position);
    pushToProcessor();
}

void ControllersTabComponent::CurveEditorPanel::handleDestinationSelected (int k, int position)
{
    if (updatingControls || position < 0)
        return;

    auto& output = config.outputs[k];
    // The output is reset first, so a position without a catalogue entry leaves no prompt, mode 0
    // and an empty id, which destinationItemForOutput turns back into item 1. Position 0 sets the
    // prompt instead and comes back as item 0.
    output.outputSelectPrompt = position == 0;
    output.outputMode = 0;
    output.outputParameterId.clear();

    if (position >= 1)
    {
        if (const auto* entry = getModulationDestinationByIndex (itemIdToDestinationIndex (position)))
        {
            // Mode and id are stored rather than the position, so the choice doesn't depend on the
            // order of the menu.
            output.outputMode = entry->mode;
            output.outputParameterId = parameterIdFromModulationDestinationKey (entry->key);
        }
    }

    pushToProcessor();
}

// Sends the whole curve and the whole config each time, even for one slider step, so callers must
// have finished their changes to both. onEdited follows, when the processor has received the new
// state.
void ControllersTabComponent::CurveEditorPanel::pushToProcessor()
{
    processor.setCurveTrees (curveIndex, editor.toValueTree(), config.toValueTree());

    if (onEdited)
        onEdited();
}

void ControllersTabComponent::CurveEditorPanel::showDestinationMenu (juce::Component::SafePointer<ComboBoxWidget> combo,
                                                                     juce::Rectangle<int> area, int currentPosition,
                                                                     std::function<void (int)> choose)
{
    auto menu = buildModulationDestinationMenu (currentPosition, [this] (const juce::String& key, const juce::String& fallback)
                                                      { return localise (key, fallback); });

    // The menu is tied to the combo but opens at the given screen area.
    const auto options = makePopupMenuOptions (combo.getComponent()).withTargetScreenArea (area);
    // showMenuAsync returns at once, so the callback owns choose and holds the combo weakly; it
    // doesn't use the panel, which may be gone by then.
    menu.showMenuAsync (options, [combo, choose = std::move (choose)] (int result)
    {
        // A result of 0 means the menu was dismissed. Menu ids are one above the combo positions,
        // so result 3 chooses position 2.
        if (result > 0 && choose)
            choose (result - 1);
        // Runs after a dismissal too, and after choose, which may itself have led to the combo
        // being deleted.
        if (combo != nullptr)
            combo->resetInteractionState();
    });
}

void ControllersTabComponent::CurveEditorPanel::updateActiveState()
{
    // Either sign is enough: the first menu item, or a source type of none. The input source combo
    // isn't disabled below, so the user can always pick a source and make the panel active again.
    const bool inactive = config.inputSourceMenuIndex == 0 || config.inputSource == CurveInputSourceType::none;

    editor.setEnabled (! inactive);
    // The second argument keeps clicks from the editor's child components. It replaces the setting
    // made in the constructor, which ends by calling this method.
    editor.setInterceptsMouseClicks (! inactive, false);
    editor.setAlpha (inactive ? 0.35f : 1.0f);

    if (rightPanel != nullptr)
    {
        rightPanel->setWidgetEnabled (! inactive);
        // Both flags follow the active state, so an inactive panel lets clicks reach neither
        // itself nor the controls inside it.
        rightPanel->setInterceptsMouseClicks (! inactive, ! inactive);
        rightPanel->setAlpha (inactive ? 0.4f : 1.0f);
    }
}

//==============================================================================
// MIDI assignment

void ControllersTabComponent::CurveEditorPanel::attachMidiAssign (ComboBoxWidget& combo, const juce::String& targetId,
                                                                  std::function<bool (int)> completion)
{
    // Worked out each time it is called, so the text changes to the cancel wording while this very
    // target is waiting and back when the assignment ends.
    combo.midiAssignLabel = [targetId]
    {
        const auto& mode = getInputSourceAssignMode();
        return mode.active && mode.targetId == targetId ? juce::String ("Cancel MIDI Assign")
                                                        : juce::String ("MIDI Assign");
    };

    combo.onMidiAssign = [this, targetId, completion]
    {
        auto& mode = getInputSourceAssignMode();
        // Choosing the command a second time for the same target cancels the wait; a wait for
        // another target doesn't count.
        if (mode.active && mode.targetId == targetId)
        {
            mode.end();
            return;
        }

        // The last argument records this panel as the one that began the assignment, which is what
        // endIfStartedBy in the destructor checks.
        mode.begin (processor, targetId, completion, this);
    };
}

// Returns whether the source was accepted. One whose menu position is 0 or 1 is refused and the
// combo keeps its selection; from position 2 on it is selected.
bool ControllersTabComponent::CurveEditorPanel::completeAssign (ComboBoxWidget* combo, int sourceType)
{
    const int position = inputSourceTypeToMenuIndex (sourceType);
    if (position <= 1)
        return false;

    if (combo != nullptr)
        combo->setSelectedIndex (position);
    return true;
}

//==============================================================================
// Files and clipboard

juce::String ControllersTabComponent::CurveEditorPanel::defaultFileName (int index, juce::Time time)
{
    // The curve number is one-based here, unlike in the widget and target ids: index 0 gives CRV1.
    // The time is written with the year first, so the files of one curve sort by age.
    return "Fellmoor_CRV" + juce::String (index + 1) + "_" + time.formatted ("%Y%m%d_%H%M%S") + ".cvv";
}

// Describes curve files to the shared save and load flow. The callbacks capture this panel, so the
// result must not be used after the panel is gone; they look up folders and texts when called, not
// when this method runs.
PanelFileFlow::Kind ControllersTabComponent::CurveEditorPanel::curveFileKind()
{
    PanelFileFlow::Kind kind;
    kind.extension = "cvv";
    kind.localePrefix = "$locales.control_curve.";
    kind.saveTitle = "Save Control Curve";
    kind.loadTitle = "Load Control Curve";
    kind.noun = "control curve";
    kind.logContext = logContext;
    kind.lastFolder = [this] { return processor.getLastCurveDirectory(); };
    kind.defaultFolder = [] { return getDefaultControlCurvePresetsDirectory(); };
    kind.rememberFolder = [this] (const juce::File& folder) { processor.setLastCurveDirectory (folder); };
    kind.localise = [this] (const juce::String& key, const juce::String& fallback) { return localise (key, fallback); };
    // config is turned into a tree at the moment of writing, so the file holds what is set then,
    // not what was set when the save began.
    kind.write = [this] (const juce::File& file) { return writeControlCurveFile (file, editor, config.toValueTree()); };
    kind.read = [this] (const juce::File& file)
    {
        juce::ValueTree configTree;
        // The curve is read straight into the editor, while the config comes back separately in
        // configTree and is applied only when the result is ok.
        const auto result = readControlCurveFile (file, editor, &configTree);
        if (result.ok)
        {
            applyLoadedCurve (configTree);
            editor.repaint();
        }
        return result;
    };
    return kind;
}

void ControllersTabComponent::CurveEditorPanel::saveCurveToFile()
{
    curveFiles.save (defaultFileName (curveIndex, juce::Time::getCurrentTime()));
}

void ControllersTabComponent::CurveEditorPanel::loadCurveFromFile()
{
    curveFiles.load();
}

void ControllersTabComponent::CurveEditorPanel::copyCurveToClipboard()
{
    copyControlCurveToClipboard (editor, config.toValueTree());
}

void ControllersTabComponent::CurveEditorPanel::pasteCurveFromClipboard()
{
    juce::ValueTree configTree;
    // The curve goes into the editor and the config into configTree, as when reading a file. On
    // failure config isn't touched and nothing is pushed.
    if (! pasteControlCurveFromClipboard (editor, &configTree))
    {
        logError ("The clipboard holds no control curve", logContext);
        return;
    }

    applyLoadedCurve (configTree);
}

// Shared end of loading and pasting; the editor must already hold the new curve, because the push
// at the end serialises it.
void ControllersTabComponent::CurveEditorPanel::applyLoadedCurve (const juce::ValueTree& configTree)
{
    // An empty or foreign tree fails this test. The panel then keeps its current config and takes
    // over just the curve.
    if (configTree.hasType (controlcurvefile::configType))
    {
        config = CurveConfigSettings::fromValueTree (configTree);
        editor.setBipolarInput (isBipolarSource (config.inputSource));
        // The widgets are set with their handlers muted, so the new state reaches the processor in
        // the single push below and not in pieces.
        syncControlsFromConfig();
        if (onInputSourceChanged)
            onInputSourceChanged();
    }

    // Done for a kept config as well, and before the push, in the same order as in
    // handleInputSourceSelected.
    if (isCurveIndex (curveIndex))
        processor.setCurveInputSourceType (curveIndex, config.inputSource);

    pushToProcessor();
}
