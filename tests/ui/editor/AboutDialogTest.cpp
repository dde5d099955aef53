/*
 * Checks AboutDialog against real processors: the texts it shows, its localised close button, the
 * keys that close it and how its rows share a low panel. The tests build a PlainHost, construct
 * the dialog from that host's processor, and call show with the host's anchor where visibility or
 * layout matters. Whatever the dialog should pick up, such as the wrapper type or a changed locale
 * file, is put in place before the dialog is constructed.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/AboutDialog.h"

#include <gtest/gtest.h>

namespace aboutdialogtest
{
using overlaytest::key;
using overlaytest::PlainHost;
using overlaytest::ResourceCopy;

TEST (AboutDialogs, ShowsTheNameTheDeliverablesVersionAndTheCredits)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* version;
    };

    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "1.0.9.4109" },
        { juce::AudioProcessor::wrapperType_VST3, "1.0.9.4110" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        PlainHost plain;
        // The wrapper type is a static setting that a processor reads while it is being
        // constructed, so it is set just before the host and put back to undefined straight after.
        // Otherwise processors built later would inherit this case's type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (plain.processor.wrapperType, c.wrapper);

        AboutDialog dialog (plain.processor);
        EXPECT_EQ (dialog.getTitleLabel().getText(), "Fellmoor");
        EXPECT_EQ (dialog.getVersionLabel().getText(), c.version);

        // Five lines are expected because the blank separator at index 2 counts as a line of its
        // own. The size is asserted first so that the indexed checks below have lines to look at.
        const auto credits = juce::StringArray::fromLines (dialog.getCreditsLabel().getText());
        ASSERT_EQ (credits.size(), 5);
        EXPECT_EQ (credits[0], "Built with JUCE.");
        EXPECT_TRUE (credits[1].contains ("JUCE")) << credits[1];
        EXPECT_EQ (credits[2], "");
        EXPECT_EQ (credits[3], "VST is a trademark of Steinberg Media Technologies GmbH.");
        EXPECT_EQ (credits[4], "ASIO is a trademark and software of Steinberg Media Technologies GmbH.");
        EXPECT_EQ (dialog.getCloseButton().getButtonText(), "Close");
    }
}

TEST (AboutDialogs, TheCloseTextComesFromTheLocaleOrFallsBackToClose)
{
    struct Case
    {
        const char* what;
        const char* replacement; // the "about:" block of the locale
        const char* expected;
    };

    const Case cases[] = {
        { "translated", "about:\n  close: \"Shut\"\n", "Shut" },
        { "missing", "about:\n  other: \"x\"\n", "Close" },
        { "empty", "about:\n  close: \"\"\n", "Close" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlainHost plain;
        ResourceCopy copy;
        const auto locale = copy.file ("locales/en-uk.yaml");
        auto text = locale.loadFileAsString();
        // Replacing text that is not there would change nothing, and the case would then run on
        // the unmodified locale. This assertion makes a changed locale layout fail here instead.
        ASSERT_TRUE (text.contains ("about:\n  close: \"Close\"\n"));
        ASSERT_TRUE (locale.replaceWithText (text.replace ("about:\n  close: \"Close\"\n", c.replacement)));
        ASSERT_TRUE (copy.commitInto (plain.processor));

        AboutDialog dialog (plain.processor);
        EXPECT_EQ (dialog.getCloseButton().getButtonText(), c.expected);
        // The first letter of the expected text picks the case: "Shut" starts with S, so the
        // lookup must find it. For the missing and the empty entry the caller's own fallback must
        // come back, so an empty string counts as no translation.
        EXPECT_EQ (dialog.localise ("$locales.about.close", "fallback"), *c.expected == 'S' ? "Shut" : "fallback");
    }
}

TEST (AboutDialogs, ReturnClosesLikeEscape)
{
    PlainHost plain;
    AboutDialog dialog (plain.processor);
    int closes = 0;
    dialog.onClose = [&] { ++closes; };

    for (const auto code : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        dialog.show (&plain.anchor);
        EXPECT_TRUE (dialog.keyPressed (key (code)));
        EXPECT_FALSE (dialog.isVisible());
    }
    EXPECT_EQ (closes, 2);

    dialog.show (&plain.anchor);
    // Calling the button's handler directly must reach the same onClose as the keys, taking the
    // count from 2 to 3.
    dialog.getCloseButton().onClick();
    EXPECT_EQ (closes, 3);
}

TEST (AboutDialogs, OnAShortHostTheCreditsGiveWayFirst)
{
    struct Case
    {
        int hostHeight;
        // Expected row heights, served in the order title, version, credits, button. At host
        // height 250 the content of 166 loses 40 and 34, which leaves 92 for the credits and 0 for
        // the button. At 150 the content of 66 leaves the version 26 after the title.
        int title, version, credits, close;
    };

    // At 1695 wide the scale is 1: rows of 40, 34 and 124 over a content of panel height - 36.
    const Case cases[] = {
        { 1000, 40, 34, 124, 42 },  // panel 380: content 344
        { 300, 40, 34, 124, 18 },   // panel 252: content 216, 18 left for the button
        { 250, 40, 34, 92, 0 },     // panel 202: content 166
        { 150, 40, 26, 0, 0 },      // panel 102: content 66
    };

    PlainHost plain;
    AboutDialog dialog (plain.processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostHeight);
        plain.host.setSize (1695, c.hostHeight);
        dialog.show (&plain.anchor);

        EXPECT_EQ (dialog.getTitleLabel().getHeight(), c.title);
        EXPECT_EQ (dialog.getVersionLabel().getHeight(), c.version);
        EXPECT_EQ (dialog.getCreditsLabel().getHeight(), c.credits);

        const auto panel = dialog.getPanelBounds();
        const auto& close = dialog.getCloseButton();
        EXPECT_EQ (close.getHeight(), c.close);
        // Only the button's height gives way. Its width and its bottom right corner are the same
        // in all four cases, even when the height is 0.
        EXPECT_EQ (close.getWidth(), 120);
        EXPECT_EQ (close.getRight(), panel.getRight() - 24);
        EXPECT_EQ (close.getBottom(), panel.getBottom() - 12) << "bottom right of the content";
    }
}
} // namespace
