/*
 * Lays out and paints a horizontal box holding two rounded rectangles, a two-by-two grid and a
 * hosted native component, then checks both the child bounds and the painted pixels. The YAML goes
 * through the widget factory with a creator map owned by the fixture, so the swatch creator has to
 * be registered before the tree is built. The box is then placed in a plain host component,
 * measured, rendered over white, widened and measured again. Expected bounds are relative to the
 * box, while pixels are read in host coordinates, which lie 10 further right and down. Each render
 * is also saved as a PNG.
 */
#include "support/PngCapture.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/GridLayoutWidget.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "LayoutTestSupport.h"

namespace layoutpngtest
{
using testsupport::rect;

// Each child has its own fill colour, so a pixel read from the image tells which child painted it.
// Only the child called wide asks for horizontal growth; the others have to keep their natural
// width at any box width.
const char* const layoutYaml = R"(
template: box
direction: horizontal
spacing: 4
padding: 6
fill: "#202830"
stroke: "#ffcc00"
stroke_width: 2
corner_radius: 8
prf_width: 400
prf_height: 120
components:
  default:
    - {template: rounded_rect, id: wide, width: 60, height: 40, corner_radius: 6, fill: "#e04040", h_growth: always}
    - {template: rounded_rect, id: small, width: 50, height: 30, corner_radius: 4, fill: "#40a040"}
    - template: grid
      columns: 2
      column_spacing: 2
      row_spacing: 2
      components:
        default:
          - {template: rectangle, id: c0, width: 19, height: 19, fill: "#1010f0"}
          - {template: rectangle, id: c1, width: 19, height: 19, fill: "#10f0f0"}
          - {template: rectangle, id: c2, width: 19, height: 19, fill: "#f010f0"}
          - {template: rectangle, id: c3, width: 19, height: 19, fill: "#f0f010"}
    - {template: native_component, component_name: test_swatch}
)";

/** A hosted component of a fixed natural size, painted in one colour. */
class Swatch : public juce::Component, public Brisolde::IntrinsicSizeProvider
{
public:
    juce::Rectangle<int> getIntrinsicSize() override { return { 0, 0, 30, 30 }; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff8000ff)); }
};

juce::Image render (juce::Component& host) { return testsupport::renderOver (host, juce::Colours::white); }
using testsupport::savePng;

class LayoutPng : public testsupport::LayoutFixture
{
protected:
    // The creators live in this fixture's own map, so clearing that map is enough and the
    // process-wide one is left alone.
    void TearDown() override { Brisolde::NativeComponentWidget::clearCreators (&creators); }
    NativeComponentCreatorMap creators;
};

