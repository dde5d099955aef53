#pragma once

#include <atomic>
#include <cstdint>

/** One sampled control curve: its output at inputs i / 256, i = 0..256, and whether the
    editor has uploaded it. */
struct ControlCurveTable
{
    static constexpr int numSamples = 257;

    float samples[numSamples] {};
    bool valid = false;

    /** Sample i = i / 256, not valid. */
    static ControlCurveTable identity() noexcept;
};

/** Linear interpolation over the 256 segments; x below 0 or NaN reads sample 0, above 1
    reads sample 256. */
float lookupCurveTable (const float* samples, float x) noexcept;

/** For x in -1..1: the curve read at (x + 1) / 2, returned as 2y - 1. */
float lookupBipolarCurveTable (const float* samples, float x) noexcept;

/** A curve table that the message thread replaces while the audio thread reads it. Two
    copies: a write fills the unpublished one and then publishes it; each copy carries a
    sequence number (odd while written), so a reader that raced two writes in a row reads
    again instead of mixing two curves. Readers take no lock and a stalled writer never holds
    them up. One writer at a time (the message thread); allocation-free. */
class PublishedCurveTable
{
public:
    PublishedCurveTable() noexcept { publish (ControlCurveTable::identity()); }

    void publish (const ControlCurveTable& table) noexcept;

    /** A consistent copy of the published table. */
    ControlCurveTable read() const noexcept;

    bool isValid() const noexcept;
    float lookup (float x) const noexcept;
    float lookupBipolar (float x) const noexcept;

private:
    struct Copy
    {
        std::atomic<uint32_t> sequence { 0 };
        std::atomic<float> samples[ControlCurveTable::numSamples] {};
        std::atomic<bool> valid { false };
    };

    template <typename Reader>
    auto readConsistently (Reader&& reader) const noexcept;

    Copy copies[2];
    std::atomic<int> published { 0 };
};
