#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <functional>

class TextShape;

/** The one-line choice list ("combobox") drawn with its skin's "background", "label" and
    "chevron". A left click opens the choices (or the owner's popup), a right click the
    owner's one action. A bound parameter maps linearly onto the choices in both directions.
    The selection is remembered across rebuilds. Message thread only. */
class ComboBoxWidget : public Widget, public IParameterListener
{
public:
    ComboBoxWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                    const WidgetCreationContext& context);
    ~ComboBoxWidget() override;

    std::function<void (juce::Rectangle<int>, int, std::function<void (int)>)> onShowPopup;
    std::function<void()> onMidiAssign;
    std::function<juce::String()> midiAssignLabel;
    std::function<void (int)> onSelectionChanged;

    /** Out-of-range indices clear the selection; an equal index does nothing. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    void setItems (const juce::StringArray& items);
    const juce::StringArray& getItems() const noexcept { return choices; }
    void setTextWhenNothingSelected (const juce::String& text);
    juce::String getSelectedText() const;
    /** Calls onMidiAssign; false when there is none. */
    bool triggerMidiAssign();

    void bindParameter (const juce::String& parameterId) override;
    void bindParameter (IParameterSource* source, const juce::String& parameterId);
    juce::String getParameterId() const override { return parameterId; }

    juce::Rectangle<int> getIntrinsicSize() override;
    void updateShapesFromState() override;

    /** The choices menu as a left click shows it. */
    juce::PopupMenu buildChoicesMenu() const;
    /** The right-click menu; empty without onMidiAssign. */
    juce::PopupMenu buildRightClickMenu() const;
    /** What a result of the choices menu does (0 = dismissed). */
    void handleChoicesResult (int result);
    void handleRightClickResult (int result);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    /** The index for a normalised value with this many choices (no change = the current). */
    static int indexForValue (float value, int numChoices, int current);
    /** The normalised value written for an index; negative when nothing is written. */
    static float valueForIndex (int index, int numChoices);

private:
    bool hasBinding() const { return isParameterBound() && parameterId.isNotEmpty(); }
    void applyShownText();
    void refreshLook (bool relayout);
    float labelFontHeight() const;
    void showChoicesMenu();
    void showOwnerPopup();
    void showRightClickMenu();

    juce::StringArray choices;
    int selectedIndex = -1;
    juce::String textWhenNothingSelected { "---" };
    juce::String stateKey, parameterId, popupLabel;
    TextShape* labelShape = nullptr;
};

class WidgetWireRegistry;
class ToggleWidget;
class TextEditWidget;
class DialWidget;
class BoxLayoutWidget;
namespace Brisolde { class NativeComponentWidget; }

/** The widget registered under the wire name when it is of that kind, else null. */
ToggleWidget* findToggleWidget (WidgetWireRegistry& registry, const juce::String& wireName);
TextEditWidget* findTextEditWidget (WidgetWireRegistry& registry, const juce::String& wireName);
DialWidget* findDialWidget (WidgetWireRegistry& registry, const juce::String& wireName);
BoxLayoutWidget* findBoxLayoutWidget (WidgetWireRegistry& registry, const juce::String& wireName);
Brisolde::NativeComponentWidget* findNativeComponentWidget (WidgetWireRegistry& registry, const juce::String& wireName);