TEST_F (LayoutPng, BoxOfShapesGridAndNativeComponent)
{
    Brisolde::NativeComponentWidget::registerCreator ("test_swatch", [] { return std::make_unique<Swatch>(); }, &creators);
    WidgetCreationContext context;
    // The context carries only the map's address; the map is a fixture member and so outlives the
    // widgets built in the test body.
    context.nativeCreators = &creators;
    auto built = WidgetFactory::create (testsupport::yamlTree (layoutYaml), *resolver, templates, context);
    // A borrowed pointer: built keeps ownership of the box and, through it, of the children
    // checked below.
    auto* box = dynamic_cast<BoxLayoutWidget*> (built.get());
    ASSERT_NE (box, nullptr);
    const auto& children = box->getBoxChildren();
    ASSERT_EQ (children.size(), 4u);
    auto* grid = dynamic_cast<GridLayoutWidget*> (children[2].get());
    ASSERT_NE (grid, nullptr);

    juce::Component host;
    host.setSize (620, 140);
    host.addAndMakeVisible (*box);
    box->setBounds (10, 10, 400, 120);

    // Inner area (6, 6, 388, 108); natural sizes 61 × 41, 51 × 31, 42 × 42 and 30 × 30; the
    // free 192 pixels go to the always-growing first child.
    EXPECT_EQ (children[0]->getBounds(), rect (6, 6, 253, 41));
    // Positions follow from the widths before: 6 + 253 + 4 spacing = 263, then 263 + 51 + 4 = 318
    // and 318 + 42 + 4 = 364. The last child ends at 364 + 30 = 394, exactly the 6 padding short
    // of 400.
    EXPECT_EQ (children[1]->getBounds(), rect (263, 6, 51, 31));
    EXPECT_EQ (children[2]->getBounds(), rect (318, 6, 42, 42));
    EXPECT_EQ (children[3]->getBounds(), rect (364, 6, 30, 30));
    // Grid cells are 20 wide, one more than the 19 of their shapes, so the second column and row
    // start at 20 + 2 spacing = 22. Two cells and one gap make the grid's 42.
    EXPECT_EQ (grid->getGridChildren()[3]->getBounds(), rect (22, 22, 20, 20));

    const auto image = render (host);
    savePng (image, "layout_box_400.png");

    // Converts a child's centre to host coordinates, through the grid or box it sits in, because
    // the image was taken from the host.
    const auto centreOf = [&] (juce::Component& c) { return host.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    const auto pixelAt = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
    EXPECT_EQ (pixelAt (centreOf (*children[0])), juce::Colour (0xffe04040));
    EXPECT_EQ (pixelAt (centreOf (*children[1])), juce::Colour (0xff40a040));
    EXPECT_EQ (pixelAt (centreOf (*children[3])), juce::Colour (0xff8000ff));
    const juce::Colour cells[] = { juce::Colour (0xff1010f0), juce::Colour (0xff10f0f0), juce::Colour (0xfff010f0),
                                   juce::Colour (0xfff0f010) };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (pixelAt (host.getLocalPoint (grid->getGridChildren()[(size_t) i].get(), juce::Point<int> (9, 9))), cells[i]) << i;

    // The stroke lies inside the box: two pixels at the edge, fill just inside, nothing outside.
    const juce::Colour stroke (0xffffcc00), fill (0xff202830);
    // The box starts at 10 in the host, so row 10 is its first row and row 9 is still the white
    // background. Column 10 + 399 is its last and 10 + 400 the first one outside.
    EXPECT_EQ (image.getPixelAt (10 + 200, 10), stroke);
    EXPECT_EQ (image.getPixelAt (10 + 200, 11), stroke);
    EXPECT_EQ (image.getPixelAt (10 + 200, 12), fill);
    EXPECT_EQ (image.getPixelAt (10 + 200, 9), juce::Colour (juce::Colours::white));
    EXPECT_EQ (image.getPixelAt (10 + 399, 10 + 60), stroke);
    EXPECT_EQ (image.getPixelAt (10 + 400, 10 + 60), juce::Colour (juce::Colours::white));
    EXPECT_NE (image.getPixelAt (10, 10), stroke); // rounded corner

    // Wider: only the always-growing child takes the extra width.
    box->setSize (600, 120);
    // The box gained 200 pixels, so 253 becomes 453 and the later children only move right by 200.
    EXPECT_EQ (children[0]->getBounds(), rect (6, 6, 453, 41));
    EXPECT_EQ (children[1]->getBounds(), rect (463, 6, 51, 31));
    EXPECT_EQ (children[2]->getBounds(), rect (518, 6, 42, 42));
    EXPECT_EQ (children[3]->getBounds(), rect (564, 6, 30, 30));
    const auto wider = render (host);
    savePng (wider, "layout_box_600.png");
    // Host column 466 lies inside the first child's new span, 16 up to 469, but far beyond its old
    // end at 269. Red here shows that the shape was painted at the new width and not just given
    // new bounds.
    EXPECT_EQ (wider.getPixelAt (10 + 6 + 450, 10 + 26), juce::Colour (0xffe04040));
}
} // namespace
