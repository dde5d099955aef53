#include "ui/editor/UpdateChecker.h"

#include <juce_events/juce_events.h>

#ifndef FELLMOOR_RELEASE_SITE
 #define FELLMOOR_RELEASE_SITE ""
#endif

namespace
{
/** The checker of a build without a release site to ask: every check fails. */
class UnavailableUpdateChecker final : public UpdateChecker
{
public:
    using UpdateChecker::UpdateChecker;
    ~UnavailableUpdateChecker() override { stopChecking(); }

    void run() override { postResult ({ 2, {} }); }
};
} // namespace

UpdateChecker::UpdateChecker (ResultCallback callback)
    : juce::Thread ("Fellmoor update check"), onResult (std::move (callback))
{
}

UpdateChecker::~UpdateChecker()
{
    stopChecking();
}

void UpdateChecker::cancel()
{
    cancelled.store (true);
    signalThreadShouldExit();

    const juce::ScopedLock lock (streamLock);
    if (currentStream != nullptr)
        currentStream->cancel();
}

void UpdateChecker::stopChecking()
{
    cancel();
    stopThread (-1);
}

void UpdateChecker::postResult (Result result)
{
    if (cancelled.load() || threadShouldExit())
        return;

    juce::MessageManager::callAsync ([callback = onResult, result]
    {
        if (callback)
            callback (result);
    });
}

juce::String& UpdateChecker::releaseSite()
{
    static juce::String site = juce::String (FELLMOOR_RELEASE_SITE).trim();
    return site;
}

UpdateChecker::Factory& UpdateChecker::factory()
{
    static Factory make = [] (ResultCallback callback) -> std::unique_ptr<UpdateChecker>
    { return std::make_unique<UnavailableUpdateChecker> (std::move (callback)); };
    return make;
}

std::unique_ptr<UpdateChecker> UpdateChecker::create (ResultCallback onResult)
{
    if (auto& make = factory())
        return make (std::move (onResult));

    return nullptr;
}

juce::String makeDisplayableVersionText (const juce::String& remoteVersion)
{
    constexpr int maximumLength = 64;
    juce::String text;

    for (auto p = remoteVersion.getCharPointer(); ! p.isEmpty() && text.length() < maximumLength;)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;

        text += juce::String::charToString (c);
    }

    return text;
}
