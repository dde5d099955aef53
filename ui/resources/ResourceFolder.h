#pragma once

#include <juce_core/juce_core.h>

// Finding the installed resource folder. The folder is searched for upwards from the running
// module (the program, or the plug-in's module file inside its bundle) and remembered in a
// one-line cache file in the per-user System folder. Message thread (processor construction).

/** The file of the module holding this code: the program, or the plug-in module. */
juce::File getRunningModuleFile();

/** A folder that holds both "tokens.yaml" and "components.yaml". */
bool isValidResourcesDirectory (const juce::File& folder);

/** Walks up from startFolder; at each level below the root tries "Resources",
    "corvane/Resources" and "internal/corvane/Resources" and returns the first valid one,
    so that an unrelated folder named "Resources" (a bundle has one) cannot shadow it.
    An empty file when none is found. */
juce::File findResourcesDirectory (const juce::File& startFolder);

/** True when path is one of the walk's candidates for the module's folder or an ancestor. */
bool isResourcesDirectoryCandidate (const juce::File& path, const juce::File& moduleFile);

/** "resources_path_cache.txt" in the System folder. */
juce::File getResourcesPathCacheFile();

/** The cached folder when it is still valid for this module; a stale cache file is deleted.
    A blank cache file is left alone. */
juce::File readResourcesPathCache (const juce::File& moduleFile = getRunningModuleFile());

/** Replaces the cache through a temporary file; failures are not reported. */
void writeResourcesPathCache (const juce::String& path);

/** The whole search with the cache; an empty file (and one logged line) when nothing is found. */
juce::File locateResourcesDirectory (const juce::File& moduleFile = getRunningModuleFile());
