/*
 * Tests two dialogs that ask for a line of text: one for preset names, which refuses a blank entry
 * and stays open, and a general one, which submits even an empty text. Text is put into the field
 * and confirmed by the button or by Return, and the callbacks record what was handed over. Return
 * and focus work through posted messages, so these tests pump the message loop before looking at
 * the outcome. Layout, the length cap and early destruction are covered as well.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/PresetNameDialog.h"
#include "ui/editor/TextInputDialog.h"

#include <gtest/gtest.h>

#include <optional>

namespace textentrydialogstest
{
using overlaytest::key;
using overlaytest::PlainHost;

// Both callbacks write into the fixture, so a test can tell a save from a cancel and count each.
struct PresetNameDialogs : testing::Test
{
    PresetNameDialogs()
    {
        dialog->setOnSave ([this] (const juce::String& name) { saved.push_back (name); });
        dialog->setOnCancel ([this] { ++cancels; });
    }

    /** Return in the field, delivered as the field delivers it: by a posted message. */
    void pressReturnInField()
    {
        dialog->getNameEditor().keyPressed (key (juce::KeyPress::returnKey));
        testsupport::pumpMessagesFor (30);
    }

    PlainHost plain;
    std::unique_ptr<PresetNameDialog> dialog =
        std::make_unique<PresetNameDialog> (plain.processor, "Save Preset", "Preset name...", "Save", "Cancel");
    std::vector<juce::String> saved;
    int cancels = 0;
};

TEST_F (PresetNameDialogs, SaveHandsOverTheTrimmedNameAndIgnoresABlankOne)
{
    struct Case
    {
        const char* typed;
        // No value means that the name must be refused.
        std::optional<const char*> saved;
    };

    // Trimming affects the ends alone: "  Warm  Pad  " keeps its two inner spaces.
    const Case cases[] = {
        { "", std::nullopt },
        { "    ", std::nullopt },
        { " \t\n ", std::nullopt },
        { "Pad", "Pad" },
        { "  Warm  Pad  ", "Warm  Pad" },
        { "a/b:c?", "a/b:c?" }, // a safe file name is the browser's business
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\"");
        for (const bool byReturn : { false, true })
        {
            saved.clear();
            // After a refused name the dialog is still open, so the next round calls show() on a
            // visible dialog, which has to work too.
            dialog->show (&plain.anchor);
            dialog->getNameEditor().setText (c.typed, true);

            if (byReturn)
                pressReturnInField();
            else
                dialog->getSaveButton().onClick();

            if (c.saved)
            {
                // Comparing the whole list also catches a name that is saved twice.
                EXPECT_EQ (saved, std::vector<juce::String> { *c.saved });
                EXPECT_FALSE (dialog->isVisible());
            }
            else
            {
                EXPECT_TRUE (saved.empty());
                EXPECT_TRUE (dialog->isVisible()) << "stays open";
                EXPECT_EQ (dialog->getNameEditor().getText(), c.typed) << "field unchanged";
            }
        }
    }
    // Neither saving nor refusing a name may count as a cancel.
    EXPECT_EQ (cancels, 0);
}

