#include "ui/widgets/TextAreaWidget.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/widgets/TextEntrySupport.h"
#include "ui/widgets/WidgetStateMemory.h"

TextAreaWidget::TextAreaWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    if (auto* object = node.getDynamicObject())
    {
        text = object->getProperty ("text").toString();
        if (object->hasProperty ("placeholder"))
            placeholder = resolver.resolve (object->getProperty ("placeholder").toString());
        maxLength = (int) object->getProperty ("max_length");
        readOnly = (bool) object->getProperty ("read_only");
    }
    textColour = resolver.resolveColour ("$semantics.text.primary");
    placeholderColour = resolver.resolveColour ("$semantics.text.placeholder");
    readOnlyColour = textColour.withAlpha (0.75f);

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "textarea");
    const auto remembered = WidgetStateMemory::instance().readString (stateKey, {});
    if (remembered.isNotEmpty())
        text = remembered;

    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
    setWantsKeyboardFocus (! readOnly);
    setMouseClickGrabsKeyboardFocus (! readOnly);
}

TextAreaWidget::~TextAreaWidget()
{
    stopTimer();
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    WidgetStateMemory::instance().writeString (stateKey, text);
}

juce::Font TextAreaWidget::getFont() const { return makeApplicationFont (13.0f * getFontScale(), juce::Font::plain); }

void TextAreaWidget::setText (const juce::String& newText)
{
    const auto cut = maxLength > 0 ? newText.substring (0, maxLength) : newText;
    if (cut == text)
        return;
    text = cut;
    caret = juce::jmin (caret, text.length());
    wrapWidth = 0;
    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
    if (isParameterBound() && boundParameterId.isNotEmpty())
        textentry::writeNumber (*getParameterSource(), boundParameterId, text);
    repaint();
    if (onTextChange)
        onTextChange (text);
}

void TextAreaWidget::setPlaceholder (const juce::String& newPlaceholder)
{
    placeholder = newPlaceholder;
    wrapWidth = 0;
    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
    repaint();
}

void TextAreaWidget::bindTextParameter (const juce::String& id)
{
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    boundParameterId = id;
    if (isParameterBound() && id.isNotEmpty())
        getParameterSource()->addListener (id, this);
}

void TextAreaWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (id != boundParameterId || ! isParameterBound())
        return;
    const auto newText = textentry::textForValue (*getParameterSource(), id, normalisedValue);
    if (newText == text)
        return;
    text = newText;
    caret = juce::jmin (caret, text.length());
    wrapWidth = 0;
    juce::Component::SafePointer<TextAreaWidget> self (this);
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self == nullptr)
                                             return;
                                         self->setShapeText ("label", {});
                                         self->markValueDirty (false);
                                         self->applyVisualState();
                                         self->repaint();
                                     });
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
            if (current.isEmpty() || font.getStringWidthFloat (candidate) <= (float) width)
            {
                current = candidate;
                continue;
            }
            lines.add (current);
            current = word;
        }
        lines.add (current);
    }
    return lines;
}

const juce::StringArray& TextAreaWidget::getWrappedLines()
{
    const auto width = getWidth() - 20;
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
    const auto before = text.substring (0, position).lastIndexOfChar ('\n');
    return before < 0 ? 0 : before + 1;
}

int TextAreaWidget::lineEnd (int position) const
{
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

    const auto tint = [this] (juce::Colour c)
    { return getContext().tint != nullptr ? tintColour (c, juce::Colour (getContext().tint->colour), getContext().tint->amount) : c; };

    const auto showsText = text.isNotEmpty() || editing;
    auto font = getFont();
    g.setFont (showsText ? font : font.italicised());
    g.setColour (tint (showsText ? (readOnly ? readOnlyColour : textColour)
                                 : textentry::placeholderColour (placeholderColour, textColour)));

    const auto& lines = getWrappedLines();
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto y = lineHeight * i - scrollOffset + margin;
        if (y + lineHeight >= 0 && y < getHeight())
            g.drawText (lines[i], margin, y, getWidth() - 2 * margin, lineHeight, juce::Justification::topLeft, false);
    }

    if (editing && caretVisible && ! readOnly)
    {
        const auto line = caretLine();
        const auto x = (float) (margin + (int) font.getStringWidthFloat (text.substring (lineStart (caret), caret)));
        const auto top = lineHeight * line - scrollOffset + 12;
        if (top + 14 >= 0 && top < getHeight())
        {
            g.setColour (tint (textColour));
            g.fillRect (x, (float) top, 1.0f, 14.0f);
        }
    }
}

//==============================================================================
void TextAreaWidget::startEditing()
{
    if (readOnly)
        return;
    if (! editing)
    {
        editing = true;
        caretVisible = true;
        wrapWidth = 0;
        startTimer (500);
        markValueDirty (false);
        applyVisualState();
    }
    repaint();
}

void TextAreaWidget::focusGained (FocusChangeType) { startEditing(); }

void TextAreaWidget::focusLost (FocusChangeType)
{
    if (! editing)
        return;
    editing = false;
    wrapWidth = 0;
    stopTimer();
    markValueDirty (false);
    applyVisualState();
    repaint();
}

void TextAreaWidget::timerCallback()
{
    if (! editing || readOnly)
        return;
    caretVisible = ! caretVisible;
    repaint();
}

void TextAreaWidget::mouseDown (const juce::MouseEvent& e)
{
    Widget::mouseDown (e);
    if (readOnly || e.mods.isRightButtonDown())
        return;
    if (! editing)
    {
        if (isShowing())
            grabKeyboardFocus();
        startEditing();
    }
    caret = text.length();
    repaint();
}

void TextAreaWidget::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto lines = getWrappedLines().size();
    const auto largest = std::max (0, lines * lineHeight - getHeight() + 20);
    scrollOffset = juce::jlimit (0, largest, scrollOffset - (int) (wheel.deltaY * 30.0f));
    repaint();
}

void TextAreaWidget::textChanged (bool scroll)
{
    wrapWidth = 0;
    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
    if (isParameterBound() && boundParameterId.isNotEmpty())
        textentry::writeNumber (*getParameterSource(), boundParameterId, text);
    if (scroll)
        scrollCaretIntoView();
    repaint();
    if (onTextChange)
        onTextChange (text);
}

bool TextAreaWidget::keyPressed (const juce::KeyPress& key)
{
    if (! editing || readOnly)
        return false;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        if (textentry::insertAtCaret (text, caret, "\n", maxLength))
            textChanged (true);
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
            caret = previousStart + juce::jmin (column, start - 1 - previousStart);
        }
    }
    else if (code == juce::KeyPress::downKey)
    {
        const auto end = lineEnd (caret);
        if (end < text.length())
        {
            const auto nextStart = end + 1;
            caret = nextStart + juce::jmin (column, lineEnd (nextStart) - nextStart);
        }
    }
    else
    {
        const auto edit = textentry::applySharedKey (*this, key, text, caret, maxLength);
        if (edit.textChanged)
            textChanged (edit.caretMoved);
        if (edit.textChanged || ! edit.caretMoved)
            return edit.handled;
    }

    scrollCaretIntoView();
    repaint();
    return true;
}
