#pragma once

#include "ui/widgets/TextEntryWidget.h"

/** The single-line text field ("textedit") drawn by the toolkit: placeholder, optional clear
    button at the right end, return-key action. Message thread only. */
class TextEditWidget : public TextEntryWidget
{
public:
    TextEditWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                    const WidgetCreationContext& context);

    /** True keeps the keyboard focus. */
    std::function<bool()> onReturnPressed;

    juce::Rectangle<int> getIntrinsicSize() override;
    void updateShapesFromState() override;
    void paint (juce::Graphics& g) override;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool isCaretVisible() const noexcept { return caretVisible; }
    int getMaxLength() const noexcept { return maxLength; }
    bool showsClearButton() const noexcept { return showClearButton; }
    /** The caret's x in the field, as drawn. */
    int getCaretX() const;

    /** Editing as a click or the keyboard focus starts it. */
    using TextEntryWidget::startEditing;

private:
    bool showClearButton = true;
    Shape* backgroundShape = nullptr;
};
