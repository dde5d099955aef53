/*
 * Exercises the message dialog inside a real editor: where it attaches, which input closes it, who
 * may delete it, and how it is laid out, coloured and painted. Every test gets a fresh fixture
 * whose window component is the editor's parent. A dialog is opened either by showFromTab, where
 * the test owns it and counts its closes, or by the editor's showMessage, where the test reaches
 * it through the editor. The fixture matches the sizes of window and editor only once, so tests
 * that need another size set both before showing a dialog.
 */
#include "EditorTestSupport.h"

#include "support/ProcessorResources.h"
#include "ui/editor/EditorUtilities.h"
#include "ui/editor/MessageDialog.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "processor/ThemeTint.h"

#include <gtest/gtest.h>

namespace messagedialogtest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

// Builds a single press without modifiers or movement. The same point serves as current and as
// mouse-down position, and c is both the event's component and its originator, so the position is
// relative to c.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> position)
{
    const auto p = position.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

// Members are destroyed in reverse order: the editor goes first, then its parent window, then the
// processor. Declaring editor before fixture would let it outlive its processor.
struct MessageDialogs : testing::Test
{
    MessageDialogs()
    {
        editor = fixture.openEditor();
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
    }

    /** A dialog shown from a tab, counting its close callbacks. */
    std::unique_ptr<MessageDialog> showFromTab()
    {
        // The caller owns the dialog. Closing it only detaches and hides it; the unique_ptr frees
        // it at the end of the test or loop pass.
        auto dialog = std::make_unique<MessageDialog> (fixture.processor, "Title", "Message", "OK");
        dialog->onClose = [this] { ++closes; };
        dialog->show (editor->getMainTabs()->getCurrentContentComponent());
        return dialog;
    }

    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    juce::Component window; // stands in for the host's window
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
    int closes = 0;
};

TEST_F (MessageDialogs, ShownFromATabItSitsOnTheZoomedContent)
{
    auto dialog = showFromTab();
    // The anchor was the current tab's content, yet the host is the editor's content component,
    // which the dialog covers completely.
    EXPECT_EQ (dialog->getHostComponent(), editor->getContentComponent());
    EXPECT_EQ (dialog->getParentComponent(), editor->getContentComponent());
    EXPECT_EQ (dialog->getBounds(), editor->getContentComponent()->getLocalBounds());
    EXPECT_TRUE (dialog->isVisible());
}

TEST_F (MessageDialogs, ShownWithTheEditorItCoversTheEditorsWindow)
{
    editor->showMessage ("Title", "Message");
    auto* dialog = editor->getMessageDialog();
    ASSERT_NE (dialog, nullptr);
    // The host is the editor's parent here, not the content component that hosts dialogs shown
    // from a tab.
    EXPECT_EQ (dialog->getHostComponent(), &window);
    EXPECT_EQ (dialog->getButton().getButtonText(), "OK");

    // Without any parent the component itself hosts it.
    juce::Component lone;
    lone.setSize (300, 200);
    // Declared after lone, so it is destroyed first, while its host still exists.
    MessageDialog loneDialog (fixture.processor, "T", "M", "OK");
    loneDialog.show (&lone);
    EXPECT_EQ (loneDialog.getHostComponent(), &lone);

    loneDialog.show (nullptr);
    EXPECT_EQ (loneDialog.getHostComponent(), &lone) << "a null anchor changes nothing";
}

TEST_F (MessageDialogs, EscapeOrReturnClosesOnceAndModifiedReturnDoesNothing)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };

    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress ('a'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // The counter belongs to the fixture and carries over between cases, so it is zeroed for
        // the exact count below.
        closes = 0;
        auto dialog = showFromTab();

        // The return value is true exactly when the dialog closes; a key that returns false stays
        // available to other components.
        EXPECT_EQ (dialog->keyPressed (c.key), c.closes);
        EXPECT_EQ (closes, c.closes ? 1 : 0);
        EXPECT_EQ (dialog->getParentComponent() == nullptr, c.closes);
        EXPECT_EQ (dialog->isVisible(), ! c.closes);
    }
}

TEST_F (MessageDialogs, APressOnTheScrimClosesAndOnThePanelDoesNot)
{
    auto dialog = showFromTab();
    const auto panel = dialog->getPanelBounds();

    // mouseDown is called directly, without hit testing, so the dialog itself has to compare the
    // point with its panel.
    dialog->mouseDown (pressAt (*dialog, panel.getCentre()));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (dialog->isVisible());

    // The message text takes the press itself and leaves the dialog open.
    const auto& message = dialog->getMessageLabel();
    EXPECT_EQ (dialog->getComponentAt (message.getBounds().getCentre()), &message);

    // Five pixels left of the panel is already scrim. The y coordinate still lies within the
    // panel's range, so being outside on one axis is enough.
    dialog->mouseDown (pressAt (*dialog, { panel.getX() - 5, panel.getY() }));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
}

TEST_F (MessageDialogs, TheButtonClosesAndTheCallbackMayDeleteTheDialog)
{
    auto dialog = showFromTab();
    // Ownership passes to the callback, because a unique_ptr that still held the dialog would
    // delete it a second time.
    auto* raw = dialog.release();
    raw->onClose = [raw, this]
    {
        // Counting comes first, as the delete can take this lambda and its captures with the
        // dialog that stores it.
        ++closes;
        delete raw;
    };

    // A SafePointer turns null when its component is deleted, so the deletion can be observed
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> watch (raw);
    raw->getButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the callback can
    // happen.
    testsupport::pumpMessagesUntil ([&] { return watch == nullptr; }, 1000);
    EXPECT_EQ (watch, nullptr);
    EXPECT_EQ (closes, 1);
}

