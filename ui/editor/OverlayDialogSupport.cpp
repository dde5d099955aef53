#include "ui/editor/OverlayDialogSupport.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ThemeTint.h"
#include "ui/editor/MessageDialog.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

namespace
{
PropertyResolver* currentResolver (CorvaneAudioProcessor& processor)
{
    const auto& manager = processor.getEditorSide().getResourceManager();
    return manager != nullptr ? manager->getPropertyResolver() : nullptr;
}
} // namespace

std::optional<juce::Colour> readTintedThemeColour (CorvaneAudioProcessor& processor, const char* token)
{
    auto* resolver = currentResolver (processor);
    if (resolver == nullptr)
        return std::nullopt;

    return tintColour (resolver->resolveColour (token), processor.getThemeTint().getEffectiveColour(),
                       processor.getThemeTint().getEffectiveAmount());
}

OverlayDialogColours readOverlayDialogColours (CorvaneAudioProcessor& processor, const char* scrimToken,
                                               juce::Colour scrimFallback)
{
    OverlayDialogColours c;
    c.scrim = readTintedThemeColour (processor, scrimToken).value_or (scrimFallback);
    c.panel = readTintedThemeColour (processor, "$semantics.dialog.panel.background").value_or (c.panel);
    c.border = readTintedThemeColour (processor, "$semantics.dialog.panel.border").value_or (c.border);
    c.text = readTintedThemeColour (processor, "$semantics.dialog.panel.text");
    c.buttonBackground = readTintedThemeColour (processor, "$semantics.dialog.button.background");
    c.buttonText = readTintedThemeColour (processor, "$semantics.dialog.button.text");
    c.buttonBackgroundOn = readTintedThemeColour (processor, "$semantics.dialog.button.background_on");
    c.buttonTextOn = readTintedThemeColour (processor, "$semantics.dialog.button.text_on");
    return c;
}

void applyDialogTextColour (juce::Label& label, const OverlayDialogColours& colours)
{
    if (colours.text)
        label.setColour (juce::Label::textColourId, *colours.text);
}

void applyDialogButtonColours (juce::TextButton& button, const OverlayDialogColours& colours)
{
    const std::pair<int, const std::optional<juce::Colour>*> entries[] = {
        { juce::TextButton::buttonColourId, &colours.buttonBackground },
        { juce::TextButton::textColourOffId, &colours.buttonText },
        { juce::TextButton::buttonOnColourId, &colours.buttonBackgroundOn },
        { juce::TextButton::textColourOnId, &colours.buttonTextOn },
    };

    for (const auto& [id, colour] : entries)
        if (colour->has_value())
            button.setColour (id, **colour);
}

juce::Rectangle<int> overlayDialogContentArea (juce::Rectangle<int> panel, const DialogMetrics& m)
{
    const int halfInset = m.inset / 2;
    return { panel.getX() + m.inset, panel.getY() + juce::jmin (m.inset, panel.getHeight() - halfInset),
             juce::jmax (0, panel.getWidth() - 2 * m.inset), juce::jmax (0, panel.getHeight() - halfInset - m.inset) };
}

bool isUnmodifiedKey (const juce::KeyPress& key, int keyCode)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == keyCode && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

void paintOverlayDialog (juce::Graphics& g, juce::Rectangle<int> panel, const OverlayDialogColours& colours)
{
    g.fillAll (colours.scrim);
    g.setColour (colours.panel);
    g.fillRoundedRectangle (panel.toFloat(), 8.0f);
    g.setColour (colours.border);
    g.drawRoundedRectangle (panel.toFloat(), 8.0f, 1.0f);
}

//==============================================================================
OverlayKeyFocus::OverlayKeyFocus (juce::Component& p, juce::Component* t)
    : juce::ComponentMovementWatcher (&p), panel (p), target (t)
{
}

OverlayKeyFocus::~OverlayKeyFocus()
{
    stopTimer();
    if (keeping)
        juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void OverlayKeyFocus::take()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != &panel && ! panel.isParentOf (focused))
        previous = focused;
    windowAsked = false;
    behindModal = false;

    if (! keeping)
    {
        keeping = true;
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    if (! tryTake())
        startTimer (20);
}

bool OverlayKeyFocus::tryTake()
{
    auto* wanted = target != nullptr ? target : &panel;
    if (! panel.isShowing() || ! wanted->isShowing())
        return false;

    // Asked now, the window would lose the focus again to the modal window, and the panel
    // would never ask again.
    if (panel.isCurrentlyBlockedByAnotherModalComponent())
    {
        behindModal = true;
        return false;
    }

    // Asking for the window's focus raises it; that happens once, after which the panel
    // only waits for the window to get it.
    auto* peer = panel.getPeer();
    if (! windowAsked || (peer != nullptr && peer->isFocused()))
    {
        windowAsked = true;
        wanted->grabKeyboardFocus();

        // A focus-in from the server may still be on its way to the window (a menu's window
        // had the focus a moment ago, say). When it arrives, the window puts back the
        // component it remembered from losing the focus (a button behind the panel, a panel
        // gone since, or itself), in the same pass as a key pressed right then. Losing the
        // focus once more makes the panel the one it remembers.
        if (peer != nullptr && wanted->hasKeyboardFocus (false))
        {
            peer->handleFocusLoss();
            wanted->grabKeyboardFocus();
        }
    }
    return wanted->hasKeyboardFocus (false);
}

// The panel or a parent of it came on screen: waiting panels take the focus at once, so a key
// pressed right then reaches them.
void OverlayKeyFocus::retryNow()
{
    if (isTimerRunning() && panel.isVisible() && tryTake())
        stopTimer();
}

