// Interposes the C allocation functions of this test program: every caller in the program
// (JUCE included, which is linked in statically) reaches these, and they forward to glibc's.
// A sanitizer build keeps the sanitizer's own allocator, and nothing is counted.

#include "MallocCounting.h"

#include <cstddef>

namespace malloccounting
{
thread_local bool countingMallocs = false;
thread_local int mallocCount = 0;
} // namespace malloccounting

// GCC names the sanitizers by macro, clang by feature test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FELLMOOR_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FELLMOOR_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(FELLMOOR_SANITIZER_ALLOCATOR)
const bool malloccounting::mallocsInterposed = false;
#else
const bool malloccounting::mallocsInterposed = true;

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
}

namespace
{
inline void count() noexcept
{
    if (malloccounting::countingMallocs)
        ++malloccounting::mallocCount;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

void* calloc (std::size_t number, std::size_t size)
{
    count();
    return __libc_calloc (number, size);
}

void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        count();

    __libc_free (p);
}
}
#endif
