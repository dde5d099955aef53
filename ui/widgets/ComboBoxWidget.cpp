/*
 * Shows a list of choices with one selected index, where -1 means nothing is selected. A choice
 * from the menu or the owner's popup goes through setSelectedIndex, which updates the label, the
 * bound parameter and the listener. Values from the source take the other way in, through
 * parameterValueChanged, and don't call the listener. The index also outlives the widget: it is
 * saved on destruction and read back on construction.
 */
#include "ui/widgets/ComboBoxWidget.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/PopupMenuOptions.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetNodeValues.h"
#include "ui/widgets/WidgetStateMemory.h"

#include <cmath>

using namespace widgetvalues;

namespace
{
/** Nearest integer, ties to even. */
int nearest (double x) { return (int) std::nearbyint (x); }
} // namespace

ComboBoxWidget::ComboBoxWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    if (auto* object = node.getDynamicObject())
    {
        if (const auto* list = object->getProperty ("choices").getArray())
            for (const auto& choice : *list)
                choices.add (choice.toString());
        if (object->hasProperty ("text_when_nothing_selected"))
            textWhenNothingSelected = object->getProperty ("text_when_nothing_selected").toString();
        if (object->hasProperty ("popup_label"))
            popupLabel = resolver.resolve (object->getProperty ("popup_label").toString());
    }

    // Read after the choices, because the remembered index is checked against their number: the
    // list may have become shorter since it was saved.
    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "combobox");
    selectedIndex = WidgetStateMemory::instance().readInt (stateKey, -1);
    if (selectedIndex >= choices.size() || selectedIndex < -1)
        selectedIndex = -1;

    // Looked up once and kept; the methods that use it allow for a skin without a label.
    labelShape = dynamic_cast<TextShape*> (findShape ("label"));
    applyShownText();
    refreshLook (false);
}

ComboBoxWidget::~ComboBoxWidget()
{
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    WidgetStateMemory::instance().writeInt (stateKey, selectedIndex);
}

//==============================================================================
int ComboBoxWidget::indexForValue (float value, int numChoices, int current)
{
    // Without choices there is nothing to map to, so the caller's index stands.
    if (numChoices <= 0)
        return current;
    // A single choice has no range to divide: any value above 0 selects it and 0 clears the
    // selection.
    if (numChoices == 1)
        return value > 0.0f ? 0 : -1;
    // Spreads 0 to 1 evenly over the choices and clamps values beyond. With 5 choices, 0.3 gives
    // 1.2 and so index 1, while 0.625 gives 2.5, a tie that goes to the even index 2.
    return juce::jlimit (0, numChoices - 1, nearest ((double) (numChoices - 1) * (double) value));
}

float ComboBoxWidget::valueForIndex (int index, int numChoices)
{
    // The negative result means there is no value for this index; setSelectedIndex doesn't send
    // one in that case.
    if (numChoices <= 0 || index < 0)
        return -1.0f;
    if (numChoices == 1)
        return 1.0f;
    // The inverse of indexForValue: index 2 of 5 gives 0.5, which maps back to 2.
    return (float) index / (float) (numChoices - 1);
}

void ComboBoxWidget::refreshLook (bool relayout)
{
    markValueDirty (relayout);
    applyVisualState();
    repaint();
}

juce::String ComboBoxWidget::getSelectedText() const
{
    return selectedIndex >= 0 && selectedIndex < choices.size() ? choices[selectedIndex] : juce::String();
}

void ComboBoxWidget::applyShownText()
{
    // The placeholder depends on the index, not on the text, so a selected choice that is blank
    // shows as blank.
    const auto shown = selectedIndex >= 0 ? getSelectedText() : textWhenNothingSelected;
    if (labelShape == nullptr || labelShape->getText() == shown)
        return;
    labelShape->replaceText (shown);
    repaint();
}

float ComboBoxWidget::labelFontHeight() const { return labelShape != nullptr ? labelShape->current().fontSize : 14.0f; }

// An index outside the list clears the selection. Selecting the current index again does nothing,
// so neither the source nor the listener hears of it.
void ComboBoxWidget::setSelectedIndex (int index)
{
    if (index < -1 || index >= choices.size())
        index = -1;
    if (index == selectedIndex)
        return;
    // Stored before the source is written, so a value reported straight back maps to the same
    // index and is ignored. Clearing the selection leaves the parameter as it was.
    selectedIndex = index;
    applyShownText();
    if (hasBinding() && ! choices.isEmpty() && index >= 0)
        getParameterSource()->setValue (parameterId, valueForIndex (index, choices.size()));
    refreshLook (false);
    if (onSelectionChanged)
        onSelectionChanged (selectedIndex);
}

void ComboBoxWidget::setItems (const juce::StringArray& items)
{
    choices = items;
    // The selection is kept by position, not by text: an index that still fits now shows the new
    // choice there. Neither the source nor the listener is told.
    if (selectedIndex >= choices.size())
        selectedIndex = -1;
    applyShownText();
    // Asks for a new layout because the widest choice decides the width in getIntrinsicSize.
    refreshLook (true);
}

