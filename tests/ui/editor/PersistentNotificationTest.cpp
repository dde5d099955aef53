/*
 * Drives the notification overlay directly, without an editor around it, and checks its layout,
 * mouse and key handling, and fade. The fixture gives the overlay a fixed 1130 by 683 area and
 * counts dismiss callbacks, so a test can tell a close made by the user from a plain hide. A test
 * calls show first, then reads the bounds or sends events; sizes are worked out from the overlay's
 * own fonts, which keeps the expectations independent of the installed typefaces. The fade test
 * needs a running message loop, because a timer moves the alpha.
 */
#include "OverlayTestSupport.h"

#include "ui/editor/PersistentNotificationOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace persistentnotificationtest
{
using overlaytest::key;
using overlaytest::pressAt;

/** The laid-out height of a text at a width, as the overlay measures its body. */
int bodyHeight (const juce::String& text, const juce::Font& font, float width)
{
    juce::AttributedString a;
    a.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (a, width);
    // Rounded up, so a fractional line height still gets a whole pixel row.
    return (int) std::ceil (layout.getHeight());
}

struct PersistentNotifications : testing::Test
{
    PersistentNotifications()
    {
        overlay.setBounds (0, 0, 1130, 683);
        overlay.setVisible (true);
        overlay.onDismiss = [this] { ++dismissals; };
    }

    // Must stay above the overlay, which is constructed from its processor and has to be destroyed
    // before it.
    editortest::ProcessorInFreshHome fixture;
    PersistentNotificationOverlay overlay { fixture.processor };
    int dismissals = 0;
};

TEST_F (PersistentNotifications, OneAndTwoLineHeights)
{
    overlay.show ("Started");
    const auto titleRow = (int) (overlay.getTitleFont().getHeight() + 4.0f);
    const auto one = overlay.getPanelBounds();
    EXPECT_EQ (one.getHeight(), titleRow + 40);
    // Centre of the overlay in whole pixels: 1130 / 2 = 565 and 683 / 2 = 341.
    EXPECT_EQ (one.getCentre(), juce::Point<int> (565, 341));

    overlay.show ("Started\r\nThe pipe is open");
    const auto two = overlay.getPanelBounds();
    EXPECT_EQ (overlay.getLines(), juce::StringArray ({ "Started", "The pipe is open" }));
    // The text width is taken from the finished panel, whose width includes 72 pixels beyond the
    // text in this uncapped case.
    const auto body = bodyHeight ("The pipe is open", overlay.getBodyFont(), (float) (two.getWidth() - 72));
    EXPECT_GT (body, 0);
    EXPECT_EQ (two.getHeight(), titleRow + 48 + body);
    EXPECT_EQ (overlay.getCloseBounds(), juce::Rectangle<int> (two.getRight() - 32, two.getY() + 8, 24, 24));
}

TEST_F (PersistentNotifications, ALongTextIsCappedAtEightTenthsOfTheWidth)
{
    const auto longLine = juce::String::repeatedString ("very long words ", 60);
    overlay.show (longLine + "\n" + longLine);

    const auto panel = overlay.getPanelBounds();
    // 1130 * 0.8 = 904, the number the body width below starts from.
    EXPECT_EQ (panel.getWidth(), (int) (1130 * 0.8f));
    // The body wraps at the cap less 40.
    EXPECT_EQ (panel.getHeight(), (int) (overlay.getTitleFont().getHeight() + 4.0f) + 48
                                      + bodyHeight (longLine, overlay.getBodyFont(), (float) (904 - 40)));
    // Shows that the body really wrapped; the exact height above would also match a body laid out
    // on one line.
    EXPECT_GT (panel.getHeight(), 3 * (int) overlay.getBodyFont().getHeight());
}

TEST_F (PersistentNotifications, TheCloseAreaReachesFourPixelsBeyondTheButton)
{
    struct Case
    {
        juce::Point<int> offset; // from the close button's top-left
        bool closes;
    };

    // The button is 24 pixels square and grows by 4 on each side, so offsets from -4 to 27 close
    // it on both axes. -5 and 28 are the first ones outside.
    const Case cases[] = {
        { { 12, 12 }, true }, { { -4, -4 }, true }, { { 27, 27 }, true }, { { -5, 10 }, false },
        { { 10, 28 }, false }, { { 28, 0 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset.toString());
        dismissals = 0;
        // Shown afresh for each case, because a closing case leaves the overlay hidden.
        overlay.show ("Notice\nbody");
        const auto at = overlay.getCloseBounds().getTopLeft() + c.offset;

        overlay.mouseDown (pressAt (overlay, at));
        EXPECT_EQ (dismissals, c.closes ? 1 : 0);
        EXPECT_EQ (overlay.active, ! c.closes);
        EXPECT_EQ (overlay.isVisible(), ! c.closes);
    }
}

TEST_F (PersistentNotifications, WhileShownEveryClickIsSwallowed)
{
    EXPECT_FALSE (overlay.hitTest (100, 100)) << "idle: clicks pass through";

    overlay.show ("Notice");
    // Two opposite corners and the panel's middle: even a click on the panel itself does not
    // dismiss, as long as it misses the close area.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (1129, 682), overlay.getPanelBounds().getCentre() })
    {
        EXPECT_TRUE (overlay.hitTest (p.x, p.y));
        overlay.mouseDown (pressAt (overlay, p));
    }
    EXPECT_TRUE (overlay.active);
    EXPECT_EQ (dismissals, 0);
}

TEST_F (PersistentNotifications, EscapeAndReturnCloseAndModifiedKeysPassOn)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };

    const Case cases[] = {
        { key (juce::KeyPress::escapeKey), true },
        { key (juce::KeyPress::returnKey), true },
        { key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier), false },
        { key (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier), false },
        { key (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier), false },
        { key ('x'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        dismissals = 0;
        overlay.show ("Notice");
        EXPECT_EQ (overlay.keyPressed (c.key), c.closes);
        EXPECT_EQ (dismissals, c.closes ? 1 : 0);
        EXPECT_EQ (overlay.active, ! c.closes);
    }

    // The last case, a plain 'x', left the overlay shown and the count at 0, so this hides a live
    // notification.
    overlay.hide();
    EXPECT_FALSE (overlay.active);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (dismissals, 0) << "hide tells nobody";
}

TEST_F (PersistentNotifications, ASecondShowRestartsTheFade)
{
    overlay.show ("First");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return overlay.alpha >= 1.0f; }, 2000));
    EXPECT_FALSE (overlay.isTimerRunning()) << "stops once faded in";

    overlay.show ("Second\nline");
    // Read before any message is pumped, so show itself must have reset the alpha.
    EXPECT_EQ (overlay.alpha, 0.0f);
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getLines()[0], "Second");

    // The fade follows the wall clock: 150 ms, whatever the tick rate.
    overlay.showTimeMs = juce::Time::currentTimeMillis() - 75;
    testsupport::pumpMessagesUntil ([&] { return overlay.alpha > 0.0f; }, 500);
    EXPECT_GE (overlay.alpha, 0.45f);
    EXPECT_LT (overlay.alpha, 1.0f);
}

TEST_F (PersistentNotifications, AnEmptyTextDrawsNothingAndKeepsTheLayout)
{
    overlay.show ("Shown");
    const auto panel = overlay.getPanelBounds();
    // Replaces the text while the notification is up: the lines go, but the panel keeps the bounds
    // computed for "Shown" and the overlay stays active.
    overlay.show ("");
    EXPECT_TRUE (overlay.getLines().isEmpty());
    EXPECT_EQ (overlay.getPanelBounds(), panel);
    EXPECT_TRUE (overlay.active);
}
} // namespace