void OverlayKeyFocus::timerCallback()
{
    if (! panel.isVisible() || tryTake())
        stopTimer();
}

// The focus went, while the panel shows, to something under it (a component of the window
// took it as the menu that opened the panel closed, say) or to nothing in its window: the
// keys would reach no panel. The focus listener hears of it after the change.
void OverlayKeyFocus::globalFocusChanged (juce::Component* focused)
{
    if (! panel.isShowing() || isTimerRunning())
        return;

    if (panel.isCurrentlyBlockedByAnotherModalComponent())
    {
        behindModal = true;
        return;
    }

    // The modal window that had the keys has closed and left them nowhere in this window: the
    // panel asks for the window's focus once more, as on its show.
    if (behindModal && (focused == nullptr || focused->getPeer() != panel.getPeer()))
    {
        behindModal = false;
        windowAsked = false;
        if (! tryTake())
            startTimer (20);
        return;
    }

    auto* wanted = target != nullptr ? target : &panel;
    if (wanted->hasKeyboardFocus (true) || panel.hasKeyboardFocus (true))
        return;

    auto* peer = panel.getPeer();
    const bool nothingInWindow = focused == nullptr && peer != nullptr && peer->isFocused();
    if (nothingInWindow || covers (focused))
        wanted->grabKeyboardFocus();
}

bool OverlayKeyFocus::covers (juce::Component* focused) const
{
    auto* host = panel.getParentComponent();
    if (focused == nullptr || host == nullptr || ! host->isParentOf (focused))
        return false;

    auto* below = focused;
    while (below->getParentComponent() != host)
        below = below->getParentComponent();

    return host->getIndexOfChildComponent (below) < host->getIndexOfChildComponent (&panel);
}

void OverlayKeyFocus::giveBack()
{
    stopTimer();
    if (keeping)
    {
        keeping = false;
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    auto* back = previous.getComponent();
    previous = nullptr;

    if (back != nullptr && back->isShowing() && panel.hasKeyboardFocus (true))
        back->grabKeyboardFocus();
}

//==============================================================================
OverlayHostLink::OverlayHostLink (juce::Component& d) : dialog (d) {}

// The dialog is going: the component destructor takes it off its parent; only the listener
// is left to remove here.
OverlayHostLink::~OverlayHostLink() { release(); }

bool OverlayHostLink::attach (juce::Component* anchor)
{
    auto* newHost = findOverlayHost (anchor);
    if (newHost == nullptr)
        return false;

    if (newHost != host)
    {
        release();
        host = newHost;
        host->addComponentListener (this);
    }

    dialog.setVisible (true);
    host->addChildComponent (dialog);
    dialog.setBounds (0, 0, host->getWidth(), host->getHeight());
    if (dialog.getWantsKeyboardFocus())
        keyFocus.take();
    return true;
}

void OverlayHostLink::detach()
{
    keyFocus.giveBack();
    dialog.setVisible (false);

    if (host != nullptr && dialog.getParentComponent() == host)
        host->removeChildComponent (&dialog);

    release();
}

void OverlayHostLink::release()
{
    if (host != nullptr)
        host->removeComponentListener (this);

    host = nullptr;
}

void OverlayHostLink::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized && &component == host && dialog.getParentComponent() == host)
        dialog.setBounds (0, 0, host->getWidth(), host->getHeight());
}

void OverlayHostLink::componentBeingDeleted (juce::Component& component)
{
    if (&component == host)
        host = nullptr;
}

void layoutTextEntryDialogRows (juce::Rectangle<int> content, const DialogMetrics& m, juce::Component& title,
                                juce::Component& field, juce::Component& submitButton, juce::Component& cancelButton)
{
    const int x0 = content.getX();
    const int y0 = content.getY();
    const int w0 = content.getWidth();
    const int h0 = content.getHeight();

    const int t = juce::jmin (m.titleHeight, h0);
    title.setBounds (x0, y0, w0, t);

    // The field row is as tall as the spacing the metrics keep for it.
    const int f = juce::jmin (m.largeSpacing, h0 - t);
    field.setBounds (x0, y0 + t, w0, f);

    const int b = juce::jmin (m.buttonHeight, h0 - t - f);
    const int y = y0 + h0 - b;

    const int cancelWidth = juce::jmin (m.buttonWidth, w0);
    cancelButton.setBounds (x0 + w0 - cancelWidth, y, cancelWidth, b);

    int space = w0 - cancelWidth;
    const int g = juce::jmin (m.gap, space);
    space -= g;
    const int submitWidth = juce::jmin (m.buttonWidth, space);
    submitButton.setBounds (cancelButton.getX() - g - submitWidth, y, submitWidth, b);
}

void configureTextEntryField (juce::TextEditor& field)
{
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (256, {}), true);
}

juce::Colour applyTextEntryFieldTheme (CorvaneAudioProcessor& processor, juce::TextEditor& field,
                                       const juce::String& placeholder)
{
    const std::pair<int, const char*> entries[] = {
        { juce::TextEditor::backgroundColourId, "$semantics.dialog.input.background" },
        { juce::TextEditor::textColourId, "$semantics.dialog.input.text" },
        { juce::TextEditor::highlightColourId, "$semantics.dialog.input.selection" },
    };

    for (const auto& [id, token] : entries)
        if (auto colour = readTintedThemeColour (processor, token))
            field.setColour (id, *colour);

    const auto placeholderColour =
        readTintedThemeColour (processor, "$semantics.dialog.input.placeholder").value_or (juce::Colour (0xff808080));
    field.setTextToShowWhenEmpty (placeholder, placeholderColour);
    return placeholderColour;
}
