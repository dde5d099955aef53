/*
 * Loads the application's own Resources folder and checks its content: the themes on offer, the
 * references between the tables and the English texts. Two recursive helpers flatten the nested
 * tables into paths, so a failure names the exact entry. The theme tests first select a theme on a
 * manager, then hand its active namespaces to prepareResources and query the resolver that comes
 * back. The locale test needs no manager and builds a resolver from the locale table alone.
 */
#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/ResourceNamespaces.h"

#include <gtest/gtest.h>

namespace shippedresourcestest
{
// The folder is the one in the source tree, so an edited resource file is tested without being
// copied anywhere.
juce::File shippedResources()
{
    return juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
}

// Stores each text that starts with "$" under its path; with the path "components", {panel: {text:
// "$locales.x"}} gives "components.panel.text". Texts starting with "$container." are left out, so
// the resolving test says nothing about them. A reference in the middle of a text is not collected
// either.
void collectReferences (const juce::var& value, const juce::String& path, juce::StringPairArray& out)
{
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            collectReferences (property.value, path + "." + property.name.toString(), out);
    }
    else if (auto* list = value.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
            collectReferences (list->getReference (i), path + "[" + juce::String (i) + "]", out);
    }
    else if (value.isString() && value.toString().startsWithChar ('$')
             && ! value.toString().startsWith ("$container."))
    {
        out.set (path, value.toString());
    }
}

// Counts every value that is not a mapping and notes the path of each one that is not a non-empty
// text. For {a: {b: x, c: ~}} the count is 2 and the bad path is "a.c". Lists are not entered: a
// list counts as one leaf and is reported as bad.
void collectLeaves (const juce::var& value, const juce::String& path, juce::StringArray& badLeaves, int& count)
{
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            collectLeaves (property.value, path.isEmpty() ? property.name.toString() : path + "." + property.name.toString(),
                           badLeaves, count);
        // A mapping is not a leaf, so it must not reach the count below; an empty one adds
        // nothing.
        return;
    }

    ++count;
    if (! value.isString() || value.toString().isEmpty())
        badLeaves.add (path);
}

TEST (ShippedResources, OfferTheFiveThemesInChoiceOrder)
{
    ResourceManager manager (shippedResources());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getThemeIds(), juce::StringArray ({ "neumorphic-light", "neumorphic-dark", "accessible-light",
                                                           "accessible-dark", "accessible-wasp" }));
    juce::StringArray labels;
    // The labels are gathered in the order of the ids, so the comparison also proves that each
    // label belongs to its id.
    for (const auto& id : manager.getThemeIds())
        labels.add (manager.getThemeLabel (id));
    EXPECT_EQ (labels, juce::StringArray ({ "Neumorphic Light", "Neumorphic Dark", "Accessible Light", "Accessible Dark",
                                            "Accessible Wasp" }));
    EXPECT_EQ (manager.getAllThemeNamespaces(),
               juce::StringArray ({ "neumorphic-dark", "neumorphic-dark-desaturated", "accessible-light",
                                    "accessible-dark", "accessible-wasp" }));
    EXPECT_EQ (manager.getAvailableLocales().indexOf ("en-uk"), 0);
    // This test has no fixture to reset the font scale, so it does so itself.
    setFontScale (1.0f);
}

TEST (ShippedResources, EveryReferenceResolvesUnderEveryTheme)
{
    ResourceManager manager (shippedResources());
    ASSERT_TRUE (manager.reloadNow());
    const auto themeIds = manager.getThemeIds();
    // Without this check an empty theme list would skip the loop and the test would pass having
    // checked nothing.
    ASSERT_EQ (themeIds.size(), 5);

    for (const auto& themeId : themeIds)
    {
        SCOPED_TRACE (themeId);
        ASSERT_TRUE (manager.selectTheme (themeId));
        // The active namespaces are read from the manager, so the theme must be selected before
        // this call.
        auto prepared = ResourceManager::prepareResources (shippedResources(), manager.getActiveNamespaces(), "en-uk", {});
        ASSERT_NE (prepared.resolver, nullptr);

        juce::StringPairArray references;
        collectReferences (*prepared.tokens, "tokens", references);
        collectReferences (*prepared.semantics, "semantics", references);
        collectReferences (*prepared.components, "components", references);
        collectReferences (*prepared.locale, "locales", references);
        // Guards against a walk that finds next to nothing, which would leave the loop below
        // without meaning.
        EXPECT_GT (references.size(), 20);

        // The capture starts after the tables are prepared, so the empty log expected below
        // concerns the resolving alone.
        testsupport::StderrCapture log;
        for (const auto& path : references.getAllKeys())
        {
            const auto reference = references[path];
            // A reference that cannot be resolved shows by a result that still begins with "$".
            // This also catches a chain that stops halfway at another reference.
            EXPECT_FALSE (prepared.resolver->resolve (reference).startsWithChar ('$')) << path << ": " << reference;
        }
        EXPECT_EQ (log.finish(), "");

        // The tab bar reads these roles; each must be a colour, not the failure magenta.
        for (const auto* role : { "$semantics.tab.active.background", "$semantics.tab.inactive.background",
                                  "$semantics.tab.hover.glow", "$semantics.control.disabled",
                                  "$semantics.text.disabled", "$semantics.background.default" })
            EXPECT_NE (prepared.resolver->resolveColour (role).getARGB(), PropertyResolver::failureColour) << role;
    }
}

