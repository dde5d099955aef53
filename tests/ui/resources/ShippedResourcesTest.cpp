#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ResourceManager.h"

#include <gtest/gtest.h>

namespace
{
juce::File shippedResources()
{
    return juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources");
}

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

TEST (ShippedResources, OfferTheFiveThemesInChoiceOrder)
{
    ResourceManager manager (shippedResources());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getThemeIds(), juce::StringArray ({ "neumorphic-light", "neumorphic-dark", "accessible-light",
                                                           "accessible-dark", "accessible-wasp" }));
    juce::StringArray labels;
    for (const auto& id : manager.getThemeIds())
        labels.add (manager.getThemeLabel (id));
    EXPECT_EQ (labels, juce::StringArray ({ "Neumorphic Light", "Neumorphic Dark", "Accessible Light", "Accessible Dark",
                                            "Accessible Wasp" }));
    EXPECT_EQ (manager.getAllThemeNamespaces(),
               juce::StringArray ({ "neumorphic-dark", "neumorphic-dark-desaturated", "accessible-light",
                                    "accessible-dark", "accessible-wasp" }));
    EXPECT_EQ (manager.getAvailableLocales().indexOf ("en-uk"), 0);
    setFontScale (1.0f);
}

TEST (ShippedResources, EveryReferenceResolvesUnderEveryTheme)
{
    ResourceManager manager (shippedResources());
    ASSERT_TRUE (manager.reloadNow());
    const auto themeIds = manager.getThemeIds();
    ASSERT_EQ (themeIds.size(), 5);

    for (const auto& themeId : themeIds)
    {
        SCOPED_TRACE (themeId);
        ASSERT_TRUE (manager.selectTheme (themeId));
        auto prepared = ResourceManager::prepareResources (shippedResources(), manager.getActiveNamespaces(), "en-uk", {});
        ASSERT_NE (prepared.resolver, nullptr);

        juce::StringPairArray references;
        collectReferences (*prepared.tokens, "tokens", references);
        collectReferences (*prepared.semantics, "semantics", references);
        collectReferences (*prepared.components, "components", references);
        collectReferences (*prepared.locale, "locales", references);
        EXPECT_GT (references.size(), 20);

        testsupport::StderrCapture log;
        for (const auto& path : references.getAllKeys())
        {
            const auto reference = references[path];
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
} // namespace
