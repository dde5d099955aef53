/*
 * Checks how the resource folder is found from the place of the module file, and how the result is
 * remembered in a cache file. The search first reads the cache; if that gives no usable folder it
 * walks up from the module's folder, trying several candidate paths at each level, and stores what
 * it finds. The tests build small directory trees in temporary folders, with the user data folder
 * redirected too, so one test's cache does not reach another.
 */
#include "ui/resources/ResourceFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace resourcefoldertest
{
// A fake installation: module file at <root>/<moduleDir>/Fellmoor.
class ResourceFolderLookup : public testing::Test
{
protected:
    testsupport::ScopedUserDataFolder home;
    testsupport::TempFolder install;

    // create also makes the missing parent directories, so a module can be placed at any depth in
    // one call.
    juce::File makeModule (const char* moduleDir)
    {
        auto module = install.get().getChildFile (moduleDir).getChildFile ("Fellmoor");
        module.create();
        return module;
    }

    // A usable folder needs both tokens.yaml and components.yaml. Passing false leaves out the
    // second one, which gives a folder that exists but must be rejected.
    juce::File makeResources (const char* relative, bool complete = true)
    {
        auto folder = install.get().getChildFile (relative);
        folder.createDirectory();
        folder.getChildFile ("tokens.yaml").replaceWithText ("{}");
        if (complete)
            folder.getChildFile ("components.yaml").replaceWithText ("{}");
        return folder;
    }

    // A missing cache file reads as empty text.
    static juce::String cacheText() { return getResourcesPathCacheFile().loadFileAsString(); }
};

TEST_F (ResourceFolderLookup, CacheFileLivesInTheSystemFolder)
{
    EXPECT_EQ (getResourcesPathCacheFile(),
               home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/resources_path_cache.txt"));
}

// Folders are added from the weakest candidate to the strongest, and earlier ones stay in place.
// Each new result therefore shows that the new folder beats those already there; the reverse order
// would prove nothing.
TEST_F (ResourceFolderLookup, WalkTriesEachLevelsCandidatesInOrder)
{
    const auto module = makeModule ("app/bin");

    // Nothing yet: empty result.
    EXPECT_EQ (findResourcesDirectory (module.getParentDirectory()), juce::File());

    // Deepest-nested candidate one level up.
    const auto nested = makeResources ("app/internal/corvane/Resources");
    EXPECT_EQ (findResourcesDirectory (module.getParentDirectory()), nested);

    // At the same level "corvane/Resources" comes before "internal/corvane/Resources"...
    const auto corvane = makeResources ("app/corvane/Resources");
    EXPECT_EQ (findResourcesDirectory (module.getParentDirectory()), corvane);

    // ...and a folder beside the module beats anything higher up.
    const auto beside = makeResources ("app/bin/Resources");
    EXPECT_EQ (findResourcesDirectory (module.getParentDirectory()), beside);
}

TEST_F (ResourceFolderLookup, IncompleteOrFileCandidatesDoNotShadowTheRealFolder)
{
    const auto module = makeModule ("bundle/Contents/x86_64-linux");
    const auto real = makeResources ("bundle/Contents/Resources");

    // Both decoys lie beside the module and so come before the real folder in the walk. A check
    // for mere existence would stop at one of them.
    makeResources ("bundle/Contents/x86_64-linux/Resources", false); // no components.yaml
    install.get().getChildFile ("bundle/Contents/x86_64-linux/corvane").createDirectory();
    install.get().getChildFile ("bundle/Contents/x86_64-linux/corvane/Resources").create(); // a file

    EXPECT_EQ (findResourcesDirectory (module.getParentDirectory()), real);
}

TEST_F (ResourceFolderLookup, CandidateTestFollowsTheWalkFromTheModule)
{
    const auto module = makeModule ("a/b");
    const auto root = install.get();

    // None of these folders is created, so the answer depends on the path alone. For a module in
    // a/b the levels are a/b, a and the root above it; a/b/c lies below the module and elsewhere
    // lies off the path, so both are refused.
    EXPECT_TRUE (isResourcesDirectoryCandidate (root.getChildFile ("a/b/Resources"), module));
    EXPECT_TRUE (isResourcesDirectoryCandidate (root.getChildFile ("a/corvane/Resources"), module));
    EXPECT_TRUE (isResourcesDirectoryCandidate (root.getChildFile ("internal/corvane/Resources"), module));
    EXPECT_FALSE (isResourcesDirectoryCandidate (root.getChildFile ("a/b/c/Resources"), module));
    EXPECT_FALSE (isResourcesDirectoryCandidate (root.getChildFile ("a/b/resources"), module)); // case matters here
    EXPECT_FALSE (isResourcesDirectoryCandidate (root.getChildFile ("elsewhere/Resources"), module));
}

TEST_F (ResourceFolderLookup, SearchCachesWhatTheWalkFoundAndReusesIt)
{
    const auto module = makeModule ("bin");
    const auto nested = makeResources ("internal/corvane/Resources");

    // This call takes the module file itself, while findResourcesDirectory takes the folder to
    // start from.
    EXPECT_EQ (locateResourcesDirectory (module), nested);
    EXPECT_EQ (cacheText(), nested.getFullPathName());

    // With a valid cache the walk is not needed: a nearer folder made now is not seen.
    makeResources ("bin/Resources");
    EXPECT_EQ (locateResourcesDirectory (module), nested);
}

TEST_F (ResourceFolderLookup, CachedPathIsTrimmed)
{
    const auto module = makeModule ("bin");
    const auto folder = makeResources ("Resources");
    writeResourcesPathCache ("  " + folder.getFullPathName() + "\n");

    EXPECT_EQ (readResourcesPathCache (module), folder);
}

TEST_F (ResourceFolderLookup, StaleCachesAreDeletedAndReplaced)
{
    const auto module = makeModule ("bin");
    const auto found = makeResources ("Resources");

    const auto incomplete = makeResources ("bin/corvane/Resources", false);
    testsupport::TempFolder otherInstall;
    auto other = otherInstall.get().getChildFile ("Resources");
    other.createDirectory();
    other.getChildFile ("tokens.yaml").create();
    other.getChildFile ("components.yaml").create();

    // Three ways to be stale: a folder on the walk that lacks a file, a complete folder belonging
    // to another installation, and a folder that does not exist. The second matters because it
    // would load without trouble but hold the wrong resources.
    for (const auto& stale : { incomplete, other, install.get().getChildFile ("gone/Resources") })
    {
        SCOPED_TRACE (stale.getFullPathName());
        writeResourcesPathCache (stale.getFullPathName());
        EXPECT_EQ (readResourcesPathCache (module), juce::File());
        EXPECT_FALSE (getResourcesPathCacheFile().exists());

        // The read above deleted the cache file, so it is written again to let the full search
        // meet the stale path itself.
        writeResourcesPathCache (stale.getFullPathName());
        EXPECT_EQ (locateResourcesDirectory (module), found);
        EXPECT_EQ (cacheText(), found.getFullPathName());
    }

    // Text that is not a path at all is stale too.
    writeResourcesPathCache ("not a path");
    EXPECT_EQ (readResourcesPathCache (module), juce::File());
    EXPECT_FALSE (getResourcesPathCacheFile().exists());
}

TEST_F (ResourceFolderLookup, BlankCacheIsIgnoredButKeptUntilOverwritten)
{
    const auto module = makeModule ("bin");
    const auto found = makeResources ("Resources");
    writeResourcesPathCache ("  \n ");

    // Blank text gives no folder, as a stale path does, but the file is not deleted. The search
    // that follows overwrites it.
    EXPECT_EQ (readResourcesPathCache (module), juce::File());
    EXPECT_TRUE (getResourcesPathCacheFile().existsAsFile());

    EXPECT_EQ (locateResourcesDirectory (module), found);
    EXPECT_EQ (cacheText(), found.getFullPathName());
}

TEST_F (ResourceFolderLookup, NothingFoundLogsOnceAndReturnsEmpty)
{
    const auto module = makeModule ("bin");

    testsupport::StderrCapture capture;
    const auto result = locateResourcesDirectory (module);
    const auto output = capture.finish();

    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (output, "[Resources] ERROR: no resource directory found from "
                           + module.getFullPathName().toStdString() + "\n");
    // A failed search leaves no cache behind, so an empty path is never stored as if it were a
    // result.
    EXPECT_FALSE (getResourcesPathCacheFile().exists());
}
} // namespace
