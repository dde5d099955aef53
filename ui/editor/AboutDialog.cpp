/*
 * Builds and runs a modal-looking overlay: a scrim over the host with a centred panel of three
 * labels and a button. Attaching to the host and detaching from it go through hostLink, while
 * resized() works out the panel rectangle that both painting and the outside-press test rely on.
 * Texts and colours are read once in the constructor, so a theme or language change shows in a
 * newly made dialog.
 */
#include "ui/editor/AboutDialog.h"

#include "common/ProductVersion.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

namespace
{
const char* deliverableVersion (const juce::AudioProcessor& processor)
{
    using productversion::Deliverable;
    // Any wrapper other than VST3 reports the version of the standalone program.
    const auto plugin = processor.wrapperType == juce::AudioProcessor::wrapperType_VST3;
    return productversion::fullVersion (plugin ? Deliverable::pluginModule : Deliverable::standaloneProgram);
}
} // namespace

AboutDialog::AboutDialog (CorvaneAudioProcessor& p) : processor (p)
{
    titleLabel.setText ("Fellmoor", juce::dontSendNotification);
    versionLabel.setText (deliverableVersion (processor), juce::dontSendNotification);
    creditsLabel.setText (getCreditsText(), juce::dontSendNotification);

    for (auto* label : { &titleLabel, &versionLabel, &creditsLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false);
        addAndMakeVisible (*label);
    }

    closeButton.setButtonText (localise ("$locales.about.close", "Close"));
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    // The overlay takes clicks itself, so a press on the scrim reaches mouseDown() and not the
    // components underneath.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    colours = readOverlayDialogColours (processor, "$semantics.dialog.overlay.scrimStrong", juce::Colour (0x80000000));
    for (auto* label : { &titleLabel, &versionLabel, &creditsLabel })
        applyDialogTextColour (*label, colours);
    applyDialogButtonColours (closeButton, colours);
}

AboutDialog::~AboutDialog() { hostLink.detach(); }

juce::String AboutDialog::getCreditsText()
{
    return juce::StringArray ({ "Built with JUCE.",
                                "JUCE is copyright Raw Material Software Limited.",
                                "",
                                "VST is a trademark of Steinberg Media Technologies GmbH.",
                                "ASIO is a trademark and software of Steinberg Media Technologies GmbH." })
        .joinIntoString ("\n");
}

juce::String AboutDialog::localise (const juce::String& key, const juce::String& fallback) const
{
    const auto& manager = processor.getEditorSide().getResourceManager();
    if (auto* resolver = manager != nullptr ? manager->getPropertyResolver() : nullptr)
    {
        const auto text = resolver->resolve (key);
        // A result equal to the key counts as unresolved, so that a raw key is not shown to the
        // user.
        if (text.isNotEmpty() && text != key)
            return text;
    }

    return fallback;
}

void AboutDialog::show (juce::Component* anchor)
{
    if (! hostLink.attach (anchor))
        return;

    // Raises the dialog among its siblings without asking for keyboard focus.
    toFront (false);
}

void AboutDialog::dismiss() { hostLink.detach(); }

void AboutDialog::close()
{
    // The callback may destroy this dialog, so a local copy is called, as the last step, and no
    // member is touched afterwards. dismiss() alone does not call onClose.
    auto copy = onClose;
    dismiss();

    if (copy)
        copy();
}

void AboutDialog::resized()
{
    const auto m = makeDialogMetrics (getWidth());
    const auto fontScale = getFontScale() * m.scale;

    titleLabel.setFont (makeApplicationFont (fontScale * 28.0f, juce::Font::bold));
    versionLabel.setFont (makeApplicationFont (fontScale * 18.0f, juce::Font::plain));
    creditsLabel.setFont (makeApplicationFont (fontScale * 14.0f, juce::Font::plain));
    // A scale of zero would leave the button text without size, so the zoom falls back to 1.
    closeButton.zoom = m.scale > 0.0f ? m.scale : 1.0f;
    closeButton.repaint();

    panelBounds = computeDialogPanelBounds (getLocalBounds(), 620, 380, m);
    auto content = overlayDialogContentArea (panelBounds, m);
    const auto contentBottom = content.getBottom();
    const auto contentRight = content.getRight();

    // Rows from the top; the last ones give way on a short host.
    titleLabel.setBounds (content.removeFromTop (juce::jmin (m.titleHeight, content.getHeight())));
    versionLabel.setBounds (content.removeFromTop (juce::jmin (juce::roundToInt (34.0f * m.scale), content.getHeight())));
    creditsLabel.setBounds (content.removeFromTop (juce::jmin (juce::roundToInt (124.0f * m.scale), content.getHeight())));

    const int w = juce::jmin (m.buttonWidth, content.getWidth());
    // The height left under the rows limits the button, which keeps it clear of the credits: with
    // 20 pixels left and a button height of 30 it becomes 20 high.
    const int h = juce::jmin (m.buttonHeight, content.getHeight());
    closeButton.setBounds (contentRight - w, contentBottom - h, w, h);
}

void AboutDialog::paint (juce::Graphics& g) { paintOverlayDialog (g, panelBounds, colours); }

void AboutDialog::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted because panelBounds is in this component's coordinates. Presses
    // inside the panel leave the dialog open.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        close();
}

bool AboutDialog::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::escapeKey) || isUnmodifiedKey (key, juce::KeyPress::returnKey))
    {
        close();
        // Returning true marks the key as used; other keys are passed on to the parent components.
        return true;
    }

    return false;
}