// Roles placed inside a theme's entry instead of its namespace block are silently ignored, so
// every theme but the light base must restyle the toolbar through its namespaces.
TEST (ShippedResources, EveryDarkOrAccessibleThemeRestylesTheToolbar)
{
    ResourceManager manager (shippedResources());
    ASSERT_TRUE (manager.reloadNow());

    // Selects the theme and prepares the tables afresh for each question, so the answer does not
    // depend on the theme asked about before. The check inside is an EXPECT because an ASSERT
    // returns without a value and would not compile in a lambda that returns a colour.
    const auto colourOf = [&] (const juce::String& themeId, const char* role)
    {
        EXPECT_TRUE (manager.selectTheme (themeId));
        auto prepared = ResourceManager::prepareResources (shippedResources(), manager.getActiveNamespaces(), "en-uk", {});
        return prepared.resolver != nullptr ? prepared.resolver->resolveColour (role).getARGB() : 0u;
    };

    for (const auto* role : { "$semantics.toolbar.button.background", "$semantics.toolbar.button.icon",
                              "$semantics.toolbar.name.background" })
    {
        // The light theme's colour is the yardstick for this role, so it must be a real colour
        // itself; differing from the failure colour would prove nothing.
        const auto base = colourOf ("neumorphic-light", role);
        EXPECT_NE (base, PropertyResolver::failureColour) << role;
        for (const auto* themeId : { "neumorphic-dark", "accessible-light", "accessible-dark", "accessible-wasp" })
            EXPECT_NE (colourOf (themeId, role), base) << themeId << " " << role;
    }
}

TEST (ShippedResources, EnglishLocaleHoldsTheTextsTheInterfaceShows)
{
    // Opened before the table is loaded, so the empty log expected at the end covers both the
    // loading and the lookups.
    testsupport::StderrCapture log;
    const auto table = loadLocaleTable (shippedResources(), "en-uk");
    // A locale that cannot be loaded comes back void, and everything below needs a mapping.
    ASSERT_TRUE (table.getDynamicObject() != nullptr);

    // An entry left without a text reads as void, and the interface would show its key.
    juce::StringArray badLeaves;
    int count = 0;
    collectLeaves (table, {}, badLeaves, count);
    EXPECT_TRUE (badLeaves.isEmpty()) << badLeaves.joinIntoString (", ");
    // A nearly empty table would have no bad leaves either, so the number of texts is checked too.
    EXPECT_GT (count, 150);

    // The token and semantic tables are left empty, since only "$locales." references are looked
    // up here.
    PropertyResolver resolver ({}, {}, table);
    // Placeholders such as "%.2f", "%d" and "{used}" must come through untouched, as the resolver
    // does not fill them in.
    const std::pair<const char*, const char*> cases[] = {
        { "$locales.layers_ui.length", "Length" },
        { "$locales.value_formats.layer_length", "Length: %.2fx" },
        { "$locales.tabs.surround", "Editor" },
        { "$locales.tabs.preferences", "Settings" },
        { "$locales.midi_learn.unlearn_cc", "MIDI Unlearn (CC %d)" },
        { "$locales.output_format.channels_used", "{used} of {total} channels used" },
        { "$locales.application_toolbar.update_check.failed_title", "Couldn\xe2\x80\x99t check for updates" },
        { "$locales.application_toolbar.menu_check_for_updates", "Check For Updates\xe2\x80\xa6" },
        { "$locales.application_toolbar.language_name_pt_br", "Portugu\xc3\xaas (BR)" },
        { "$locales.application_toolbar.language_name_ja_jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
        { "$locales.vortane.modulation_tap_amount_popup", "Modulation Tap Amount: %+.0f%%" },
        { "$locales.vortane.dest_layer8", "Channel 8" },
        { "$locales.control_curve.not_in_use", "(not currently in use)" },
        { "$locales.control_curve.curve_9", "Curve 9" },
        { "$locales.shared_surround.panner_status_delay_selected", "Delay {delay} selected" },
        { "$locales.preset_browser.overwrite_message", "Overwrite \"{name}\"?" },
        { "$locales.preset_browser.multiple", "<multiple>" },
    };
    // The expected texts hold UTF-8 bytes, which the plain juce::String constructor for char
    // pointers does not accept beyond ASCII, hence fromUTF8.
    for (const auto& [key, text] : cases)
        EXPECT_EQ (resolver.resolve (key), juce::String::fromUTF8 (text)) << key;

    EXPECT_EQ (log.finish(), "");
}
} // namespace
