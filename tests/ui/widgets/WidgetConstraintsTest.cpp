/*
 * Builds widgets from small YAML nodes and checks the size constraints that WidgetFactory::create
 * leaves on them. The first test runs a table of minimum, preferred and maximum sizes, with and
 * without a text label; the second covers growth words, aspect ratio and size groups. Expectations
 * that depend on the label are held as a marker and swapped for the width measured at run time.
 */
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgetconstraintstest
{
using testsupport::yamlTree;

// The label measures from the run-time font: "Gain" at 14 px plus the padding of 6.
int labelWidth()
{
    // The cast applies to the measured width alone, so its fraction is dropped before the padding
    // is added: 27.8 would give 27 + 6 = 33.
    return (int) TextShape::measureWidth ("Gain", makeApplicationFont (14.0f, 0)) + 6;
}

constexpr int none = -1;

// One row: the node's keys and the constraints they must give. In the width columns none expects
// an absent value, while in the two height columns it skips the check.
struct ConstraintCase
{
    const char* keys;
    bool withLabel;
    int minW, explicitMinW, nodeMinW, prfW, maxW, minH, prfH;
};

std::optional<int> expected (int v, int label)
{
    if (v == none)
        return std::nullopt;
    return v == -2 ? label : v; // -2 stands for the measured label width
}

TEST (WidgetConstraints, MinimumPreferredAndMaximumTable)
{
    registerBuiltinWidgetTypes();
    auto resolver = testsupport::makeWidgetResolver ("{g: shared}");
    TemplateRegistry templates;
    const auto L = labelWidth();
    // The table needs a label between these bounds: above 10 so that it beats min_width: 10, and
    // below 100 so that it can't be mistaken for the natural width.
    ASSERT_GT (L, 10);
    ASSERT_LT (L, 100);

    constexpr int label = -2;
    // Preferred and maximum widths below the minimum are raised to it: 50, 40 and 30 end as 50, 50
    // and 50. With a label, a smaller written minimum stays in nodeMinWidth as 10, while minWidth
    // and explicitMinWidth rise to the label.
    const ConstraintCase cases[] = {
        // No shapes: the natural size is 100 x 100.
        { "", false, 100, none, none, 100, none, 100, 100 },
        { "min_width: 50, prf_width: 40, max_width: 30", false, 50, 50, 50, 50, 50, 100, 100 },
        { "prf_width: 40", false, none, none, none, 40, none, 100, 100 },
        { "min_height: 7, max_height: 3", false, 100, none, none, 100, none, 7, 7 },
        { "min_width: {bind: x}", false, 0, 0, 0, 100, none, 100, 100 },
        // With a label, its measured width is a minimum.
        { "min_width: 10", true, label, label, 10, label, none, none, none },
        { "prf_width: 5", true, label, none, none, label, none, none, none },
    };

    for (const auto& c : cases)
    {
        auto node = yamlTree ((juce::String ("{") + c.keys + "}").toRawUTF8());
        if (c.withLabel)
            node.getDynamicObject()->setProperty ("components", yamlTree ("{default: [{template: text, id: label, text: Gain}]}"));

        const auto w = WidgetFactory::create (node, *resolver, templates, {});
        const auto& k = w->getConstraints();
        EXPECT_EQ (k.minWidth, expected (c.minW, L)) << c.keys;
        EXPECT_EQ (k.explicitMinWidth, expected (c.explicitMinW, L)) << c.keys;
        EXPECT_EQ (k.nodeMinWidth, expected (c.nodeMinW, L)) << c.keys;
        EXPECT_EQ (k.preferredWidth, expected (c.prfW, L)) << c.keys;
        EXPECT_EQ (k.maxWidth, expected (c.maxW, L)) << c.keys;
        if (c.minH != none)
            EXPECT_EQ (k.minHeight, c.minH) << c.keys;
        if (c.prfH != none)
            EXPECT_EQ (k.preferredHeight, c.prfH) << c.keys;
    }
}

TEST (WidgetConstraints, GrowthWordsAspectAndGroups)
{
    auto resolver = testsupport::makeWidgetResolver ("{g: shared}");
    TemplateRegistry templates;

    struct GrowthCase
    {
        const char* word;
        GrowthPolicy policy;
    };
    // Matching ignores case. An unknown word falls back to never, yet still counts as given.
    for (const auto& c : { GrowthCase { "Conditional", GrowthPolicy::sometimes }, GrowthCase { "SOMETIMES", GrowthPolicy::sometimes },
                           GrowthCase { "always", GrowthPolicy::always }, GrowthCase { "never", GrowthPolicy::never },
                           GrowthCase { "often", GrowthPolicy::never } })
    {
        const auto node = juce::String ("{h_growth: ") + c.word + "}";
        const auto w = WidgetFactory::create (yamlTree (node.toRawUTF8()), *resolver, templates, {});
        EXPECT_EQ (w->getConstraints().hGrowth, c.policy) << c.word;
        EXPECT_TRUE (w->getConstraints().hGrowthGiven) << c.word;
        EXPECT_FALSE (w->getConstraints().vGrowthGiven) << c.word;
    }

    // The group name is resolved through the token g that the resolver was built with, and the
    // aspect ratio is accepted as quoted text.
    const auto w = WidgetFactory::create (
        yamlTree ("{aspect_ratio: \"1.5\", width_group: $tokens.g, height_group: {bind: s}, prf_width: 33.9, prf_height: 12}"),
        *resolver, templates, {});
    EXPECT_EQ (w->getConstraints().aspectRatio, 1.5f);
    EXPECT_EQ (w->getConstraints().widthGroup, juce::String ("shared"));
    EXPECT_FALSE (w->getConstraints().heightGroup.has_value()) << "a bound name reads as empty";
    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (0, 0, 33, 12)) << "preferred sizes are truncated";
}
} // namespace
