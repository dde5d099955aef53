#pragma once

#include "ui/widgets/IParameterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the two text widgets share: the keys they read alike, colour fallbacks and the
    parameter write. */
namespace textentry
{
/** Code 32 and above except 127. */
inline bool isPrintable (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    return c >= 32 && c != 127;
}

/** Inserts the characters at the caret and moves it past them; false (nothing changed) when
    the text already holds maxLength characters (0: no limit). */
inline bool insertAtCaret (juce::String& text, int& caret, const juce::String& characters, int maxLength)
{
    if (maxLength > 0 && text.length() >= maxLength)
        return false;
    text = text.substring (0, caret) + characters + text.substring (caret);
    caret += characters.length();
    return true;
}

/** What a key that both fields read alike did. */
struct KeyEdit
{
    /** One of the shared keys: the field has used it. */
    bool handled = false;
    bool textChanged = false;
    /** An edit that moved the caret, or Left or Right (even at the end of the text). */
    bool caretMoved = false;
};

/** Applies a key that both fields read alike to the text and caret: Escape gives the field's
    focus away, Backspace and Delete erase beside the caret, Left and Right move it, and a
    printable character is inserted (see insertAtCaret). Any other key is left to the field. */
inline KeyEdit applySharedKey (juce::Component& field, const juce::KeyPress& key, juce::String& text, int& caret,
                               int maxLength)
{
    const auto code = key.getKeyCode();
    KeyEdit edit;
    edit.handled = true;

    if (code == juce::KeyPress::escapeKey)
    {
        field.giveAwayKeyboardFocus();
    }
    else if (code == juce::KeyPress::backspaceKey)
    {
        if (caret > 0 && text.isNotEmpty())
        {
            text = text.substring (0, caret - 1) + text.substring (caret);
            --caret;
            edit.textChanged = edit.caretMoved = true;
        }
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (caret < text.length())
        {
            text = text.substring (0, caret) + text.substring (caret + 1);
            edit.textChanged = true;
        }
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        caret = code == juce::KeyPress::leftKey ? juce::jmax (0, caret - 1) : juce::jmin (text.length(), caret + 1);
        edit.caretMoved = true;
    }
    else if (isPrintable (key))
    {
        edit.textChanged = edit.caretMoved
            = insertAtCaret (text, caret, juce::String::charToString (key.getTextCharacter()), maxLength);
    }
    else
    {
        edit.handled = false;
    }
    return edit;
}

inline juce::Colour placeholderColour (juce::Colour placeholder, juce::Colour text)
{
    return placeholder.getAlpha() == 0 ? text.withAlpha (0.5f) : placeholder;
}

/** The text's leading number in the parameter's range, written as one gesture. */
inline void writeNumber (IParameterSource& source, const juce::String& id, const juce::String& text)
{
    const auto range = source.getRange (id);
    const auto plain = juce::jlimit (range.start, range.end, text.getFloatValue());
    source.beginGesture (id);
    source.setValue (id, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (plain)));
    source.endGesture (id);
}

/** The parameter's normalised value as the text shows it. */
inline juce::String textForValue (IParameterSource& source, const juce::String& id, float normalisedValue)
{
    return juce::String (source.getRange (id).convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}
} // namespace textentry
