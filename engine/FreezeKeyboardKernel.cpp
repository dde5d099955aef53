#include "engine/FreezeKeyboardKernel.h"

#include "engine/FreezeInterpolationTable.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #define SABLOR_FREEZE_X86 1
 #include <immintrin.h>
#else
 #define SABLOR_FREEZE_X86 0
#endif

namespace sablor
{

namespace
{
inline void advanceNodes (FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, float rate) noexcept
{
    // A non-finite rate would poison the fractions; an absurd one could not be counted in
    // whole samples.
    const double r = std::isfinite (rate) ? std::clamp ((double) rate, -65536.0, 65536.0) : 0.0;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        // Taking the whole part at once gives exactly what stepping by one sample at a time
        // would: every step but the last is exact.
        auto x = state.fraction[k] + r;
        const auto whole = std::floor (x);
        x -= whole;
        auto f = state.floor[k] + (int32_t) whole;

        const auto length = nodes.length[k];

        if (f >= length || f < 0)
        {
            f %= length;

            if (f < 0)
                f += length;
        }

        state.floor[k] = f;
        state.fraction[k] = x;
    }
}

/** Where each loop's window starts for the current positions, and the loops grouped by the
    row their own fraction selects. Loops that share a row (usually all eight) have their
    windows added before the row is applied, so the group costs one dot product. */
struct SampleReads
{
    const float* start[numBlurNodes];
    const float* row[numBlurNodes];   // per group
    uint32_t members[numBlurNodes];   // per group: bit k for each loop k that takes its row
    int groups = 0;
};

inline void prepareReads (const FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, SampleReads& reads) noexcept
{
    const auto first = chooseFreezeRow (state.fraction[0]);
    bool oneFraction = true;

    for (int k = 1; k < numBlurNodes; ++k)
        oneFraction &= state.fraction[k] == state.fraction[0];

    if (oneFraction)
    {
        for (int k = 0; k < numBlurNodes; ++k)
        {
            auto centre = state.floor[k] + first.baseOffset;

            if (centre >= nodes.length[k])
                centre -= nodes.length[k];

            reads.start[k] = nodes.data[k] + centre - 15;
        }

        reads.row[0] = freezeInterpolationTable[first.row];
        reads.members[0] = (1u << numBlurNodes) - 1;
        reads.groups = 1;
        return;
    }

    reads.groups = 0;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        const auto choice = state.fraction[k] == state.fraction[0] ? first : chooseFreezeRow (state.fraction[k]);
        auto centre = state.floor[k] + choice.baseOffset;

        if (centre >= nodes.length[k])
            centre -= nodes.length[k];

        reads.start[k] = nodes.data[k] + centre - 15;

        const auto* row = freezeInterpolationTable[choice.row];
        int g = 0;

        while (g < reads.groups && reads.row[g] != row)
            ++g;

        if (g == reads.groups)
        {
            reads.row[g] = row;
            reads.members[g] = 0;
            ++reads.groups;
        }

        reads.members[g] |= 1u << k;
    }
}

float scalarSample (const SampleReads& reads) noexcept
{
    if (reads.groups == 1)
    {
        float window[freezeTableTaps];

        for (int m = 0; m < freezeTableTaps; ++m)
            window[m] = reads.start[0][m];

        for (int k = 1; k < numBlurNodes; ++k)
            for (int m = 0; m < freezeTableTaps; ++m)
                window[m] += reads.start[k][m];

        float sum = 0.0f;

        for (int m = 0; m < freezeTableTaps; ++m)
            sum += reads.row[0][m] * window[m];

        return sum;
    }

    float sum = 0.0f;

    for (int g = 0; g < reads.groups; ++g)
    {
        float window[freezeTableTaps] {};

        // The group's loops in node order.
        for (auto members = reads.members[g]; members != 0; members &= members - 1)
        {
            const auto k = __builtin_ctz (members);

            for (int m = 0; m < freezeTableTaps; ++m)
                window[m] += reads.start[k][m];
        }

        for (int m = 0; m < freezeTableTaps; ++m)
            sum += reads.row[g][m] * window[m];
    }

    return sum;
}

void renderScalar (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                   const float* rates) noexcept
{
    SampleReads reads;

    for (int i = 0; i < n; ++i)
    {
        prepareReads (state, nodes, reads);
        output[i] = scalarSample (reads);
        advanceNodes (state, nodes, rates[i]);
    }
}

