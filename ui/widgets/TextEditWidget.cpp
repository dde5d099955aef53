#include "ui/widgets/TextEditWidget.h"

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/widgets/TextEntrySupport.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetStateMemory.h"

TextEditWidget::TextEditWidget (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
                                const WidgetCreationContext& context)
    : Widget (node, resolver, templates, false, context)
{
    if (auto* object = node.getDynamicObject())
    {
        text = object->getProperty ("text").toString();
        if (object->hasProperty ("placeholder"))
            placeholder = resolver.resolve (object->getProperty ("placeholder").toString());
        maxLength = (int) object->getProperty ("max_length");
        if (object->hasProperty ("show_clear_button"))
            showClearButton = (bool) object->getProperty ("show_clear_button");
    }
    textColour = resolver.resolveColour ("$semantics.text.primary");
    placeholderColour = resolver.resolveColour ("$semantics.text.placeholder");
    backgroundShape = findShape ("background");

    stateKey = WidgetStateMemory::makeStateKey (context.ownId, node, "textedit");
    const auto remembered = WidgetStateMemory::instance().readString (stateKey, {});
    if (remembered.isNotEmpty())
        text = remembered;

    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

TextEditWidget::~TextEditWidget()
{
    stopTimer();
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    WidgetStateMemory::instance().writeString (stateKey, text);
}

juce::Font TextEditWidget::getFont() const { return makeApplicationFont (13.0f * getFontScale(), juce::Font::plain); }

void TextEditWidget::refreshLook()
{
    setShapeText ("label", {});
    markValueDirty (false);
    applyVisualState();
}

void TextEditWidget::writeToParameter()
{
    if (isParameterBound() && boundParameterId.isNotEmpty())
        textentry::writeNumber (*getParameterSource(), boundParameterId, text);
}

void TextEditWidget::setText (const juce::String& newText)
{
    const auto cut = maxLength > 0 ? newText.substring (0, maxLength) : newText;
    if (cut == text)
        return;
    text = cut;
    caret = juce::jmin (caret, text.length());
    refreshLook();
    writeToParameter();
    repaint();
    if (onTextChange)
        onTextChange (text);
}

void TextEditWidget::setPlaceholder (const juce::String& newPlaceholder)
{
    placeholder = newPlaceholder;
    refreshLook();
    repaint();
}

void TextEditWidget::bindTextParameter (const juce::String& id)
{
    if (isParameterBound() && boundParameterId.isNotEmpty())
        getParameterSource()->removeListener (boundParameterId, this);
    boundParameterId = id;
    if (isParameterBound() && id.isNotEmpty())
        getParameterSource()->addListener (id, this);
}

void TextEditWidget::parameterValueChanged (const juce::String& id, float normalisedValue)
{
    if (id != boundParameterId || ! isParameterBound())
        return;
    const auto newText = textentry::textForValue (*getParameterSource(), id, normalisedValue);
    if (newText == text)
        return;
    text = newText;
    caret = juce::jmin (caret, text.length());
    juce::Component::SafePointer<TextEditWidget> self (this);
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self == nullptr)
                                             return;
                                         self->refreshLook();
                                         self->repaint();
                                     });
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
            const auto mark = text.isNotEmpty() ? juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) : juce::String();
            if (clear->getText() != mark)
                clear->replaceText (mark);
        }
}

//==============================================================================
void TextEditWidget::startEditing()
{
    if (! editing)
    {
        editing = true;
        caretVisible = true;
        startTimer (500);
        markValueDirty (false);
        applyVisualState();
    }
    repaint();
}

void TextEditWidget::focusGained (FocusChangeType) { startEditing(); }

void TextEditWidget::focusLost (FocusChangeType)
{
    editing = false;
    stopTimer();
    markValueDirty (false);
    applyVisualState();
    repaint();
}

void TextEditWidget::timerCallback()
{
    if (! editing)
        return;
    caretVisible = ! caretVisible;
    repaint();
}

void TextEditWidget::mouseDown (const juce::MouseEvent& e)
{
    Widget::mouseDown (e);
    if (e.mods.isRightButtonDown())
        return;
    if (showClearButton && text.isNotEmpty() && e.x >= getWidth() - 20)
    {
        setText ({});
        return;
    }
    if (! editing)
    {
        if (isShowing())
            grabKeyboardFocus();
        startEditing();
    }
}

void TextEditWidget::textChangedByTyping()
{
    refreshLook();
    writeToParameter();
    repaint();
    if (onTextChange)
        onTextChange (text);
}

bool TextEditWidget::keyPressed (const juce::KeyPress& key)
{
    if (! editing)
        return false;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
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

    const auto edit = textentry::applySharedKey (*this, key, text, caret, maxLength);
    if (edit.textChanged)
        textChangedByTyping();
    else if (edit.caretMoved)
        repaint();
    return edit.handled;
}

//==============================================================================
int TextEditWidget::getCaretX() const
{
    return 10 + (int) getFont().getStringWidthFloat (text.substring (0, caret));
}

void TextEditWidget::paint (juce::Graphics& g)
{
    Widget::paint (g);

    const auto tint = [this] (juce::Colour c) { return getContext().tint != nullptr ? tintColour (c, juce::Colour (getContext().tint->colour), getContext().tint->amount) : c; };
    const auto band = backgroundShape != nullptr ? backgroundShape->getBounds().toNearestInt()
                                                 : juce::Rectangle<int> (0, 0, getWidth(), getHeight());
    const auto width = showClearButton ? getWidth() - (text.isNotEmpty() ? 30 : 10) : getWidth() - 10;
    const auto area = juce::Rectangle<int> (10, band.getY(), width, band.getHeight());

    auto font = getFont();
    if (text.isNotEmpty() || editing)
    {
        g.setColour (tint (textColour));
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (tint (textentry::placeholderColour (placeholderColour, textColour)));
        g.setFont (font.italicised());
        g.drawText (placeholder, area, juce::Justification::centredLeft, true);
    }

    if (editing && caretVisible)
    {
        g.setColour (tint (textColour));
        const auto x = (float) getCaretX();
        const auto top = (float) band.getY() + (float) (band.getHeight() - 14) / 2.0f;
        g.fillRect (x, top, 1.0f, 14.0f);
    }
}
