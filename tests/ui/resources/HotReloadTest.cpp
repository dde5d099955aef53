#include "ui/resources/FileWatcher.h"
#include "ui/resources/HotReloadManager.h"
#include "ui/resources/platform/DirectoryWatcher.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace hotreloadtest
{
using Clock = std::chrono::steady_clock;
using testsupport::pumpMessagesFor;
using testsupport::pumpMessagesUntil;

// Generous limits: on a loaded machine events can be late, never early.
constexpr int eventTimeoutMs = 5000;
// Long enough that an event which was going to come has come.
constexpr int quietMs = 600;

double msSince (Clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - t).count();
}

void blockMessageThreadFor (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

// Collects the adapter's events from its monitor thread.
class RecordingListener : public dirwatch::FileWatchListener
{
public:
    void handleFileAction (dirwatch::WatchID, const std::string&, const std::string& filename,
                           dirwatch::Action action, std::string) override
    {
        std::lock_guard<std::mutex> guard (lock);
        events.emplace_back (action, filename);
        changed.notify_all();
    }

    bool waitFor (dirwatch::Action action, const std::string& filename)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (eventTimeoutMs), [&]
        {
            for (const auto& e : events)
                if (e.first == action && e.second == filename)
                    return true;
            return false;
        });
    }

    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return events.size();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<dirwatch::Action, std::string>> events;
};

TEST (DirectoryWatcher, ReportsAddModifyMoveAndDeleteOfEntries)
{
    testsupport::TempFolder folder;
    RecordingListener listener;
    dirwatch::FileWatcher watcher;

    EXPECT_LT (watcher.addWatch (folder["missing"].getFullPathName().toStdString(), &listener, false), 0);

    const auto id = watcher.addWatch (folder.get().getFullPathName().toStdString(), &listener, false);
    ASSERT_GE (id, 0);
    watcher.watch();
    blockMessageThreadFor (100); // the monitor thread sets up its watch

    const auto file = folder["a.yaml"];
    ASSERT_TRUE (file.create());
    EXPECT_TRUE (listener.waitFor (dirwatch::Action::Add, "a.yaml"));

    ASSERT_TRUE (file.appendText ("x: 1\n"));
    EXPECT_TRUE (listener.waitFor (dirwatch::Action::Modified, "a.yaml"));

    ASSERT_TRUE (file.moveFileTo (folder["b.yaml"]));
    EXPECT_TRUE (listener.waitFor (dirwatch::Action::Moved, "b.yaml"));

    ASSERT_TRUE (folder["b.yaml"].deleteFile());
    EXPECT_TRUE (listener.waitFor (dirwatch::Action::Delete, "b.yaml"));

    // Reading is no change.
    folder["c.yaml"].replaceWithText ("c: 1\n");
    EXPECT_TRUE (listener.waitFor (dirwatch::Action::Moved, "c.yaml"));
    blockMessageThreadFor (200);
    const auto before = listener.count();
    EXPECT_TRUE (folder["c.yaml"].loadFileAsString().isNotEmpty());
    blockMessageThreadFor (300);
    EXPECT_EQ (listener.count(), before);

    // After removal the listener hears nothing more.
    watcher.removeWatch (id);
    folder["d.yaml"].replaceWithText ("d: 1\n");
    blockMessageThreadFor (300);
    EXPECT_EQ (listener.count(), before);
}

TEST (FileWatcher, FileFilterAndDestructionDropEvents)
{
    testsupport::TempFolder folder;
    const auto watched = folder["tokens.yaml"];
    watched.replaceWithText ("a: 1\n");

    int fileChanges = 0, folderChanges = 0;
    auto fileWatcher = std::make_unique<FileWatcher> (watched, [&] { ++fileChanges; });
    FileWatcher folderWatcher (folder.get(), [&] { ++folderChanges; });
    ASSERT_TRUE (fileWatcher->isWatching());
    ASSERT_TRUE (folderWatcher.isWatching());
    EXPECT_FALSE (FileWatcher (folder["missing/x.yaml"], [] {}).isWatching());
    blockMessageThreadFor (100);

    // Another file in the folder: only the folder watcher hears it.
    folder["other.yaml"].replaceWithText ("b: 1\n");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return folderChanges > 0; }, eventTimeoutMs));
    pumpMessagesFor (quietMs);
    EXPECT_EQ (fileChanges, 0);

    // The watched file itself.
    folderChanges = 0;
    ASSERT_TRUE (watched.appendText ("c: 2\n"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fileChanges > 0; }, eventTimeoutMs));

    // Deletes are ignored.
    pumpMessagesFor (quietMs);
    fileChanges = folderChanges = 0;
    ASSERT_TRUE (folder["other.yaml"].deleteFile());
    pumpMessagesFor (quietMs);
    EXPECT_EQ (folderChanges, 0);

    // A change whose message is queued when its watcher goes does nothing; the folder
    // watcher's message of the same change shows it was delivered.
    ASSERT_TRUE (watched.appendText ("d: 3\n"));
    blockMessageThreadFor (500);
    fileWatcher.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return folderChanges > 0; }, eventTimeoutMs));
    pumpMessagesFor (200);
    EXPECT_EQ (fileChanges, 0);
}

