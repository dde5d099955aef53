// Interposes the mutex entry points of this test program: every caller in the program (JUCE
// included, which is linked in statically) reaches these, and they forward to glibc's own. A
// sanitizer build keeps the sanitizer's interceptors, and nothing is counted.

#include "LockCounting.h"

#include <pthread.h>

namespace lockcounting
{
thread_local bool countingLocks = false;
thread_local int lockCount = 0;
} // namespace lockcounting

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FELLMOOR_SANITIZER_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FELLMOOR_SANITIZER_LOCKS 1
#endif
#endif

#if defined(FELLMOOR_SANITIZER_LOCKS)
const bool lockcounting::locksInterposed = false;
#else
const bool lockcounting::locksInterposed = true;

// glibc's own entry points under their older, non-default names.
extern "C"
{
int __pthread_mutex_lock (pthread_mutex_t*);
int __pthread_mutex_trylock (pthread_mutex_t*);
}
__asm__ (".symver __pthread_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver __pthread_mutex_trylock, __pthread_mutex_trylock@GLIBC_2.2.5");

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (lockcounting::countingLocks)
        ++lockcounting::lockCount;

    return __pthread_mutex_lock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (lockcounting::countingLocks)
        ++lockcounting::lockCount;

    return __pthread_mutex_trylock (mutex);
}
}
#endif

#undef FELLMOOR_SANITIZER_LOCKS
