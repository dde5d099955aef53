/*
 * Checks how the resource manager loads a folder, swaps the new set in and keeps the old one alive
 * for code that still points into it. Loads run either at once through reloadNow and
 * reloadIfChanged or through reloadAsync, whose results arrive while the test pumps the message
 * loop. A commit publishes a new resolver, installs the set's font scale and moves the previous
 * set to the retired list until it is released. The font scale is shared by all managers in the
 * process, so it is reset after each test.
 */
#include "ResourceFolderFixture.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace resourcemanagerreloadtest
{
using testsupport::pumpMessagesUntil;

// Upper limit for waiting on a callback, so that one which never comes fails the assertion.
constexpr int timeoutMs = 10000;

class ResourceManagerReload : public ::testing::Test
{
protected:
    // The resource folder sets a scale of 1.5, which would otherwise carry over into later tests.
    void TearDown() override { setFontScale (1.0f); }

    testsupport::ResourceFolderFixture folder;
};

TEST_F (ResourceManagerReload, ANewerAsyncLoadSupersedesAnOlderOne)
{
    ResourceManager manager (folder.get());
    std::vector<ReloadResult> results;

    // Both loads are requested before any message is pumped, so the second request is already
    // known when the first result is handled. The older callback still runs, with Superseded, and
    // comes first.
    manager.reloadAsync ({ "dark-a" }, "en-uk", [&] (ReloadResult r) { results.push_back (r); }, {});
    manager.reloadAsync ({ "dark-b" }, "en-uk", [&] (ReloadResult r) { results.push_back (r); }, {});

    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 2; }, timeoutMs));
    EXPECT_EQ (results, (std::vector<ReloadResult> { ReloadResult::Superseded, ReloadResult::Loaded }));
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "dark-b" }));
    EXPECT_TRUE (manager.isLoaded());
}

TEST_F (ResourceManagerReload, ReloadNowDuringAnAsyncLoadCommitsAtOnceAndTheAsyncResultLandsLater)
{
    ResourceManager manager (folder.get());
    std::vector<ReloadResult> results;

    manager.reloadAsync ({ "dark-a" }, "en-uk", [&] (ReloadResult r) { results.push_back (r); }, {});
    // This load uses the manager's current choices, which name no namespaces, so the background is
    // the plain grey. It does not cancel the pending load: that one commits later, brings in the
    // dark-a background and retires the set made here, hence the count of 1.
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_TRUE (manager.getActiveNamespaces().isEmpty());
    EXPECT_EQ (manager.getPropertyResolver()->resolveColour ("$semantics.background.default").getARGB(), 0xff808080);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 1; }, timeoutMs));
    EXPECT_EQ (results[0], ReloadResult::Loaded);
    EXPECT_EQ (manager.getActiveNamespaces(), juce::StringArray ({ "dark-a" }));
    EXPECT_EQ (manager.getPropertyResolver()->resolveColour ("$semantics.background.default").getARGB(), 0xff202020);
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 1u);
}

TEST_F (ResourceManagerReload, DestroyingTheManagerDuringALoadReportsFailed)
{
    auto manager = std::make_unique<ResourceManager> (folder.get());
    std::vector<ReloadResult> results;

    manager->reloadAsync ({}, "en-uk", [&] (ReloadResult r) { results.push_back (r); }, {});
    // The callback still has to be called once the manager is gone. It may touch results because
    // that vector outlives the manager; a callback that used the manager would not be valid here.
    manager.reset();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 1; }, timeoutMs));
    EXPECT_EQ (results[0], ReloadResult::Failed);
}

TEST_F (ResourceManagerReload, AsyncReloadFromAnotherThreadFailsAtOnceOnThatThread)
{
    ResourceManager manager (folder.get());
    // Starts as Loaded so that reading Failed afterwards proves the callback ran. No messages are
    // pumped, and join makes the read of result safe from a race with the other thread.
    ReloadResult result = ReloadResult::Loaded;
    std::thread other ([&] { manager.reloadAsync ({}, "en-uk", [&] (ReloadResult r) { result = r; }, {}); });
    other.join();
    EXPECT_EQ (result, ReloadResult::Failed);
    EXPECT_FALSE (manager.isLoaded());
}

