#pragma once

// The engine test program replaces the global allocation functions with counting ones
// (BlurLayerAllocationTest.cpp). They count only on a thread that has switched counting on,
// and only while it is on, so the rest of the program allocates as usual.

namespace allocationcounting
{
extern thread_local bool countingAllocations;
extern thread_local int allocationCount;

/** The number of allocations the calls made on this thread. */
template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    allocationCount = 0;
    countingAllocations = true;
    fn();
    countingAllocations = false;
    return allocationCount;
}
} // namespace allocationcounting
