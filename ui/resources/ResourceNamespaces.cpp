/*
 * Turns the raw tables into what the manager works with and handles the files of the "locales"
 * folder. applyNamespaces lays the blocks of the active namespaces over a table's common entries.
 * The locale functions share one rule for codes, so listAvailableLocales offers no code that
 * loadLocaleTable would refuse by its form.
 */
#include "ui/resources/ResourceNamespaces.h"

#include "common/Log.h"
#include "ui/resources/VarTrees.h"
#include "ui/resources/YAMLLoader.h"

#include <algorithm>

juce::var applyNamespaces (const juce::var& table, const juce::StringArray& activeNamespaces)
{
    auto* source = table.getDynamicObject();
    if (source == nullptr)
        return table;

    auto* result = new juce::DynamicObject();
    // The var takes ownership of the new object at once, so each return below hands it on or frees
    // it.
    juce::var merged (result);
    for (const auto& property : source->getProperties())
        if (property.name.toString() != "namespaces" && property.name.toString() != "themes")
            result->setProperty (property.name, deepCopyVar (property.value));

    auto* blocks = source->getProperty ("namespaces").getDynamicObject();
    if (blocks == nullptr)
        return merged;

    // The order of the list counts: with "a", "b" active, the block of "b" is merged onto the
    // result that already holds "a". A name without a block is skipped silently.
    for (const auto& name : activeNamespaces)
    {
        const auto id = propertyIdentifier (name);
        if (id.isNull() || ! blocks->hasProperty (id))
            continue;

        auto* block = blocks->getProperty (id).getDynamicObject();
        if (block == nullptr)
            continue;

        for (const auto& property : block->getProperties())
        {
            if (result->hasProperty (property.name))
                result->setProperty (property.name, deepMergeVars (result->getProperty (property.name), property.value));
            else
                result->setProperty (property.name, deepCopyVar (property.value));
        }
    }

    return merged;
}

// Dots and separators are not in the set, so "en-uk" passes while "../x" does not.
bool isValidLocaleCode (const juce::String& code)
{
    return code.isNotEmpty()
        && code.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

juce::var loadLocaleTable (const juce::File& resourcesFolder, const juce::String& code)
{
    // Codes come from settings and menus: one that could name a path outside "locales" is
    // refused as if its file were missing.
    const auto locales = resourcesFolder.getChildFile ("locales");
    const auto file = isValidLocaleCode (code) ? locales.getChildFile (code + ".yaml") : juce::File();
    if (! file.existsAsFile())
    {
        logError ("Locale file not found: " + locales.getFullPathName() + juce::File::getSeparatorString() + code + ".yaml",
                  "ResourceManager");
        return {};
    }

    return YAMLLoader::loadFile (file);
}

juce::StringArray listAvailableLocales (const juce::File& resourcesFolder)
{
    juce::StringArray codes;
    const auto folder = resourcesFolder.getChildFile ("locales");
    if (! folder.isDirectory())
        return codes;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.yaml"))
        if (const auto code = file.getFileNameWithoutExtension(); isValidLocaleCode (code))
            codes.add (code);

    std::sort (codes.begin(), codes.end(), [] (const juce::String& a, const juce::String& b)
               { return a.compare (b) < 0; });

    // Moves "en-uk" to the front of the sorted list: "de", "en-uk", "fr" becomes "en-uk", "de",
    // "fr".
    if (codes.contains ("en-uk"))
    {
        codes.removeString ("en-uk");
        codes.insert (0, "en-uk");
    }
    return codes;
}
