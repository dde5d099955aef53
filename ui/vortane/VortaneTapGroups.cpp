// The eight modulation tap groups of a Vortane editor panel.

#include "ui/vortane/VortaneEditorPanel.h"

#include "params/ModulationDestinationKeys.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/EditorUtilities.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/vortane/VortaneWidget.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/PopupMenuOptions.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetCreationContext.h"

#include <algorithm>

namespace
{
// The two numberings differ: the first group is "vortane_modulation_tap_group_1" in the layout
// table but "vortane_tap_panel_0" as a widget id.
juce::String tapGroupNodeName (int group) { return "vortane_modulation_tap_group_" + juce::String (group + 1); }
juce::String tapGroupTreeId (int group) { return "vortane_tap_panel_" + juce::String (group); }

template <typename W>
W* findTapControl (Widget* root, int group, const char* path)
{
    // Null both when the path does not exist in the group and when the widget there is of another
    // type, so a changed template shows up as a missing control.
    return dynamic_cast<W*> (findWidgetByQualifiedId (root, tapGroupTreeId (group) + ".content.input_stack." + path));
}
} // namespace

//==============================================================================
int destinationPositionForTap (const std::string& key, int mode)
{
    // Position 0 is kept for the "select" key. An empty key and a key that matches no listed
    // destination both end at position 1.
    if (isSelectDestinationKey (key))
        return 0;
    if (key.empty())
        return 1;

    // A key without the "dest:" prefix is taken as a parameter id and converted first, together
    // with the mode, since the table is searched by stored key. rfind with position 0 tests only
    // the start of the string.
    auto stored = key;
    if (stored.rfind ("dest:", 0) != 0)
        stored = modulationDestinationKeyFromId (juce::String (key), mode);

    if (const auto* entry = findModulationDestination (stored, mode); entry != nullptr && entry->index >= 0)
        return destinationIndexToItemId (entry->index);

    return 1;
}

DestinationChoice destinationChoiceForPosition (int position)
{
    // The way back from a combo position to a key and mode. Nothing selected (-1) gives the same
    // choice as position 0, and a position without a table entry gives a default-constructed
    // choice.
    if (position <= 0)
        return makeSelectDestinationChoice();

    if (const auto* entry = getModulationDestinationByIndex (itemIdToDestinationIndex (position)))
        return { entry->key, entry->mode };

    return {};
}

//==============================================================================
void VortaneTabComponent::VortaneEditorPanel::buildTapGroups()
{
    for (auto& group : tapGroups)
        group.reset();
    // These point into the groups just destroyed. If no layout source is found they stay null, and
    // refreshTapRows passes over every control.
    amountSliders.fill (nullptr);
    fineSliders.fill (nullptr);
    sourceCombos.fill (nullptr);
    destinationCombos.fill (nullptr);

    LayoutSource source;
    if (! findLayoutSource (source))
        return;

    for (int i = 0; i < numTapGroups; ++i)
    {
        auto node = source.table->getProperty (tapGroupNodeName (i));
        if (node.isVoid())
            continue;

        // Copying a juce::var shares the object behind it, so expanding the template without the
        // clone would write into the layout table and affect the next build.
        node = node.clone();
        source.templates->applyTemplate (node);

        WidgetCreationContext context;
        context.ownId = tapGroupTreeId (i);
        context.tint = &processor.getEditorSide().getTintState();
        context.iconFolder = source.iconFolder;

        auto group = std::make_unique<BoxLayoutWidget> (node, *source.resolver, *source.templates, context);
        group->applyPreferredSize (node);

        // Found while the group is still a local pointer; moving the unique_ptr below does not
        // move the widgets, so these stay valid as long as the group does.
        amountSliders[(size_t) i] = findTapControl<SliderWidget> (group.get(), i, "modulation_slider");
        fineSliders[(size_t) i] = findTapControl<SliderWidget> (group.get(), i, "fine_modulation_slider");
        sourceCombos[(size_t) i] = findTapControl<ComboBoxWidget> (group.get(), i, "combo_row.input_source_combo");
        destinationCombos[(size_t) i] = findTapControl<ComboBoxWidget> (group.get(), i, "combo_row.destination_combo");

        group->setVisible (true);
        addAndMakeVisible (*group);
        tapGroups[(size_t) i] = std::move (group);
    }

    for (int i = 0; i < numTapGroups; ++i)
    {
        auto* amount = amountSliders[(size_t) i];
        auto* fine = fineSliders[(size_t) i];
        auto* source = sourceCombos[(size_t) i];
        auto* destination = destinationCombos[(size_t) i];
        // All four controls or none: a group lacking one of them gets no items, formats or
        // callbacks.
        if (tapGroups[(size_t) i] == nullptr || amount == nullptr || fine == nullptr || source == nullptr
            || destination == nullptr)
            continue;

        fillDestinationCombo (*destination);
        fillSourceCombo (*source);

        if (auto* display = amount->getValueDisplay())
            display->setFormat (localise ("$locales.vortane.modulation_tap_amount_popup", "Modulation Tap Amount: %+.0f%%"));
        if (auto* display = fine->getValueDisplay())
            display->setFormat (
                localise ("$locales.vortane.modulation_tap_fine_trim_popup", "Modulation Tap Fine Trim: %+.1f%%"));

        // After the combos are filled, so that setting their items cannot arrive as an edit of the
        // unit.
        installTapCallbacks (i);

        for (auto* control : std::initializer_list<Widget*> { amount, fine, source, destination })
            control->setVisible (true);
        // The controls are made visible but their group hidden; refreshTapRows then needs to
        // switch only the group, once a tap exists for it.
        tapGroups[(size_t) i]->setVisible (false);
    }
}

