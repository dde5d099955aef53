/*
 * Checks the expansion of parameterised templates inside a component table. An entry with "params"
 * is an abstract template, and an entry with "template" and "with" is an instance of one. expand
 * changes the tree in place: it replaces each valid instance with a copy of its template, fills in
 * the "${name}" marks and removes the abstract entries. Whatever it skips or finds incomplete goes
 * into a list of warnings, which starts empty on each run.
 */
#include "ui/resources/TemplateExpander.h"
#include "YamlText.h"

#include <gtest/gtest.h>

namespace templateexpandertest
{
using testsupport::json;
using testsupport::yamlTree;

// Built through CharPointer_UTF8 because the character lies outside ASCII.
const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

TEST (TemplateExpander, ReportsEverySkippedOrIncompleteInstantiation)
{
    auto components = yamlTree (R"(
unused: {params: [x]}
abs_a: {params: [p, q], text: "${p}-${q}", template: box}
abs_chained: {params: [], template: abs_a}
plain: {width: "1"}
w1: {with: {p: "1"}}
w2: {template: nothere, with: {}}
w3: {template: plain, with: {}}
w4: {template: abs_chained, with: {}}
w5: {template: abs_a, with: {p: "1", q: "2", r: "3"}, id: gone}
w6: {template: abs_a, with: {p: "1"}}
a_unused: {params: []}
)");

    TemplateExpander expander;
    expander.expand (components);

    // Warnings about instances come first, in table order; the chained template is reported when
    // w4 asks for it. The unused templates follow, sorted by name, so a_unused precedes unused
    // although it is written last. A template that was asked for, even in vain like abs_chained,
    // does not count as unused.
    juce::StringArray expected;
    expected.add ("TemplateExpander: 'w1' has 'with' but no 'template' property");
    expected.add ("TemplateExpander: 'w2' references template 'nothere' which does not exist");
    expected.add ("TemplateExpander: 'w3' targets 'plain' which does not declare 'params'");
    expected.add ("TemplateExpander: abstract template 'abs_chained' inherits from another abstract template 'abs_a' "
                  + dash + " chained parameterisation is not supported");
    expected.add ("TemplateExpander: 'w5' provides extra param 'r' not declared in 'abs_a'");
    expected.add ("TemplateExpander: 'w6' is missing param 'q' declared in 'abs_a'");
    expected.add ("TemplateExpander: abstract template 'a_unused' is never instantiated");
    expected.add ("TemplateExpander: abstract template 'unused' is never instantiated");
    // An extra or missing parameter does not stop the expansion: w5 ignores r, and w6 keeps "${q}"
    // in its text. The id of w5 is lost, because an instance's own keys are not carried over.
    EXPECT_EQ (expander.getWarnings().joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // Skipped nodes stay as they were; expansions are the template's keys less "params".
    EXPECT_EQ (json (components),
               R"({"plain": {"width": "1"}, "w1": {"with": {"p": "1"}}, "w2": {"template": "nothere", "with": {}}, )"
               R"("w3": {"template": "plain", "with": {}}, "w4": {"template": "abs_chained", "with": {}}, )"
               R"("w5": {"text": "1-2", "template": "box"}, "w6": {"text": "1-${q}", "template": "box"}})");

    // A later run starts with an empty list.
    auto clean = yamlTree ("a: {b: c}\n");
    expander.expand (clean);
    EXPECT_TRUE (expander.getWarnings().isEmpty());
}

TEST (TemplateExpander, LeavesTablesWithoutTemplatesAlone)
{
    TemplateExpander expander;

    // "template" without "with" is not an instantiation, so "box" draws no warning although the
    // table has no such entry.
    auto components = yamlTree ("a: {template: box, width: \"3\"}\nb: [x]\nc: text\n");
    const auto before = json (components);
    expander.expand (components);
    EXPECT_EQ (json (components), before);
    EXPECT_TRUE (expander.getWarnings().isEmpty());

    juce::var notAMapping ("text");
    expander.expand (notAMapping);
    EXPECT_EQ (notAMapping.toString(), "text");
    EXPECT_TRUE (expander.getWarnings().isEmpty());
}

TEST (TemplateExpander, EmptyParamsExpandWithoutWarnings)
{
    // An empty params list still marks t as abstract, so it is removed, and i becomes a copy of it
    // without "own".
    auto components = yamlTree ("t: {params: [], k: v}\ni: {template: t, with: {}, own: x}\n");
    TemplateExpander expander;
    expander.expand (components);
    EXPECT_EQ (json (components), R"({"i": {"k": "v"}})");
    EXPECT_TRUE (expander.getWarnings().isEmpty());
}

TEST (TemplateExpander, SubstitutesTextsOnlyAndKeepsNumbers)
{
    auto components = yamlTree (R"(
slider_t: {params: [size], name: "slider_${size}", "${size}": key, list: ["${size}", ["${size}px"]], nested: {deep: "${size}${size}"}}
)");
    // The YAML reader yields texts only, so a real number has to be put into the tree by hand.
    components["slider_t"].getDynamicObject()->setProperty ("stored", 7);

    auto with = std::make_unique<juce::DynamicObject>();
    // The parameter is a number too, but it is written into texts: "slider_${size}" becomes
    // "slider_12". Keys are not substituted, so the key "${size}" survives.
    with->setProperty ("size", 12);
    auto instance = std::make_unique<juce::DynamicObject>();
    instance->setProperty ("template", "slider_t");
    // release hands the raw pointer to a juce::var, which keeps the object alive by reference
    // counting from then on.
    instance->setProperty ("with", with.release());
    components.getDynamicObject()->setProperty ("big", instance.release());

    TemplateExpander expander;
    expander.expand (components);

    const auto big = components["big"];
    EXPECT_EQ (json (big), R"({"name": "slider_12", "${size}": "key", "list": ["12", ["12px"]], )"
                           R"("nested": {"deep": "1212"}, "stored": 7})");
    EXPECT_TRUE (big["name"].isString());
    EXPECT_TRUE (big["stored"].isInt());
}

TEST (TemplateExpander, ParametersApplyInTheOrderGiven)
{
    // Parameters are replaced one after another, in the order of "with". In the first case "${a}"
    // becomes "${b}" and then "x"; in the second, b has already had its turn when a brings in
    // "${b}", so the mark stays.
    const std::pair<const char*, const char*> cases[] = {
        { "{a: \"${b}\", b: x}", "x" },
        { "{b: x, a: \"${b}\"}", "${b}" },
    };

    for (const auto& [with, expected] : cases)
    {
        auto components = yamlTree ((std::string ("t: {params: [a, b], v: \"${a}\"}\ni: {template: t, with: ")
                                     + with + "}\n").c_str());
        TemplateExpander expander;
        expander.expand (components);
        EXPECT_EQ (components["i"]["v"].toString(), juce::String (expected)) << with;
        EXPECT_TRUE (expander.getWarnings().isEmpty());
    }
}

TEST (TemplateExpander, WithListSuppliesNothingButStillExpands)
{
    // The list holds the very names of the parameters, yet it assigns no values, so both are
    // reported missing and their marks remain.
    auto components = yamlTree ("t: {params: [a, b], v: \"${a}/${b}\"}\ni: {template: t, with: [a, b]}\n");
    TemplateExpander expander;
    expander.expand (components);

    EXPECT_EQ (expander.getWarnings().joinIntoString ("\n"),
               juce::String ("TemplateExpander: 'i' is missing param 'a' declared in 't'\n"
                             "TemplateExpander: 'i' is missing param 'b' declared in 't'"));
    EXPECT_EQ (json (components), R"({"i": {"v": "${a}/${b}"}})");
}

TEST (TemplateExpander, InstancesGetIndependentCopies)
{
    auto components = yamlTree (R"(
t: {params: [n], label: "${n}", child: {items: [x]}}
one: {template: t, with: {n: "1"}}
two: {template: t, with: {n: "2"}}
)");
    TemplateExpander expander;
    expander.expand (components);

    // Copies of a juce::var share nested lists and mappings, so a shallow copy of the template
    // would let these changes to "one" show up in "two".
    components["one"]["child"]["items"].getArray()->add ("added");
    components["one"]["child"].getDynamicObject()->setProperty ("extra", "y");

    EXPECT_EQ (json (components["two"]), R"({"label": "2", "child": {"items": ["x"]}})");
}
} // namespace
