// Replaces the global allocation functions of this test program with counting ones; tests
// reach them through AllocationCounting.h.

#include "engine/AllocationCounting.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace allocationcounting
{
// Each thread has its own switch and counter, so a measured thread is not charged for allocations
// made elsewhere. Both have constant initial values and need no allocation themselves.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
} // namespace allocationcounting

namespace
{
using namespace allocationcounting;

// malloc may return null for zero bytes, which operator new would report as a failure, so at least
// one byte is requested.
void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    return std::malloc (size == 0 ? 1 : size);
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 100 bytes
    // at alignment 64 become 128.
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    return std::aligned_alloc (align, (size + align - 1) / align * align);
}

void countedFree (void* p) noexcept
{
    // A free on the audio thread is as bad as an allocation.
    if (p != nullptr && countingAllocations)
        ++allocationCount;

    // Memory from both malloc and aligned_alloc is released with free, so one function serves all
    // the delete operators below.
    std::free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    if (auto* p = countedAllocation (size))
        return p;

    throw std::bad_alloc();
}

// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[] (std::size_t size) { return operator new (size); }
// The nothrow forms pass a null result on to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = countedAlignedAllocation (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedAllocation (size, alignment);
}

void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
