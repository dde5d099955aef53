/*
 * Tests the progress dialog's moving segment, timer, layout and ways of closing. A fixture puts
 * the dialog over a host component of fixed size, which makes the expected pixel positions exact.
 * The segment is tested in two ways: by calling advance() by hand, where ticks can be counted, and
 * by running the message loop so that the real timer drives it. The cancel action decides both the
 * height of the panel and whether the user can close the dialog.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/ProgressDialog.h"

#include <gtest/gtest.h>

namespace progressdialogtest
{
using overlaytest::key;
using overlaytest::PlainHost;
using overlaytest::pressAt;

// The dialog is built on plain.processor, so plain is declared first and destroyed last. The
// constructor body sizes the host once both exist.
struct ProgressDialogs : testing::Test
{
    ProgressDialogs() { plain.host.setSize (1695, 1000); }

    PlainHost plain;
    std::unique_ptr<ProgressDialog> dialog = makeProgressDialog (plain.processor, "Checking for updates", "Please wait");
};

// No messages are pumped here, so the timer cannot add ticks of its own and the count stays exact.
TEST_F (ProgressDialogs, TheSegmentTurnsAfter84TicksAndNeverLeavesTheTrack)
{
    dialog->show (&plain.anchor);
    const auto track = dialog->getBarBounds().toFloat();
    ASSERT_GT (track.getWidth(), 0.0f);
    EXPECT_EQ (dialog->getSegmentBounds().getX(), track.getX()) << "starts at the left end";

    // Three sweeps, 252 ticks: the right end at 84, the left end at 168 and the right end again at
    // 252.
    for (int tick = 1; tick <= 84 * 3; ++tick)
    {
        dialog->advance();
        const auto segment = dialog->getSegmentBounds();
        ASSERT_GE (segment.getX(), track.getX()) << tick;
        // The small tolerance allows for float rounding when position and width are added up.
        ASSERT_LE (segment.getRight(), track.getRight() + 0.01f) << tick;
        ASSERT_EQ (segment.getWidth(), 0.25f * track.getWidth());

        if (tick == 83)
            EXPECT_EQ (dialog->getAnimationDirection(), 1.0f) << "still on its way out";
        if (tick == 84)
        {
            // Exact equality is meant: the position has to land on the end itself, not a rounding
            // error short of it, and the direction flips on that same tick.
            EXPECT_EQ (dialog->getAnimationPosition(), 1.0f);
            EXPECT_EQ (dialog->getAnimationDirection(), -1.0f);
            EXPECT_FLOAT_EQ (segment.getRight(), track.getRight()) << "at the right end";
        }
        if (tick == 168)
        {
            EXPECT_EQ (dialog->getAnimationPosition(), 0.0f) << "back at the left end";
            EXPECT_EQ (dialog->getAnimationDirection(), 1.0f);
        }
    }
}

TEST_F (ProgressDialogs, TheTimerSweepsWhileShownAndStopsOnDismiss)
{
    dialog->show (&plain.anchor);
    EXPECT_TRUE (dialog->isRunning());
    EXPECT_TRUE (dialog->isAnimating());
    EXPECT_FALSE (dialog->hasKeyboardFocus (true)) << "leaves the focus where it was";

    // Timer callbacks arrive through the message loop, so the segment moves only while messages
    // are pumped. The wait ends early once movement is seen.
    testsupport::pumpMessagesUntil ([&] { return dialog->getAnimationPosition() > 0.05f; }, 2000);
    EXPECT_GT (dialog->getAnimationPosition(), 0.05f);

    dialog->dismiss();
    EXPECT_FALSE (dialog->isRunning());
    EXPECT_FALSE (dialog->isAnimating());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    const auto stoppedAt = dialog->getAnimationPosition();
    // Gives a timer left running the time to move the segment and be noticed.
    testsupport::pumpMessagesFor (60);
    EXPECT_EQ (dialog->getAnimationPosition(), stoppedAt) << "no tick after dismiss";

    dialog->show (&plain.anchor);
    EXPECT_EQ (dialog->getAnimationPosition(), stoppedAt) << "shown again, it resumes where it stopped";
    EXPECT_TRUE (dialog->isAnimating());
}

TEST_F (ProgressDialogs, ANullAnchorLeavesItDetachedAndStill)
{
    dialog->show (nullptr);
    EXPECT_FALSE (dialog->isRunning());
    EXPECT_FALSE (dialog->isAnimating());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getHost(), nullptr);
}

TEST_F (ProgressDialogs, ACancelActionSetAfterShowShowsTheButtonAndGrowsThePanel)
{
    dialog->show (&plain.anchor);
    // Integer division rounds down: (1695 - 540) / 2 is 577, and the top is (1000 - 220) / 2 =
    // 390.
    EXPECT_EQ (dialog->getPanelBounds(), juce::Rectangle<int> ((1695 - 540) / 2, (1000 - 220) / 2, 540, 220));
    EXPECT_FALSE (dialog->getCancelButton().isVisible());
    // Without a button the bar sits on the content's bottom.
    EXPECT_EQ (dialog->getBarBounds().getBottom(), dialog->getPanelBounds().getBottom() - 24);

    int cancels = 0;
    dialog->setCancelButton ("Stop", [&] { ++cancels; });
    const auto panel = dialog->getPanelBounds();
    // The panel grows by 40 and stays centred, so its top moves up from 390 to 370 while the
    // dialog is open.
    EXPECT_EQ (panel, juce::Rectangle<int> ((1695 - 540) / 2, (1000 - 260) / 2, 540, 260));

    auto& button = dialog->getCancelButton();
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Stop");
    // Counting up from the panel's bottom at 630: the button spans 564 to 606, a gap of 8 follows,
    // the bar spans 544 to 556, and the message ends at 544.
    const auto bar = dialog->getBarBounds();
    EXPECT_EQ (bar.getHeight(), 12);
    EXPECT_EQ (bar.getWidth(), 540 - 48);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (panel.getRight() - 24 - 120, bar.getBottom() + 8, 120, 42));
    EXPECT_EQ (button.getBottom(), panel.getBottom() - 24);
    EXPECT_EQ (dialog->getMessageLabel().getBottom(), bar.getY()) << "the bar right under the message";

    button.onClick();
    // One click runs the action once and also closes the dialog.
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (dialog->isRunning());

    // An empty action hides the button again.
    dialog->setCancelButton ("Stop", nullptr);
    EXPECT_FALSE (button.isVisible());
    // The panel shrinks back even though the dialog is already closed.
    EXPECT_EQ (dialog->getPanelBounds().getHeight(), 220);
}

TEST_F (ProgressDialogs, WithoutACancelActionOnlyTheOwnerClosesIt)
{
    dialog->show (&plain.anchor);

    // An unused Escape returns false, which leaves the key to other components.
    EXPECT_FALSE (dialog->keyPressed (key (juce::KeyPress::escapeKey)));
    dialog->mouseDown (pressAt (*dialog, { 2, 2 }));
    dialog->cancel(); // nothing to run, but the owner may still close it this way
    EXPECT_FALSE (dialog->isRunning());

    dialog->show (&plain.anchor);
    // The first press was followed by cancel(), which hid its effect. Here the press stands alone:
    // a point outside the panel must leave the dialog open.
    dialog->mouseDown (pressAt (*dialog, { 2, 2 }));
    EXPECT_TRUE (dialog->isRunning());
    EXPECT_TRUE (dialog->isVisible());
}

TEST_F (ProgressDialogs, APanelTooSmallGivesWayFromTheMessage)
{
    int cancels = 0;
    dialog->setCancelButton ("Cancel", [&] { ++cancels; });
    // Far lower than the rows need, so something has to shrink. The message goes first, down to
    // zero height.
    plain.host.setSize (600, 60);
    dialog->show (&plain.anchor);

    const auto m = makeDialogMetrics (600);
    EXPECT_EQ (dialog->getMessageLabel().getHeight(), 0);
    EXPECT_EQ (dialog->getBarBounds().getHeight(), juce::roundToInt (12.0f * m.scale)) << "the bar keeps its height";
    // The button may shrink too, but its height must not turn negative.
    EXPECT_GE (dialog->getCancelButton().getHeight(), 0);
}
} // namespace
