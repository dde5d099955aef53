#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** One update check on a thread of its own. A check that is not cancelled posts exactly one
    result to the message thread; a cancelled one posts nothing. The result reaches the
    callback through the posted message only, whether or not the checker still exists then,
    so the callback guards what it touches.

    Concrete checkers implement run(). Because the thread must be stopped before a derived
    class's members go, every derived destructor calls stopChecking() first. */
class UpdateChecker : public juce::Thread
{
public:
    struct Result
    {
        /** 0 up to date, 1 a newer version is available, 2 the check failed. */
        int state = 2;
        /** The release document's version text; empty when the check failed. */
        juce::String version;
    };

    using ResultCallback = std::function<void (Result)>;

    explicit UpdateChecker (ResultCallback onResult);
    /** Cancels and waits for the thread, however long it takes. */
    ~UpdateChecker() override;

    /** Sets the cancel flag, asks the thread to exit and cancels a running request; does not
        wait. Message thread. */
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

    /** The host (and any port) of the maker's release site; starts as the build's setting,
        empty when the build names none. Message thread. */
    static juce::String& releaseSite();

    /** Creates the checker that the editor starts: one that asks the release site, or,
        without a site in the build, one whose check fails at once (nothing was asked, so
        nothing can be said to be current). */
    using Factory = std::function<std::unique_ptr<UpdateChecker> (ResultCallback)>;
    static Factory& factory();
    static std::unique_ptr<UpdateChecker> create (ResultCallback onResult);

    /** major.minor.patch of a version text: at least three "."-separated pieces, the first
        three of digits only (an empty piece counts as 0); later pieces are not examined. */
    static std::optional<std::array<int, 3>> parseVersion (const juce::String& text);
    /** Whether the server's version is above the program's own in its first three components;
        no when either does not parse. */
    static bool isNewerVersion (const juce::String& serverVersion, const juce::String& ownVersion = getOwnVersion());
    /** This deliverable's full version text. */
    static juce::String getOwnVersion();

    /** The result a release document gives: 2 unless it is a JSON object whose
        "product_version" parses as a version; then 1 when that is newer, else 0. */
    static Result evaluateReleaseDocument (const juce::String& body, const juce::String& ownVersion = getOwnVersion());

protected:
    /** Posts the result unless the check was cancelled. Checker thread. */
    void postResult (Result result);

    /** Cancel, then wait for run() to return. Safe to call more than once. */
    void stopChecking();

    /** The request of the running check, handed over under streamLock so that cancel can
        make a blocking connect or read return at once. */
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;

private:
    ResultCallback onResult;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** Asks the release site at baseUrl (scheme, host and any port) for "/releases/release.json"
    and compares its "product_version" with the program's own. At most 64 KiB of the answer
    are read. cancel() makes a waiting connect or read return at once. */
class ReleaseUpdateChecker final : public UpdateChecker
{
public:
    ReleaseUpdateChecker (ResultCallback onResult, juce::String baseUrl, juce::String ownVersion = getOwnVersion());
    ~ReleaseUpdateChecker() override;

    void run() override;

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maximumRedirects = 3;
    static constexpr int maximumBodyBytes = 64 * 1024;

private:
    const juce::String baseUrl, ownVersion;
};

/** The remote version as it may be shown: control characters dropped, then at most 64
    characters kept. */
juce::String makeDisplayableVersionText (const juce::String& remoteVersion);
