#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** The several-line text field ("textarea") drawn by the toolkit: word wrapping, vertical
    scrolling, optional read-only mode. Its text is remembered across rebuilds. Message
    thread only. */
class TextAreaWidget : public Widget, public IParameterListener, private juce::Timer
{
public:
    static constexpr int lineHeight = 18;
    static constexpr int margin = 10;

    TextAreaWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                    const WidgetCreationContext& context);
    ~TextAreaWidget() override;

    std::function<void (const juce::String&)> onTextChange;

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
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    bool isEditing() const noexcept { return editing; }
    bool isReadOnly() const noexcept { return readOnly; }
    int getCaretPosition() const noexcept { return caret; }
    void setCaretPosition (int position) { caret = juce::jlimit (0, text.length(), position); }
    int getScrollOffset() const noexcept { return scrollOffset; }
    /** The display lines of the shown text at the current width. */
    const juce::StringArray& getWrappedLines();
    juce::Font getFont() const;

    /** Word wrap: lines split at line feeds, then greedily at spaces; long words stay whole. */
    static juce::StringArray wrap (const juce::String& text, const juce::Font& font, int width);

private:
    void timerCallback() override;
    void startEditing();
    void textChanged (bool scroll);
    void scrollCaretIntoView();
    int caretLine() const;
    int lineStart (int position) const;
    int lineEnd (int position) const;

    juce::String text, placeholder;
    int maxLength = 0;
    bool readOnly = false;
    bool editing = false;
    int caret = 0;
    bool caretVisible = true;
    juce::String stateKey;
    int scrollOffset = 0;
    juce::String boundParameterId;
    juce::Colour textColour, placeholderColour, readOnlyColour;
    juce::StringArray wrappedLines;
    int wrapWidth = 0;
};