TEST_F (MessageDialogs, ASecondMessageReplacesTheFirst)
{
    editor->showMessage ("First", "one");
    juce::Component::SafePointer<MessageDialog> first (editor->getMessageDialog());

    editor->showMessage ("Second", "two");
    // No messages are pumped in between, so the first dialog has to be deleted during the second
    // showMessage call itself.
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (editor->getMessageDialog()->getTitleLabel().getText(), "Second");

    // Counting on the host would reveal a dialog left attached after the editor stopped pointing
    // to it.
    int dialogsOnHost = 0;
    for (auto* child : window.getChildren())
        dialogsOnHost += dynamic_cast<MessageDialog*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (dialogsOnHost, 1);
}

TEST_F (MessageDialogs, At1695PixelsThePanelHasItsBaseGeometry)
{
    window.setSize (1695, 1000);
    editor->setSize (1695, 1000);
    auto dialog = showFromTab();

    const auto panel = dialog->getPanelBounds();
    // Centred with integer division: x = 1135 / 2 = 567 and y = 720 / 2 = 360, so the panel spans
    // 567 to 1127 across and 360 to 640 down.
    EXPECT_EQ (panel, juce::Rectangle<int> ((1695 - 560) / 2, (1000 - 280) / 2, 560, 280));
    EXPECT_EQ (dialog->getButton().zoom, 1.0f);

    // The title starts 24 pixels inside the panel, at (591, 384), and its width is 560 - 2 * 24 =
    // 512.
    EXPECT_EQ (dialog->getTitleLabel().getBounds(), juce::Rectangle<int> (panel.getX() + 24, panel.getY() + 24, 512, 40));
    // Placed from the panel's bottom right corner: x = 1127 - 24 - 120 = 983 and y = 640 - 12 - 42
    // = 586.
    EXPECT_EQ (dialog->getButton().getBounds(),
               juce::Rectangle<int> (panel.getRight() - 24 - 120, panel.getBottom() - 12 - 42, 120, 42));
    // The message fills the space between title and button: from 384 + 40 = 424 down to 586, which
    // is 162 pixels.
    EXPECT_EQ (dialog->getMessageLabel().getBounds(),
               juce::Rectangle<int> (panel.getX() + 24, panel.getY() + 64, 512, panel.getBottom() - 12 - 42 - (panel.getY() + 64)));
}

TEST_F (MessageDialogs, ASmallHostScalesTheDialogDown)
{
    window.setSize (700, 500);
    editor->setSize (700, 500);
    auto dialog = showFromTab();

    // The expectations are computed from the width of 700 instead of written out, so they follow
    // the scaling rule but fail for a dialog that ignores its host's width.
    const auto m = makeDialogMetrics (700);
    EXPECT_FLOAT_EQ (dialog->getButton().zoom, m.scale);
    EXPECT_EQ (dialog->getButton().getWidth(), m.buttonWidth);
    EXPECT_EQ (dialog->getButton().getHeight(), m.buttonHeight);
    EXPECT_EQ (dialog->getPanelBounds(), computeDialogPanelBounds (dialog->getLocalBounds(), 560, 280, m));
}

TEST_F (MessageDialogs, ThemedColoursComeFromTheDialogTokens)
{
    auto dialog = showFromTab();
    auto* resolver = testsupport::resourcesOf (fixture.processor).getPropertyResolver();
    ASSERT_NE (resolver, nullptr);
    auto& p = fixture.processor;
    // A token resolves to the untinted colour, while the dialog uses the tinted one, so the
    // expectation applies the processor's current tint colour and amount.
    auto themed = [&] (const char* token)
    { return tintColour (resolver->resolveColour (token), p.getThemeTint().getEffectiveColour(), p.getThemeTint().getEffectiveAmount()); };
    EXPECT_EQ (dialog->getScrimColour(), themed ("$semantics.dialog.overlay.scrimStrong"));
    EXPECT_EQ (dialog->getPanelColour(), themed ("$semantics.dialog.panel.background"));
}
} // namespace

namespace messagedialogtest
{
TEST_F (MessageDialogs, DrawsItsPanelOverTheDimmedEditor)
{
    window.setSize (1695, 1000);
    editor->setSize (1695, 1000);
    // Taken before the dialog exists, as the reference for what lies under the scrim.
    const auto before = window.createComponentSnapshot (window.getLocalBounds());

    editor->showMessage ("Resource Loading Error", "Failed to load UI resources.\n\nThe Main tab will be unavailable.");
    auto* dialog = editor->getMessageDialog();
    const auto image = window.createComponentSnapshot (window.getLocalBounds());

    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("message_dialog.png");
    // FileOutputStream appends to an existing file, so an image from an earlier run has to go
    // first.
    png.deleteFile();
    juce::FileOutputStream out (png);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    const auto panel = dialog->getPanelBounds();
    EXPECT_NE (dialog->getPanelColour(), juce::Colour (0xffff00ff)) << "the shipped themes give the dialog roles";
    // Five pixels from the left edge is within the panel's 24-pixel inset, where neither text nor
    // button covers the background.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 5, panel.getCentreY()), dialog->getPanelColour());

    const auto outside = juce::Point<int> (panel.getX() - 10, panel.getCentreY());
    // Computes the blend of scrim and old pixel by hand. The renderer may round differently, hence
    // the tolerance of 1 per channel.
    const auto dimmed = before.getPixelAt (outside.x, outside.y).overlaidWith (dialog->getScrimColour());
    const auto shown = image.getPixelAt (outside.x, outside.y);
    EXPECT_NEAR (shown.getRed(), dimmed.getRed(), 1);
    EXPECT_NEAR (shown.getGreen(), dimmed.getGreen(), 1);
    EXPECT_NEAR (shown.getBlue(), dimmed.getBlue(), 1);
}
} // namespace