void VortaneTabComponent::VortaneEditorPanel::rebuildTapGroups()
{
    for (int i = 0; i < numTapGroups; ++i)
    {
        amountSliders[(size_t) i] = fineSliders[(size_t) i] = nullptr;
        sourceCombos[(size_t) i] = destinationCombos[(size_t) i] = nullptr;
        // Moved out first, so the array already reads null while the old group is being destroyed.
        auto old = std::move (tapGroups[(size_t) i]);
        old.reset();
    }

    buildTapGroups();
    // Needed after every build: the new groups are hidden and hold no values until the refresh
    // reads the unit.
    refreshControls();
}

void VortaneTabComponent::VortaneEditorPanel::installTapCallbacks (int i)
{
    auto* destination = destinationCombos[(size_t) i];
    // Becomes null when the panel is deleted, which the popup callback tests. The selection and
    // slider callbacks capture this directly; they are stored in controls the panel owns.
    juce::Component::SafePointer<VortaneEditorPanel> self (this);

    destination->onShowPopup = [self, i] (juce::Rectangle<int> area, int current, std::function<void (int)> choose)
    {
        if (self != nullptr)
            self->showDestinationMenu (i, area, current, std::move (choose));
    };

    destination->onSelectionChanged = [this, i] (int position)
    {
        // While refreshing is set, a value put into a control must not be stored back as an edit.
        // The second test drops a choice from a group that has no tap behind it.
        if (refreshing || i >= data.getNumTaps())
            return;
        const auto tap = data.getTap (i);
        const auto choice = destinationChoiceForPosition (position);
        replaceTap (i, choice.destination, choice.mode, tap.depth, tap.sourceSlot);
    };

    sourceCombos[(size_t) i]->onSelectionChanged = [this, i] (int position)
    {
        if (refreshing || i >= data.getNumTaps())
            return;
        const auto tap = data.getTap (i);
        // The combo position is stored as the source slot unchanged, so the item order in
        // fillSourceCombo is part of the stored data.
        replaceTap (i, tap.destinationHandle, tap.mode, tap.depth, position);
    };

    amountSliders[(size_t) i]->onValueChange = [this, i] (float v)
    {
        if (refreshing)
            return;
        // The tap stores only the sum, so each slider's share is remembered here for when the
        // other one moves.
        coarseAmounts[(size_t) i] = v;
        applyTapAmount (i);
    };

    fineSliders[(size_t) i]->onValueChange = [this, i] (float v)
    {
        if (refreshing)
            return;
        fineAmounts[(size_t) i] = v;
        applyTapAmount (i);
    };
}

void VortaneTabComponent::VortaneEditorPanel::replaceTap (int i, const std::string& destination, int mode, float depth,
                                                          int sourceSlot)
{
    // Builds a whole new tap and takes only the angle from the old one. The other values come from
    // the arguments, so a field added to ModulationTap has to be carried over here or each edit
    // resets it. i must be an existing tap; the callers check that.
    const auto old = data.getTap (i);
    ModulationTap tap (old.angle, depth, destination, mode);
    tap.sourceSlot = sourceSlot;
    data.setTap (i, tap);

    if (onChange)
        onChange();
}

