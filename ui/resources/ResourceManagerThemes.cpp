// The theme list, theme switching and the locale side of the resource manager.

#include "ui/resources/ResourceManager.h"

#include "common/Log.h"
#include "ui/resources/ResourceNamespaces.h"

// Works on the semantics as read, because applyNamespaces drops "themes" from the merged table.
// Entries that are not objects are skipped. The current theme id is cleared as well, so a caller
// that wants one must set it after the commit.
void ResourceManager::rebuildThemeList()
{
    themes.clear();
    currentThemeId.clear();

    auto* list = semanticsAsRead.getProperty ("themes", {}).getDynamicObject();
    if (semanticsAsRead.getDynamicObject() == nullptr || list == nullptr)
        return;

    for (const auto& entry : list->getProperties())
    {
        if (entry.value.getDynamicObject() == nullptr)
            continue;

        Theme theme;
        theme.id = entry.name.toString();
        if (entry.value.hasProperty ("label"))
            theme.label = entry.value.getProperty ("label", {}).toString();
        if (auto* names = entry.value.getProperty ("namespaces", {}).getArray())
            for (const auto& name : *names)
                theme.namespaces.add (name.toString());
        themes.push_back (theme);
    }
}

juce::StringArray ResourceManager::getThemeIds() const
{
    juce::StringArray ids;
    for (const auto& theme : themes)
        ids.add (theme.id);
    return ids;
}

// Empty both for an unknown id and for a theme without a label.
juce::String ResourceManager::getThemeLabel (const juce::String& themeId) const
{
    for (const auto& theme : themes)
        if (theme.id == themeId)
            return theme.label;
    return {};
}

juce::StringArray ResourceManager::getAllThemeNamespaces() const
{
    juce::StringArray all;
    for (const auto& theme : themes)
        for (const auto& name : theme.namespaces)
            all.addIfNotAlreadyThere (name);
    return all;
}

// Example: the active list is "base", "dark", and the themes name "dark" and "light". Choosing
// "light" drops "dark", keeps "base" and gives "base", "light". The theme's names go last because
// applyNamespaces lets later ones override earlier ones. On an unknown id result is left
// untouched.
bool ResourceManager::computeThemeNamespaces (const juce::String& themeId, juce::StringArray& result) const
{
    const Theme* chosen = nullptr;
    for (const auto& theme : themes)
        if (theme.id == themeId)
        {
            chosen = &theme;
            break;
        }

    if (chosen == nullptr)
    {
        logError ("Unknown theme: " + themeId, "ResourceManager");
        return false;
    }

    const auto themeNamespaces = getAllThemeNamespaces();
    result.clear();
    for (const auto& name : getActiveNamespaces())
        if (! themeNamespaces.contains (name))
            result.add (name);
    result.addArray (chosen->namespaces);
    return true;
}

// The themes come from the last commit, so before the first one every id is unknown.
bool ResourceManager::selectTheme (const juce::String& themeId)
{
    juce::StringArray namespaces;
    if (! computeThemeNamespaces (themeId, namespaces))
        return false;

    setActiveNamespaces (namespaces);
    currentThemeId = themeId;
    return true;
}

bool ResourceManager::activateTheme (const juce::String& themeId)
{
    juce::StringArray namespaces;
    if (! computeThemeNamespaces (themeId, namespaces))
        return false;

    // A failed load commits nothing; the namespaces go back with it, so the next reload does
    // not show the half-switched theme.
    const auto previous = getActiveNamespaces();
    // Must precede the reload, as reloadNow takes its namespaces from this list.
    setActiveNamespaces (namespaces);
    if (! reloadNow())
    {
        setActiveNamespaces (previous);
        logError ("Failed to activate theme: " + themeId, "ResourceManager");
        return false;
    }

    // Set only after the reload, because its commit runs rebuildThemeList, which clears the id. A
    // failed load never gets that far, so the old id survives.
    currentThemeId = themeId;
    return true;
}

juce::StringArray ResourceManager::getAvailableLocales() const
{
    return listAvailableLocales (folder);
}

// Unlike setLocale this does not call the font layer itself: the commit installs the fonts
// together with the new locale.
bool ResourceManager::switchLocale (const juce::String& code)
{
    if (! getAvailableLocales().contains (code))
        return false;

    {
        std::lock_guard<std::mutex> guard (localeLock);
        currentLocale = code;
    }
    return reloadNow();
}
