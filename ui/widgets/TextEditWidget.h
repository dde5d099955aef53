#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** The single-line text field ("textedit") drawn by the toolkit: placeholder, optional clear
    button at the right end, return-key action. Its text is remembered across rebuilds. With
    a bound parameter the text's leading number is written to it. Message thread only. */
class TextEditWidget : public Widget, public IParameterListener, private juce::Timer
{
public:
    TextEditWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                    const WidgetCreationContext& context);
    ~TextEditWidget() override;

    std::function<void (const juce::String&)> onTextChange;
    /** True keeps the keyboard focus. */
    std::function<bool()> onReturnPressed;

    /** Cut to the max length; an equal text changes nothing and calls nothing. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setPlaceholder (const juce::String& newPlaceholder);
    const juce::String& getPlaceholder() const noexcept { return placeholder; }

    /** Binds the text to a parameter of the widget's source (no layout key does this). */
    void bindTextParameter (const juce::String& parameterId);
    juce::String getParameterId() const override { return boundParameterId; }

    juce::Rectangle<int> getIntrinsicSize() override;
    void updateShapesFromState() override;
    void paint (juce::Graphics& g) override;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    bool isEditing() const noexcept { return editing; }
    int getCaretPosition() const noexcept { return caret; }
    bool isCaretVisible() const noexcept { return caretVisible; }
    int getMaxLength() const noexcept { return maxLength; }
    bool showsClearButton() const noexcept { return showClearButton; }
    /** The caret's x in the field, as drawn. */
    int getCaretX() const;
    juce::Font getFont() const;

    /** Editing as a click or the keyboard focus starts it. */
    void startEditing();

private:
    void timerCallback() override;
    void textChangedByTyping();
    void writeToParameter();
    void refreshLook();

    juce::String text, placeholder;
    int maxLength = 0;
    bool showClearButton = true;
    bool editing = false;
    int caret = 0;
    bool caretVisible = true;
    juce::String stateKey, boundParameterId;
    juce::Colour textColour, placeholderColour;
    Shape* backgroundShape = nullptr;
};
