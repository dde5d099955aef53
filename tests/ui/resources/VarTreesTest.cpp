/*
 * Checks copying and merging of variant trees by comparing their JSON before and after. The copy
 * test changes the copy at three depths and expects the source to stay as it was. The merge test
 * runs over a table of YAML pairs, and expects mappings to be joined key by key, any other overlay
 * value to replace the base value, and both inputs to come out unchanged.
 */
#include "ui/resources/VarTrees.h"
#include "YamlText.h"

#include <gtest/gtest.h>

namespace vartreestest
{
using testsupport::json;
using testsupport::yamlTree;

TEST (VarTrees, DeepCopySharesNothing)
{
    const auto source = yamlTree ("a: {b: [x, {c: y}]}\nn: text\n");
    auto copy = deepCopyVar (source);
    EXPECT_EQ (json (copy), json (source));

    // The map inside the list, the list itself and the top-level map are each changed, so a copy
    // that shared any one of these levels would show up in the source.
    copy["a"]["b"].getArray()->getReference (1).getDynamicObject()->setProperty ("c", "changed");
    copy["a"]["b"].getArray()->add ("more");
    copy.getDynamicObject()->setProperty ("n", "other");

    EXPECT_EQ (json (source), R"({"a": {"b": ["x", {"c": "y"}]}, "n": "text"})");
}

struct MergeCase
{
    const char* base;
    const char* overlay;
    const char* expected;
};

class DeepMerge : public testing::TestWithParam<MergeCase> {};

TEST_P (DeepMerge, MergesMappingsAndReplacesEverythingElse)
{
    const auto base = yamlTree (GetParam().base);
    const auto overlay = yamlTree (GetParam().overlay);
    // Texts taken before the merge reveal a merge that writes into its inputs.
    const auto baseBefore = json (base), overlayBefore = json (overlay);

    const auto merged = deepMergeVars (base, overlay);
    EXPECT_EQ (json (merged), GetParam().expected);
    EXPECT_EQ (json (base), baseBefore);
    EXPECT_EQ (json (overlay), overlayBefore);

    // The result shares nothing with the inputs.
    if (auto* object = merged.getDynamicObject())
        for (const auto& p : object->getProperties())
            if (p.value.getDynamicObject() != nullptr)
                EXPECT_NE (p.value.getDynamicObject(), base[p.name].getDynamicObject());
}

// A null overlay replaces the base value instead of being skipped, lists are replaced and not
// joined, and a base that is no mapping gives way to the overlay as a whole.
INSTANTIATE_TEST_SUITE_P (Cases, DeepMerge,
    testing::Values (
        MergeCase { "{a: 1, b: {c: 2, d: 3}}", "{b: {d: 4, e: 5}, f: 6}", R"({"a": "1", "b": {"c": "2", "d": "4", "e": "5"}, "f": "6"})" },
        MergeCase { "{a: [1, 2], b: x}", "{a: [3]}", R"({"a": ["3"], "b": "x"})" },
        MergeCase { "{a: {k: v}, b: x}", "{a: ~}", R"({"a": null, "b": "x"})" },
        MergeCase { "{a: {k: v}}", "{a: text}", R"({"a": "text"})" },
        MergeCase { "[1, 2]", "{a: 1}", R"({"a": "1"})" }));
} // namespace