#if SABLOR_FREEZE_X86
// The windows are summed lane by lane in node order, exactly as the scalar read does; only
// the final dot product's additions are grouped differently.
/** Each group's windows summed, then its row applied, into sum. */
inline void sse2AddGroups (const SampleReads& reads, __m128& sum) noexcept
{
    for (int g = 0; g < reads.groups; ++g)
    {
        __m128 window[8];

        for (int j = 0; j < 8; ++j)
            window[j] = _mm_setzero_ps();

        // The group's loops in node order.
        for (auto members = reads.members[g]; members != 0; members &= members - 1)
        {
            const auto k = __builtin_ctz (members);

            for (int j = 0; j < 8; ++j)
                window[j] = _mm_add_ps (window[j], _mm_loadu_ps (reads.start[k] + 4 * j));
        }

        for (int j = 0; j < 8; ++j)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (reads.row[g] + 4 * j), window[j]));
    }
}

inline float sse2Sample (const SampleReads& reads) noexcept
{
    auto sum = _mm_setzero_ps();

    if (reads.groups == 1)
    {
        __m128 window[8];

        for (int j = 0; j < 8; ++j)
            window[j] = _mm_loadu_ps (reads.start[0] + 4 * j);

        for (int k = 1; k < numBlurNodes; ++k)
            for (int j = 0; j < 8; ++j)
                window[j] = _mm_add_ps (window[j], _mm_loadu_ps (reads.start[k] + 4 * j));

        for (int j = 0; j < 8; ++j)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (reads.row[0] + 4 * j), window[j]));
    }
    else
    {
        sse2AddGroups (reads, sum);
    }

    sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
    sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
    return _mm_cvtss_f32 (sum);
}

void renderSse2 (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                 const float* rates) noexcept
{
    SampleReads reads;

    for (int i = 0; i < n; ++i)
    {
        prepareReads (state, nodes, reads);
        output[i] = sse2Sample (reads);
        advanceNodes (state, nodes, rates[i]);
    }
}

/** The sample's eight partial sums, one per lane; their total is the sample. */
__attribute__ ((target ("avx2,fma")))
inline __m256 avx2PartialSums (const SampleReads& reads) noexcept
{
    if (reads.groups == 1)
    {
        __m256 window[4];

        for (int j = 0; j < 4; ++j)
            window[j] = _mm256_loadu_ps (reads.start[0] + 8 * j);

        for (int k = 1; k < numBlurNodes; ++k)
            for (int j = 0; j < 4; ++j)
                window[j] = _mm256_add_ps (window[j], _mm256_loadu_ps (reads.start[k] + 8 * j));

        auto sum = _mm256_mul_ps (_mm256_load_ps (reads.row[0]), window[0]);

        for (int j = 1; j < 4; ++j)
            sum = _mm256_fmadd_ps (_mm256_load_ps (reads.row[0] + 8 * j), window[j], sum);

        return sum;
    }

    auto sum = _mm256_setzero_ps();

    for (int g = 0; g < reads.groups; ++g)
    {
        __m256 window[4];

        for (int j = 0; j < 4; ++j)
            window[j] = _mm256_setzero_ps();

        // The group's loops in node order.
        for (auto members = reads.members[g]; members != 0; members &= members - 1)
        {
            const auto k = __builtin_ctz (members);

            for (int j = 0; j < 4; ++j)
                window[j] = _mm256_add_ps (window[j], _mm256_loadu_ps (reads.start[k] + 8 * j));
        }

        for (int j = 0; j < 4; ++j)
            sum = _mm256_fmadd_ps (_mm256_load_ps (reads.row[g] + 8 * j), window[j], sum);
    }

    return sum;
}

__attribute__ ((target ("avx2,fma")))
inline float avx2Sample (const SampleReads& reads) noexcept
{
    const auto sum = avx2PartialSums (reads);
    auto half = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
    half = _mm_add_ps (half, _mm_movehl_ps (half, half));
    half = _mm_add_ss (half, _mm_shuffle_ps (half, half, 1));
    return _mm_cvtss_f32 (half);
}

static_assert (numBlurNodes == 8, "the vector advance handles the nodes in two groups of four");

/** advanceNodes four nodes at a time, with the same double arithmetic; only a position that
    leaves its loop takes the scalar wrap. */
