/*
 * Checks how "$" references are turned into text, colours and numbers, what is logged when that
 * fails, and how "$container" references are filled in from enclosing nodes. Plain references go
 * through a table of inputs with the expected result and the exact stderr text; container
 * references use a fixture with two nested containers. The resolver remembers failures between
 * calls, so the number and order of calls on one instance decide what is printed, and stderr
 * capture has to start before the call under test.
 */
#include "ui/resources/PropertyResolver.h"
#include "support/TestSupport.h"
#include "YamlText.h"

#include <gtest/gtest.h>

namespace propertyresolvertest
{
using testsupport::json;
using testsupport::yamlTree;

// Arguments are the tokens, semantics and locales trees, in that order. Two entries are loops on
// purpose, one through a pair of keys and one onto itself. Tests build their own resolver because
// failures already seen are not printed in full again, and several table rows expect the same full
// message.
PropertyResolver makeResolver()
{
    return PropertyResolver (yamlTree (R"(
colors: {red: "#f00", full: "#80112233", six: "#112233", bare: "112233", five: "#12345"}
size: "12.5"
loop: {a: $tokens.loop.b, b: $tokens.loop.a}
self: $tokens.self
)"),
                             yamlTree (R"(
text: {primary: $tokens.colors.red}
chain: $semantics.text.primary
broken: $tokens.missing
)"),
                             yamlTree (R"(
dialog: {title: Hello, dollar: $tokens.colors.red}
)"));
}

struct ResolveCase
{
    const char* input;
    const char* expected;
    const char* expectedLog;
};

// GoogleTest finds this overload by argument type and uses it to print a parameter. Without it, a
// struct like this is shown as raw bytes.
void PrintTo (const ResolveCase& c, std::ostream* os) { *os << c.input; }

class Resolve : public testing::TestWithParam<ResolveCase> {};

// A failed lookup hands back a reference as its text, so callers get something visible and not an
// empty string.
TEST_P (Resolve, GivesTextAndLogsFailuresOnce)
{
    const auto& c = GetParam();
    auto resolver = makeResolver();

    testsupport::StderrCapture capture;
    EXPECT_EQ (resolver.resolve (c.input), juce::String (c.expected));
    EXPECT_EQ (capture.finish(), std::string (c.expectedLog));
}

// $semantics.chain takes three steps: to $semantics.text.primary, to $tokens.colors.red, to
// "#f00". Locale text is final, so the dollar entry comes back as written even though it looks
// like a reference. A path that goes on below a text value, as in size.deeper, fails like a
// missing key.
INSTANTIATE_TEST_SUITE_P (Table, Resolve,
    testing::Values (
        ResolveCase { "plain text", "plain text", "" },
        ResolveCase { "", "", "" },
        ResolveCase { "$semantics.text.primary", "#f00", "" },
        ResolveCase { "$semantics.chain", "#f00", "" },
        ResolveCase { "$locales.dialog.title", "Hello", "" },
        ResolveCase { "$locales.dialog.dollar", "$tokens.colors.red", "" },
        ResolveCase { "$tokens.missing", "$tokens.missing",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.missing\n" },
        // The failure is the reference the chain reached.
        ResolveCase { "$semantics.broken", "$tokens.missing",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.missing\n" },
        ResolveCase { "$tokens.size.deeper", "$tokens.size.deeper",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.size.deeper\n" },
        ResolveCase { "$tokens.", "$tokens.", "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.\n" },
        ResolveCase { "$themes.x", "$themes.x", "[PropertyResolver] ERROR: Failed to resolve reference: $themes.x\n" },
        ResolveCase { "$locales.dialog.none", "$locales.dialog.none",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $locales.dialog.none\n" },
        // Loops end at the depth limit as a failure of the reference asked for.
        ResolveCase { "$tokens.loop.a", "$tokens.loop.a",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.loop.a\n" },
        ResolveCase { "$tokens.self", "$tokens.self",
                      "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.self\n" }));

TEST (PropertyResolver, ColoursAndNumbers)
{
    auto resolver = makeResolver();
    // Six digits after "#" get full alpha, eight carry their own. Any other length here, and a
    // reference that cannot be resolved, gives the magenta 0xffff00ff, which stands out on screen.
    const std::pair<const char*, juce::uint32> colours[] = {
        { "$semantics.text.primary", 0xffff0000 }, // two steps, three digits widened
        { "$tokens.colors.full", 0x80112233 },
        { "$tokens.colors.six", 0xff112233 },
        { "$tokens.colors.bare", 0x00112233 },     // bare hex is ARGB: transparent
        { "$tokens.colors.five", 0xffff00ff },
        { "#1234567", 0xffff00ff },
        { "#", 0xffff00ff },
        { "$tokens.nothing", 0xffff00ff },
        { "#ABCDEF", 0xffabcdef },
    };

    // The failing lookups below write to stderr; capturing keeps that out of the test output, and
    // the text is not compared.
    testsupport::StderrCapture capture;
    for (const auto& [text, argb] : colours)
        EXPECT_EQ (resolver.resolveColour (text).getARGB(), argb) << text;

    // The text "12.5" serves both readers: the float keeps the fraction and the integer drops it.
    // Text that is not a number reads as 0.
    EXPECT_FLOAT_EQ (resolver.resolveFloat ("$tokens.size"), 12.5f);
    EXPECT_EQ (resolver.resolveInt ("$tokens.size"), 12);
    EXPECT_FLOAT_EQ (resolver.resolveFloat ("2.25"), 2.25f);
    EXPECT_FLOAT_EQ (resolver.resolveFloat ("$tokens.nothing"), 0.0f);
    EXPECT_FLOAT_EQ (resolver.resolveFloat ("wide"), 0.0f);
    capture.finish();
}

TEST (PropertyResolver, RepeatFailuresAreSummarisedAtHundredAndEveryTenThousand)
{
    auto resolver = makeResolver();
    testsupport::StderrCapture capture;

    resolver.resolve ("$tokens.x");
    resolver.resolve ("$tokens.y");
    // The first failures of x and y are printed in full and do not count as repeats. These 100
    // calls are the repeats, so the summary appears on the last one.
    for (int i = 0; i < 100; ++i)
        resolver.resolve ("$tokens.x");
    const auto afterHundred = capture.finish();

    EXPECT_EQ (afterHundred,
               "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.x\n"
               "[PropertyResolver] ERROR: Failed to resolve reference: $tokens.y\n"
               "[PropertyResolver] ERROR: Suppressed 100 repeat resolution failures across 2 distinct references\n");

    testsupport::StderrCapture more;
    // Adds 19900 repeats to the 100 before, reaching 20000, so the summary appears at 10000 and at
    // 20000. Colour lookups share the counter with plain text lookups.
    for (int i = 100; i < 20000; ++i)
        resolver.resolveColour ("$tokens.y");
    EXPECT_EQ (more.finish(),
               "[PropertyResolver] ERROR: Suppressed 10000 repeat resolution failures across 2 distinct references\n"
               "[PropertyResolver] ERROR: Suppressed 20000 repeat resolution failures across 2 distinct references\n");
}

// inner is the nearest container and outer the one around it. The keys a and b refer to each
// other, which gives the loop used by the failure cases.
class ContainerReferences : public testing::Test
{
protected:
    PropertyResolver resolver = makeResolver();
    juce::var inner = yamlTree (R"(
width: "100"
colour: $semantics.text.primary
nested: $container.width
a: $container.b
b: $container.a
)");
    juce::var outer = yamlTree ("height: \"50\"\n");
};

TEST_F (ContainerReferences, ReplacesMappingTextsFromTheChain)
{
    const auto node = yamlTree (R"(
w: $container.width
h: $container.container.height
c: $container.colour
n: $container.nested
missing: $container.nope
plain: text
list: [$container.width, {x: $container.width}]
child: {y: $container.container.height}
components: {default: [{z: $container.width}]}
)");
    const auto before = json (node);

    testsupport::StderrCapture capture;
    // The chain runs from the nearest container outwards, and each further "container." in a
    // reference moves one entry along it: $container.container.height reads height from outer. A
    // value found there that is itself a reference is followed, so colour ends at "#f00".
    const auto result = resolver.resolveContainerReferences (node, { &inner, &outer });
    EXPECT_EQ (capture.finish(), "");

    // A missing property loses its dollar without a log line. Text directly inside a list is left
    // alone, but a mapping in that list is processed. The components block is skipped entirely;
    // its $container means the node being resolved here, not that node's own container.
    EXPECT_EQ (json (result),
               R"({"w": "100", "h": "50", "c": "#f00", "n": "100", "missing": "container.nope", "plain": "text", )"
               R"("list": ["$container.width", {"x": "100"}], "child": {"y": "50"}, )"
               R"("components": {"default": [{"z": "$container.width"}]}})");
    EXPECT_EQ (json (node), before);
}

TEST_F (ContainerReferences, FailuresLogAndKeepTheReferenceWithoutItsDollar)
{
    struct Case
    {
        const char* reference;
        PropertyResolver::ContainerChain chain;
        const char* expectedValue;
        const char* expectedLog;
    };
    // A chain of one entry has no index 1, so the first case fails on length. The loop stops at
    // the depth limit and keeps the reference it had reached, container.b, not the one asked for.
    // A null entry is reported and not followed.
    const Case cases[] = {
        { "$container.container.width", { &inner }, "container.container.width",
          "[PropertyResolver] ERROR: Container chain index 1 exceeds depth 1 for reference: container.container.width\n" },
        { "$container.a", { &inner }, "container.b",
          "[PropertyResolver] ERROR: Container reference chain exceeded maximum depth of 8: container.b\n" },
        { "$container.width", { nullptr }, "container.width",
          "[PropertyResolver] ERROR: Null pointer in container chain at index 0\n" },
    };

    for (const auto& c : cases)
    {
        // The var takes over the released object through its reference count, so the object is
        // freed with the last var that refers to it.
        auto node = std::make_unique<juce::DynamicObject>();
        node->setProperty ("v", c.reference);
        const juce::var nodeVar (node.release());

        testsupport::StderrCapture capture;
        const auto result = resolver.resolveContainerReferences (nodeVar, c.chain);
        EXPECT_EQ (capture.finish(), c.expectedLog) << c.reference;
        EXPECT_EQ (result["v"].toString(), juce::String (c.expectedValue)) << c.reference;
    }
}

TEST_F (ContainerReferences, EmptyChainReturnsTheNodeItself)
{
    const auto node = yamlTree ("w: $container.width\n");
    const auto result = resolver.resolveContainerReferences (node, {});
    // The same object comes back and not a copy, so writing to the result would change the node
    // passed in.
    EXPECT_EQ (result.getDynamicObject(), node.getDynamicObject());
}
} // namespace
