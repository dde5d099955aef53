// Replaces the global allocation functions of this test program with counting ones; the
// other tests reach them through AllocationCounting.h.

#include "AllocationCounting.h"
#include "BlurLayerTesting.h"

#include "common/JuceBiquadAdapter.h"
#include "common/JuceSmootherAdapter.h"
#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"
#include "engine/LinearSmoother.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace allocationcounting
{
// Both have constant initialisers, so operator new can read them even before main, without a
// constructor having to run first.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
} // namespace allocationcounting

namespace
{
using namespace allocationcounting;

// Takes its memory from malloc, which does not come back through operator new, so there is no
// recursion. A null result goes to the caller, which decides whether to throw.
void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    // malloc (0) may return null, which the throwing operator new would take for a failure.
    return std::malloc (size == 0 ? 1 : size);
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at 64 become (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc (align, (size + align - 1) / align * align);
}
} // namespace

void* operator new (std::size_t size)
{
    if (auto* p = countedAllocation (size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Forwarding to the single-object form counts an array once and leaves the throwing in one
    // place.
    return operator new (size);
}

// The nothrow forms hand a null on to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = countedAlignedAllocation (size, alignment))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// free releases memory from malloc and from aligned_alloc alike, so all these forms share one
// body. They must be replaced together with operator new, because the library's own delete need
// not match malloc.
void operator delete (void* p) noexcept                                   { std::free (p); }
void operator delete[] (void* p) noexcept                                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                 { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }

using namespace blurtest;
using allocationcounting::allocationsDuring;

// Guards the tests below: if the counting operators were not in use, those would see 0 allocations
// and pass without checking anything.
TEST (AllocationFree, TheCounterSeesAllocations)
{
    // A compiler may remove a matching new and delete; the volatile pointer keeps the pair in
    // place.
    EXPECT_EQ (allocationsDuring ([] { int* volatile p = new int (1); delete p; }), 1);
    EXPECT_EQ (allocationsDuring ([] { std::vector<float> v (10); }), 1);
}

TEST (AllocationFree, CaptureAndReadAllocateNothingOncePrepared)
{
    constexpr int blockSize = 256;
    BlurLayer layer;
    corvane::JuceSmootherAdapter smoother;
    layer.setSampleRate (48000.0);
    layer.attachLevelSmoother (48000.0, 0.05f, &smoother);
    layer.setMaximumBlockSize (blockSize);

    // The buffers are built before counting starts, so their own memory is not held against the
    // layer.
    std::vector<float> input (blockSize, 0.25f), output (blockSize), rates (blockSize, 1.5f);
    const float* in[] = { input.data() };
    float* out[] = { output.data() };
    double phase = 0.0;

    const auto allocations = allocationsDuring ([&]
    {
        for (int block = 0; block < 40; ++block)
        {
            // Alternating levels give the smoother a new target in each block, so ramping is
            // measured as well.
            layer.setLevel (block % 2 == 0 ? 0.9f : 0.4f);
            layer.setTransportMode (0.0f);
            // The first 20 blocks record in mode 0 and the other 20 in mode 1, so both capture
            // calls are measured.
            layer.setLayerMode (block < 20 ? 0 : 1);
            layer.setStartPosition (0.3f);
            layer.setTrimDecibels (-6.0f);

            if (block < 20)
                layer.recordBlurBlock (in, out, 1, blockSize);
            else
                layer.recordImpactBlock (input.data(), output.data(), blockSize);

            layer.setHasContent (0, true);
            layer.setTransportMode (1.0f);
            layer.recordBlurBlock (in, out, 1, blockSize);
            layer.renderImpact (out, 1, blockSize, rates.data(), layer.getImpactStartSample(), &phase, 0.5f);
            layer.renderImpact (out, 1, blockSize, nullptr, 0.0, &phase, 0.5f);
            layer.getSampleAt (block * 1000);
            layer.applyTransportMode();
        }

        layer.clear();
    });

    EXPECT_EQ (allocations, 0);
}

TEST (AllocationFree, SmoothersAndFiltersAllocateNothingPerSample)
{
    penfrid::LinearSmoother linear;
    corvane::JuceSmootherAdapter adapter;
    auto filter = corvane::createJuceBiquadAdapter();
    linear.reset (48000.0, 0.01f);
    adapter.reset (48000.0, 0.01f);
    filter->setCoefficients (48000.0, 1000.0f, 1.0f, 6.0f);

    const auto allocations = allocationsDuring ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            // A ramp of 10 ms lasts about 480 samples, so a new target every 500 measures the
            // smoothers both moving and settled.
            if (i % 500 == 0)
            {
                linear.setTargetValue ((float) i);
                adapter.setTargetValue ((float) i);
            }

            filter->process (linear.getNextValue() + adapter.getNextValue());
        }

        filter->reset();
    });

    EXPECT_EQ (allocations, 0);
}

TEST (AllocationFree, RecordsReadWithoutAllocatingEvenWhenTheyLie)
{
    BlurLayer source;
    fillLoops (source, [] (int k, int i, int) { return (float) (k + i); });
    juce::MemoryOutputStream stream;
    corvane::JuceStreamWriterAdapter writer (stream);
    source.writeTo (writer);

    // Node 0 claims a billion samples: the reader must neither size a buffer by it nor
    // read past the node's capacity.
    auto bytes = stream.getMemoryBlock();
    const int32_t huge = 1000000000;
    // copyFrom writes the machine's own byte order, which agrees with the little-endian record on
    // a little-endian machine.
    bytes.copyFrom (&huge, 60 + 8, sizeof (huge));

    BlurLayer target;
    juce::MemoryInputStream in (bytes, false);
    corvane::JuceStreamReaderAdapter reader (in);

    EXPECT_EQ (allocationsDuring ([&] { target.readFrom (reader); }), 0);
    // The claimed length is cut down to the capacity; the record is not refused.
    EXPECT_EQ (target.getNode (0, 0)->length, target.getNode (0, 0)->capacity);
    // Sample 3 of loop 1 was filled with 1 + 3, so the false length in node 0 has not shifted the
    // records after it.
    EXPECT_EQ (target.getNode (0, 1)->data[3], 4.0f);
    // The record is consumed to its end, so data stored behind it would still be read from the
    // right place.
    EXPECT_EQ (reader.getPosition(), (int64_t) bytes.getSize());
}

TEST (AllocationFree, RecordsFromAnotherRateResampleWithoutAllocating)
{
    BlurLayer source;
    source.setSampleRate (96000.0);
    source.setLengthMultiplier (4.0f);
    fillLoops (source, [] (int k, int i, int) { return (float) (k + i); });
    juce::MemoryOutputStream stream;
    corvane::JuceStreamWriterAdapter writer (stream);
    source.writeTo (writer);

    // Loops far longer than the target's natural ones, read into a layer at half the rate.
    BlurLayer target;
    target.setSampleRate (48000.0);
    juce::MemoryInputStream in (stream.getData(), stream.getDataSize(), false);
    corvane::JuceStreamReaderAdapter reader (in);

    EXPECT_EQ (allocationsDuring ([&] { target.readFrom (reader); }), 0);
    // Half the rate needs half the samples for the same duration, rounded to a whole sample.
    EXPECT_EQ (target.getNode (0, 0)->length, (int) std::round (source.getNode (0, 0)->length / 2.0));
    // Sample 3 at 48 kHz falls at the time of sample 6 at 96 kHz, where loop 1 holds 1 + 6.
    EXPECT_EQ (target.getNode (0, 1)->data[3], 7.0f);
}
