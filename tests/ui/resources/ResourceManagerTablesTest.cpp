/*
 * Checks the tables a ResourceManager publishes after loading a folder of YAML files: components,
 * themes, namespaces and locale texts. The fixture tests share one pattern: write files into the
 * folder, call reloadNow, then read the manager. The order matters, because theme ids are empty
 * before the first load and a changed file counts only from the next one. A failed load leaves the
 * published state as it was. The merging of namespaces and the locale lookup are also called
 * directly, without a manager.
 */
#include "ResourceFolderFixture.h"
#include "YamlText.h"
#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/ResourceNamespaces.h"

#include <gtest/gtest.h>

namespace resourcemanagertablestest
{
using testsupport::json;
using testsupport::yamlTree;

class ResourceManagerTables : public ::testing::Test
{
protected:
    // The font scale is set through a free function, outside the manager, so it is put back here
    // even when a test stops at an ASSERT.
    void TearDown() override { setFontScale (1.0f); }

    testsupport::ResourceFolderFixture folder;
};

TEST_F (ResourceManagerTables, ExtraYamlFilesAddComponentsAndTheLaterNameWins)
{
    // The key "a" stands in all three mappings. components.yaml is read first and the extra files
    // follow by name, so "a" goes from components to alpha to zeta. zeta.yaml is written before
    // alpha.yaml, so the order of writing cannot produce this result.
    folder.write ("components.yaml", "a: {v: components}\nb: {v: components}\n");
    folder.write ("zeta.yaml", "a: {v: zeta}\n");
    folder.write ("alpha.yaml", "a: {v: alpha}\nc: {v: alpha}\n");
    // A file whose root is a list adds nothing. The check for a property named "0" would notice
    // list positions turned into component names.
    folder.write ("list.yaml", "- not a mapping\n");

    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    const auto components = manager.getComponents();
    EXPECT_EQ (components["a"]["v"].toString(), "zeta");
    EXPECT_EQ (components["b"]["v"].toString(), "components");
    EXPECT_EQ (components["c"]["v"].toString(), "alpha");
    EXPECT_FALSE (components.hasProperty ("0"));
}

TEST_F (ResourceManagerTables, PreparesRequestedComponentsOnceEachAndSkipsUnknownOnes)
{
    ResourceManager manager (folder.get());
    // Each pair is a component name and the id to give it. The first request for "panel" wins, and
    // its id also becomes the prefix of the child's id, giving "first.title". The unknown name
    // yields a null pointer without failing the load.
    manager.setComponentsToPrepare ({ { "panel", "first" }, { "panel", "second" }, { "missing", "x" } });
    ASSERT_TRUE (manager.reloadNow());

    const auto* panel = manager.findPreparedComponent ("panel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->id, "first");
    ASSERT_EQ (panel->children.size(), 1u);
    EXPECT_EQ (panel->children[0].id, "first.title");
    EXPECT_EQ (manager.findPreparedComponent ("missing"), nullptr);
    // The published table is untouched by the preparation.
    EXPECT_EQ (manager.getComponents()["panel"]["id"].toString(), "own_panel");
}

TEST_F (ResourceManagerTables, ThemeListAndThemeSelection)
{
    ResourceManager manager (folder.get());
    EXPECT_TRUE (manager.getThemeIds().isEmpty()); // nothing committed yet
    ASSERT_TRUE (manager.reloadNow());

    EXPECT_EQ (manager.getThemeIds(), juce::StringArray ({ "light", "dark" }));
    EXPECT_EQ (manager.getThemeLabel ("dark"), "Dark");
    EXPECT_EQ (manager.getThemeLabel ("none"), "");
    EXPECT_EQ (manager.getAllThemeNamespaces(), juce::StringArray ({ "light", "dark-a", "dark-b" }));

    // Selecting a theme removes the namespaces of all themes from the active list, keeps the
    // others and appends its own: {custom, dark-a, dark-b} becomes {custom, light}.
    manager.setActiveNamespaces ({ "custom", "dark-a", "dark-b" });
    EXPECT_TRUE (manager.selectTheme ("light"));
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "custom", "light" }));
    EXPECT_EQ (manager.getCurrentThemeId(), "light");
    EXPECT_TRUE (manager.isNamespaceActive ("custom"));
    EXPECT_FALSE (manager.isNamespaceActive ("Custom"));

    {
        testsupport::StderrCapture log;
        // "Dark" is the label and "dark" the id. Ids are matched by exact case, so this fails,
        // logs one line and leaves the active list alone.
        EXPECT_FALSE (manager.selectTheme ("Dark"));
        EXPECT_EQ (log.finish(), "[ResourceManager] ERROR: Unknown theme: Dark\n");
    }
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "custom", "light" }));

    // Every commit empties the theme id until a theme is chosen again.
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getCurrentThemeId(), "");

    EXPECT_TRUE (manager.activateTheme ("dark"));
    EXPECT_EQ (manager.getCurrentThemeId(), "dark");
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "custom", "dark-a", "dark-b" }));
    // The resolver is fetched after the activation, so the colours below come from the tables
    // which that load published.
    auto* resolver = manager.getPropertyResolver();
    EXPECT_EQ (resolver->resolveColour ("$semantics.background.default").getARGB(), 0xff202020);
    EXPECT_EQ (resolver->resolveColour ("$semantics.text.primary").getARGB(), 0xffffffff);
}

