/*
 * Keeps a text, its caret and its editing state in step with a bound parameter and a remembered
 * state. Typing goes through applySharedKey and then textEdited, while code sets the text with
 * setText; both end in writeToParameter and onTextChange. Values from the parameter come in by
 * parameterValueChanged, which writes nothing back. Focus starts and ends editing, and the timer
 * blinks the caret in between. Each change of the text must keep the caret within 0 and the text's
 * length, and calls shownTextChanged before anything lays the text out again.
 */
#include "ui/widgets/TextEntryWidget.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/widgets/WidgetStateMemory.h"

TextEntryWidget::TextEntryWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                  const WidgetCreationContext& context, const char* kindName)
    : Widget (node, resolver, templates, false, context)
{
    if (auto* object = node.getDynamicObject())
    {
        // A missing "text" gives an empty string and a missing "max_length" gives 0, which means
        // no limit.
        text = object->getProperty ("text").toString();
        if (object->hasProperty ("placeholder"))
            placeholder = resolver.resolve (object->getProperty ("placeholder").toString());
        maxLength = (int) object->getProperty ("max_length");
    }
    textColour = resolver.resolveColour ("$semantics.text.primary");
    placeholderColour = resolver.resolveColour ("$semantics.text.placeholder");

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, kindName);
    // A remembered text wins over the node's; an empty one counts as nothing remembered.
    const auto remembered = WidgetStateMemory::instance().readString (stateKey, {});
    if (remembered.isNotEmpty())
        text = remembered;
}

TextEntryWidget::~TextEntryWidget()
{
    stopTimer();
    // The source holds a pointer to this listener, so it must be taken back before the widget is
    // gone.
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    // Stored under the key the constructor reads, so the next widget with the same key takes up
    // this text.
    WidgetStateMemory::instance().writeString (stateKey, text);
}

juce::Font TextEntryWidget::getFont() const { return makeApplicationFont (13.0f * getFontScale(), juce::Font::plain); }

void TextEntryWidget::refreshLook()
{
    // The kind's paint draws the text itself, so the "label" shape is kept empty to avoid a second
    // copy beneath it.
    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
}

void TextEntryWidget::writeToParameter()
{
    if (! isParameterBound() || boundParameterId.isEmpty())
        return;
    auto& source = *getParameterSource();
    const auto range = source.getRange (boundParameterId);
    // getFloatValue reads the leading number and gives 0 when there is none. In a linear range of
    // 20 to 100, "60 Hz" becomes 60 and is written as 0.5, while "abc" becomes 0, is raised to 20
    // and is written as 0.
    const auto plain = juce::jlimit (range.start, range.end, text.getFloatValue());
    source.beginGesture (boundParameterId);
    source.setValue (boundParameterId, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (plain)));
    source.endGesture (boundParameterId);
}

void TextEntryWidget::setText (const juce::String& newText)
{
    // The cut comes before the comparison: with a limit of 3 and "abc" shown, setting "abcdef"
    // changes nothing.
    const auto cut = maxLength > 0 ? newText.substring (0, maxLength) : newText;
    if (cut == text)
        return;
    text = cut;
    caret = juce::jmin (caret, text.length());
    shownTextChanged();
    refreshLook();
    writeToParameter();
    repaint();
    // Called last, when the caret, the look and the parameter already match the new text.
    if (onTextChange)
        onTextChange (text);
}

void TextEntryWidget::setPlaceholder (const juce::String& newPlaceholder)
{
    placeholder = newPlaceholder;
    shownTextChanged();
    refreshLook();
    repaint();
}

void TextEntryWidget::bindTextParameter (const juce::String& id)
{
    // The old listener must go while boundParameterId still names it. An empty id just unbinds.
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    boundParameterId = id;
    if (isParameterBound() && id.isNotEmpty())
        getParameterSource()->addListener (id, this);
}

// Takes over a value from the source without calling writeToParameter or onTextChange, so an
// outside change is not sent back as an edit.
void TextEntryWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (id != boundParameterId || ! isParameterBound())
        return;
    const auto range = getParameterSource()->getRange (id);
    const auto newText = juce::String (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
    if (newText == text)
        return;
    text = newText;
    caret = juce::jmin (caret, text.length());
    shownTextChanged();
    // The text is new at once, but the look follows in a later message. The widget may be deleted
    // before then, which the SafePointer shows as null.
    juce::Component::SafePointer<TextEntryWidget> self (this);
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self == nullptr)
                                             return;
                                         self->refreshLook();
                                         self->repaint();
                                     });
}

