/*
 * Shows a titled message with one button over the host that findOverlayHost picks, or whatever
 * host hostLink attaches to. The constructor fills the labels and reads the theme colours once, so
 * a later theme change does not reach a dialog that already exists. resized computes panelBounds,
 * which paint draws and mouseDown tests. The button, the keys and a press outside the panel all
 * end in dismissAndNotify, which detaches the dialog before it runs onClose.
 */
#include "ui/editor/MessageDialog.h"

#include "processor/CorvaneAudioProcessor.h"
#include "processor/ThemeTint.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

juce::Component* findOverlayHost (juce::Component* anchor)
{
    if (anchor == nullptr)
        return nullptr;

    if (auto* editor = findEditorAncestor (anchor))
    {
        if (auto* content = editor->getContentComponent())
            return content;

        return editor;
    }

    return anchor->getTopLevelComponent();
}

MessageDialog::MessageDialog (CorvaneAudioProcessor& p, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText)
    : processor (&p)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (titleLabel);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (messageLabel);

    button.baseFontHeight = 14.0f;
    button.setButtonText (buttonText);
    button.onClick = [this] { dismissAndNotify(); };
    addAndMakeVisible (button);

    // The dialog takes clicks itself so that presses on the scrim reach mouseDown and not the
    // controls beneath it; its children take them too, for the button.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    // A missing manager and a manager without a resolver both lead to the else branch, where
    // scrim, panel and border keep their defaults from the header.
    auto manager = processor->getEditorSide().getResourceManager();
    if (auto* resolver = manager != nullptr ? manager->getPropertyResolver() : nullptr)
    {
        const auto tint = processor->getThemeTint().getEffectiveColour();
        const auto amount = processor->getThemeTint().getEffectiveAmount();
        auto themed = [&] (const char* token) { return tintColour (resolver->resolveColour (token), tint, amount); };

        scrimColour = themed ("$semantics.dialog.overlay.scrimStrong");
        panelColour = themed ("$semantics.dialog.panel.background");
        borderColour = themed ("$semantics.dialog.panel.border");

        const auto text = themed ("$semantics.dialog.panel.text");
        titleLabel.setColour (juce::Label::textColourId, text);
        messageLabel.setColour (juce::Label::textColourId, text);

        button.setColour (juce::TextButton::buttonColourId, themed ("$semantics.dialog.button.background"));
        button.setColour (juce::TextButton::textColourOffId, themed ("$semantics.dialog.button.text"));
        button.setColour (juce::TextButton::buttonOnColourId, themed ("$semantics.dialog.button.background_on"));
        button.setColour (juce::TextButton::textColourOnId, themed ("$semantics.dialog.button.text_on"));
    }
    else
    {
        // Without a theme this is the panel that says so: the look-and-feel's light text
        // would vanish on the light fallback panel.
        titleLabel.setColour (juce::Label::textColourId, juce::Colours::black);
        messageLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    }
}

MessageDialog::~MessageDialog()
{
    // Leaves the parent while the labels, the button and hostLink still exist; the base class
    // destructor would do it only after they are gone.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void MessageDialog::show (juce::Component* anchor)
{
    if (! hostLink.attach (anchor))
        return;

    hostComponent = hostLink.getHost();
    toFront (false);
}

juce::Component* MessageDialog::dismiss()
{
    // Read before the detach, which ends the parent link; null when the dialog is not on a host.
    auto* host = getParentComponent();
    hostLink.detach();
    hostComponent = nullptr;
    return host;
}

void MessageDialog::dismissAndNotify()
{
    // The callback may delete the dialog and onClose with it, so a local copy is run, and no
    // member is touched after the call.
    auto callback = onClose;
    dismiss();

    if (callback)
        callback();
}

void MessageDialog::resized()
{
    const auto m = makeDialogMetrics (getWidth());

    titleLabel.setFont (makeApplicationFont (getFontScale() * 20.0f * m.scale, juce::Font::bold));
    messageLabel.setFont (makeApplicationFont (getFontScale() * 16.0f * m.scale, juce::Font::plain));
    button.zoom = m.scale > 0.0f ? m.scale : 1.0f;
    button.repaint();

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 560, 280, m);

    // The bottom margin is half the others. With an inset of 20, a panel of 560 by 280 leaves a
    // content area of 520 by 250.
    auto content = panelBounds;
    content.setLeft (content.getX() + m.inset);
    content.setRight (content.getRight() - m.inset);
    content.setTop (content.getY() + m.inset);
    content.setBottom (content.getBottom() - m.inset / 2);
    content.setSize (juce::jmax (0, content.getWidth()), juce::jmax (0, content.getHeight()));

    // Cuts the title strip off content, so content now starts where the message does.
    titleLabel.setBounds (content.removeFromTop (juce::jmin (m.titleHeight, content.getHeight())));

    // Capping the button to the remaining area keeps it inside a very small panel, and keeps the
    // message height below from going negative.
    const int buttonWidth = juce::jmin (m.buttonWidth, content.getWidth());
    const int buttonHeight = juce::jmin (m.buttonHeight, content.getHeight());
    button.setBounds (content.getRight() - buttonWidth, content.getBottom() - buttonHeight, buttonWidth, buttonHeight);

    messageLabel.setBounds (content.getX(), content.getY(), content.getWidth(), button.getY() - content.getY());
}

void MessageDialog::paint (juce::Graphics& g)
{
    g.fillAll (scrimColour);
    g.setColour (panelColour);
    g.fillRoundedRectangle (panelBounds.toFloat(), 8.0f);
    g.setColour (borderColour);
    g.drawRoundedRectangle (panelBounds.toFloat(), 8.0f, 1.0f);
}

bool MessageDialog::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if ((code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey) && ! mods.isShiftDown()
        && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // onClose may have deleted the dialog by the time this returns, so only the constant
        // result may follow.
        dismissAndNotify();
        return true;
    }

    return false;
}

void MessageDialog::mouseDown (const juce::MouseEvent& e)
{
    // The press is converted to the dialog's coordinates, in which panelBounds is kept. A press on
    // the panel's own background does nothing.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        dismissAndNotify();
}
