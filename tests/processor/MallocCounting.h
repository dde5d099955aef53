#pragma once

// The processor test program also replaces malloc, calloc, realloc and free, which JUCE and
// the C library call directly, past any operator new. They count only on a thread that has
// switched counting on.

namespace malloccounting
{
/** False in a sanitizer build, which keeps the sanitizer's allocator and counts nothing. */
extern const bool mallocsInterposed;
extern thread_local bool countingMallocs;
extern thread_local int mallocCount;

/** The number of malloc, calloc, realloc and free calls the calls made on this thread. */
template <typename Fn>
int mallocsDuring (Fn&& fn)
{
    mallocCount = 0;
    countingMallocs = true;
    fn();
    countingMallocs = false;
    return mallocCount;
}
} // namespace malloccounting
