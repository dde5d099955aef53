/*
 * Runs a notification overlay through fade-in, hold, fade-out and hiding on a clock the test sets
 * by hand, and checks its text layout against sizes measured independently. Time moves only when a
 * test sets it and then advances the overlay, so no message loop or real waiting is needed. The
 * states depend on what earlier ticks found, so the times within a test have to rise in order. The
 * fixture creates a whole processor because the overlay gets its resources from the processor's
 * editor side.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/NotificationOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace notificationoverlaytest
{
/** The overlay on a clock the test moves. */
struct ClockedOverlay : NotificationOverlay
{
    using NotificationOverlay::NotificationOverlay;
    juce::int64 getCurrentTimeMs() const override { return now; }
    juce::int64 now = 1000;
};

struct Notifications : testing::Test
{
    Notifications()
    {
        overlay.setBounds (0, 0, 1000, 600);
    }

    // Times are milliseconds after the starting clock value of 1000, which is also when the first
    // notification is shown.
    void at (juce::int64 t)
    {
        overlay.now = 1000 + t;
        overlay.advance();
    }

    // The order of these members matters: they are destroyed from last to first, so the overlay
    // goes before the processor whose resource manager it points to, and the user data folder goes
    // last.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> owned { createPluginFilter() };
    CorvaneAudioProcessor& processor = dynamic_cast<CorvaneAudioProcessor&> (*owned);
    ClockedOverlay overlay { processor.getEditorSide().getResourceManager().get() };
};

// Measures the text on one line; the layout width of 10000 is large enough that the short title
// never wraps.
float laidOutWidth (const juce::String& text, const juce::Font& font)
{
    juce::AttributedString s;
    s.append (text, font);
    s.setJustification (juce::Justification::centred);
    juce::TextLayout layout;
    layout.createLayout (s, 10000.0f);
    return layout.getWidth();
}

TEST_F (Notifications, FadeInHoldAndFadeOutThenHide)
{
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.hitTest (10, 10));

    overlay.show ("Preset saved");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.isActive());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);

    struct Step
    {
        juce::int64 t;
        float alpha;
        bool fadingOut, active;
    };

    // The fade-in takes 150 ms, so 75 ms gives 0.5. The fade-out takes 600 ms from 1650, so 1950
    // is halfway and 2250 the end. At 1650 the alpha is still 1 although the fade-out has begun.
    const Step steps[] = {
        { 75, 0.5f, false, true },    { 150, 1.0f, false, true },  // full at 150: held from here
        { 1649, 1.0f, false, true },  { 1650, 1.0f, true, true },  // 1500 ms later the fade-out starts
        { 1950, 0.5f, true, true },   { 2250, 0.0f, true, false }, // gone after 600 ms
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.t);
        at (s.t);
        EXPECT_FLOAT_EQ (overlay.getAlpha(), s.alpha);
        EXPECT_EQ (overlay.isFadingOut(), s.fadingOut);
        EXPECT_EQ (overlay.isActive(), s.active);
        // The point (500, 5) is near the top edge, far from the centred panel: the whole overlay
        // takes the clicks, and passes them on again once it is inactive.
        EXPECT_EQ (overlay.hitTest (500, 5), s.active) << "clicks are swallowed while it runs";
    }

    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (Notifications, TheHoldCountsFromTheFirstTickThatFindsItFullyShown)
{
    overlay.show ("Late tick");
    at (400); // the timer was late: full opacity found only now
    EXPECT_FALSE (overlay.isFadingOut());
    // The hold runs 1500 ms from the tick at 400 and so ends at 1900. Counted from 150, when the
    // fade-in was due to end, it would be over at 1650 and this check would fail.
    at (1899);
    EXPECT_FALSE (overlay.isFadingOut());
    at (1900);
    EXPECT_TRUE (overlay.isFadingOut());
}

TEST_F (Notifications, ShowingAgainDuringTheFadeOutRestartsFromTransparent)
{
    overlay.show ("First");
    at (150);
    at (1650);
    // 150 ms into the 600 ms fade-out, so the old text is still mostly visible when the new one
    // arrives.
    at (1800);
    ASSERT_TRUE (overlay.isFadingOut());

    overlay.show ("Second");
    EXPECT_FALSE (overlay.isFadingOut());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_EQ (overlay.getLines(), juce::StringArray ("Second"));
    // Showing again restarted the fade-in at 1800, so 75 ms later it is half done.
    at (1875);
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.5f);
}

TEST_F (Notifications, AOneLinePanelFitsItsTitleAndIsCentred)
{
    overlay.show ("Saved");
    const auto title = overlay.getTitleFont();
    // The panel is the measured text plus 40 in both directions, with 4 more for the title row.
    // Fractions have to be dropped in the same places as in the overlay, or the bounds differ by a
    // pixel.
    const auto width = (int) std::ceil (laidOutWidth ("Saved", title)) + 40;
    const auto height = (int) (title.getHeight() + 4.0f) + 40;

    EXPECT_EQ (overlay.getPanelBounds(),
               juce::Rectangle<int> ((1000 - width) / 2, (600 - height) / 2, width, height));
    EXPECT_FLOAT_EQ (overlay.getBodyFont().getHeight() + 2.0f, title.getHeight());
}

TEST_F (Notifications, ALongBodyWrapsAtEightyPercentOfTheOverlay)
{
    overlay.show ("Title\r\n" + juce::String::repeatedString ("a long body line ", 40) + "\rlast");
    // A carriage return with line feed counts as one break, and a lone carriage return as one too,
    // which makes title, body and last line.
    EXPECT_EQ (overlay.getLines().size(), 3);
    EXPECT_EQ (overlay.getPanelBounds().getWidth(), 800);

    const auto height = overlay.getPanelBounds().getHeight();
    const auto titleRow = (int) (overlay.getTitleFont().getHeight() + 4.0f);
    // Only a lower bound, because the number of wrapped rows depends on the font. Unwrapped, the
    // two body lines would fill just two rows.
    EXPECT_GT (height, titleRow + 48 + 3 * (int) overlay.getBodyFont().getHeight()) << "wrapped onto several rows";
}

TEST (NotificationOverlayWithoutResources, RunsAndCatchesClicksButDrawsNothing)
{
    // Without a resource manager the overlay still becomes active and takes clicks, but it keeps
    // no lines of text.
    NotificationOverlay overlay (nullptr);
    overlay.setBounds (0, 0, 400, 300);
    overlay.show ("Nothing to draw with");
    EXPECT_TRUE (overlay.isActive());
    EXPECT_TRUE (overlay.getLines().isEmpty());
    EXPECT_TRUE (overlay.hitTest (1, 1));

    // The image starts fully transparent, so visible paint at its centre would raise the alpha
    // there above 0.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    overlay.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), 0);
}
} // namespace
