/*
 * Table-driven checks of small readers that turn widget nodes into padding, bindable values and
 * qualified ids, plus the row height of popup menus. YAML text is parsed into a node, and a
 * resolver loaded with a few tokens replaces references such as $tokens.size. Malformed input is
 * expected to give a neutral result, such as zero padding or a fallback text, instead of an error.
 */
#include "ui/resources/BindableProperty.h"
#include "ui/resources/PaddingReader.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/PopupMenuOptions.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace nodereaderstest
{
using testsupport::yamlTree;

// The sides stand in the order left, right, top, bottom, which is not the order of the two-value
// YAML form.
struct PaddingCase
{
    const char* node;
    float left, right, top, bottom;
};

TEST (PaddingReader, AcceptedFormsAndClamping)
{
    auto resolver = testsupport::makeWidgetResolver ("{space: {m: \"12\"}}");
    // In a two-value list the first number is for top and bottom, the second for left and right:
    // [4, 10] gives left 10 and top 4. Lists of one or four values count as no padding. Negative
    // numbers are clamped side by side, so [12, -1] keeps its 12 at top and bottom, and a NaN
    // becomes 0.
    const PaddingCase cases[] = {
        { "{}", 0, 0, 0, 0 },
        { "{padding: 8}", 8, 8, 8, 8 },
        { "{padding: [4, 10]}", 10, 10, 4, 4 },
        { "{padding: [1, 2, 3, 4]}", 0, 0, 0, 0 },
        { "{padding: [5]}", 0, 0, 0, 0 },
        { "{padding: {left: 6}}", 6, 0, 0, 0 },
        { "{padding: {left: 1, right: 2, top: 3, bottom: -4}}", 1, 2, 3, 0 },
        { "{padding: -3}", 0, 0, 0, 0 },
        { "{padding: nan}", 0, 0, 0, 0 },
        { "{padding: $tokens.space.m}", 12, 12, 12, 12 },
        { "{padding: [$tokens.space.m, -1]}", 0, 0, 12, 12 },
    };
    for (const auto& c : cases)
    {
        const auto p = parsePadding (yamlTree (c.node), *resolver);
        EXPECT_EQ (p.left, c.left) << c.node;
        EXPECT_EQ (p.right, c.right) << c.node;
        EXPECT_EQ (p.top, c.top) << c.node;
        EXPECT_EQ (p.bottom, c.bottom) << c.node;
    }
}

TEST (BindableProperty, PlainBoundAndMissingValues)
{
    auto resolver = testsupport::makeWidgetResolver ("{size: \"7.5\"}");
    const auto node = yamlTree (R"(
plain: 12
ref: $tokens.size
bound: {bind: toggle_state, values: ["#f00", "#0f0", "#00f"]}
bound_no_values: {bind: latched_state}
empty_bind: {bind: "", values: [1]}
)");

    struct Case
    {
        const char* key;
        bool bound;
        float number;
        int values;
    };
    // A property is bound only if its node has a non-empty bind key. A bound one has no number of
    // its own and reads as 0, like a missing one. The values column matters only for bound rows,
    // as the others have no binding to look into.
    const Case cases[] = {
        { "plain", false, 12.0f, 0 }, { "ref", false, 7.5f, 0 },        { "bound", true, 0.0f, 3 },
        { "bound_no_values", true, 0.0f, 0 }, { "empty_bind", false, 0.0f, 0 }, { "missing", false, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        const auto p = readBindableProperty (*resolver, node, c.key);
        EXPECT_EQ (p.isBound(), c.bound) << c.key;
        EXPECT_EQ (p.asFloat(), c.number) << c.key;
        if (p.isBound())
            EXPECT_EQ (p.binding->values.size(), c.values) << c.key;
    }

    const auto bound = readBindableProperty (*resolver, node, "bound");
    EXPECT_EQ (bound.binding->bindKey, "toggle_state");
    EXPECT_TRUE (bound.value.isObject()) << "the binding object is kept whole";
    // An empty bind key makes the property unbound, but its object is still handed back as the
    // value.
    EXPECT_TRUE (readBindableProperty (*resolver, node, "empty_bind").value.isObject());
    EXPECT_TRUE (readBindableProperty (*resolver, node, "missing").value.isVoid());
    // A node that is plain text has no properties, so the lookup ends as if the key were missing.
    EXPECT_TRUE (readBindableProperty (*resolver, juce::var ("text"), "plain").value.isVoid());

    EXPECT_EQ (readBindablePropertyOr (*resolver, node, "ref", "x"), "7.5");
    // A binding has no fixed text, so the caller's fallback is used, just as for a missing key.
    EXPECT_EQ (readBindablePropertyOr (*resolver, node, "bound", "x"), "x");
    EXPECT_EQ (readBindablePropertyOr (*resolver, node, "missing", "x"), "x");
}

TEST (QualifiedWidgetId, IdTemplateAndGeneratedNames)
{
    struct Case
    {
        const char* parent;
        const char* node;
        int index;
        const char* expected;
    };
    // An id wins over the template name and ignores the index. Without one the template name is
    // used, or widget if that is missing too, with _index added unless the index is negative.
    // Index 0 is a real index and gives widget_0. An empty parent adds no leading dot.
    const Case cases[] = {
        { "main.panel", "{id: gain, template: dial}", 3, "main.panel.gain" },
        { "main.panel", "{template: dial}", 3, "main.panel.dial_3" },
        { "main.panel", "{template: dial}", -1, "main.panel.dial" },
        { "main.panel", "{}", -1, "main.panel.widget" },
        { "main.panel", "{}", 0, "main.panel.widget_0" },
        { "", "{id: gain}", 2, "gain" },
        { "", "plain text", 1, "widget_1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeQualifiedWidgetId (c.parent, yamlTree (c.node), c.index), c.expected) << c.node;
}

TEST (PopupMenuOptions, RowsFollowTheFontScale)
{
    juce::Component target;
    EXPECT_EQ (makePopupMenuOptions (&target).getStandardItemHeight(), 28);
    EXPECT_EQ (makePopupMenuOptions (&target).getTargetComponent(), &target);

    // Rows grow with the scale: 28 × 1.25 = 35. The scale is set only after the unscaled checks
    // above.
    testsupport::ScopedFontScale scale (1.25f);
    EXPECT_EQ (makePopupMenuOptions (&target).getStandardItemHeight(), 35);
}
} // namespace
