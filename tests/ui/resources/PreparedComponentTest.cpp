/*
 * Checks how a YAML node becomes a prepared component, from merging its template to collecting its
 * shapes, and how box styling and state overrides are read from the same kind of node. The fixture
 * supplies a resolver for references and a registry of templates; the tests hand both, with a
 * parsed tree, to the build functions and inspect the returned values. Some tests compare the
 * source tree before and after, because copies of a juce::var share the underlying object, so a
 * build that wrote to its input would change it for every holder.
 */
#include "YamlText.h"
#include "ui/resources/BoxLayoutDescription.h"
#include "ui/resources/PreparedComponent.h"
#include "ui/resources/TemplateRegistry.h"

#include <gtest/gtest.h>

namespace preparedcomponenttest
{
using testsupport::json;
using testsupport::yamlTree;

// The three trees answer $tokens, $semantics and $locales references, the last one being empty.
// Grey has the channel value 0xc8, which is 200, the base of the recess sums further down.
// knob_small builds on knob, so a test can tell whether values pass through two template levels.
// Changing a value here shifts expectations in several tests.
struct Fixture
{
    Fixture()
        : resolver (yamlTree ("grey: \"#ffc8c8c8\"\nwidth: \"70\""),
                    yamlTree ("background: {default: \"$tokens.grey\"}\naccent: \"#ff3b82f6\""), yamlTree ("{}"))
    {
        templates.registerTemplate ("knob_small", yamlTree ("{template: knob, prf_width: 40}"));
        templates.registerTemplate ("knob", yamlTree ("{h_growth: sometimes}"));
        templates.registerTemplate ("panel", yamlTree ("{template: box, spacing: 4}"));
    }