void ComboBoxWidget::setTextWhenNothingSelected (const juce::String& text)
{
    textWhenNothingSelected = text;
    applyShownText();
    refreshLook (false);
}

// Returns whether a handler was there to take the request.
bool ComboBoxWidget::triggerMidiAssign()
{
    if (! onMidiAssign)
        return false;
    onMidiAssign();
    return true;
}

//==============================================================================
void ComboBoxWidget::bindParameter (const juce::String& id) { bindParameter (getContext().parameterSource, id); }

void ComboBoxWidget::bindParameter (IParameterSource* source, const juce::String& id)
{
    // Unsubscribes while the old source and id are still known.
    if (hasBinding())
        getParameterSource()->removeListener (parameterId, this);
    setParameterBinding (source);
    parameterId = id;
    if (source == nullptr || ! source->hasParameter (id))
        return;

    // The source's value replaces the remembered index. With an empty list the index stays, but
    // the listener is still added, so values that arrive after setItems are mapped.
    if (! choices.isEmpty())
    {
        selectedIndex = indexForValue (source->getValue (id), choices.size(), selectedIndex);
        applyShownText();
        refreshLook (false);
    }
    source->addListener (id, this);
}

void ComboBoxWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    const auto apply = [this, normalisedValue]
    {
        if (choices.isEmpty())
            return;
        const auto index = indexForValue (normalisedValue, choices.size(), selectedIndex);
        if (index == selectedIndex)
            return;
        // The index changes at once, so a getter called straight afterwards sees it. The posted
        // message reads the index when it runs, so several quick changes all end up showing the
        // latest one.
        selectedIndex = index;
        // The look follows in a message of its own, as it does for changes from other threads.
        juce::Component::SafePointer<ComboBoxWidget> self (this);
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (self == nullptr)
                                                 return;
                                             self->applyShownText();
                                             self->refreshLook (false);
                                         });
    };

    if (onMessageThread())
    {
        if (id == parameterId)
            apply();
        return;
    }

    // Carries the value over to the message thread, then checks that the widget still exists and
    // is still bound to the same parameter.
    juce::Component::SafePointer<ComboBoxWidget> self (this);
    const auto idCopy = id;
    juce::MessageManager::callAsync ([self, idCopy, normalisedValue]
                                     {
                                         if (self != nullptr && idCopy == self->parameterId)
                                             self->parameterValueChanged (idCopy, normalisedValue);
                                     });
}

//==============================================================================
void ComboBoxWidget::updateShapesFromState()
{
    // The chevron takes a square at the right end, as wide as the box is high, and the label gets
    // the rest. At 120 x 24 with a font of 14, the pad is 7: the label runs from 7 to 96, where
    // the chevron begins.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto pad = (float) nearest (labelFontHeight() / 2.0);
    for (const auto& [name, shape] : getShapes())
        if (name == "background")
            shape->updateFromValue ("selection_state", selectedIndex >= 0 ? 1.0f : 0.0f);

    if (auto* background = findShape ("background"))
    {
        background->setProperty ("x", 0.0f);
        background->setProperty ("y", 0.0f);
        background->setProperty ("width", w);
        background->setProperty ("height", h);
    }
    if (labelShape != nullptr)
    {
        labelShape->setProperty ("x", pad);
        labelShape->setProperty ("y", 0.0f);
        labelShape->setProperty ("width", w - h - pad);
        labelShape->setProperty ("height", h);
    }
    if (auto* chevron = findShape ("chevron"))
    {
        chevron->setProperty ("x", w - h);
        chevron->setProperty ("y", 0.0f);
        chevron->setProperty ("width", h);
        chevron->setProperty ("height", h);
    }
}

juce::Rectangle<int> ComboBoxWidget::getIntrinsicSize()
{
    const auto f = labelFontHeight();
    // For a font of 14, q is 14 and h is two thirds of 28, rounded to 19. The lower limit of 1
    // keeps a tiny font from giving no height.
    const auto q = 2 * nearest (f / 2.0);
    const auto h = std::max (1, nearest ((float) (q + nearest (f)) * (2.0f / 3.0f)));

    const auto& c = getConstraints();
    // A given width makes measuring the choices unnecessary; the height still falls back to the
    // font's.
    if (c.preferredWidthGiven && c.preferredWidth)
        return { 0, 0, *c.preferredWidth, c.preferredHeightGiven && c.preferredHeight ? *c.preferredHeight : h };

    const auto style = labelShape != nullptr ? labelShape->current().styleFlags : (int) juce::Font::plain;
    const auto font = makeApplicationFont (f, style);
    float widest = 0.0f;
    for (const auto& choice : choices)
        widest = std::max (widest, TextShape::measureWidth (choice, font));
    const auto w = (int) std::ceil (widest);
    // Adds a pad on both sides of the text and the chevron's square: a widest choice of 60 at font
    // 14 gives 60 + 14 + 19 = 93. If nothing measurable is in the list, the base size is used, but
    // at least 80 wide.
    if (w > 0)
        return { 0, 0, w + q + h, h };
    return { 0, 0, std::max (80, Widget::getIntrinsicSize().getWidth()), h };
}

