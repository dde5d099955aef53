#pragma once

#include "ui/widgets/TextEntryWidget.h"

/** The several-line text field ("textarea") drawn by the toolkit: word wrapping, vertical
    scrolling, optional read-only mode. Message thread only. */
class TextAreaWidget : public TextEntryWidget
{
public:
    static constexpr int lineHeight = 18;
    static constexpr int margin = 10;

    TextAreaWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                    const WidgetCreationContext& context);

    juce::Rectangle<int> getIntrinsicSize() override;
    void updateShapesFromState() override;
    void paint (juce::Graphics& g) override;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    bool isReadOnly() const noexcept { return readOnly; }
    void setCaretPosition (int position) { caret = juce::jlimit (0, text.length(), position); }
    int getScrollOffset() const noexcept { return scrollOffset; }
    /** The display lines of the shown text at the current width. */
    const juce::StringArray& getWrappedLines();

    /** Word wrap: lines split at line feeds, then greedily at spaces; long words stay whole. */
    static juce::StringArray wrap (const juce::String& text, const juce::Font& font, int width);

private:
    bool isEditable() const override { return ! readOnly; }
    void shownTextChanged() override { wrapWidth = 0; }
    void scrollCaretIntoView() override;
    int caretLine() const;
    int lineStart (int position) const;
    int lineEnd (int position) const;

    bool readOnly = false;
    int scrollOffset = 0;
    juce::Colour readOnlyColour;
    juce::StringArray wrappedLines;
    int wrapWidth = 0;
};
