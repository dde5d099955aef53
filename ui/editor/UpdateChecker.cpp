/*
 * Fetches a small JSON document on a background thread, compares its version with the program's
 * and reports a state to a callback. create() asks a replaceable factory for a checker; the caller
 * starts its thread, and run() ends in postResult(), which queues the callback on the message
 * thread. cancel() sets a flag that run() tests between its blocking steps. The stream pointer is
 * shared by both threads and is touched under streamLock.
 */
#include "ui/editor/UpdateChecker.h"

#include "common/ProductVersion.h"

#include <juce_events/juce_events.h>

#ifndef FELLMOOR_RELEASE_SITE
 // An empty site makes the factory choose the checker that fails at once.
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
    // The flag is set before the lock is taken. Either run() sees it when it is about to publish
    // its stream, or the stream is already published and is cancelled below; no order of the two
    // threads misses both.
    cancelled.store (true);
    signalThreadShouldExit();

    const juce::ScopedLock lock (streamLock);
    if (currentStream != nullptr)
        currentStream->cancel();
}

void UpdateChecker::stopChecking()
{
    cancel();
    // -1 waits without a limit, so the thread is never killed in the middle of a request.
    stopThread (-1);
}

void UpdateChecker::postResult (Result result)
{
    if (cancelled.load() || threadShouldExit())
        return;

    // Callback and result are captured by value, so the queued message does not need the checker.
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
    {
        // Read at each creation, so a change made through releaseSite() counts from the next
        // checker on.
        const auto site = releaseSite().trim();
        if (site.isEmpty())
            return std::make_unique<UnavailableUpdateChecker> (std::move (callback));

        return std::make_unique<ReleaseUpdateChecker> (std::move (callback), "https://" + site);
    };
    return make;
}

std::unique_ptr<UpdateChecker> UpdateChecker::create (ResultCallback onResult)
{
    // The factory can be replaced, even by an empty one; callers then get a null pointer.
    if (auto& make = factory())
        return make (std::move (onResult));

    return nullptr;
}

std::optional<std::array<int, 3>> UpdateChecker::parseVersion (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ".", {});
    if (pieces.size() < 3)
        return std::nullopt;

    std::array<int, 3> version {};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& piece = pieces[(int) i];
        if (! piece.containsOnly ("0123456789"))
            return std::nullopt;

        // Far more digits than any version has would overflow the component.
        const auto digits = piece.trimCharactersAtStart ("0");
        // Nine digits reach at most 999999999, which fits an int. Leading zeros went first, so
        // "0000000012" still counts as 12.
        if (digits.length() > 9)
            return std::nullopt;

        version[i] = digits.getIntValue();
    }

    return version;
}

bool UpdateChecker::isNewerVersion (const juce::String& serverVersion, const juce::String& ownVersion)
{
    const auto server = parseVersion (serverVersion);
    const auto own = parseVersion (ownVersion);
    if (! server.has_value() || ! own.has_value())
        return false;

    // Arrays compare from the first component on, as numbers: 1.10.0 is above 1.9.9.
    return *server > *own;
}

juce::String UpdateChecker::getOwnVersion()
{
    using productversion::Deliverable;
    return productversion::fullVersion (juce::JUCEApplicationBase::isStandaloneApp() ? Deliverable::standaloneProgram
                                                                                     : Deliverable::pluginModule);
}

UpdateChecker::Result UpdateChecker::evaluateReleaseDocument (const juce::String& body, const juce::String& ownVersion)
{
    juce::var document;
    if (body.isEmpty() || juce::JSON::parse (body, document).failed())
        return { 2, {} };

    auto* object = document.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("product_version"))
        return { 2, {} };

    // Cleaned before parsing, so the text that is compared is the text that is shown.
    const auto version = makeDisplayableVersionText (object->getProperty ("product_version").toString());

    // A version that cannot be compared says nothing about being current.
    if (! parseVersion (version).has_value())
        return { 2, {} };

    // A server version equal to or below the program's own gives 0.
    return { isNewerVersion (version, ownVersion) ? 1 : 0, version };
}

//==============================================================================
ReleaseUpdateChecker::ReleaseUpdateChecker (ResultCallback callback, juce::String base, juce::String own)
    : UpdateChecker (std::move (callback)), baseUrl (base.trimCharactersAtEnd ("/")), ownVersion (std::move (own))
{
}

ReleaseUpdateChecker::~ReleaseUpdateChecker()
{
    stopChecking();
}

void ReleaseUpdateChecker::run()
{
    auto stream = std::make_unique<juce::WebInputStream> (juce::URL (baseUrl + "/releases/release.json"), false);
    stream->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maximumRedirects);

    {
        // The test and the publishing share one lock with cancel(), so a cancelled check never
        // starts to connect.
        const juce::ScopedLock lock (streamLock);
        if (isCancelled())
            return;
        currentStream = stream.get();
    }

    juce::MemoryBlock body;
    // A failed connection or a status other than 200 leaves the body empty, which evaluates to
    // state 2.
    if (stream->connect (nullptr) && stream->getStatusCode() == 200 && ! isCancelled())
    {
        char buffer[4096];
        while (! isCancelled() && body.getSize() < (size_t) maximumBodyBytes)
        {
            // The last read is cut to what the limit still allows: with 65000 bytes held, at most
            // 536 more are asked for.
            const auto wanted = juce::jmin ((int) sizeof (buffer), maximumBodyBytes - (int) body.getSize());
            const auto got = stream->read (buffer, wanted);
            if (got <= 0)
                break;
            body.append (buffer, (size_t) got);
        }
    }

    {
        const juce::ScopedLock lock (streamLock);
        // Withdrawn before the stream is destroyed at the end of run(); cancel() would otherwise
        // call into a dead object.
        currentStream = nullptr;
    }

    if (isCancelled() || threadShouldExit())
        return;

    postResult (evaluateReleaseDocument (body.toString(), ownVersion));
}

juce::String makeDisplayableVersionText (const juce::String& remoteVersion)
{
    constexpr int maximumLength = 64;
    juce::String text;

    // Walks whole characters rather than bytes; a skipped one does not count towards the 64.
    for (auto p = remoteVersion.getCharPointer(); ! p.isEmpty() && text.length() < maximumLength;)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;

        text += juce::String::charToString (c);
    }

    return text;
}