class HotReload : public testing::Test
{
protected:
    void SetUp() override
    {
        folder["tokens.yaml"].replaceWithText ("a: 1\n");
        folder["components.yaml"].replaceWithText ("{}\n");
        folder["locales"].createDirectory();
        folder["locales/en-uk.yaml"].replaceWithText ("t: x\n");
    }

    void startManager()
    {
        manager = std::make_unique<HotReloadManager> (folder.get(), 200);
        manager->setReloadCallback ([this] { reloadTimes.push_back (Clock::now()); });
        manager->startWatching();
        blockMessageThreadFor (100);
    }

    void save (const char* name, const char* text) { ASSERT_TRUE (folder[name].replaceWithText (text)); }

    bool waitForReloads (size_t n) { return pumpMessagesUntil ([&] { return reloadTimes.size() >= n; }, eventTimeoutMs); }

    testsupport::TempFolder folder;
    std::unique_ptr<HotReloadManager> manager;
    std::vector<Clock::time_point> reloadTimes;
};

TEST_F (HotReload, ABurstOfSavesGivesOneReloadAfterTheLast)
{
    startManager();

    // Three saves 100 ms apart. Should the machine stall so long between two saves that the
    // debounce could expire in between, the burst is not what is being tested: run it again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        reloadTimes.clear();
        std::vector<Clock::time_point> saves;
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
                pumpMessagesFor (100);
            saves.push_back (Clock::now());
            save ("tokens.yaml", i == 2 ? "a: 3\n" : "a: 2\n");
        }

        ASSERT_TRUE (waitForReloads (1));
        pumpMessagesFor (quietMs);

        const auto gap = [&] (int i) { return std::chrono::duration<double, std::milli> (saves[i + 1] - saves[i]).count(); };
        if (std::max (gap (0), gap (1)) > 150.0 && attempt < 2)
            continue;

        EXPECT_EQ (reloadTimes.size(), 1u);
        const auto delay = std::chrono::duration<double, std::milli> (reloadTimes.front() - saves.back()).count();
        EXPECT_GE (delay, 190.0);
        EXPECT_LT (delay, 3000.0);
        return;
    }
}

TEST_F (HotReload, DeletesAloneReloadNothingAndSubFoldersAreWatched)
{
    startManager();

    ASSERT_TRUE (folder["components.yaml"].deleteFile());
    pumpMessagesFor (quietMs);
    EXPECT_TRUE (reloadTimes.empty());

    save ("locales/en-uk.yaml", "t: y\n");
    ASSERT_TRUE (waitForReloads (1));
    pumpMessagesFor (quietMs);
    EXPECT_EQ (reloadTimes.size(), 1u);

    // An "icons" folder made while watching is seen as a change of the top folder, but its
    // contents are watched only after watching restarts.
    folder["icons"].createDirectory();
    ASSERT_TRUE (waitForReloads (2));
    pumpMessagesFor (quietMs);
    save ("icons/a.svg", "<svg/>");
    pumpMessagesFor (quietMs);
    EXPECT_EQ (reloadTimes.size(), 2u);

    manager->stopWatching();
    manager->startWatching();
    blockMessageThreadFor (100);
    save ("icons/b.svg", "<svg/>");
    EXPECT_TRUE (waitForReloads (3));
}

TEST_F (HotReload, NothingReloadsAfterStopping)
{
    startManager();

    // The change has reached the manager and armed its timer.
    save ("tokens.yaml", "a: 2\n");
    pumpMessagesFor (120);
    manager->stopWatching();
    pumpMessagesFor (quietMs);
    EXPECT_TRUE (reloadTimes.empty());

    // The change's message is still queued when watching stops.
    manager->startWatching();
    blockMessageThreadFor (100);
    save ("tokens.yaml", "a: 3\n");
    blockMessageThreadFor (500);
    manager->stopWatching();
    pumpMessagesFor (quietMs);
    EXPECT_TRUE (reloadTimes.empty());

    // Destroying a watching manager with a change in flight is safe as well.
    manager->startWatching();
    blockMessageThreadFor (100);
    save ("tokens.yaml", "a: 4\n");
    blockMessageThreadFor (300);
    manager.reset();
    pumpMessagesFor (quietMs);
    EXPECT_TRUE (reloadTimes.empty());
}
} // namespace
