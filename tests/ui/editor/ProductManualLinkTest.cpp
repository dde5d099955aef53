/*
 * Checks how the manual address in semantics.yaml becomes the address a user opens.
 * ManualResources writes a private copy of the resource folder with a chosen value, loads it into
 * a ResourceManager, and the tests ask getProductManualUrl for the result. openProductManual is
 * then given a fake opener, so no browser starts and the addresses passed on can be compared with
 * that result. An unusable value shows up as an empty address.
 */
#include "support/TestSupport.h"
#include "ui/editor/ProductManualLink.h"
#include "ui/resources/ResourceManager.h"

#include <gtest/gtest.h>

namespace
{
/** A copy of the shipped resources with the manual value replaced and locale files added. */
struct ManualResources
{
    // The files are edited before the manager is made and reloaded, so that the first load already
    // sees the new value and the added locales.
    ManualResources (const juce::String& manualValue, const juce::StringArray& extraLocales)
    {
        EXPECT_TRUE (juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources").copyDirectoryTo (folder()));

        const auto semantics = folder().getChildFile ("semantics.yaml");
        const auto text = semantics.loadFileAsString();
        const juce::String shipped ("manual_url: \"manual/index.html\"");
        // Without this check a changed line in the shipped file would make replace() do nothing,
        // and the tests would run on the wrong address.
        EXPECT_TRUE (text.contains (shipped));
        EXPECT_TRUE (semantics.replaceWithText (text.replace (shipped, "manual_url: \"" + manualValue + "\"")));

        // The added locales hold the en-uk text under another name: the tests need the file to
        // exist, not to be translated.
        for (const auto& code : extraLocales)
            EXPECT_TRUE (folder().getChildFile ("locales/en-uk.yaml").copyFileTo (folder().getChildFile ("locales/" + code + ".yaml")));

        manager = std::make_unique<ResourceManager> (folder());
        EXPECT_TRUE (manager->reloadNow());
    }

    juce::File folder() const { return temp.get().getChildFile ("Resources"); }

    // Declared before the manager, so the folder outlives it on destruction.
    testsupport::TempFolder temp;
    std::unique_ptr<ResourceManager> manager;
};
} // namespace

TEST (ProductManualLink, TheAddressGainsTheLanguageOnlyWhenItsFileIsInstalled)
{
    struct Case
    {
        const char* value;
        const char* locale;
        const char* url;
    };

    // An empty url means the value is refused. Trailing slashes collapse to one before the locale
    // is added: "manual///" with fr-fr gives "manual/fr-fr".
    const Case cases[] = {
        { "https://example.com/manual/", "en-uk", "https://example.com/manual/" }, // exactly as written
        { "https://example.com/manual/", "fr-fr", "https://example.com/manual/fr-fr" },
        { "https://example.com/manual///", "fr-fr", "https://example.com/manual/fr-fr" },
        { "https://example.com/manual", "de-de", "https://example.com/manual" },   // no locale file
        { "HTTPS://example.com/m/", "en-uk", "HTTPS://example.com/m/" },           // scheme in any case
        { "Http://example.com/m", "fr-fr", "Http://example.com/m/fr-fr" },
        { "ftp://example.com/manual", "en-uk", "" },
        { "example.com/manual", "en-uk", "" },                                     // names no shipped page
        { "$semantics.product.nothing", "en-uk", "" },
        { "../semantics.yaml", "en-uk", "" },                                      // outside the folder
        { "/etc/passwd", "en-uk", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " " + c.locale);
        ManualResources resources (c.value, { "fr-fr" });
        resources.manager->setLocale (c.locale);
        EXPECT_EQ (getProductManualUrl (*resources.manager), c.url);

        juce::StringArray opened;
        openProductManual (*resources.manager, [&] (const juce::String& url)
        {
            opened.add (url);
            return false; // a browser that cannot start changes nothing
        });
        // A refused value must not reach the opener at all. A good one reaches it exactly once, so
        // a failed start is not tried again.
        EXPECT_EQ (opened, juce::String (c.url).isEmpty() ? juce::StringArray() : juce::StringArray (c.url));
    }
}

TEST (ProductManualLink, APageShippedWithTheResourcesOpensAsAFileAddress)
{
    ManualResources resources ("manual/index.html", {});
    const auto url = getProductManualUrl (*resources.manager);
    EXPECT_TRUE (url.startsWith ("file://")) << url;
    // Compared as files, because the address may hold escaped characters where the temporary path
    // has plain ones.
    EXPECT_EQ (juce::URL (url).getLocalFile(), resources.folder().getChildFile ("manual/index.html"));

    // Without resources loaded there is nothing to open.
    testsupport::TempFolder empty;
    // reloadNow() is not called here, so this manager has loaded nothing.
    ResourceManager unloaded (empty.get());
    EXPECT_EQ (getProductManualUrl (unloaded), "");
    EXPECT_FALSE (isWebUrl ("file:///x"));
    EXPECT_TRUE (isWebUrl ("hTtP://x"));
}