__attribute__ ((target ("avx2,fma")))
inline void advanceNodesAvx2 (FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, float rate) noexcept
{
    const double r = std::isfinite (rate) ? std::clamp ((double) rate, -65536.0, 65536.0) : 0.0;
    const auto step = _mm256_set1_pd (r);
    const auto zero = _mm_setzero_si128();
    int outside = 0;

    for (int h = 0; h < 2; ++h)
    {
        auto x = _mm256_add_pd (_mm256_loadu_pd (state.fraction + 4 * h), step);
        const auto whole = _mm256_floor_pd (x);
        x = _mm256_sub_pd (x, whole);
        const auto f = _mm_add_epi32 (_mm_loadu_si128 ((const __m128i*) (state.floor + 4 * h)),
                                      _mm256_cvttpd_epi32 (whole));
        const auto length = _mm_loadu_si128 ((const __m128i*) (nodes.length + 4 * h));
        const auto wraps = _mm_or_si128 (_mm_cmplt_epi32 (f, zero),
                                         _mm_cmpgt_epi32 (f, _mm_sub_epi32 (length, _mm_set1_epi32 (1))));

        _mm256_storeu_pd (state.fraction + 4 * h, x);
        _mm_storeu_si128 ((__m128i*) (state.floor + 4 * h), f);
        outside |= _mm_movemask_ps (_mm_castsi128_ps (wraps)) << (4 * h);
    }

    if (outside == 0)
        return;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        if ((outside & (1 << k)) == 0)
            continue;

        auto f = state.floor[k] % nodes.length[k];
        if (f < 0)
            f += nodes.length[k];
        state.floor[k] = f;
    }
}

__attribute__ ((target ("avx2,fma")))
void renderAvx2 (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                 const float* rates) noexcept
{
    SampleReads reads;

    int i = 0;

    // Four samples share one horizontal reduction.
    for (; i + 4 <= n; i += 4)
    {
        __m256 sums[4];

        for (int j = 0; j < 4; ++j)
        {
            prepareReads (state, nodes, reads);
            sums[j] = avx2PartialSums (reads);
            advanceNodesAvx2 (state, nodes, rates[i + j]);
        }

        const auto pairs = _mm256_hadd_ps (_mm256_hadd_ps (sums[0], sums[1]), _mm256_hadd_ps (sums[2], sums[3]));
        _mm_storeu_ps (output + i, _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1)));
    }

    for (; i < n; ++i)
    {
        prepareReads (state, nodes, reads);
        output[i] = avx2Sample (reads);
        advanceNodesAvx2 (state, nodes, rates[i]);
    }
}

bool cpuHasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
}
#endif
} // namespace

bool isFreezeSimdLevelAvailable (FreezeSimdLevel level) noexcept
{
    switch (level)
    {
        case FreezeSimdLevel::automatic:
        case FreezeSimdLevel::scalar:   return true;
       #if SABLOR_FREEZE_X86
        case FreezeSimdLevel::sse2:     return true;
        case FreezeSimdLevel::avx2:     return cpuHasAvx2();
       #else
        case FreezeSimdLevel::sse2:
        case FreezeSimdLevel::avx2:     return false;
       #endif
    }

    return false;
}

FreezeSimdLevel getAutomaticFreezeSimdLevel() noexcept
{
   #if SABLOR_FREEZE_X86
    return cpuHasAvx2() ? FreezeSimdLevel::avx2 : FreezeSimdLevel::sse2;
   #else
    return FreezeSimdLevel::scalar;
   #endif
}

void splitFreezePhase (double phase, int32_t length, int32_t& floor, double& fraction) noexcept
{
    if (! std::isfinite (phase) || length < 1)
        phase = 0.0;

    // Voices place their phases by a nominal loop length; the layer's own loops may be
    // shorter, and a floor past the end would read beyond the guard samples.
    auto whole = std::floor (phase);
    fraction = phase - whole;

    if (! (fraction >= 0.0 && fraction < 1.0))
        fraction = 0.0;

    whole = std::fmod (whole, (double) length);

    if (whole < 0.0)
        whole += length;

    floor = (int32_t) whole;

    if (floor >= length)
        floor = 0;
}

float readFreezeSample (const FreezeKeyboardNodes& nodes, const FreezeKeyboardState& state) noexcept
{
    SampleReads reads;
    prepareReads (state, nodes, reads);
    return scalarSample (reads);
}

void renderFreezeKeyboardLegacy (float* output, int numSamples, const FreezeKeyboardNodes& nodes,
                                 FreezeKeyboardState& state, const float* rates, FreezeSimdLevel level) noexcept
{
    if (output == nullptr || rates == nullptr || numSamples <= 0)
        return;

    if (level == FreezeSimdLevel::automatic || ! isFreezeSimdLevelAvailable (level))
        level = getAutomaticFreezeSimdLevel();

    switch (level)
    {
       #if SABLOR_FREEZE_X86
        case FreezeSimdLevel::avx2:  renderAvx2 (output, numSamples, nodes, state, rates); return;
        case FreezeSimdLevel::sse2:  renderSse2 (output, numSamples, nodes, state, rates); return;
       #endif
        default:                     renderScalar (output, numSamples, nodes, state, rates); return;
    }
}

} // namespace sablor
