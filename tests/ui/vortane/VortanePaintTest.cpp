/*
 * Paints the editor into an image and compares pixels with the colours of its scheme. The fixture
 * ties a unit and an editor to a probe scheme; tests change the unit or the scheme, render, and
 * look at places found from radius and angle. Where the unit is written directly, the next render
 * has to pick up the change by itself. The rubber band test and the last one work through mouse
 * events instead, and the last one also shows the drawn unit in a thumbnail.
 */
#include "VortaneTestSupport.h"

#include <gtest/gtest.h>

namespace vortanepainttest
{
using namespace vortanetest;

struct VortanePaint : ::testing::Test
{
    VortanePaint() { editor.setColourScheme (scheme); }

    juce::Point<float> at (float r, float a) const { return polar (editor, r, a); }

    void useScheme (const VortaneColourScheme& s)
    {
        // Keeps the fixture's copy equal to what the editor paints with, since tests compare
        // pixels with it.
        scheme = s;
        editor.setColourScheme (s);
    }

    /** Whether some pixel along the segment is near the colour. */
    static bool colourAlong (const juce::Image& image, juce::Point<float> from, juce::Point<float> to,
                             juce::Colour colour, int tolerance = 60)
    {
        // Leaves out 15 percent at each end, so that marks drawn at the end points can't pass for
        // the line's own colour.
        for (float t = 0.15f; t <= 0.85f; t += 0.01f)
            if (colourNear (image, from + (to - from) * t, colour, 1, tolerance))
                return true;
        return false;
    }

    VortaneColourScheme scheme = probeScheme();
    VortaneData unit;
    VortaneEditorComponent editor { unit, false };
};

TEST_F (VortanePaint, LonePointIsADotThatDoesNotTurn)
{
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.5f, 1.0f));
    VortaneVoiceRecord voice;
    // A dot that turned would show at angle 1.0 - 1.2 = -0.2, which is where the second check
    // below looks.
    voice.rotationAngle = 1.2f;
    voice.isRotationActive = true;
    editor.setVoiceDisplay (&voice, true);

    const auto image = render (editor);
    EXPECT_TRUE (colourNear (image, at (0.5f, 1.0f), scheme.pathAttackPoint, 2, 30));
    EXPECT_FALSE (colourNear (image, at (0.5f, 1.0f - 1.2f), scheme.pathAttackPoint, 4, 60));
}

TEST_F (VortanePaint, HalfScaleShadesInReliefAndDrawsBandEdgesWhenFlat)
{
    unit.setScale (0.5f);
    // A band of half size around the middle of 0 to 1 ends at 0.75, which lands at radius 0.75 *
    // 0.805 + 0.12, about 0.724. At full scale the end is 1 and the radius 0.925, the one checked
    // as unlit below. The samples at 0.6 and 0.85 lie on either side of 0.724.
    const auto hi = 0.75f * 0.805f + 0.12f;

    auto image = render (editor);
    const auto inside = image.getPixelAt ((int) at (0.6f, 2.0f).x, (int) at (0.6f, 2.0f).y);
    const auto outside = image.getPixelAt ((int) at (0.85f, 2.0f).x, (int) at (0.85f, 2.0f).y);
    EXPECT_LE (colourDistance (inside, scheme.discFill), 6);
    EXPECT_LE (colourDistance (outside, scheme.discFill.interpolatedWith (juce::Colours::black, 0.35f)), 9);

    auto flat = probeScheme();
    // With both shadows transparent the area outside the band keeps the background colour, and the
    // white inner boundary stands out by its brightness.
    flat.shadowLight = flat.shadowDark = juce::Colours::transparentBlack;
    flat.boundaryInner = juce::Colour (0xffffffff);
    useScheme (flat);
    image = render (editor);
    const auto lit = [&] (float r)
    {
        // Tries five radii from r - 0.004 to r + 0.004, because a thin line may fall beside the
        // rounded pixel.
        for (int i = -2; i <= 2; ++i)
        {
            const auto p = at (r + (float) i * 0.002f, 2.0f);
            if (image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getBrightness() > 0.2f)
                return true;
        }
        return false;
    };
    EXPECT_TRUE (lit (hi));
    EXPECT_FALSE (lit (0.925f));
    EXPECT_LE (colourDistance (image.getPixelAt ((int) at (0.85f, 2.0f).x, (int) at (0.85f, 2.0f).y), flat.background), 3);
}

