#pragma once

#include <juce_core/juce_core.h>

/** The table without its "namespaces" and "themes" keys, with the blocks of the active
    namespaces that it defines merged over it in order (a later one wins). A void table stays
    void; a table that is no mapping is returned as it is. The table is only read. */
juce::var applyNamespaces (const juce::var& table, const juce::StringArray& activeNamespaces);

/** Locale codes that may become file names: letters, digits, "_" and "-" only. */
bool isValidLocaleCode (const juce::String& code);

/** "locales/<code>.yaml" of the folder as a table; void (and one log line) when the file is
    missing or the code is not a valid one. */
juce::var loadLocaleTable (const juce::File& resourcesFolder, const juce::String& code);

/** The valid codes of the folder's locale files, sorted, "en-uk" first when present. */
juce::StringArray listAvailableLocales (const juce::File& resourcesFolder);
