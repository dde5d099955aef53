#pragma once

// The processor test program also replaces pthread_mutex_lock and pthread_mutex_trylock, which
// JUCE's CriticalSection and std::mutex call. They count only on a thread that has switched
// counting on.

namespace lockcounting
{
/** False in a sanitizer build, which keeps the sanitizer's interceptors and counts nothing. */
extern const bool locksInterposed;
extern thread_local bool countingLocks;
extern thread_local int lockCount;

/** The number of mutex lock and try-lock calls made on this thread while fn runs. */
template <typename Fn>
int locksDuring (Fn&& fn)
{
    lockCount = 0;
    countingLocks = true;
    fn();
    countingLocks = false;
    return lockCount;
}
} // namespace lockcounting
