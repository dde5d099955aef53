#pragma once

#include "engine/BlurNodeLengths.h"

#include <cstdint>

namespace sablor
{

/** The eight read positions of one layer for one block, split into whole and fractional
    parts: 0 <= floor < the loop's length, 0 <= fraction < 1. */
struct FreezeKeyboardState
{
    int32_t floor[numBlurNodes] {};
    double fraction[numBlurNodes] {};
};

/** The eight loops being read: each loop's sample 0, with the guard samples of BlurNode
    around it, and its length (at least 1). */
struct FreezeKeyboardNodes
{
    int32_t length[numBlurNodes] {};
    const float* data[numBlurNodes] {};
};

/** Which instruction set the freeze read uses; automatic picks the best the CPU has. */
enum class FreezeSimdLevel
{
    automatic,
    scalar,
    sse2,
    avx2
};

/** True when the CPU and this build can run the level (automatic and scalar always). */
bool isFreezeSimdLevelAvailable (FreezeSimdLevel level) noexcept;

/** The level automatic resolves to on this machine. */
FreezeSimdLevel getAutomaticFreezeSimdLevel() noexcept;

/** splitFreezePhase for a phase outside 0..length. */
void splitFreezePhaseOutsideItsLoop (double phase, int32_t length, int32_t& floor, double& fraction) noexcept;

/** Splits a phase into the state's parts, wrapped into 0..length - 1. A phase that is not
    finite reads from 0. */
inline void splitFreezePhase (double phase, int32_t length, int32_t& floor, double& fraction) noexcept
{
    // The phases come back from the read inside their loops; truncation is their floor.
    if (phase >= 0.0 && phase < (double) length)
    {
        floor = (int32_t) phase;
        fraction = phase - floor;
        return;
    }

    splitFreezePhaseOutsideItsLoop (phase, length, floor, fraction);
}

/** One output sample at the current positions: every loop is read through the row its own
    fraction selects (loops that share a row have their 32-sample windows summed first), and
    the reads are added. */
float readFreezeSample (const FreezeKeyboardNodes& nodes, const FreezeKeyboardState& state) noexcept;

/** Shorter calls of the vector read gather every sample's windows; longer ones sum each
    sub-sample phase's loops once per position and slide the rows along the sums, with the
    same result. */
inline constexpr int freezeSpanMinimumSamples = 8;

/** The per-sample freeze read: readFreezeSample for each output sample, then every loop
    advances by that sample's rate, wrapping within its length. A rate that is not finite
    holds the positions. Allocates nothing. */
void renderFreezeKeyboardLegacy (float* output, int numSamples, const FreezeKeyboardNodes& nodes,
                                 FreezeKeyboardState& state, const float* rates,
                                 FreezeSimdLevel level = FreezeSimdLevel::automatic) noexcept;

/** One read of renderFreezeKeyboardTogether: where its samples go, its loops, and its
    positions, which the read advances. */
struct FreezeKeyboardRead
{
    float* output = nullptr;
    FreezeKeyboardNodes nodes;
    FreezeKeyboardState state;
};

/** renderFreezeKeyboardLegacy for each read over the same rates, with the same output and
    positions, bit for bit. Reads whose fractions are the same share the plan of their
    positions and load each interpolation row once for several of them. A read without an
    output, or a null read, is left as it is. */
void renderFreezeKeyboardTogether (FreezeKeyboardRead* const* reads, int count, int numSamples, const float* rates,
                                   FreezeSimdLevel level = FreezeSimdLevel::automatic) noexcept;

} // namespace sablor