TEST_F (ResourceManagerTables, ActivatingAThemeWhoseLoadFailsKeepsThePreviousTheme)
{
    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    ASSERT_TRUE (manager.selectTheme ("light"));
    // The unclosed list makes the file unreadable. activateTheme loads as part of its work, so it
    // fails here, and both the namespaces and the theme id must stay at "light".
    folder.write ("components.yaml", "a: [unclosed");

    testsupport::StderrCapture log;
    EXPECT_FALSE (manager.activateTheme ("dark"));
    EXPECT_NE (log.finish().find ("[ResourceManager] ERROR: Failed to activate theme: dark"), std::string::npos);
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "light" }));
    EXPECT_EQ (manager.getCurrentThemeId(), "light");
}

TEST (ResourceNamespaces, MergeActiveBlocksOverTheTable)
{
    const auto table = yamlTree (R"(
colors: {bg: grey, list: [1, 2]}
text: kept
themes: {t: {label: T}}
namespaces:
  blank: {colors: {bg: ~}}
  lists: {colors: {list: [9]}}
  dark: {colors: {bg: black}, themes: {inner: x}}
  empty: {}
)");

    struct Case
    {
        juce::StringArray active;
        const char* expected;
    };
    // Active blocks are merged in list order, mappings key by key, while a list or an explicit
    // null replaces the old value. With {dark, blank}, bg goes from grey to black to null; with
    // {blank, dark, dark} it ends black and the repeated name changes nothing. The table's own
    // "themes" and "namespaces" are dropped, but a "themes" key inside an active block comes
    // through.
    const Case cases[] = {
        { {}, R"({"colors": {"bg": "grey", "list": ["1", "2"]}, "text": "kept"})" },
        { { "blank" }, R"({"colors": {"bg": null, "list": ["1", "2"]}, "text": "kept"})" },
        { { "lists" }, R"({"colors": {"bg": "grey", "list": ["9"]}, "text": "kept"})" },
        { { "dark", "blank" }, R"({"colors": {"bg": null, "list": ["1", "2"]}, "text": "kept", "themes": {"inner": "x"}})" },
        { { "blank", "dark", "dark" }, R"({"colors": {"bg": "black", "list": ["1", "2"]}, "text": "kept", "themes": {"inner": "x"}})" },
        { { "unknown", "empty" }, R"({"colors": {"bg": "grey", "list": ["1", "2"]}, "text": "kept"})" },
    };

    // Copies of a juce::var share their objects, so a merge done in place would alter this table
    // and spoil the later cases.
    const auto before = json (table);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.active.joinIntoString (","));
        EXPECT_EQ (json (applyNamespaces (table, c.active)), json (juce::JSON::parse (c.expected)));
    }
    EXPECT_EQ (json (table), before);
    EXPECT_TRUE (applyNamespaces ({}, { "dark" }).isVoid());
    EXPECT_EQ (applyNamespaces ("text", { "dark" }).toString(), "text");
}

TEST_F (ResourceManagerTables, ThemesInsideANamespaceDoNotChangeTheThemeList)
{
    // Namespace x is active and brings a theme of its own, so "sneaky" would appear if the list
    // were read after merging. "broken" is not a mapping and is skipped.
    folder.write ("semantics.yaml", R"(
themes: {only: {label: Only, namespaces: [x]}, broken: text}
namespaces:
  x: {themes: {sneaky: {label: S}}}
)");
    ResourceManager manager (folder.get());
    manager.setActiveNamespaces ({ "x" });
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getThemeIds(), juce::StringArray ({ "only" }));
}

TEST_F (ResourceManagerTables, LocalesAreListedEnglishFirstAndOnlyUnderSafeNames)
{
    folder.write ("locales/de-de.yaml", "greeting: Hallo\n");
    folder.write ("locales/ab.yaml", "greeting: x\n");
    folder.write ("locales/bad name.yaml", "greeting: x\n");
    folder.write ("locales/notes.txt", "x");

    EXPECT_EQ (listAvailableLocales (folder.get()), juce::StringArray ({ "en-uk", "ab", "de-de" }));
    EXPECT_TRUE (listAvailableLocales (folder.get().getChildFile ("none")).isEmpty());

    // This file lies one level above locales, so "../outside" would reach a real file if the code
    // were simply joined to the path. "EN-UK" must fail even where the file system ignores case.
    folder.write ("outside.yaml", "greeting: escaped\n");
    for (const auto* code : { "../outside", "de/../../outside", "", "bad name", "EN-UK" })
    {
        SCOPED_TRACE (code);
        testsupport::StderrCapture log;
        EXPECT_TRUE (loadLocaleTable (folder.get(), code).isVoid());
        EXPECT_NE (log.finish().find ("[ResourceManager] ERROR: Locale file not found: "), std::string::npos);
    }
    EXPECT_EQ (loadLocaleTable (folder.get(), "de-de")["greeting"].toString(), "Hallo");

    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_FALSE (manager.switchLocale ("EN-UK"));
    EXPECT_FALSE (manager.switchLocale ("../outside"));
    EXPECT_EQ (manager.getCurrentLocale(), "en-uk");

    EXPECT_TRUE (manager.switchLocale ("de-de"));
    EXPECT_EQ (manager.getCurrentLocale(), "de-de");
    EXPECT_EQ (manager.getPropertyResolver()->resolve ("$locales.greeting"), "Hallo");

    // A stored code without a file makes the next load fail and keeps the published texts.
    manager.setLocale ("fr-fr");
    EXPECT_FALSE (manager.reloadNow());
    EXPECT_EQ (manager.getPropertyResolver()->resolve ("$locales.greeting"), "Hallo");
    // TearDown resets only the scale, so the font locale is put back here for the tests that
    // follow.
    setFontLocale ("en-uk");
}
} // namespace
