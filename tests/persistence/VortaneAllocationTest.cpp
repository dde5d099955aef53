// Counts heap allocations by replacing the global allocation functions for this test program.

#include "VortaneTestPaths.h"

#include "persistence/VortaneGlobalPhase.h"
#include "persistence/VortaneVoiceState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Atomic because the replaced operators may be called from any thread. Relaxed increments are
    // enough, since only the total matters and no other memory is ordered by it.
    std::atomic<long> allocationCount { 0 };
}

// Replaces the global operator for the whole program, so allocations made inside library
// containers are counted as well. A size of 0 becomes 1 because malloc (0) may return null, which
// would look like a failure.
void* operator new (std::size_t size)
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[] (std::size_t size) { return operator new (size); }
// Blocks come from malloc above, so each delete form must hand them to free. Releases are not
// counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// The non-throwing forms too (std::stable_sort's buffer takes one): left to the sanitizer's
// runtime, their blocks would come back through the free() above from another allocator.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // This form counts for itself because it does not go through the throwing operator; on failure
    // it returns null where the other throws.
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size != 0 ? size : 1);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

using namespace vortanetest;

namespace
{
    // Returns how far the counter moved while fn ran. Allocations by other threads in that time
    // would be included, so nothing else should be running.
    template <typename Fn>
    long allocationsDuring (Fn&& fn)
    {
        const long before = allocationCount.load();
        fn();
        return allocationCount.load() - before;
    }

    // Fills the tap list to its limit and sets both paths. Keys such as "dest:107" have eight
    // characters, which fit the inline buffer of the common std::string implementations, so the
    // strings add no allocations of their own.
    VortaneData fullUnit()
    {
        VortaneData unit;
        unit.setAttackPath (polarPath (49, 0.0f, pi / 8.0f, 0.2f, 0.85f));
        unit.setReleasePath (circle (0.6f));
        unit.setScale (1.4f);
        unit.setBias (0.3f);

        // Stored destination keys are short "dest:" numbers.
        for (int i = 0; i < VortaneData::maxTaps; ++i)
            unit.addTap (ModulationTap ((float) i * 0.7f, 0.5f, "dest:" + std::to_string (100 + i)));

        return unit;
    }
}

TEST (VortaneAllocation, CopyingAUnitAllocatesOnlyTheTapList)
{
    const auto unit = fullUnit();

    // The single allocation is the storage of the copied tap list.
    EXPECT_EQ (allocationsDuring ([&] { VortaneData copy (unit); }), 1);

    VortaneData target = fullUnit();
    // The target already holds a full tap list, so assignment can reuse its storage and needs no
    // new block.
    EXPECT_EQ (allocationsDuring ([&] { target = unit; }), 0);

    EXPECT_EQ (allocationsDuring ([&] { VortanePath copy (unit.attackPath); (void) copy; }), 0);
}

TEST (VortaneAllocation, RotationAndEvaluationAllocateNothing)
{
    const auto unit = fullUnit();
    VortaneVoiceState state;
    VortaneGlobalPhase global;
    float sum = 0.0f;

    // One block in order: the global phase moves first, each tap is then evaluated globally, for
    // the voice and as a radius, and the voice state moves last.
    auto runBlock = [&]
    {
        global.advance (256, 48000.0, 120.0, unit);

        for (int tap = 0; tap < VortaneData::maxTaps; ++tap)
        {
            sum += VortaneData::evaluateTapGlobal (unit, global.phase, tap);
            sum += VortaneData::evaluateTapForVoice (unit, state, tap);
            sum += VortaneData::tapRadiusForVoice (unit, state, tap);
        }

        state.advance (256, 48000.0, 120.0, &unit);
    };

    // The per-thread scratch paths come into being on first use.
    state.start (&unit);
    runBlock();

    // Starting again inside the measured part covers a restart as well as the held and released
    // phases, each over 20 blocks.
    const long allocations = allocationsDuring ([&]
    {
        state.start (&unit);

        for (int block = 0; block < 20; ++block)
            runBlock();

        state.releaseFirstPointRadius = 0.5f;
        state.beginRelease (&unit);

        for (int block = 0; block < 20; ++block)
            runBlock();

        float radius = 0.0f;
        sum += unit.attackPath.intersectRayRotatedOnTurn (0.3f, 0.2f, 1, unit.attackPath.getWinding(), radius) ? radius : 0.0f;
        sum += unit.releasePath.intersectRayRotated (0.3f, 0.2f, radius) ? radius : 0.0f;
    });

    EXPECT_EQ (allocations, 0);
    // Using the sum here keeps the evaluations from being optimised away as unused, and shows that
    // they produced something.
    EXPECT_GT (sum, 0.0f);
}