TEST_F (VortanePaint, GlobalScopeDrawsTheReleaseDimmed)
{
    auto wide = probeScheme();
    // A stroke this wide covers the middle pixel fully, so it shows the plain path colour without
    // blending into the disc.
    wide.releaseWidthScale = 8.0f;
    useScheme (wide);
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.7f, 1.0f));
    unit.releasePath.appendPoint (VortanePoint::fromPolar (0.5f, 2.0f));
    const auto middle = editor.unitToPixel (unit.releasePath.sampleAt (0.5f));

    EXPECT_TRUE (colourNear (render (editor), middle, wide.pathRelease, 1, 30));
    unit.scope = 1;
    EXPECT_TRUE (colourNear (render (editor), middle, wide.pathReleaseDimmed, 1, 30));
}

TEST_F (VortanePaint, RubberBandIsYellowWhenAcceptedAndDarkRedWhenRefused)
{
    click (editor, at (0.5f, 1.0f));
    const auto start = at (0.5f, 1.0f);

    // Seen from the point at angle 1.0, a move on to 1.8 is accepted, while one back to 0.2 is
    // refused.
    const auto valid = at (0.6f, 1.8f);
    editor.mouseMove (mouseAt (editor, valid));
    ASSERT_TRUE (editor.isPreviewValid());
    auto image = render (editor);
    EXPECT_TRUE (colourAlong (image, start, valid, juce::Colours::yellow));

    const auto refused = at (0.6f, 0.2f);
    editor.mouseMove (mouseAt (editor, refused));
    EXPECT_FALSE (editor.isPreviewValid());
    image = render (editor);
    EXPECT_TRUE (colourAlong (image, start, refused, juce::Colour (0xff8b0000), 30));
    EXPECT_FALSE (colourAlong (image, start, refused, juce::Colours::yellow));
}

TEST_F (VortanePaint, PointsAreHiddenWhileTheTransformIsLocked)
{
    auto thin = probeScheme();
    // An outline this thin hardly leaves a trace, so the colour at the middle point comes from its
    // dot. At normal width the line through that point would still show the colour after locking.
    thin.attackWidthScale = 0.01f;
    useScheme (thin);
    for (const auto a : { 0.5f, 1.5f, 2.5f })
        unit.attackPath.appendPoint (VortanePoint::fromPolar (0.6f, a));

    EXPECT_TRUE (colourNear (render (editor), at (0.6f, 1.5f), thin.pathAttack, 0, 60));
    editor.setTransformLocked (true);
    // In a negative check a wider tolerance is the stricter one: even a pale rest of the dot would
    // fail it.
    EXPECT_FALSE (colourNear (render (editor), at (0.6f, 1.5f), thin.pathAttack, 1, 120));
}

TEST_F (VortanePaint, OutlinesAreRebuiltOnlyWhenTheirKeyChanges)
{
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.6f, 0.5f));
    unit.attackPath.appendPoint (VortanePoint::fromPolar (0.6f, 1.5f));

    render (editor);
    render (editor);
    EXPECT_EQ (editor.getOutlineBuildCount (0), 1);
    EXPECT_EQ (editor.getOutlineBuildCount (1), 1);

    // Scale and bias each rebuild both outlines, so outline 1 also goes from 1 to 3 by the time it
    // is checked again.
    unit.setScale (0.8f);
    render (editor);
    EXPECT_EQ (editor.getOutlineBuildCount (0), 2);
    unit.setBias (0.2f);
    render (editor);
    EXPECT_EQ (editor.getOutlineBuildCount (0), 3);

    // The number of points stays the same, so the key must cover their positions. Outline 0, the
    // attack path, is rebuilt while outline 1 stays at 3.
    unit.attackPath.setPoint (1, VortanePoint::fromPolar (0.7f, 1.5f));
    render (editor);
    EXPECT_EQ (editor.getOutlineBuildCount (0), 4);
    EXPECT_EQ (editor.getOutlineBuildCount (1), 3);

    // Dropping the caches forces one build, from 4 to 5, and the second render reuses it.
    editor.invalidatePathCaches();
    render (editor);
    render (editor);
    EXPECT_EQ (editor.getOutlineBuildCount (0), 5);
}