TEST_F (ResourceManagerReload, ReplacedSnapshotsStayAliveUntilReleased)
{
    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 0u); // the first commit replaces nothing

    // A plain pointer into the first set. It stays usable through two more loads because replaced
    // sets are retired and not destroyed, but not after the release below, which is why only the
    // new resolver is read from there on.
    auto* first = manager.getPropertyResolver();
    ASSERT_TRUE (manager.reloadNow());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 2u);
    EXPECT_EQ (first->resolve ("$locales.greeting"), "Hello"); // still usable

    manager.releaseRetiredSnapshots();
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 0u);
    EXPECT_NE (manager.getPropertyResolver(), nullptr);
}

TEST_F (ResourceManagerReload, ASnapshotSharedFromItsResolverOutlivesItsReleaseUntilTheShareGoes)
{
    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    auto* first = manager.getPropertyResolver();
    // The share keeps the whole set alive, not just the resolver. After the release the manager no
    // longer counts it, yet first still resolves text until the share is dropped.
    auto share = first->shareOwner();
    ASSERT_NE (share, nullptr);
    // Watches without owning. It expires on share.reset only if nothing else still holds the set,
    // so a forgotten owner would show up here.
    const std::weak_ptr<const void> watch = share;

    ASSERT_TRUE (manager.reloadNow());
    manager.releaseRetiredSnapshots();
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 0u);
    EXPECT_EQ (first->resolve ("$locales.greeting"), "Hello");

    share.reset();
    EXPECT_TRUE (watch.expired());
    EXPECT_NE (manager.getPropertyResolver()->shareOwner(), nullptr);

    // A resolver that was not published by a manager has no set to share, so callers must allow
    // for null.
    PropertyResolver unpublished ({}, {}, {});
    EXPECT_EQ (unpublished.shareOwner(), nullptr);
}

TEST_F (ResourceManagerReload, ASetLoadedFromUnchangedFilesWithTheSameChoicesIsKept)
{
    ResourceManager manager (folder.get());
    EXPECT_TRUE (manager.reloadIfChanged()) << "nothing loaded yet: loads";
    auto* kept = manager.getPropertyResolver();
    ASSERT_NE (kept, nullptr);

    // Keeping a set skips the load but not the fonts: the scale has to return from 1.0 to 1.5
    // although the resolver stays the same.
    setFontScale (1.0f); // as another instance's load would leave it
    EXPECT_TRUE (manager.reloadIfChanged());
    EXPECT_EQ (manager.getPropertyResolver(), kept);
    EXPECT_EQ (manager.getRetiredSnapshotCount(), 0u);
    EXPECT_FLOAT_EQ (getFontScale(), 1.5f) << "the kept set's fonts are installed again";

    struct Change
    {
        const char* name;
        std::function<void()> apply;
        const char* greeting;
    };
    // The changes build on one another, so their order matters. The rewritten greeting stays in
    // force until the locale switches to de-de, whose file was added two rows earlier.
    const Change changes[] = {
        { "a file rewritten", [&] { folder.write ("locales/en-uk.yaml", "greeting: \"Hello again\"\n"); }, "Hello again" },
        { "a file added", [&] { folder.write ("locales/de-de.yaml", "greeting: \"Hallo\"\n"); }, "Hello again" },
        { "another theme", [&] { manager.selectTheme ("dark"); }, "Hello again" },
        { "another locale", [&] { manager.setLocale ("de-de"); }, "Hallo" },
        { "other components", [&] { manager.setComponentsToPrepare ({ { "panel", "root" } }); }, "Hallo" },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        auto* before = manager.getPropertyResolver();
        c.apply();
        EXPECT_TRUE (manager.reloadIfChanged());
        // Addresses can be compared because a replaced set remains allocated while retired, so the
        // new resolver cannot land on the old address.
        EXPECT_NE (manager.getPropertyResolver(), before);
        EXPECT_EQ (manager.getPropertyResolver()->resolve ("$locales.greeting"), c.greeting);

        before = manager.getPropertyResolver();
        EXPECT_TRUE (manager.reloadIfChanged());
        EXPECT_EQ (manager.getPropertyResolver(), before) << "and then kept";
    }
    EXPECT_NE (manager.findPreparedComponent ("panel"), nullptr);
}