void VortaneTabComponent::VortaneEditorPanel::applyTapAmount (int i)
{
    if (i < 0 || i >= std::min (numTapGroups, data.getNumTaps()))
        return;

    const auto tap = data.getTap (i);
    // Only the sum is limited, not the two parts: coarse 0.9 with fine 0.2 gives 1.0, and moving
    // coarse down to 0.5 then gives 0.7.
    const auto depth = std::clamp (coarseAmounts[(size_t) i] + fineAmounts[(size_t) i], -1.0f, 1.0f);
    replaceTap (i, tap.destinationHandle, tap.mode, depth, tap.sourceSlot);
}

void VortaneTabComponent::VortaneEditorPanel::fillDestinationCombo (ComboBoxWidget& combo)
{
    combo.setItems (buildModulationDestinationNames ([this] (const juce::String& key, const juce::String& fallback)
                                                     { return localise (key, fallback); }));
    combo.setTextWhenNothingSelected ("---");
}

void VortaneTabComponent::VortaneEditorPanel::fillSourceCombo (ComboBoxWidget& combo)
{
    // "None" takes position 0, so item k stands for curve k, while the processor counts the same
    // curves from 0.
    juce::StringArray items { localise ("$locales.vortane.dest_none", "None") };

    for (int k = 1; k <= 9; ++k)
    {
        const auto type = processor.getCurveInputSourceType (k - 1);
        // A curve with an input source assigned is listed under that source's name, otherwise
        // under its number.
        items.add (type != 0 ? midiControllerSourceName (type)
                             : localise ("$locales.control_curve.curve_" + juce::String (k), "Curve " + juce::String (k)));
    }

    combo.setItems (items);
}

void VortaneTabComponent::VortaneEditorPanel::refreshTapRows()
{
    const int count = data.getNumTaps();

    for (int i = 0; i < numTapGroups; ++i)
    {
        // Refilled on each refresh, since the names depend on the curves' current input types. It
        // comes before setSelectedIndex so that the selection applies to the new items.
        if (auto* source = sourceCombos[(size_t) i])
            fillSourceCombo (*source);

        const bool exists = i < count;
        const auto tap = exists ? data.getTap (i) : ModulationTap();
        const auto depth = exists ? tap.depth : 0.0f;

        if (auto* destination = destinationCombos[(size_t) i])
            destination->setSelectedIndex (exists ? destinationPositionForTap (tap.destinationHandle, tap.mode) : -1);
        // A slot outside 0..9 has no item and is shown as nothing selected; a group without a tap
        // goes back to "None".
        if (auto* source = sourceCombos[(size_t) i])
            source->setSelectedIndex (exists ? (tap.sourceSlot >= 0 && tap.sourceSlot <= 9 ? tap.sourceSlot : -1) : 0);

        // The split between the sliders cannot be recovered from the stored depth, so coarse takes
        // all of it: 0.5 with a trim of 0.03 comes back as 0.53 and 0.
        coarseAmounts[(size_t) i] = depth;
        fineAmounts[(size_t) i] = 0.0f;

        if (auto* amount = amountSliders[(size_t) i])
            amount->setValue (depth);
        if (auto* fine = fineSliders[(size_t) i])
            fine->setValue (0.0f);

        if (auto& group = tapGroups[(size_t) i])
            group->setVisible (exists);
    }
}

//==============================================================================
juce::PopupMenu VortaneTabComponent::VortaneEditorPanel::buildDestinationMenu (int currentPosition) const
{
    return buildModulationDestinationMenu (currentPosition, [this] (const juce::String& key, const juce::String& fallback)
                                           { return localise (key, fallback); });
}

void VortaneTabComponent::VortaneEditorPanel::showDestinationMenu (int group, juce::Rectangle<int> area,
                                                                   int currentPosition, std::function<void (int)> choose)
{
    if (group < 0 || group >= numTapGroups)
        return;

    // The menu is asynchronous, and rebuildTapGroups may destroy this combo while it is open, so
    // the callback holds a pointer that turns null.
    juce::Component::SafePointer<ComboBoxWidget> combo (destinationCombos[(size_t) group]);
    const auto options = makePopupMenuOptions (combo.getComponent()).withTargetScreenArea (area);

    buildDestinationMenu (currentPosition).showMenuAsync (options, [combo, choose = std::move (choose)] (int result)
    {
        // The menu reports 0 when it is dismissed, so item ids are one above the positions: result
        // 1 chooses position 0.
        if (result > 0 && choose)
            choose (result - 1);
        // Also after a dismissal, so the combo does not stay in its pressed state.
        if (combo != nullptr)
            combo->resetInteractionState();
    });
}
