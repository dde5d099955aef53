/*
 * Checks icon and triangle shapes built from YAML: the size and place they get, which icon files
 * may load, how colours are replaced, and how state blocks change a shape and are undone. The
 * fixture writes a few drawings and decoys to a temporary folder, and build hands that folder to
 * createShape, which gives null for an icon it refuses. One test goes through a whole Widget,
 * because there the state blocks come from the widget's components. Painting tests draw on a
 * transparent image and compare single pixels.
 */
#include "support/TestSupport.h"
#include "ui/widgets/IconShape.h"
#include "ui/widgets/ShapeFactory.h"
#include "ui/widgets/TriangleShape.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace icontriangletest
{
using testsupport::yamlTree;

// Left third opaque black, middle third opaque white, right third near-black.
const char* const threeBands = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="8" height="24" fill="#000000"/>
<rect x="8" y="0" width="8" height="24" fill="#ffffff"/>
<rect x="16" y="0" width="8" height="24" fill="#010101"/>
</svg>)";

// Its size differs from the 24 of the bands, so a switch between the two icons also shows in the
// bounds.
const char* const smallSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<rect x="0" y="0" width="16" height="16" fill="#000000"/>
</svg>)";

class Icons : public testing::Test
{
protected:
    Icons()
    {
        icons.createDirectory();
        icons.getChildFile ("bands.svg").replaceWithText (threeBands);
        icons.getChildFile ("small.svg").replaceWithText (smallSquare);
        icons.getChildFile ("sub").createDirectory();
        icons.getChildFile ("sub/inner.svg").replaceWithText (smallSquare);
        icons.getChildFile ("not_svg.svg").replaceWithText ("<html><body/></html>");
        icons.getChildFile ("broken.svg").replaceWithText ("no markup at all");
        // A PNG that happens to be on disk: icons are SVG only.
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        // The stream flushes when it is destroyed at the end of the constructor, so the file is
        // complete before a test body runs.
        juce::FileOutputStream out (icons.getChildFile ("picture.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
        // A valid drawing beside the icon folder. Since it would load if it were inside, a refusal
        // must come from its location. The link below gives it a second name inside the folder.
        folder.get().getChildFile ("outside.svg").replaceWithText (smallSquare);
        ::symlink (folder.get().getChildFile ("outside.svg").getFullPathName().toRawUTF8(),
                   icons.getChildFile ("link.svg").getFullPathName().toRawUTF8());
    }

    std::unique_ptr<Shape> build (const char* yaml) { return createShape (yamlTree (yaml), *resolver, nullptr, icons); }

    // The pointer must not be null, so check it first where a build may be refused. A shape of
    // another type throws std::bad_cast and fails the test.
    static IconShape& asIcon (const std::unique_ptr<Shape>& s) { return dynamic_cast<IconShape&> (*s); }

    // Must stay declared before icons, which is initialised from its path.
    testsupport::TempFolder folder;
    juce::File icons = folder.get().getChildFile ("icons");
    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
};

TEST_F (Icons, TakesItsSizeFromTheDrawingAndPreferredSizesOverrideIt)
{
    auto shape = build ("{template: icon, icon_file: bands.svg}");
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (shape->getBounds(), juce::Rectangle<float> (0, 0, 24, 24));

    auto narrow = build ("{template: icon, icon_file: bands.svg, prf_width: 16}");
    // Only the width is overridden; the height stays at the drawing's 24, so the proportions
    // aren't kept.
    EXPECT_EQ (narrow->getBounds().getWidth(), 16.0f);
    EXPECT_EQ (asIcon (narrow).getDefaultWidth(), 16.0f);
    EXPECT_EQ (narrow->getBounds().getHeight(), 24.0f);

    EXPECT_NE (build ("{template: icon, icon_file: sub/inner.svg}"), nullptr) << "sub-folders are fine";
}

TEST_F (Icons, RefusesEverythingButSvgFilesInsideTheFolder)
{
    // The last three names all lead to outside.svg: directly through the parent, through a
    // sub-folder that does exist, and through the link. Checking only how a name begins, or only
    // the path as text, would let some of them through.
    for (const auto* yaml : { "{template: icon}", "{template: icon, icon_file: \"\"}", "{template: icon, icon_file: missing.svg}",
                              "{template: icon, icon_file: picture.png}", "{template: icon, icon_file: not_svg.svg}",
                              "{template: icon, icon_file: broken.svg}", "{template: icon, icon_file: ../outside.svg}",
                              "{template: icon, icon_file: sub/../../outside.svg}", "{template: icon, icon_file: link.svg}" })
        EXPECT_EQ (build (yaml), nullptr) << yaml;

    // An absolute path is refused even though it names an existing, valid drawing.
    const auto absolute = folder.get().getChildFile ("outside.svg").getFullPathName();
    EXPECT_EQ (loadIconDrawable (absolute, icons), nullptr);
    EXPECT_EQ (loadIconDrawable ("bands.svg", folder.get().getChildFile ("nowhere")), nullptr);
    // Shows that the same call succeeds with a proper name and folder, so the refusals above
    // aren't caused by the call itself.
    EXPECT_NE (loadIconDrawable ("bands.svg", icons), nullptr);
}

TEST_F (Icons, CentresInTheAreaAndGrowsByPolicy)
{
    struct Case { const char* yaml; juce::Rectangle<float> box; };
    // The area is 100 by 40. At 24 by 24 the icon sits at (100 - 24) / 2 = 38 and (40 - 24) / 2 =
    // 8, and x and y are ignored. Growing both ways stops at the smaller side, 40. Growing in
    // width alone makes it 100 by 100, so centring puts y at (40 - 100) / 2 = -30.
    for (const auto& c : { Case { "{template: icon, icon_file: bands.svg, x: 5, y: 7}", { 38, 8, 24, 24 } },
                           Case { "{template: icon, icon_file: bands.svg, h_growth: always, v_growth: always}", { 30, 0, 40, 40 } },
                           Case { "{template: icon, icon_file: bands.svg, h_growth: always}", { 0, -30, 100, 100 } } })
    {
        auto shape = build (c.yaml);
        ASSERT_NE (shape, nullptr) << c.yaml;
        shape->applyGrowth ({ 0, 0, 100, 40 });
        EXPECT_EQ (shape->getBounds(), c.box) << c.yaml;
    }
}

TEST_F (Icons, RecoloursExactBlackAndWhiteOnly)
{
    // Paints the icon at its own size, so image pixels match drawing units. The samples at x 4, 12
    // and 20 lie in the middle of the three bands of 8, away from edges where antialiasing could
    // mix colours.
    const auto paintedBands = [&] (const char* yaml)
    {
        auto shape = build (yaml);
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        shape->paint (g);
        return std::array<juce::Colour, 3> { image.getPixelAt (4, 12), image.getPixelAt (12, 12), image.getPixelAt (20, 12) };
    };

    const auto main = paintedBands (R"({template: icon, icon_file: bands.svg, color: "#ff0000"})");
    EXPECT_EQ (main[0], juce::Colour (0xffff0000));
    EXPECT_EQ (main[1], juce::Colour (0xffffffff)) << "white stays without a second colour";
    EXPECT_EQ (main[2], juce::Colour (0xff010101)) << "near-black keeps its colour";

    const auto both = paintedBands (R"({template: icon, icon_file: bands.svg, color: "#ff0000", secondary_color: "#00ff00"})");
    EXPECT_EQ (both[0], juce::Colour (0xffff0000));
    EXPECT_EQ (both[1], juce::Colour (0xff00ff00));
    EXPECT_EQ (both[2], juce::Colour (0xff010101));
}

TEST_F (Icons, StateBlocksSwitchToPreloadedIconsAndBack)
{
    registerBuiltinWidgetTypes();
    TemplateRegistry templates;
    WidgetCreationContext context;
    // A widget takes the icon folder from its creation context as a path string, whereas build
    // passes the folder directly.
    context.iconFolder = icons.getFullPathName();
    Widget widget (yamlTree (R"(
components:
  default:
    - {template: icon, id: icon, icon_file: bands.svg}
  hover:
    icon: {icon_file: small.svg}
  active:
    icon: {icon_file: ../outside.svg}
)"),
                   *resolver, templates, false, context);
    // One shape object serves all the states, so this reference stays good while its file and size
    // change.
    auto& icon = dynamic_cast<IconShape&> (*widget.findShape ("icon"));
    EXPECT_EQ (icon.getIconFile(), "bands.svg");

    widget.setInteractionState (1);
    EXPECT_EQ (icon.getIconFile(), "small.svg");
    EXPECT_EQ (icon.getBounds().getWidth(), 16.0f);

    // The state before was hover, so the icon keeps hover's drawing and doesn't fall back to the
    // default one.
    widget.setInteractionState (2);
    EXPECT_EQ (icon.getIconFile(), "small.svg") << "an escaping name was never loaded, so nothing changes";

    // Going back to the default restores the drawing's size along with its name.
    widget.setInteractionState (0);
    EXPECT_EQ (icon.getIconFile(), "bands.svg");
    EXPECT_EQ (icon.getBounds().getWidth(), 24.0f);
}

//==============================================================================
TEST (Triangle, DefaultsAndCornersPerDirection)
{
    auto resolver = testsupport::makeWidgetResolver();
    auto bare = createShape (yamlTree ("{template: triangle}"), *resolver, nullptr, {});
    auto& plain = dynamic_cast<TriangleShape&> (*bare);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_EQ (plain.current().direction, TriangleDirection::right);
    EXPECT_EQ (plain.current().fill.getAlpha(), 0);

    using P = juce::Point<float>;
    struct Case { const char* direction; std::array<P, 3> corners; };
    // The two corners of the base come first and the tip last, halfway along the other side: x 5
    // of 10 or y 3 of 6. Upper case is accepted, and an unknown word gives right, the default.
    for (const auto& c : { Case { "up", { P (0, 6), P (10, 6), P (5, 0) } }, Case { "DOWN", { P (0, 0), P (10, 0), P (5, 6) } },
                           Case { "left", { P (10, 0), P (10, 6), P (0, 3) } }, Case { "right", { P (0, 0), P (0, 6), P (10, 3) } },
                           Case { "sideways", { P (0, 0), P (0, 6), P (10, 3) } } })
    {
        auto node = yamlTree ("{template: triangle, width: 10, height: 6}");
        node.getDynamicObject()->setProperty ("direction", c.direction);
        auto shape = createShape (node, *resolver, nullptr, {});
        EXPECT_EQ (dynamic_cast<TriangleShape&> (*shape).corners(), c.corners) << c.direction;
    }

    // A width of 0 counts as not given and becomes the default 10, while prf_height alone is
    // enough to set the height.
    auto zero = createShape (yamlTree ("{template: triangle, width: 0, prf_height: 4}"), *resolver, nullptr, {});
    EXPECT_EQ (zero->getBounds(), juce::Rectangle<float> (0, 0, 10, 4));

    auto filled = createShape (yamlTree (R"({template: triangle, direction: up, width: 10, height: 10, fill: "#ff0000"})"),
                               *resolver, nullptr, {});
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    filled->paint (g);
    // Pointing up in a 10 by 10 box, the triangle spans about x 1 to 9 at y 8, but only 4.5 to 5.5
    // at y 1. The first sample is therefore inside and the second outside.
    EXPECT_EQ (image.getPixelAt (5, 8), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "outside the triangle";

    filled->applyState (yamlTree (R"({direction: down, fill: "ff00ff00"})"));
    EXPECT_EQ (dynamic_cast<TriangleShape&> (*filled).current().direction, TriangleDirection::down);
    // Resetting brings back the direction the shape was built with, up, and not the type's
    // default, right.
    filled->resetState();
    EXPECT_EQ (dynamic_cast<TriangleShape&> (*filled).current().direction, TriangleDirection::up);
}
} // namespace
