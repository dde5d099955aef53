#pragma once

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/Widget.h"

#include <functional>

/** What the single-line field and the text area share: a text with a placeholder and a length
    limit, remembered across rebuilds; the editing state with its caret blinking; a bound
    parameter that receives the text's leading number; and the keys both read alike. Message
    thread only. */
class TextEntryWidget : public Widget, public IParameterListener, private juce::Timer
{
public:
    ~TextEntryWidget() override;

    std::function<void (const juce::String&)> onTextChange;

    /** Cut to the max length; an equal text changes nothing and calls nothing. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setPlaceholder (const juce::String& newPlaceholder);
    const juce::String& getPlaceholder() const noexcept { return placeholder; }

    /** Binds the text to a parameter of the widget's source (no layout key does this). */
    void bindTextParameter (const juce::String& parameterId);
    juce::String getParameterId() const override { return boundParameterId; }

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void parameterValueChanged (const juce::String& id, float normalisedValue) override;

    bool isEditing() const noexcept { return editing; }
    int getCaretPosition() const noexcept { return caret; }
    juce::Font getFont() const;

protected:
    /** Reads "text", "placeholder" and "max_length", and the text remembered under the kind's
        state key. The kind reads its own keys and then calls refreshLook. */
    TextEntryWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                     const WidgetCreationContext& context, const char* kindName);

    /** What a key that both kinds read alike did. */
    struct KeyEdit
    {
        /** One of the shared keys: the field has used it. */
        bool handled = false;
        bool textChanged = false;
        /** An edit that moved the caret, or Left or Right (even at the end of the text). */
        bool caretMoved = false;
    };

    /** Applies a key that both kinds read alike to the text and caret: Escape gives the focus
        away, Backspace and Delete erase beside the caret, Left and Right move it, and a
        printable character is inserted (see insertAtCaret). Any other key is left to the kind. */
    KeyEdit applySharedKey (const juce::KeyPress& key);
    /** Inserts the characters at the caret and moves it past them; false (nothing changed)
        when the text already holds maxLength characters (0: no limit). */
    bool insertAtCaret (const juce::String& characters);

    /** Editing as a click or the keyboard focus starts it; nothing for a kind that cannot edit. */
    void startEditing();
    /** A left click's start: takes the keyboard focus while showing. */
    void startEditingFromClick();
    /** After typing changed the text: the look, the parameter, the caret brought into view
        when the edit moved it, the repaint and onTextChange. */
    void textEdited (bool caretMoved);
    /** The look again after the text or the placeholder changed. */
    void refreshLook();

    /** The colour through the editor's tint. */
    juce::Colour tinted (juce::Colour colour) const;
    /** The placeholder's colour, or the text's at half alpha when the skin gives none. */
    juce::Colour placeholderTextColour() const;
    /** The caret, one pixel wide and 14 high, in the text's tinted colour. */
    void paintCaret (juce::Graphics& g, float x, float top) const;

    virtual bool isEditable() const { return true; }
    /** The shown text or the editing state changed: a kind that lays the text out forgets it. */
    virtual void shownTextChanged() {}
    /** Scrolls a kind whose text can be larger than its box until the caret shows. */
    virtual void scrollCaretIntoView() {}

    juce::String text, placeholder;
    int maxLength = 0;
    bool editing = false;
    int caret = 0;
    bool caretVisible = true;
    juce::Colour textColour, placeholderColour;

private:
    void timerCallback() override;
    void writeToParameter();

    juce::String stateKey, boundParameterId;
};