    PropertyResolver resolver;
    TemplateRegistry templates;
};

TEST (PreparedComponent, RootIdentityAndQualifiedChildIds)
{
    Fixture f;
    // The five children cover an explicit id, a name without a registered template, a registered
    // template, an empty node and a box with a child of its own.
    const auto source = yamlTree (R"(
template: panel
id: own
width: "$container.missing"
components:
  default:
    - {template: knob_small, id: named}
    - {template: label}
    - {template: knob_small}
    - {}
    - {template: box, components: {default: [{template: knob_small}]}}
)");
    const auto before = json (source);

    const auto root = prepareComponent (source, f.resolver, f.templates, "main");
    EXPECT_EQ (root.id, "main");
    EXPECT_EQ (root.parentPath, "");
    EXPECT_EQ (root.depth, 0);
    EXPECT_EQ (root.templateName, "panel");
    EXPECT_EQ (root.baseType, "box");
    EXPECT_EQ (root.node["spacing"].toString(), "4"); // merged from the template
    EXPECT_TRUE (root.shapes.empty());
    ASSERT_TRUE (root.boxLayout.has_value());
    EXPECT_EQ (root.boxLayout->spacing, 4);
    EXPECT_EQ (json (source), before);

    ASSERT_EQ (root.children.size(), 5u);
    // The number in a generated id is the child's position in the list, not a count per template.
    // The named child uses up position 0, so the knob_small at index 2 becomes knob_small_2. An
    // empty node is called widget.
    const char* ids[] = { "main.named", "main.label_1", "main.knob_small_2", "main.widget_3", "main.box_4" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (root.children[i].id, ids[i]);
        EXPECT_EQ (root.children[i].parentPath, "main");
        EXPECT_EQ (root.children[i].depth, 1);
    }
    EXPECT_EQ (root.children[2].baseType, "knob_small"); // a registered name outside the built-in ones
    // Both template levels reach this child: 40 comes from knob_small, and growth 1 is the word
    // "sometimes" from knob.
    EXPECT_EQ (root.children[2].prfWidth, 40);
    EXPECT_EQ (root.children[2].hGrowth, 1);
    // The prefix is the parent's full id, so numbering can start again at 0 inside the nested box.
    EXPECT_EQ (root.children[4].children.at (0).id, "main.box_4.knob_small_0");
    EXPECT_EQ (root.children[4].children.at (0).depth, 2);

    // An id passed in wins, as "main" did over "own". With an empty one the order is the node's
    // own id, then its template name, then widget.
    EXPECT_EQ (prepareComponent (source, f.resolver, f.templates, "").id, "own");
    EXPECT_EQ (prepareComponent (yamlTree ("{template: panel}"), f.resolver, f.templates, "").id, "panel");
    EXPECT_EQ (prepareComponent (yamlTree ("{}"), f.resolver, f.templates, "").id, "widget");
}

TEST (PreparedComponent, ChildrenResolveContainerReferencesFromTheirBoxes)
{
    Fixture f;
    // knob_size belongs to the box and not to the knob, so the child can get 32 only by looking in
    // the box that holds it. The reference is replaced before the size is read as a number.
    const auto root = prepareComponent (
        yamlTree ("{template: box, knob_size: \"32\", components: {default: [{template: knob, prf_width: \"$container.knob_size\"}]}}"),
        f.resolver, f.templates, "r");
    ASSERT_EQ (root.children.size(), 1u);
    EXPECT_EQ (root.children[0].node["prf_width"].toString(), "32");
    EXPECT_EQ (root.children[0].prfWidth, 32);
}

TEST (PreparedComponent, NothingIsDescribedFromTheDepthLimitOn)
{
    Fixture f;
    juce::var node = yamlTree ("{template: leaf, id: leaf}");
    // Wraps from the inside out, which leaves the leaf at depth 40. getArray points at the array
    // held by the tree, so add changes box in place.
    for (int i = 0; i < 40; ++i)
    {
        auto box = yamlTree ("{template: box, components: {default: []}}");
        box["components"]["default"].getArray()->add (node);
        node = box;
    }

    auto root = prepareComponent (node, f.resolver, f.templates, "r");
    const PreparedComponent* p = &root;
    int deepest = 0;
    while (! p->children.empty())
    {
        p = &p->children[0];
        // The child beyond the limit is present but empty, so its void node must end the walk
        // before its depth is counted. Depths 0 to 31 are described, which makes 32 levels.
        if (p->node.isVoid())
            break;
        deepest = p->depth;
    }
    EXPECT_EQ (deepest, 31);
    EXPECT_TRUE (p->node.isVoid());
    EXPECT_TRUE (p->id.isEmpty());
    EXPECT_TRUE (p->children.empty());

    // A valid mapping gives nothing at depth 32, and plain text gives nothing even at depth 0.
    EXPECT_TRUE (buildPreparedComponent (yamlTree ("{template: x}"), f.resolver, f.templates, "", 32, -1, {}).node.isVoid());
    EXPECT_TRUE (buildPreparedComponent ("text", f.resolver, f.templates, "", 0, -1, {}).node.isVoid());
}

TEST (PreparedComponent, SizesGrowthGroupsAndShapes)
{
    Fixture f;
    const auto c = prepareComponent (yamlTree (R"(
template: knob
param_id: level_1
wire: level
min_width: "10.9"
max_height: {bind: size}
prf_height: "$tokens.width"
aspect_ratio: "1.5"
h_growth: Always
v_growth: "$tokens.grow"
width_group: {bind: g}
height_group: knobs
components:
  default:
    - {template: circle, id: body, fill: "$semantics.accent"}
    - {id: no_type}
  hover:
    body: {fill: "$semantics.accent", stroke_width: "2"}
    ring: {template: circle, id: wrong, fill: "#ff00ff00"}
  selected:
    ring: {template: arc}
    mark: {template: line}
)"), f.resolver, f.templates, "k");

    // Sizes are cut and not rounded, so "10.9" gives 10. A mapping in place of a size reads as 0,
    // while the absent min_height stays without a value.
    EXPECT_EQ (c.minWidth, 10);
    EXPECT_EQ (c.maxHeight, 0);
    EXPECT_EQ (c.prfHeight, 70);
    EXPECT_FALSE (c.minHeight.has_value());
    EXPECT_EQ (c.aspectRatio, 1.5f);
    // Growth words ignore case: "Always" gives 2. The v_growth reference names a token the fixture
    // does not define, and that falls back to 0.
    EXPECT_EQ (c.hGrowth, 2);
    EXPECT_EQ (c.vGrowth, 0);
    EXPECT_EQ (c.widthGroup, juce::String());
    EXPECT_EQ (c.heightGroup, juce::String ("knobs"));
    EXPECT_EQ (c.paramId, "level_1");
    EXPECT_EQ (c.wire, "level");
    EXPECT_FALSE (c.boxLayout.has_value());
    EXPECT_EQ (c.containerOutlineColour, 0xff008000u);

    // The entry with an id but no template is dropped, which leaves body.
    ASSERT_EQ (c.shapes.size(), 1u);
    EXPECT_EQ (c.shapes[0].fill, 0xff3b82f6u);

    // "ring" from the hover block wins over the selected one; "body" is a default shape.
    ASSERT_EQ (c.stateOnlyShapes.size(), 2u);
    // The key in the state block becomes the id, so the inner "id: wrong" has no effect.
    EXPECT_EQ (c.stateOnlyShapes[0].id, "ring");
    EXPECT_EQ (c.stateOnlyShapes[0].type, "circle");
    EXPECT_EQ (c.stateOnlyShapes[0].fill, 0xff00ff00u);
    EXPECT_EQ (c.stateOnlyShapes[1].id, "mark");

    // Override colours are stored as eight hex digits without the "#", while stroke_width keeps
    // its text.
    EXPECT_EQ (c.hoverOverrides["body"]["fill"].toString(), "ff3b82f6");
    EXPECT_EQ (c.hoverOverrides["body"]["stroke_width"].toString(), "2");
    EXPECT_TRUE (c.activeOverrides.isVoid());
}

TEST (PreparedComponent, ANodeWithoutComponentsIsItsOwnShape)
{
    Fixture f;
    // With no components block, the hover block sits directly on the node, and the key "self"
    // addresses the shape made from the node.
    const auto c = prepareComponent (yamlTree ("{template: rectangle, width: 12, hover: {self: {fill: \"#ff102030\"}}}"),
                                     f.resolver, f.templates, "");
    ASSERT_EQ (c.shapes.size(), 1u);
    EXPECT_EQ (c.shapes[0].width, 12.0f);
    EXPECT_EQ (c.hoverOverrides["self"]["fill"].toString(), "ff102030");
}

TEST (BoxLayoutSpec, ReadsStackingAndBackground)
{
    Fixture f;
    const auto plain = buildBoxLayoutSpec (yamlTree ("{template: box}"), f.resolver);
    EXPECT_FALSE (plain.horizontal);
    EXPECT_EQ (plain.spacing, 0);
    EXPECT_EQ (plain.paddingLeft + plain.paddingRight + plain.paddingTop + plain.paddingBottom, 0.0f);
    EXPECT_EQ (plain.hAlign, 0);
    EXPECT_EQ (plain.vAlign, 0);
    EXPECT_EQ (plain.fill, 0u);
    EXPECT_EQ (plain.stroke, 0u);
    EXPECT_TRUE (plain.shadows.empty());
    EXPECT_FALSE (plain.recess.has_value());

    const auto full = buildBoxLayoutSpec (yamlTree (R"(
direction: horizontal
spacing: "6.7"
padding: [4, 8]
horizontal_alignment: Centred
vertical_alignment: bottom
fill: "$semantics.accent"
stroke: "#ff000000"
stroke_width: "1.5"
shadow_color: "#80000000"
)"), f.resolver);
    EXPECT_TRUE (full.horizontal);
    EXPECT_EQ (full.spacing, 6);
    // Two padding values mean vertical, then horizontal: [4, 8] puts 4 at the top and bottom and 8
    // at the left and right.
    EXPECT_EQ (full.paddingTop, 4.0f);
    EXPECT_EQ (full.paddingBottom, 4.0f);
    EXPECT_EQ (full.paddingLeft, 8.0f);
    EXPECT_EQ (full.paddingRight, 8.0f);
    EXPECT_EQ (full.hAlign, 2);
    EXPECT_EQ (full.vAlign, 3);
    EXPECT_EQ (full.fill, 0xff3b82f6u);
    EXPECT_EQ (full.stroke, 0xff000000u);
    EXPECT_EQ (full.strokeWidth, 1.5f);
    // A shadow colour without any offset or radius is enough to produce a shadow.
    ASSERT_EQ (full.shadows.size(), 1u);

    const auto negative = buildBoxLayoutSpec (yamlTree ("{padding: \"-3\", horizontal_alignment: distributed}"), f.resolver);
    // Negative padding is raised to 0. Kept at -3 a side, the sum would be -12.
    EXPECT_EQ (negative.paddingLeft + negative.paddingRight + negative.paddingTop + negative.paddingBottom, 0.0f);
    EXPECT_EQ (negative.hAlign, 4);
}

TEST (BoxLayoutSpec, RecessDarkensTheThemeBackground)
{
    Fixture f;
    struct Case
    {
        const char* recess;
        juce::uint8 channel;
        float darken;
    };
    // The expected channels follow 200 / (1 + darken), cut to a whole number: 200 / 1.15 is 173.9
    // and gives 173, the default for an empty recess. A darken of 2 is limited to 1, giving 100,
    // and -1 is raised to 0, which leaves 200.
    for (const auto& c : { Case { "{}", 173, 0.15f }, Case { "{fill_darken: 2}", 100, 1.0f },
                           Case { "{fill_darken: \"-1\"}", 200, 0.0f } })
    {
        SCOPED_TRACE (c.recess);
        auto node = yamlTree ("{template: box}");
        node.getDynamicObject()->setProperty ("recess", yamlTree (c.recess));
        const auto look = buildBoxLayoutSpec (node, f.resolver);
        ASSERT_TRUE (look.recess.has_value());
        EXPECT_EQ (juce::Colour (look.recess->fill).getRed(), c.channel);
        EXPECT_EQ (juce::Colour (look.recess->fill).getAlpha(), 255);
        EXPECT_FLOAT_EQ (look.recess->fillDarken, c.darken);
    }

    const auto look = buildBoxLayoutSpec (
        yamlTree ("{recess: {radius: Auto, expand: 2, offset_y: \"$tokens.width\", border: \"$semantics.accent\"}}"), f.resolver);
    EXPECT_TRUE (look.recess->radiusAuto);
    EXPECT_EQ (look.recess->expand, 2.0f);
    EXPECT_EQ (look.recess->offsetY, 0.0f); // plain numbers: references are not resolved
    EXPECT_EQ (look.recess->border, 0xff3b82f6u);
    EXPECT_EQ (buildBoxLayoutSpec (yamlTree ("{recess: {radius: \"6\"}}"), f.resolver).recess->radius, 6.0f);
}

TEST (BoxLayoutSpec, StateOverridesResolveColourReferences)
{
    Fixture f;
    const auto block = yamlTree (R"(
track: {fill: "$semantics.accent", stroke: "#ff00ff00", color: plain, text: "$semantics.accent", opacity: "0.5"}
flag: "on"
)");
    const auto before = json (block);
    // References and "#" colours are converted under fill and stroke, whereas the word "plain"
    // under color stays. The reference under text is kept because that key does not hold a colour,
    // and flag passes through although it is not a mapping.
    const auto overrides = buildStateOverrides (block, f.resolver);
    EXPECT_EQ (json (overrides),
               R"({"track": {"fill": "ff3b82f6", "stroke": "ff00ff00", "color": "plain", "text": "$semantics.accent", "opacity": "0.5"}, "flag": "on"})");
    EXPECT_EQ (json (block), before);
    EXPECT_TRUE (buildStateOverrides ("text", f.resolver).isVoid());
}
} // namespace
