/*
 * Works out one address from a theme value and passes it to an opener. The value is tried as a web
 * address first and otherwise as a page in the resources folder. An empty string stands for "no
 * manual" at each step, so a missing resolver, a refused path and an absent page all end with
 * nothing opened.
 */
#include "ui/editor/ProductManualLink.h"

#include "common/platform/UrlLauncher.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

namespace
{
// The code is joined to the address unescaped, so a slash, space or "?" must not get through:
// "pt-br" passes, "pt/br" and an empty code do not.
bool isPlainLocaleCode (const juce::String& code)
{
    return code.isNotEmpty()
        && code.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");
}

/** A page shipped with the resources: a relative path that stays inside the folder. */
juce::String shippedPageUrl (const ResourceManager& resources, const juce::String& value)
{
    const auto path = value.trim();
    // The colon turns away drive letters and schemes such as "C:/page.html"; the backslash keeps
    // "/" as the one separator the segment test below has to know.
    if (path.isEmpty() || path.containsAnyOf (":\\") || path.startsWithChar ('/'))
        return {};

    juce::StringArray segments;
    segments.addTokens (path, "/", {});
    // Segments are compared whole, so "v1..2/page.html" passes while "a/../page.html" does not.
    if (segments.contains ("..") || segments.contains ("."))
        return {};

    const auto& folder = resources.getResourcesFolder();
    const auto page = folder.getChildFile (path);
    if (! page.existsAsFile() || ! page.isAChildOf (folder))
        return {};

    return juce::URL (page).toString (false);
}
} // namespace

bool isWebUrl (const juce::String& text)
{
    return text.startsWithIgnoreCase ("https://") || text.startsWithIgnoreCase ("http://");
}

juce::String getProductManualUrl (const ResourceManager& resources)
{
    auto* resolver = resources.getPropertyResolver();
    if (resolver == nullptr)
        return {};

    auto url = resolver->resolve ("$semantics.product.manual_url");
    if (! isWebUrl (url))
        return shippedPageUrl (resources, url);

    const auto locale = resources.getCurrentLocale();
    if (locale == "en-uk" || ! isPlainLocaleCode (locale) || ! resources.getAvailableLocales().contains (locale))
        return url;

    // A value ending in "manual//" gives "manual/de" for the locale "de".
    while (url.endsWithChar ('/'))
        url = url.dropLastCharacters (1);

    return url + "/" + locale;
}

void openProductManual (const ResourceManager& resources, const std::function<bool (const juce::String&)>& open)
{
    const auto url = getProductManualUrl (resources);
    if (url.isEmpty())
        return;

    if (open)
        open (url);
    else
        openUrlInBrowser (url);
}
