/*
 * Turns clicks and keys into edits of one line of text and draws the result over the skin's
 * shapes. The base class holds the text, caret and editing state; a click either empties the text
 * or starts editing, and keys count only while editing lasts. Return, Home and End are read here,
 * the other keys by applySharedKey. A changed text then goes through setText or textEdited, which
 * refresh the look and write the bound parameter.
 */
#include "ui/widgets/TextEditWidget.h"

#include "ui/widgets/TextShape.h"

TextEditWidget::TextEditWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                const WidgetCreationContext& context)
    : TextEntryWidget (node, resolver, templates, context, "textedit")
{
    if (auto* object = node.getDynamicObject())
        if (object->hasProperty ("show_clear_button"))
            showClearButton = (bool) object->getProperty ("show_clear_button");
    backgroundShape = findShape ("background");

    // Left to this constructor because virtual calls made from the base constructor would not
    // reach this class's overrides.
    refreshLook();
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

juce::Rectangle<int> TextEditWidget::getIntrinsicSize()
{
    const auto base = Widget::getIntrinsicSize();
    return { 0, 0, std::max (120, base.getWidth()), std::max (24, base.getHeight()) };
}

void TextEditWidget::updateShapesFromState()
{
    for (const auto& [name, shape] : getShapes())
        if (name == "background")
            shape->updateFromValue ("editing_state", editing ? 1.0f : 0.0f);
    if (showClearButton)
        if (auto* clear = dynamic_cast<TextShape*> (findShape ("clear_button")))
        {
            // An empty text gives an empty mark, so the button shows only when there is something
            // to clear.
            const auto mark = text.isNotEmpty() ? juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) : juce::String();
            if (clear->getText() != mark)
                clear->replaceText (mark);
        }
}

//==============================================================================
void TextEditWidget::mouseDown (const juce::MouseEvent& e)
{
    Widget::mouseDown (e);
    if (e.mods.isRightButtonDown())
        return;
    // The last 20 pixels act as the button only while there is text; otherwise a click there
    // starts editing.
    if (showClearButton && text.isNotEmpty() && e.x >= getWidth() - 20)
    {
        setText ({});
        return;
    }
    startEditingFromClick();
}

bool TextEditWidget::keyPressed (const juce::KeyPress& key)
{
    if (! editing)
        return false;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        // Without a callback, or when it returns false, the focus goes and focusLost ends the
        // editing.
        if (! onReturnPressed || ! onReturnPressed())
            giveAwayKeyboardFocus();
        return true;
    }
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        caret = code == juce::KeyPress::homeKey ? 0 : text.length();
        repaint();
        return true;
    }

    const auto edit = applySharedKey (key);
    // textEdited repaints by itself, so only a bare caret move needs the repaint here. Delete
    // changes the text without moving the caret.
    if (edit.textChanged)
        textEdited (edit.caretMoved);
    else if (edit.caretMoved)
        repaint();
    return edit.handled;
}

//==============================================================================
int TextEditWidget::getCaretX() const
{
    // The 10 is the left inset of the text area in paint; the two must stay equal or the caret
    // leaves its character.
    return 10 + (int) getFont().getStringWidthFloat (text.substring (0, caret));
}

void TextEditWidget::paint (juce::Graphics& g)
{
    Widget::paint (g);

    const auto band = backgroundShape != nullptr ? backgroundShape->getBounds().toNearestInt()
                                                 : juce::Rectangle<int> (0, 0, getWidth(), getHeight());
    // With text and a clear button in a field 200 wide, the area runs from 10 to 180, just where
    // the button's click zone begins.
    const auto width = showClearButton ? getWidth() - (text.isNotEmpty() ? 30 : 10) : getWidth() - 10;
    const auto area = juce::Rectangle<int> (10, band.getY(), width, band.getHeight());

    auto font = getFont();
    if (text.isNotEmpty() || editing)
    {
        g.setColour (tinted (textColour));
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (tinted (placeholderTextColour()));
        g.setFont (font.italicised());
        g.drawText (placeholder, area, juce::Justification::centredLeft, true);
    }

    // Centres the 14 pixel caret in the band: a band 24 high puts it 5 below the band's top.
    if (editing && caretVisible)
        paintCaret (g, (float) getCaretX(), (float) band.getY() + (float) (band.getHeight() - 14) / 2.0f);
}