//==============================================================================
juce::PopupMenu ComboBoxWidget::buildChoicesMenu() const
{
    juce::PopupMenu menu;
    // Ids are the index plus 1, because PopupMenu reports 0 when it is dismissed. A choice
    // starting with "---" becomes a heading that can't be picked but still uses up its index:
    // after "--- Filters" at 0, the next choice has index 1 and id 2.
    for (int i = 0; i < choices.size(); ++i)
    {
        const auto text = choices[i].trim();
        if (text.startsWith ("---"))
            menu.addSectionHeader (text.substring (3).trim());
        else
            menu.addItem (i + 1, choices[i], true, i == selectedIndex);
    }
    return menu;
}

juce::PopupMenu ComboBoxWidget::buildRightClickMenu() const
{
    juce::PopupMenu menu;
    if (! onMidiAssign)
        return menu;
    // The label is asked for each time the menu is built, so the owner can change its wording
    // between openings.
    auto label = midiAssignLabel ? midiAssignLabel() : juce::String();
    if (label.isEmpty())
        label = "MIDI Assign";
    menu.addItem (1, label);
    return menu;
}

void ComboBoxWidget::handleChoicesResult (int result)
{
    // A result of 0 means the menu was dismissed, which leaves the selection alone.
    if (result > 0)
    {
        if (hasBinding())
        {
            // A copy, so that the gesture ends on the parameter it began on even if a selection
            // listener rebinds the widget in between.
            const auto id = parameterId;
            getParameterSource()->beginGesture (id);
            setSelectedIndex (result - 1);
            getParameterSource()->endGesture (id);
        }
        else
        {
            setSelectedIndex (result - 1);
        }
    }
    // Also runs after a dismissal, so that the interaction begun by mouseDown ends either way.
    resetInteractionState();
}

void ComboBoxWidget::handleRightClickResult (int result)
{
    if (result == 1 && onMidiAssign)
        onMidiAssign();
    resetInteractionState();
}

void ComboBoxWidget::showChoicesMenu()
{
    // The menu is answered later, when the widget may already have been deleted.
    juce::Component::SafePointer<ComboBoxWidget> self (this);
    buildChoicesMenu().showMenuAsync (makePopupMenuOptions (this),
                                      [self] (int result)
                                      {
                                          if (self != nullptr)
                                              self->handleChoicesResult (result);
                                      });
}

// Needs onShowPopup to be set, which mouseDown checks. The owner answers with an index counted
// from 0, not a menu id, and with a negative number for no choice. No gesture is wrapped round
// this change.
void ComboBoxWidget::showOwnerPopup()
{
    juce::Component::SafePointer<ComboBoxWidget> self (this);
    onShowPopup (getScreenBounds(), selectedIndex,
                 [self] (int result)
                 {
                     if (self != nullptr && result >= 0)
                         self->setSelectedIndex (result);
                 });
}

void ComboBoxWidget::showRightClickMenu()
{
    // Without a handler the menu would be empty, so none is opened.
    if (! onMidiAssign)
        return;
    juce::Component::SafePointer<ComboBoxWidget> self (this);
    buildRightClickMenu().showMenuAsync (makePopupMenuOptions (this),
                                         [self] (int result)
                                         {
                                             if (self != nullptr)
                                                 self->handleRightClickResult (result);
                                         });
}

void ComboBoxWidget::mouseDown (const juce::MouseEvent& e)
{
    Widget::mouseDown (e);
    // Takes the hover label away before a menu opens over the widget.
    hideValueDisplay();
    if (e.mods.isRightButtonDown())
        showRightClickMenu();
    else if (e.mods.isLeftButtonDown())
        onShowPopup ? showOwnerPopup() : showChoicesMenu();
}

void ComboBoxWidget::mouseEnter (const juce::MouseEvent& e)
{
    Widget::mouseEnter (e);
    if (popupLabel.isNotEmpty())
        showValueDisplay (popupLabel, { 0, 30 });
}

void ComboBoxWidget::mouseExit (const juce::MouseEvent& e)
{
    Widget::mouseExit (e);
    hideValueDisplay();
}

//==============================================================================
ToggleWidget* findToggleWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    // A widget of another kind gives null, since a pointer dynamic_cast doesn't throw. The cast
    // needs the complete class, which is why this file includes the header of every kind that it
    // and the finders below return.
    return dynamic_cast<ToggleWidget*> (registry.find (wireName));
}

TextEditWidget* findTextEditWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    return dynamic_cast<TextEditWidget*> (registry.find (wireName));
}

DialWidget* findDialWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    return dynamic_cast<DialWidget*> (registry.find (wireName));
}

BoxLayoutWidget* findBoxLayoutWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    return dynamic_cast<BoxLayoutWidget*> (registry.find (wireName));
}

Brisolde::NativeComponentWidget* findNativeComponentWidget (WidgetWireRegistry& registry, const juce::String& wireName)
{
    return dynamic_cast<Brisolde::NativeComponentWidget*> (registry.find (wireName));
}
