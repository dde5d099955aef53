/*
 * Shows and edits text of several lines, wrapped to the widget's width and scrolled vertically by
 * a pixel offset. Painting and the wheel limit both work from the cached result of
 * getWrappedLines, while the caret keys find their way by the newline characters in the text
 * itself. Keys that are not about lines go to applySharedKey, and changes of text are passed on
 * through textEdited. A read-only area neither takes focus nor starts editing on a click, but can
 * still be scrolled.
 */
#include "ui/widgets/TextAreaWidget.h"

TextAreaWidget::TextAreaWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                const WidgetCreationContext& context)
    : TextEntryWidget (node, resolver, templates, context, "textarea")
{
    if (auto* object = node.getDynamicObject())
        readOnly = (bool) object->getProperty ("read_only");
    readOnlyColour = textColour.withAlpha (0.75f);

    // The base constructor ran before readOnly was read, so the look is refreshed once the flag
    // and its colour are in place.
    refreshLook();
    setWantsKeyboardFocus (! readOnly);
    setMouseClickGrabsKeyboardFocus (! readOnly);
}

juce::Rectangle<int> TextAreaWidget::getIntrinsicSize()
{
    const auto base = Widget::getIntrinsicSize();
    return { 0, 0, std::max (200, base.getWidth()), std::max (100, base.getHeight()) };
}

void TextAreaWidget::updateShapesFromState()
{
    for (const auto& [name, shape] : getShapes())
        if (name == "background")
        {
            shape->updateFromValue ("editing_state", editing ? 1.0f : 0.0f);
            shape->updateFromValue ("readonly_state", readOnly ? 1.0f : 0.0f);
        }
}

//==============================================================================
juce::StringArray TextAreaWidget::wrap (const juce::String& source, const juce::Font& font, int width)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromTokens (source, "\n", {}))
    {
        if (line.isEmpty())
        {
            lines.add ({});
            continue;
        }
        juce::String current;
        for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
        {
            const auto candidate = current.isEmpty() ? word : current + " " + word;
            // A word that starts a line is accepted without measuring, so one wider than the area
            // gets a line of its own, unbroken, instead of leaving an empty line before it. If
            // "one two" fits but "one two three" does not, the lines are "one two" and "three".
            if (current.isEmpty() || font.getStringWidthFloat (candidate) <= (float) width)
            {
                current = candidate;
                continue;
            }
            lines.add (current);
            current = word;
        }
        // Adds the last, still unfinished line, which the word loop leaves in current.
        lines.add (current);
    }
    return lines;
}

const juce::StringArray& TextAreaWidget::getWrappedLines()
{
    const auto width = getWidth() - 20;
    // Only the width and an empty list trigger wrapping, so the list has to be emptied whenever
    // the text, the placeholder or the editing state changes what is shown.
    if (width != wrapWidth || wrappedLines.isEmpty())
    {
        const auto shown = text.isNotEmpty() || editing ? text : placeholder;
        wrappedLines = wrap (shown, getFont(), width);
        wrapWidth = width;
    }
    return wrappedLines;
}

int TextAreaWidget::caretLine() const
{
    int lines = 0;
    for (int i = 0; i < caret && i < text.length(); ++i)
        if (text[i] == '\n')
            ++lines;
    return lines;
}

int TextAreaWidget::lineStart (int position) const
{
    // Looks only at characters before the position, so a caret standing on a newline still belongs
    // to the line which that newline ends. In "ab\ncd" position 2 gives 0 and position 4 gives 3.
    const auto before = text.substring (0, position).lastIndexOfChar ('\n');
    return before < 0 ? 0 : before + 1;
}

int TextAreaWidget::lineEnd (int position) const
{
    // The search includes the position itself, so at a newline the result is that same position.
    const auto next = text.indexOfChar (position, '\n');
    return next < 0 ? text.length() : next;
}

void TextAreaWidget::scrollCaretIntoView()
{
    const auto top = lineHeight * caretLine() + margin;
    if (top < scrollOffset)
        scrollOffset = top;
    else if (top + lineHeight > scrollOffset + getHeight() - margin)
        scrollOffset = top + lineHeight + margin - getHeight();
}

void TextAreaWidget::paint (juce::Graphics& g)
{
    Widget::paint (g);

    const auto showsText = text.isNotEmpty() || editing;
    auto font = getFont();
    g.setFont (showsText ? font : font.italicised());
    g.setColour (tinted (showsText ? (readOnly ? readOnlyColour : textColour) : placeholderTextColour()));

    const auto& lines = getWrappedLines();
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto y = lineHeight * i - scrollOffset + margin;
        // Skips lines wholly outside the view, which keeps long texts cheap to draw.
        if (y + lineHeight >= 0 && y < getHeight())
            g.drawText (lines[i], margin, y, getWidth() - 2 * margin, lineHeight, juce::Justification::topLeft, false);
    }

    if (editing && caretVisible && ! readOnly)
    {
        const auto line = caretLine();
        const auto x = (float) (margin + (int) font.getStringWidthFloat (text.substring (lineStart (caret), caret)));
        const auto top = lineHeight * line - scrollOffset + 12;
        if (top + 14 >= 0 && top < getHeight())
            paintCaret (g, x, (float) top);
    }
}

//==============================================================================
void TextAreaWidget::mouseDown (const juce::MouseEvent& e)
{
    Widget::mouseDown (e);
    if (readOnly || e.mods.isRightButtonDown())
        return;
    startEditingFromClick();
    // The caret goes to the end of the text wherever the click landed, replacing any position
    // chosen when editing started.
    caret = text.length();
    repaint();
}

void TextAreaWidget::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto lines = getWrappedLines().size();
    // Thirty lines of 20 in a height of 200 can scroll by 600 - 200 + 20 = 420; text that fits
    // gives 0 and stays put.
    const auto largest = std::max (0, lines * lineHeight - getHeight() + 20);
    scrollOffset = juce::jlimit (0, largest, scrollOffset - (int) (wheel.deltaY * 30.0f));
    repaint();
}

bool TextAreaWidget::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on to other components.
    if (! editing)
        return false;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        // The key counts as handled even when the newline is not inserted.
        if (insertAtCaret ("\n"))
            textEdited (true);
        return true;
    }

    // The caret keys of a field of lines: each scrolls the caret into view.
    const auto start = lineStart (caret);
    const auto column = caret - start;
    if (code == juce::KeyPress::homeKey)
        caret = start;
    else if (code == juce::KeyPress::endKey)
        caret = lineEnd (caret);
    else if (code == juce::KeyPress::upKey)
    {
        if (start > 0)
        {
            const auto previousStart = lineStart (start - 1);
            // The column is cut to the shorter line: in "ab\ncdef" with the caret at 7, column 4
            // becomes 2 and the caret lands at the end of "ab". The original column is not
            // remembered for the next move.
            caret = previousStart + juce::jmin (column, start - 1 - previousStart);
        }
    }
    else if (code == juce::KeyPress::downKey)
    {
        const auto end = lineEnd (caret);
        // On the last line the caret stays where it is, but the key is still used up.
        if (end < text.length())
        {
            const auto nextStart = end + 1;
            caret = nextStart + juce::jmin (column, lineEnd (nextStart) - nextStart);
        }
    }
    else
    {
        const auto edit = applySharedKey (key);
        if (edit.textChanged)
            textEdited (edit.caretMoved);
        // Only a pure caret move goes on to the scrolling below; edits were already passed to
        // textEdited, and other keys report whether they were handled.
        if (edit.textChanged || ! edit.caretMoved)
            return edit.handled;
    }

    scrollCaretIntoView();
    repaint();
    return true;
}
