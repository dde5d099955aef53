/*
 * Checks how named templates are stored, chained and merged into a node. Most cases turn a YAML
 * table into a registry, let applyTemplate change a freshly parsed node in place, and compare its
 * compact JSON, so the order of keys counts as well as their values. The merging cases build on
 * the chain rule: a node's template leads to that template's own template and so on, and nearer
 * entries beat farther ones for plain keys. Component sets follow rules of their own, where a
 * template can beat the node.
 */
#include "ui/resources/TemplateRegistry.h"
#include "YamlText.h"

#include <gtest/gtest.h>

namespace templateregistrytest
{
using testsupport::json;
using testsupport::yamlTree;

// Registers each top-level key as a template name with its value as the node. The text must be a
// mapping with at least one key, because the result of getDynamicObject is used without a null
// check.
TemplateRegistry registryOf (const char* yaml)
{
    TemplateRegistry registry;
    const auto table = yamlTree (yaml);
    for (const auto& entry : table.getDynamicObject()->getProperties())
        registry.registerTemplate (entry.name.toString(), entry.value);
    return registry;
}

std::string merged (const TemplateRegistry& registry, const char* nodeYaml)
{
    auto node = yamlTree (nodeYaml);
    registry.applyTemplate (node);
    return json (node);
}

TEST (TemplateRegistry, StoresAndSharesNodes)
{
    TemplateRegistry registry;
    const auto node = yamlTree ("k: v\n");
    registry.registerTemplate ("a", node);
    // A second registration under a taken name replaces the first, so "a" reads w below.
    // Registering the same node as "b" keeps the very same object, which the pointer comparison
    // proves.
    registry.registerTemplate ("a", yamlTree ("k: w\n"));
    registry.registerTemplate ("b", node);

    EXPECT_EQ (registry.getTemplate ("a")["k"].toString(), "w");
    EXPECT_EQ (registry.getTemplate ("b").getDynamicObject(), node.getDynamicObject());
    EXPECT_TRUE (registry.getTemplate ("c").isVoid());
    EXPECT_FALSE (registry.hasTemplate ("c"));
    EXPECT_FALSE (registry.hasTemplate (""));
}

TEST (TemplateRegistry, ChainsEndAtCyclesAndUnknownNames)
{
    const auto registry = registryOf (R"(
A: {template: B, a: "1"}
B: {template: A, b: "2", a: from_b}
C: {template: D}
)");
    // A leads to B and B back to A, so the walk stops at two entries. C names D, which is not
    // registered, and so counts only itself.
    EXPECT_EQ (registry.collectTemplateChain ("A").size(), 2);
    EXPECT_EQ (registry.collectTemplateChain ("C").size(), 1);
    EXPECT_EQ (registry.collectTemplateChain ("").size(), 0);

    // Both templates set a, and the nearer one, A, wins with "1" over from_b. The key order is
    // B's, b before a.
    EXPECT_EQ (merged (registry, "template: A\n"), R"({"template": "A", "b": "2", "a": "1"})");
}

TEST (TemplateRegistry, RewritesTemplateToTheBaseName)
{
    const auto registry = registryOf (R"(
box: {layout: row}
panel: {template: box}
foo: {x: "1"}
framed: {template: foo}
my_knob: {template: dial}
text: {}
label: {template: text}
deep: {template: panel}
)");
    // The name that ends the chain replaces the node's own, unless it is registered without being
    // built in: framed leads to foo and stays framed. In the last case the default map has no
    // items to act on and disappears, while the hover block is kept.
    const std::pair<const char*, const char*> cases[] = {
        { "template: panel\n", R"({"template": "box", "layout": "row"})" },   // built-in base
        { "template: deep\n", R"({"template": "box", "layout": "row"})" },
        { "template: framed\n", R"({"template": "framed", "x": "1"})" },     // registered, not built-in
        { "template: my_knob\n", R"({"template": "dial"})" },                // unregistered base
        { "template: label\n", R"({"template": "text"})" },
        { "template: box\n", R"({"template": "box", "layout": "row"})" },
        { "template: nowhere\nk: v\n", R"({"template": "nowhere", "k": "v"})" },
        { "k: v\n", R"({"k": "v"})" },
        { "template: nowhere\ncomponents: {default: {c: {x: y}}, hover: {h: i}}\n",
          R"({"template": "nowhere", "components": {"hover": {"h": "i"}}})" },
    };
    for (const auto& [node, expected] : cases)
        EXPECT_EQ (merged (registry, node), expected) << node;
}

TEST (TemplateRegistry, OwnKeysBeatNearerTemplatesWhichBeatFartherOnes)
{
    const auto registry = registryOf (R"(
root: {a: root, b: root, c: root, template: base_type}
mid: {template: root, b: mid, c: mid}
)");
    // Key by key: c is the node's own, b comes from mid, which beats root, and a exists only in
    // root. The node's key comes first, then root's remaining keys in root's order.
    EXPECT_EQ (merged (registry, "template: mid\nc: own\n"),
               R"({"template": "base_type", "c": "own", "a": "root", "b": "mid"})");
}

TEST (TemplateRegistry, ComponentSetsMergeDefaultsAndStates)
{
    // A list under default holds items, while a map there holds overrides looked up by item id.
    // This is why overrider can change v of an item it does not define, even over the value the
    // node gave that item itself.
    const auto registry = registryOf (R"(
with_items:
  components:
    default: [{id: one, v: t}, {id: two, v: t}]
    hover: {one: {v: template_hover}}
overrider:
  components:
    default: {one: {v: from_override}}
)");

    // The node's own items stay; the template's items are ignored, its override maps apply.
    EXPECT_EQ (merged (registry, "template: overrider\ncomponents: {default: [{id: one, v: own}]}\n"),
               R"({"template": "overrider", "components": {"default": [{"id": "one", "v": "from_override"}]}})");
    EXPECT_EQ (merged (registry, "template: with_items\ncomponents: {default: [{id: mine}]}\n"),
               R"({"template": "with_items", "components": {"default": [{"id": "mine"}], "hover": {"one": {"v": "template_hover"}}}})");

    // Without items of its own the node takes the template's, and the template's state
    // blocks beat the node's own blocks of the same state.
    EXPECT_EQ (merged (registry, "template: with_items\ncomponents: {hover: {own: x}, selected: {s: y}}\n"),
               R"({"template": "with_items", "components": {"default": [{"id": "one", "v": "t"}, {"id": "two", "v": "t"}], )"
               R"("hover": {"one": {"v": "template_hover"}}, "selected": {"s": "y"}}})");
}

TEST (TemplateRegistry, MergedItemsAreCopies)
{
    const auto registry = registryOf ("t: {components: {default: [{id: a, v: \"1\"}]}}\n");
    auto node = yamlTree ("template: t\n");
    registry.applyTemplate (node);
    // Writes through the merged item's own object. Had the merge put the template's item into the
    // node, the registry would now return "changed" to every later user of t.
    node["components"]["default"][0].getDynamicObject()->setProperty ("v", "changed");

    EXPECT_EQ (json (registry.getTemplate ("t")), R"({"components": {"default": [{"id": "a", "v": "1"}]}})");
}

TEST (TemplateRegistry, OverrideMapsRootMostFirstThenTheNodesOwn)
{
    // The entry nobody matches no item id and leaves no trace in the results. chip is used only as
    // the text entry for b in the last case.
    const auto registry = registryOf (R"(
chip: {id: ignored, shape: round, colour: red}
root:
  components:
    default: [{id: a, v: base, w: base}, {id: b, v: base}]
near:
  template: root
  components:
    default: {a: {v: near, w: near}, b: {v: near}, nobody: {v: x}}
far_override:
  template: near
  components:
    default: {a: {v: far}}
)");

    // root's items; near's map sets a and b; no root map exists, so near decides.
    EXPECT_EQ (merged (registry, "template: near\n"),
               R"({"template": "near", "components": {"default": [{"id": "a", "v": "near", "w": "near"}, {"id": "b", "v": "near"}]}})");

    // Two maps on one property: the root-most map stands (near is farther than far_override).
    EXPECT_EQ (merged (registry, "template: far_override\n"),
               R"({"template": "far_override", "components": {"default": [{"id": "a", "v": "near", "w": "near"}, {"id": "b", "v": "near"}]}})");

    // The node's own map beats both; a text entry copies that template's keys except "id".
    EXPECT_EQ (merged (registry, "template: far_override\ncomponents: {default: {a: {v: own}, b: chip}}\n"),
               R"({"template": "far_override", "components": {"default": [{"id": "a", "v": "own", "w": "near"}, )"
               R"({"id": "b", "v": "near", "shape": "round", "colour": "red"}]}})");
}
} // namespace