/** The main road: a musician draws both paths, taps twice on the rim and sees it all. */
TEST (VortaneEditorScreenshot, DrawnUnitShowsBothPathsAndNumberedTaps)
{
    VortaneData unit;
    VortaneEditorComponent editor (unit, false);
    ASSERT_EQ (editor.getWidth(), 400);
    // The editor isn't given a scheme here, so the comparisons rest on it starting with the
    // default one.
    const auto scheme = makeDefaultVortaneColourScheme();
    const auto at = [&] (float r, float a) { return polar (editor, r, a); };

    for (const auto& [r, a] : { std::pair { 0.5f, 0.3f }, { 0.6f, 1.8f }, { 0.7f, 3.3f }, { 0.6f, 4.8f } })
        click (editor, at (r, a));
    // A click on the first point closes the attack path; the clicks after that go to the release
    // path.
    click (editor, at (0.5f, 0.3f));
    ASSERT_TRUE (unit.attackPath.isClosed());

    for (const auto& [r, a] : { std::pair { 0.85f, 2.0f }, { 0.4f, 3.0f }, { 0.25f, 4.0f } })
        click (editor, at (r, a));
    // The right click ends the release path without adding a point, so the count stays at 3.
    click (editor, at (0.5f, 5.0f), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (unit.releasePath.getPointCount(), 3);

    doubleClick (editor, at (0.97f, 1.0f));
    doubleClick (editor, at (0.97f, 4.0f));
    ASSERT_EQ (unit.getNumTaps(), 2);

    const auto image = render (editor);
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("vortane-editor.png");
    // JUCE's FileOutputStream writes at the end of an existing file, so an older picture has to go
    // first.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The outlines are thin, so their pixels are the path colour blended into the disc.
    const auto shareOnOutline = [&] (const VortanePath& path, juce::Colour colour)
    {
        // A pixel passes with up to three fifths of the distance between disc and path colour; a
        // distance of 200 allows 120. The order matters, as 3 / 5 on its own is 0 in integers.
        const auto tolerance = colourDistance (scheme.discFill, colour) * 3 / 5;
        int found = 0;
        // Samples run from 0/49 to 49/49, both ends included; a share above 0.9 takes at least 46
        // hits.
        for (int i = 0; i < 50; ++i)
            found += colourNear (image, editor.unitToPixel (path.sampleAt ((float) i / 49.0f)), colour, 1, tolerance) ? 1 : 0;
        return (float) found / 50.0f;
    };
    EXPECT_GT (shareOnOutline (unit.attackPath, scheme.pathAttack), 0.9f);
    EXPECT_GT (shareOnOutline (unit.releasePath, scheme.pathRelease), 0.9f);

    for (const auto angle : { 1.0f, 4.0f })
    {
        const auto handle = at (1.0f, angle);
        EXPECT_TRUE (colourNear (image, handle, scheme.tapLine, 7, 20)) << angle;
        EXPECT_TRUE (colourNear (image, handle, juce::Colours::black, 3, 60)) << angle; // its number
    }

    // The thumbnail draws the same unit on its cached background.
    VortaneEditorComponent thumbnail (unit, true);
    thumbnail.setSize (150, 150);
    const auto first = render (thumbnail);
    render (thumbnail);
    // The second render reuses the cached background; the new size below makes it stale, hence 2
    // at the end.
    EXPECT_EQ (thumbnail.getThumbnailRenderCount(), 1);
    const auto shown = thumbnail.unitToPixel (unit.attackPath.sampleAt (0.3f));
    EXPECT_TRUE (colourNear (first, shown, scheme.pathAttack, 1, colourDistance (scheme.discFill, scheme.pathAttack) * 3 / 5));
    thumbnail.setSize (160, 160);
    render (thumbnail);
    EXPECT_EQ (thumbnail.getThumbnailRenderCount(), 2);
}
} // namespace