TEST_F (ResourceManagerReload, TemplateExpanderWarningsAreLoggedAndKeptWithTheSet)
{
    // card declares title alone, so the colour passed by first is an extra, and second names a
    // template that is not there. Both are warnings: the load still succeeds.
    folder.write ("components.yaml", R"(
card: {params: [title], template: box, id: "${title}"}
first: {template: card, with: {title: a, colour: red}}
second: {template: nowhere, with: {title: b}}
)");
    ResourceManager manager (folder.get());
    testsupport::StderrCapture capture;
    ASSERT_TRUE (manager.reloadNow());
    const auto log = capture.finish();

    const juce::StringArray expected {
        "TemplateExpander: 'first' provides extra param 'colour' not declared in 'card'",
        "TemplateExpander: 'second' references template 'nowhere' which does not exist",
    };
    EXPECT_EQ (manager.getLoadWarnings(), expected) << manager.getLoadWarnings().joinIntoString ("\n");
    for (const auto& warning : expected)
        EXPECT_NE (log.find ("[ResourceManager] ERROR: " + warning.toStdString()), std::string::npos) << log;
}

TEST_F (ResourceManagerReload, FailedLoadsKeepThePublishedSetAndTheInstalledFonts)
{
    ResourceManager manager (folder.get());
    ASSERT_TRUE (manager.reloadNow());
    EXPECT_FLOAT_EQ (getFontScale(), 1.5f);
    auto* published = manager.getPropertyResolver();

    // A prepare on its own installs nothing, even when it succeeds.
    folder.write ("tokens.yaml", "fonts:\n  scale: \"3\"\n");
    // Preparing returns the whole set, fonts included, as a value. The scale of 3 shows up in the
    // result while the installed one remains 1.5, since installing belongs to the commit.
    const auto prepared = ResourceManager::prepareResources (folder.get(), {}, "en-uk", {});
    ASSERT_NE (prepared.resolver, nullptr);
    EXPECT_FLOAT_EQ (prepared.fonts.scale, 3.0f);
    EXPECT_FLOAT_EQ (getFontScale(), 1.5f);

    // A null text means the file is deleted and not rewritten.
    struct Case
    {
        const char* what;
        const char* file;
        const char* text;
    };
    for (const auto& c : { Case { "broken components", "components.yaml", "a: [unclosed" },
                           Case { "missing locale", "locales/en-uk.yaml", nullptr } })
    {
        SCOPED_TRACE (c.what);
        testsupport::ResourceFolderFixture broken;
        // A scale of 3 makes a leak visible: had the failed load installed its fonts, the check
        // below would read 3 and not 1.5.
        broken.write ("tokens.yaml", "fonts:\n  scale: \"3\"\n");
        if (c.text != nullptr)
            broken.write (c.file, c.text);
        else
            broken.get().getChildFile (c.file).deleteFile();

        ResourceManager other (broken.get());
        testsupport::StderrCapture log;
        EXPECT_FALSE (other.reloadNow());
        EXPECT_NE (log.finish().find ("[ResourceManager] ERROR:"), std::string::npos);
        // A manager whose first load fails has no resolver, so callers must check for null.
        EXPECT_EQ (other.getPropertyResolver(), nullptr);
        EXPECT_FLOAT_EQ (getFontScale(), 1.5f);
    }

    EXPECT_EQ (manager.getPropertyResolver(), published);
}

TEST_F (ResourceManagerReload, MissingFolderFailsWithItsMessage)
{
    ResourceManager manager (folder.get().getChildFile ("nowhere"));
    testsupport::StderrCapture log;
    EXPECT_FALSE (manager.reloadNow());
    EXPECT_NE (log.finish().find ("[ResourceManager] ERROR: Resources directory does not exist: "), std::string::npos);
}
} // namespace
