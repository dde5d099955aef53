#include "support/TestSupport.h"
#include "ui/curves/CurveEditor.h"
#include "ui/curves/CurveOverviewCell.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
juce::ValueTree peakTree()
{
    juce::ValueTree tree ("CurveEditor");
    tree.setProperty ("interpolationMode", 1, nullptr);
    for (const auto& [x, y, fixed] : { std::tuple<double, double, bool> { 0.0, 0.0, true }, { 0.5, 1.0, false },
                                       { 1.0, 0.0, true } })
        tree.appendChild (CurveEditor::makePointTree (x, y, fixed), nullptr);
    return tree;
}

juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** The component drawn at (border, border) of a larger transparent image. */
juce::Image renderWithBorder (juce::Component& component, int border)
{
    juce::Image image (juce::Image::ARGB, component.getWidth() + 2 * border, component.getHeight() + 2 * border, true);
    juce::Graphics g (image);
    g.setOrigin (border, border);
    component.paintEntireComponent (g, true);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 8)
{
    const auto actual = image.getPixelAt (x, y);
    if (distance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** Pixels in the box that differ from the colour by more than a little. */
int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour)
{
    int count = 0;
    box = box.getIntersection (image.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            count += distance (image.getPixelAt (x, y), colour) > 24 ? 1 : 0;
    return count;
}
/** Pixels in the box where two images differ. */
int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box)
{
    int count = 0;
    box = box.getIntersection (a.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST (CurveEditorPaint, DrawsTheCurveTheLiveInputThePointsAndTheLabels)
{
    CurveEditor editor;
    editor.setSize (480, 360);
    editor.loadFromValueTree (peakTree());
    editor.inputMarker = 0.25f;

    const auto image = render (editor);
    save (image, "curve-editor.png");

    const CurveEditor::Style style;
    const auto background = style.editorBackground;

    // Plot (40, 40, 400, 280). The curve peaks at the top centre, where the movable middle
    // point sits (cyan in cyan); its white outline rings it.
    EXPECT_TRUE (colourNear (image, 240, 40, style.curve));
    EXPECT_TRUE (colourNear (image, 240, 40, style.pointMovable));
    EXPECT_GT (image.getPixelAt (234, 40).getRed(), 150);
    // Away from the points the curve still has its colour: (0.75, 0.625) is pixel (340, 145).
    EXPECT_LT (distance (image.getPixelAt (340, 145), style.curve), distance (image.getPixelAt (340, 145), background));

    // Fixed end points, orange.
    EXPECT_TRUE (colourNear (image, 40, 320, style.pointFixed));
    EXPECT_TRUE (colourNear (image, 440, 320, style.pointFixed));

    // The input line at x = 140, from the top to the bottom of the plot.
    EXPECT_TRUE (colourNear (image, 140, 300, background.overlaidWith (style.inputMarker)));
    EXPECT_TRUE (colourNear (image, 140, 60, background.overlaidWith (style.inputMarker)));
    EXPECT_TRUE (colourNear (image, 120, 300, background.overlaidWith (style.grid))); // a grid line
    EXPECT_TRUE (colourNear (image, 150, 300, background));
    EXPECT_TRUE (colourNear (image, 140, 330, background));

    // Where it meets the curve, (0.25, 0.625): the core dot in its glow.
    EXPECT_TRUE (colourNear (image, 140, 145, style.intersectionCore));
    EXPECT_TRUE (colourNear (image, 149, 145, background.overlaidWith (style.intersectionGlow)));
    EXPECT_TRUE (colourNear (image, 154, 145, background));

    // Axis labels: "0" and "1" under the ends, "Input", the vertical "0", "1" and "Out".
    for (const auto& box : { juce::Rectangle<int> (30, 325, 20, 20), juce::Rectangle<int> (430, 325, 20, 20),
                             juce::Rectangle<int> (215, 335, 50, 20), juce::Rectangle<int> (15, 310, 20, 20),
                             juce::Rectangle<int> (15, 30, 20, 20), juce::Rectangle<int> (5, 170, 30, 20) })
        EXPECT_GT (pixelsUnlike (image, box.reduced (0, 0), background), 5) << box.toString();
    // Nothing else is drawn in the margin.
    EXPECT_EQ (pixelsUnlike (image, { 300, 0, 180, 30 }, background), 0);
    EXPECT_EQ (pixelsUnlike (image, { 450, 100, 30, 200 }, background), 0);
}

TEST (CurveEditorPaint, BipolarLabelsAndReadOnlyThumbnails)
{
    CurveEditor editor;
    editor.setSize (480, 360);
    const auto unipolar = render (editor);
    editor.setBipolarInput (true);
    const auto bipolar = render (editor);

    // Both low labels read "-1" instead of "0"; nothing else changes.
    const CurveEditor::Style style;
    const juce::Rectangle<int> lowBoxes[] = { { 30, 325, 20, 20 }, { 15, 310, 20, 20 } };
    for (const auto& box : lowBoxes)
        EXPECT_GT (pixelsDiffering (bipolar, unipolar, box), 5) << box.toString();
    EXPECT_EQ (pixelsDiffering (bipolar, unipolar, bipolar.getBounds()),
               pixelsDiffering (bipolar, unipolar, lowBoxes[0]) + pixelsDiffering (bipolar, unipolar, lowBoxes[1]));

    // A read-only thumbnail uses the 10-pixel margin: plot (10, 10, 220, 160).
    CurveEditor thumbnail;
    thumbnail.readOnly = true;
    thumbnail.inputMarker = -1.0f; // no live input
    CurveOverviewCell cell (thumbnail);
    cell.setSize (240, 198);
    EXPECT_EQ (thumbnail.getBounds(), juce::Rectangle<int> (0, 0, 240, 180));
    cell.labelProvider = [] { return juce::String ("Curve 1 (none)"); };

    const auto image = render (cell);
    save (image, "curve-thumbnail.png");

    EXPECT_TRUE (colourNear (image, 10, 170, style.pointFixed));  // first point, radius 3
    EXPECT_TRUE (colourNear (image, 230, 10, style.pointFixed));  // last point
    EXPECT_TRUE (colourNear (image, 14, 170, style.editorBackground.overlaidWith (style.grid), 24)); // bottom grid line
    EXPECT_TRUE (colourNear (image, 5, 90, style.editorBackground));
    // No input marker outline and no point outline in read-only mode: the dot is plain.
    EXPECT_TRUE (colourNear (image, 12, 170, style.pointFixed, 40));
    // The cell's text line under the thumbnail.
    EXPECT_GT (pixelsUnlike (image, { 0, 180, 240, 18 }, juce::Colours::transparentBlack), 10);

    // Labels only with a curve index. With the small margin they lie mostly outside the
    // thumbnail, so it is drawn into a larger image to see them: "Out" left of the plot.
    const auto withoutIndex = renderWithBorder (thumbnail, 40);
    thumbnail.curveIndex = 0;
    const auto withIndex = renderWithBorder (thumbnail, 40);
    const juce::Rectangle<int> outBox (40 - 25, 40 + 80, 30, 20);
    EXPECT_GT (pixelsDiffering (withIndex, withoutIndex, outBox), 5);
    EXPECT_EQ (pixelsDiffering (withIndex, withoutIndex, { 50, 40, 220, 170 }), 0); // the plot
}