TEST_F (PresetNameDialogs, TheFieldTakesAtMost256Characters)
{
    auto& field = dialog->getNameEditor();
    // insertTextAtCaret takes the path of typed text, through the field's input filter. Of the 300
    // characters the first 256 stay.
    field.insertTextAtCaret (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (field.getText().length(), 256);

    field.insertTextAtCaret ("y");
    EXPECT_EQ (field.getText(), juce::String::repeatedString ("x", 256)) << "typing beyond the cap is dropped";

    field.setText ({}, true);
    // Characters of several UTF-8 bytes show that the filter limits the length and not the kind of
    // character.
    field.insertTextAtCaret (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac ~"));
    EXPECT_EQ (field.getText(), juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac ~")) << "any character is admitted";
}

TEST_F (PresetNameDialogs, RowsSitTitleFieldAndButtonsSaveThenCancel)
{
    plain.host.setSize (1695, 1000);
    dialog->show (&plain.anchor);
    const auto panel = dialog->getPanelBounds();
    EXPECT_EQ (panel, juce::Rectangle<int> ((1695 - 620) / 2, (1000 - 280) / 2, 620, 280));

    // The sides and top have an inset of 24, the bottom 12. The panel starts at 537, 360, so x0 is
    // 561, y0 is 384 and bottom is 628. The width is 620 - 48 = 572.
    const int x0 = panel.getX() + 24, y0 = panel.getY() + 24, w0 = 572, bottom = panel.getBottom() - 12;
    EXPECT_EQ (dialog->getTitleLabel().getBounds(), juce::Rectangle<int> (x0, y0, w0, 40));
    EXPECT_EQ (dialog->getNameEditor().getBounds(), juce::Rectangle<int> (x0, y0 + 40, w0, 52));
    EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (x0 + w0 - 120, bottom - 42, 120, 42));
    // 248 is two buttons of 120 and a gap of 8: Save spans 885 to 1005 and Cancel starts at 1013.
    EXPECT_EQ (dialog->getSaveButton().getBounds(), juce::Rectangle<int> (x0 + w0 - 248, bottom - 42, 120, 42));

    // Narrow: the order holds, Cancel flush right.
    plain.host.setSize (200, 400);
    // The host was resized with the dialog open and show() is not called again, so the layout has
    // to follow the host by itself.
    const auto& save = dialog->getSaveButton();
    const auto& cancel = dialog->getCancelButton();
    EXPECT_LT (save.getRight(), cancel.getX());
    EXPECT_EQ (cancel.getRight(), dialog->getPanelBounds().getRight() - makeDialogMetrics (200).inset);
}

TEST_F (PresetNameDialogs, ThePlaceholderShowsInTheEmptyField)
{
    EXPECT_EQ (dialog->getNameEditor().getTextToShowWhenEmpty(), "Preset name...");
    EXPECT_EQ (dialog->getPlaceholderText(), "Preset name...");
}

TEST_F (PresetNameDialogs, DestroyedBeforeTheFocusMessageArrivesNothingHappens)
{
    dialog->show (&plain.anchor);
    // Destroyed before the message loop has run, so whatever show() posted arrives afterwards and
    // must cope with the dialog being gone.
    dialog.reset();
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (plain.host.getNumChildComponents(), 1);
}

TEST_F (PresetNameDialogs, TheFieldGetsTheFocusOnceShownOnScreen)
{
    // Keyboard focus needs a real window, so the host is put on the desktop first.
    plain.host.addToDesktop (0);
    plain.host.setVisible (true);
    testsupport::pumpMessagesFor (50);
    dialog->show (&plain.anchor);

    // The result is not checked here, because the system may refuse the window focus. That case is
    // skipped below instead of failing.
    testsupport::pumpMessagesUntil ([&] { return dialog->getNameEditor().hasKeyboardFocus (false); }, 1000);
    auto* peer = plain.host.getPeer();
    ASSERT_NE (peer, nullptr);
    if (! peer->isFocused())
        GTEST_SKIP() << "the display gives the window no input focus";
    EXPECT_TRUE (dialog->getNameEditor().hasKeyboardFocus (false));
    plain.host.removeFromDesktop();
}

TEST (TextInputDialogs, SubmitsTheTrimmedTextEvenWhenEmptyAndCancelsOnEscape)
{
    PlainHost plain;
    TextInputDialog dialog (plain.processor, "Rename", "New name", "OK", "Cancel");
    std::vector<juce::String> submitted;
    int cancels = 0;
    dialog.onSubmit = [&] (const juce::String& text) { submitted.push_back (text); };
    dialog.onCancel = [&] { ++cancels; };

    // Unlike the preset dialog, blank input is submitted as an empty string and closes the dialog.
    for (const auto* typed : { "", "   ", "  two words " })
    {
        dialog.show (&plain.anchor);
        dialog.getTextEditor().setText (typed, true);
        dialog.getSubmitButton().onClick();
        EXPECT_FALSE (dialog.isVisible());
    }
    EXPECT_EQ (submitted, (std::vector<juce::String> { "", "", "two words" }));

    // Return in the field submits as the button does; the dialog itself leaves Return alone.
    dialog.show (&plain.anchor);
    dialog.getTextEditor().setText ("typed", true);
    EXPECT_FALSE (dialog.keyPressed (key (juce::KeyPress::returnKey)));
    dialog.getTextEditor().keyPressed (key (juce::KeyPress::returnKey));
    // The field reports Return by a posted message, so the submission is not there until messages
    // are pumped.
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (submitted.back(), "typed");

    dialog.show (&plain.anchor);
    EXPECT_TRUE (dialog.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);
    // Three submissions by button and one by Return make four. Escape has added none.
    EXPECT_EQ (submitted.size(), 4u);

    dialog.getTextEditor().insertTextAtCaret (juce::String::repeatedString ("z", 400));
    // The general dialog has the same cap, and it holds while the dialog is closed too.
    EXPECT_EQ (dialog.getTextEditor().getText().length(), 256);
}
} // namespace