//==============================================================================
void TextEntryWidget::startEditing()
{
    if (! isEditable())
        return;
    // A second call while editing only repaints, so the blink is not restarted. The caret starts
    // visible and flips every 500 ms.
    if (! editing)
    {
        editing = true;
        caretVisible = true;
        shownTextChanged();
        startTimer (500);
        markValueDirty (false);
        applyVisualState();
    }
    repaint();
}

void TextEntryWidget::startEditingFromClick()
{
    if (editing)
        return;
    // Taking the focus can already start editing through focusGained; the call below then only
    // repaints. It still starts editing when the widget isn't showing.
    if (isShowing())
        grabKeyboardFocus();
    startEditing();
}

void TextEntryWidget::focusGained (FocusChangeType) { startEditing(); }

// Ends the editing state only; the text needs no write here because textEdited has written each
// edit as it was made.
void TextEntryWidget::focusLost (FocusChangeType)
{
    if (! editing)
        return;
    editing = false;
    shownTextChanged();
    stopTimer();
    markValueDirty (false);
    applyVisualState();
    repaint();
}

void TextEntryWidget::timerCallback()
{
    if (! editing)
        return;
    caretVisible = ! caretVisible;
    repaint();
}

void TextEntryWidget::textEdited (bool caretMoved)
{
    // The old layout must be forgotten before scrollCaretIntoView, or a kind that wraps its text
    // would look for the caret in stale lines.
    shownTextChanged();
    refreshLook();
    writeToParameter();
    if (caretMoved)
        scrollCaretIntoView();
    repaint();
    if (onTextChange)
        onTextChange (text);
}

//==============================================================================
bool TextEntryWidget::insertAtCaret (const juce::String& characters)
{
    // applySharedKey passes one character at a time: with a limit of 5, a text of 4 still takes
    // one and a text of 5 refuses it.
    if (maxLength > 0 && text.length() >= maxLength)
        return false;
    text = text.substring (0, caret) + characters + text.substring (caret);
    caret += characters.length();
    return true;
}

TextEntryWidget::KeyEdit TextEntryWidget::applySharedKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();
    KeyEdit edit;
    // Set first so that a shared key with no effect, such as Backspace at the start, still counts
    // as used; only the last branch takes it back.
    edit.handled = true;

    if (code == juce::KeyPress::escapeKey)
    {
        giveAwayKeyboardFocus();
    }
    else if (code == juce::KeyPress::backspaceKey)
    {
        if (caret > 0 && text.isNotEmpty())
        {
            // With "abc" and the caret at 2, "a" and "c" are joined and the caret goes to 1.
            text = text.substring (0, caret - 1) + text.substring (caret);
            --caret;
            edit.textChanged = edit.caretMoved = true;
        }
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (caret < text.length())
        {
            // Erases the character after the caret, so the caret stays valid where it is.
            text = text.substring (0, caret) + text.substring (caret + 1);
            edit.textChanged = true;
        }
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        caret = code == juce::KeyPress::leftKey ? juce::jmax (0, caret - 1) : juce::jmin (text.length(), caret + 1);
        edit.caretMoved = true;
    }
    else if (character >= 32 && character != 127)
    {
        edit.textChanged = edit.caretMoved = insertAtCaret (juce::String::charToString (character));
    }
    else
    {
        edit.handled = false;
    }
    return edit;
}

//==============================================================================
juce::Colour TextEntryWidget::tinted (juce::Colour colour) const
{
    const auto* tint = getContext().tint;
    return tint != nullptr ? tintColour (colour, juce::Colour (tint->colour), tint->amount) : colour;
}

juce::Colour TextEntryWidget::placeholderTextColour() const
{
    // Alpha 0 stands for no colour given, as it would draw nothing.
    return placeholderColour.getAlpha() == 0 ? textColour.withAlpha (0.5f) : placeholderColour;
}

void TextEntryWidget::paintCaret (juce::Graphics& g, float x, float top) const
{
    g.setColour (tinted (textColour));
    g.fillRect (x, top, 1.0f, 14.0f);
}
