#include "ui/resources/HotReloadManager.h"

#include <cmath>

HotReloadManager::HotReloadManager (const juce::File& resourcesFolder, int debounceMilliseconds)
    : folder (resourcesFolder), debounceMs (debounceMilliseconds)
{
}

HotReloadManager::~HotReloadManager()
{
    stopTimer();
    stopWatching();
}

void HotReloadManager::setReloadCallback (std::function<void()> callback)
{
    reloadCallback = std::move (callback);
}

void HotReloadManager::startWatching()
{
    if (watching)
        return;

    // The watchers are destroyed before this object, and their queued messages do nothing
    // afterwards, so capturing this is safe.
    auto onChange = [this] { noteChange(); };

    folderWatcher = std::make_unique<FileWatcher> (folder, onChange);

    if (const auto locales = folder.getChildFile ("locales"); locales.isDirectory())
        localesWatcher = std::make_unique<FileWatcher> (locales, onChange);

    if (const auto icons = folder.getChildFile ("icons"); icons.isDirectory())
        iconsWatcher = std::make_unique<FileWatcher> (icons, onChange);

    watching = true;
}

void HotReloadManager::stopWatching()
{
    if (! watching)
        return;

    stopTimer();
    reloadPending = false;
    // Each watcher's thread ends when its wait for events does: asked together, the three
    // end in one wait rather than three in a row.
    for (auto* watcher : { folderWatcher.get(), localesWatcher.get(), iconsWatcher.get() })
        if (watcher != nullptr)
            watcher->beginStopping();
    folderWatcher.reset();
    localesWatcher.reset();
    iconsWatcher.reset();
    watching = false;
}

void HotReloadManager::noteChange()
{
    if (! watching)
        return;

    reloadPending = true;
    lastChangeMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (debounceMs);
}

void HotReloadManager::timerCallback()
{
    stopTimer();

    if (! watching)
    {
        reloadPending = false;
        return;
    }

    if (reloadPending)
    {
        // The framework's timer can fire early after a restart (its thread counts time from
        // before the restart), so the interval is measured here.
        const auto remaining = debounceMs - (juce::Time::getMillisecondCounterHiRes() - lastChangeMs);
        if (remaining > 0.0)
        {
            startTimer (juce::jmax (1, (int) std::ceil (remaining)));
            return;
        }

        reloadPending = false;
        if (reloadCallback)
            reloadCallback();
    }
}
