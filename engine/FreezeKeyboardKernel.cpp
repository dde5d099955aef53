#include "engine/FreezeKeyboardKernel.h"

#include "engine/FreezeInterpolationTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

void renderSse2PerSample (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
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

/** The total of a sample's eight partial sums, outside a group of four samples. */
__attribute__ ((target ("avx2,fma")))
inline float avx2Total (__m256 sum) noexcept
{
    auto half = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
    half = _mm_add_ps (half, _mm_movehl_ps (half, half));
    half = _mm_add_ss (half, _mm_shuffle_ps (half, half, 1));
    return _mm_cvtss_f32 (half);
}

__attribute__ ((target ("avx2,fma")))
inline float avx2Sample (const SampleReads& reads) noexcept
{
    return avx2Total (avx2PartialSums (reads));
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
void renderAvx2PerSample (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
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

// The span read. Loops at one fraction ("a phase") advance in step forever: the same double
// arithmetic on the same fraction gives the same carries. Over a chunk, each phase's loops are
// summed once per position (in node order, as the gather sums them), and every output sample
// slides its row along that sum. While the phases' rows differ from one another, the groups the
// gather would form are exactly the phases, in the same order, so the output is bit-identical.
// A chunk where two phases meet on one row, or whose positions spread too far, is read sample
// by sample instead.
constexpr int spanChunkSamples = 128;           // a multiple of 8: the reductions and the plan stay aligned
constexpr int spanMaxPhases = 4;
constexpr int spanMaxSharedReads = 4;          // reads whose dot products load each row once
constexpr int spanSumCapacity = 8 * spanChunkSamples + freezeTableTaps + 8;

static_assert (spanChunkSamples % 8 == 0, "the plan is written eight samples at a time");

inline double clampedRate (float rate) noexcept
{
    return std::isfinite (rate) ? std::clamp ((double) rate, -65536.0, 65536.0) : 0.0;
}

inline int32_t wrapIndex (int64_t index, int32_t length) noexcept
{
    // Positions rarely leave their loop by more than one length; a division is slow.
    if (index >= 0)
    {
        if (index < length)
            return (int32_t) index;

        if (index < 2 * (int64_t) length)
            return (int32_t) (index - length);
    }
    else if (index >= -(int64_t) length)
    {
        return (int32_t) (index + length);
    }

    auto w = (int32_t) (index % length);
    return w < 0 ? w + length : w;
}

// The plan on a grid. When a phase's fraction and every rate of the chunk are whole multiples
// of 2^-44 and the rates stay below 128, each of advanceNodes' double steps is exact (the sum
// needs at most 8 + 1 + 44 bits), so a phase's position at any sample is its start plus the
// rates before it, exactly. Counting in 2^-44 samples, those sums are integers added once for
// the chunk and shared by its phases, and each sample's row and whole advance come from its
// own sum without a chain of double steps from sample to sample. Voices start their loops on
// the grid and the rates are floats, so a chunk is almost always on it.
constexpr int gridBits = 44;
constexpr int64_t gridMask = (int64_t (1) << gridBits) - 1;
constexpr double gridScale = 17592186044416.0;   // 2^44
constexpr double gridStepLimit = 128.0 * gridScale;
constexpr int64_t gridBias = int64_t (1) << 60; // above any chunk's travel, so shifts give the floor
constexpr int32_t gridBiasWhole = 1 << (60 - gridBits);

/** A chunk's travel on the grid: ahead[i] is the sum of the rates before sample i, so
    ahead[0] is 0 and ahead[n] the chunk's whole travel. */
struct GridTravel
{
    alignas (32) int64_t ahead[spanChunkSamples + 8];
};

/** The whole part of a position on the grid, rounded down. */
inline int32_t gridWhole (int64_t steps) noexcept
{
    return (int32_t) ((uint64_t) (steps + gridBias) >> gridBits) - gridBiasWhole;
}

inline double gridFraction (int64_t steps) noexcept
{
    return (double) (steps & gridMask) / gridScale; // exact: fewer than 53 bits
}

/** The fraction in grid steps; false when it is not on the grid. */
inline bool fractionOnGrid (double fraction, int64_t& steps) noexcept
{
    const auto scaled = fraction * gridScale;

    if (! (scaled >= 0.0 && scaled < gridScale) || std::floor (scaled) != scaled)
        return false;

    steps = (int64_t) scaled;
    return true;
}

/** Fills travel for n rates; false when one of them is off the grid or too fast for it. */
bool travelOnGrid (const float* rates, int n, GridTravel& travel) noexcept
{
    int64_t total = 0;

    for (int i = 0; i < n; ++i)
    {
        travel.ahead[i] = total;
        const auto scaled = clampedRate (rates[i]) * gridScale;

        if (! (std::abs (scaled) < gridStepLimit) || std::floor (scaled) != scaled)
            return false;

        total += (int64_t) scaled;
    }

    // The plan is written eight samples at a time; the samples past n stand still.
    for (int i = n; i < n + 8; ++i)
        travel.ahead[i] = total;

    return true;
}

/** A chunk's plan: per phase and sample the row and the window's start in the phase's sums,
    and per phase where its window starts lowest and highest and where the chunk leaves it. */
struct SpanPlan
{
    int phases = 0;
    alignas (32) int rowOf[spanMaxPhases][spanChunkSamples];
    alignas (32) int offset[spanMaxPhases][spanChunkSamples];
    alignas (16) int lowest[spanMaxPhases];
    alignas (16) int highest[spanMaxPhases];
    alignas (16) int moved[spanMaxPhases];
    double fraction[spanMaxPhases];
    int members[spanMaxPhases];                 // how many loops each phase has
    int loopsOf[spanMaxPhases][numBlurNodes];   // and which, in node order
};

/** The loop sums of a chunk's reads: phase c of the m-th read of a batch at
    (m x phases + c) x spanSumStride floats (the runs write up to seven floats past a phase's
    sums). Four reads of two phases fit, and two of four. */
constexpr int spanSumStride = spanSumCapacity + 8;

struct SpanSumPool
{
    static constexpr int capacity = 2 * spanMaxPhases * spanSumStride;
    alignas (32) float floats[capacity];

    float* sumsOf (int read, int phases, int phase) noexcept { return floats + (read * phases + phase) * spanSumStride; }
};

/** The phases' sums of one read: sums[c] points at phase c's. */
struct SpanSums
{
    const float* sums[spanMaxPhases];
};

/** Once the plan is in bytes (planIntoBytes): sample i's row and its window in phase c's sums. */
inline const float* rowAt (const SpanPlan& plan, int c, int i) noexcept
{
    return (const float*) ((const char*) freezeInterpolationTable + plan.rowOf[c][i]);
}

inline const float* windowAt (const SpanPlan& plan, const SpanSums& sums, int c, int i) noexcept
{
    return (const float*) ((const char*) sums.sums[c] + plan.offset[c][i]);
}

/** Phase c followed sample by sample with advanceNodes' double steps. */
void planPhaseStepwise (SpanPlan& plan, int c, double x, const float* rates, int n) noexcept
{
    int d = 0, lo = INT32_MAX, hi = INT32_MIN;

    for (int i = 0; i < n; ++i)
    {
        const auto choice = chooseFreezeRow (x);
        const auto o = d + choice.baseOffset;
        plan.rowOf[c][i] = choice.row;
        plan.offset[c][i] = o;
        lo = std::min (lo, o);
        hi = std::max (hi, o);

        x += clampedRate (rates[i]);
        const auto whole = std::floor (x);
        x -= whole;
        d += (int32_t) whole;
    }

    plan.moved[c] = d;
    plan.fraction[c] = x;
    plan.lowest[c] = lo;
    plan.highest[c] = hi;
}

/** Phase c from its start on the grid; the same rows, offsets and end as planPhaseStepwise. */
void planPhaseOnGrid (SpanPlan& plan, int c, int64_t start, const GridTravel& travel, int n) noexcept
{
    int lo = INT32_MAX, hi = INT32_MIN;

    for (int i = 0; i < n; ++i)
    {
        const auto steps = start + travel.ahead[i];
        const auto choice = chooseFreezeRow (gridFraction (steps));
        const auto o = gridWhole (steps) + choice.baseOffset;
        plan.rowOf[c][i] = choice.row;
        plan.offset[c][i] = o;
        lo = std::min (lo, o);
        hi = std::max (hi, o);
    }

    const auto end = start + travel.ahead[n];
    plan.moved[c] = gridWhole (end);
    plan.fraction[c] = gridFraction (end);
    plan.lowest[c] = lo;
    plan.highest[c] = hi;
}

/** Two phases on one row are one group to the gather, which sums them in another order. */
inline bool phasesShareARow (const SpanPlan& plan, int n) noexcept
{
    int shared = 0;

    for (int c = 1; c < plan.phases; ++c)
        for (int e = 0; e < c; ++e)
            for (int i = 0; i < n; ++i)
                shared |= plan.rowOf[c][i] == plan.rowOf[e][i];

    return shared != 0;
}

/** The sample's eight partial sums, added in the order avx2PartialSums adds them. */
template <int phases>
__attribute__ ((target ("avx2,fma")))
inline __m256 spanPartialSums (const SpanPlan& plan, const SpanSums& sums, int i) noexcept
{
    if constexpr (phases == 1)
    {
        const auto* row = rowAt (plan, 0, i);
        const auto* w = windowAt (plan, sums, 0, i);
        auto sum = _mm256_mul_ps (_mm256_load_ps (row), _mm256_loadu_ps (w));

        for (int j = 1; j < 4; ++j)
            sum = _mm256_fmadd_ps (_mm256_load_ps (row + 8 * j), _mm256_loadu_ps (w + 8 * j), sum);

        return sum;
    }
    else
    {
        auto sum = _mm256_setzero_ps();

        for (int c = 0; c < phases; ++c)
        {
            const auto* row = rowAt (plan, c, i);
            const auto* w = windowAt (plan, sums, c, i);

            for (int j = 0; j < 4; ++j)
                sum = _mm256_fmadd_ps (_mm256_load_ps (row + 8 * j), _mm256_loadu_ps (w + 8 * j), sum);
        }

        return sum;
    }
}

template <int phases>
__attribute__ ((target ("avx2,fma")))
void spanDotProducts (const SpanPlan& plan, const SpanSums& sums, float* output, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto s0 = spanPartialSums<phases> (plan, sums, i), s1 = spanPartialSums<phases> (plan, sums, i + 1);
        const auto s2 = spanPartialSums<phases> (plan, sums, i + 2), s3 = spanPartialSums<phases> (plan, sums, i + 3);
        const auto pairs = _mm256_hadd_ps (_mm256_hadd_ps (s0, s1), _mm256_hadd_ps (s2, s3));
        _mm_storeu_ps (output + i, _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1)));
    }

    for (; i < n; ++i)
        output[i] = avx2Total (spanPartialSums<phases> (plan, sums, i));
}

/** spanDotProducts for several reads of one plan (2 to 4) whose sums lie in one pool: each
    row is loaded once for all of them, and every read's sample is added up exactly as
    spanDotProducts adds it. */
template <int phases, int reads>
__attribute__ ((target ("avx2,fma")))
void spanDotProductsTogether (const SpanPlan& plan, const SpanSumPool& pool, float* const* outputs, int n) noexcept
{
    static_assert (reads >= 2 && reads <= 4, "the samples of up to four reads are packed into one reduction");
    const auto inFours = n / 4 * 4;
    const auto* base = (const char*) pool.floats;

    for (int i = 0; i < n; ++i)
    {
        __m256 acc[reads];

        for (int c = 0; c < phases; ++c)
        {
            const auto* row = rowAt (plan, c, i);
            // Every read's window sits at a fixed distance from the first one's.
            const auto* window = (const float*) (base + plan.offset[c][i]) + c * spanSumStride;

            for (int j = 0; j < 4; ++j)
            {
                const auto r = _mm256_load_ps (row + 8 * j);

                for (int m = 0; m < reads; ++m)
                {
                    const auto w = _mm256_loadu_ps (window + m * phases * spanSumStride + 8 * j);

                    if (c == 0 && j == 0)
                        acc[m] = phases == 1 ? _mm256_mul_ps (r, w) : _mm256_fmadd_ps (r, w, _mm256_setzero_ps());
                    else
                        acc[m] = _mm256_fmadd_ps (r, w, acc[m]);
                }
            }
        }

        if (i < inFours)
        {
            // The reduction spanDotProducts gives a sample inside a group of four, with the
            // reads in the lanes instead of the samples.
            const auto a2 = reads > 2 ? acc[2] : acc[0];
            const auto a3 = reads > 3 ? acc[3] : acc[0];
            const auto pairs = _mm256_hadd_ps (_mm256_hadd_ps (acc[0], acc[1]), _mm256_hadd_ps (a2, a3));
            alignas (16) float totals[4];
            _mm_store_ps (totals, _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1)));

            for (int m = 0; m < reads; ++m)
                outputs[m][i] = totals[m];
        }
        else
        {
            for (int m = 0; m < reads; ++m)
                outputs[m][i] = avx2Total (acc[m]);
        }
    }
}

/** The loops grouped by fraction, in node order of each phase's first loop; false when there
    are more phases than the span read takes. */
inline bool groupSpanPhases (const FreezeKeyboardState& state, SpanPlan& plan, int (&phaseOf)[numBlurNodes],
                             int (&first)[spanMaxPhases]) noexcept
{
    auto& phases = plan.phases;
    phases = 0;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        int c = 0;

        while (c < phases && state.fraction[first[c]] != state.fraction[k])
            ++c;

        if (c == phases)
        {
            if (phases == spanMaxPhases)
                return false;

            first[phases] = k;
            plan.members[phases++] = 0;
        }

        phaseOf[k] = c;
        plan.loopsOf[c][plan.members[c]++] = k;
    }

    return true;
}

/** False when a phase's positions spread too far for its sums. */
inline bool spanSumsFit (const SpanPlan& plan) noexcept
{
    for (int c = 0; c < plan.phases; ++c)
        if ((int64_t) plan.highest[c] - plan.lowest[c] + freezeTableTaps > spanSumCapacity)
            return false;

    return true;
}

/** Each phase's loops summed once per position the chunk reads, in node order, into
    sums[c] (the plan fits: spanSumsFit). sumRun (from, members, to, run) adds the members'
    runs into to[0..run), reading and writing up to seven floats past the run. */
template <typename SumRun>
inline void sumSpanPhases (const SpanPlan& plan, float* const* sums, const FreezeKeyboardNodes& nodes,
                           const FreezeKeyboardState& state, SumRun&& sumRun) noexcept
{
    const auto& lowest = plan.lowest;
    const auto& highest = plan.highest;

    // Summing costs one add per loop and position; the gather costs 32 per loop and sample.
    for (int c = 0; c < plan.phases; ++c)
    {
        const auto count = highest[c] - lowest[c] + freezeTableTaps;
        const auto members = plan.members[c];
        int length[numBlurNodes], index[numBlurNodes];
        const float* data[numBlurNodes];

        for (int m = 0; m < members; ++m)
        {
            const auto k = plan.loopsOf[c][m];
            length[m] = nodes.length[k];
            data[m] = nodes.data[k];
            index[m] = wrapIndex ((int64_t) state.floor[k] + lowest[c] - 15, nodes.length[k]);
        }

        // Runs in which no loop reaches its end. A read past the end lands in the guards,
        // which repeat the loop, so it sees what the gather sees.
        for (int j = 0; j < count;)
        {
            auto run = count - j;
            const float* from[numBlurNodes];

            for (int m = 0; m < members; ++m)
            {
                run = std::min (run, length[m] - index[m]);
                from[m] = data[m] + index[m];
            }

            sumRun (from, members, sums[c] + j, run);
            j += run;

            for (int m = 0; m < members; ++m)
                if ((index[m] += run) == length[m])
                    index[m] = 0;
        }
    }
}

inline void sumRunSse2 (const float* const* from, int members, float* to, int run) noexcept
{
    for (int t = 0; t < run; t += 8)
    {
        auto low = _mm_loadu_ps (from[0] + t), high = _mm_loadu_ps (from[0] + t + 4);

        for (int m = 1; m < members; ++m)
        {
            low = _mm_add_ps (low, _mm_loadu_ps (from[m] + t));
            high = _mm_add_ps (high, _mm_loadu_ps (from[m] + t + 4));
        }

        _mm_storeu_ps (to + t, low);
        _mm_storeu_ps (to + t + 4, high);
    }
}

/** sumRunAvx2 for a known number of members, whose loop over them the compiler unrolls. */
template <int members>
__attribute__ ((target ("avx2,fma")))
inline void sumRunAvx2Of (const float* const* from, float* to, int run) noexcept
{
    const float* source[members];

    for (int m = 0; m < members; ++m)
        source[m] = from[m];

    for (int t = 0; t < run; t += 8)
    {
        auto sum = _mm256_loadu_ps (source[0] + t);

        for (int m = 1; m < members; ++m)
            sum = _mm256_add_ps (sum, _mm256_loadu_ps (source[m] + t));

        _mm256_storeu_ps (to + t, sum);
    }
}

__attribute__ ((target ("avx2,fma")))
inline void sumRunAvx2 (const float* const* from, int members, float* to, int run) noexcept
{
    switch (members)
    {
        case 1:  sumRunAvx2Of<1> (from, to, run); break;
        case 2:  sumRunAvx2Of<2> (from, to, run); break;
        case 3:  sumRunAvx2Of<3> (from, to, run); break;
        case 4:  sumRunAvx2Of<4> (from, to, run); break;
        case 5:  sumRunAvx2Of<5> (from, to, run); break;
        case 6:  sumRunAvx2Of<6> (from, to, run); break;
        case 7:  sumRunAvx2Of<7> (from, to, run); break;
        default: sumRunAvx2Of<numBlurNodes> (from, to, run); break;
    }
}

/** Turns each sample's row into its byte offset in the table and its offset into the byte
    offset of its window in the phase's sums, which the dot products add to their bases. */
inline void planIntoBytes (SpanPlan& plan, int n) noexcept
{
    for (int c = 0; c < plan.phases; ++c)
    {
        const auto lowest = plan.lowest[c];

        for (int i = 0; i < n; ++i)
        {
            plan.rowOf[c][i] *= (int) sizeof (freezeInterpolationTable[0]);
            plan.offset[c][i] = (plan.offset[c][i] - lowest) * (int) sizeof (float);
        }
    }
}


/** Every loop moved by its phase's whole steps, at its phase's fraction. */
inline void finishSpan (FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, const int (&phaseOf)[numBlurNodes],
                        const SpanPlan& plan) noexcept
{
    for (int k = 0; k < numBlurNodes; ++k)
    {
        state.floor[k] = wrapIndex ((int64_t) state.floor[k] + plan.moved[phaseOf[k]], nodes.length[k]);
        state.fraction[k] = plan.fraction[phaseOf[k]];
    }
}

/** Plans every phase: on the grid where the chunk allows it, else step by step. */
template <typename OnGrid>
inline void planSpanPhases (SpanPlan& plan, const FreezeKeyboardState& state, const int (&first)[spanMaxPhases],
                            const float* rates, int n, bool travelling, const GridTravel& travel,
                            OnGrid&& onGrid) noexcept
{
    for (int c = 0; c < plan.phases; ++c)
    {
        const auto x = state.fraction[first[c]];
        int64_t start = 0;

        if (travelling && fractionOnGrid (x, start))
            onGrid (c, start);
        else
            planPhaseStepwise (plan, c, x, rates, n);
    }
}

/** The reads' phases summed into the pool, as many reads at a time as it holds (at most
    spanMaxSharedReads), and dots (pool, sums, outputs, count) run over each batch; then each
    read moves on as the plan says. */
template <typename SumRun, typename Dots>
inline void sumAndDotInBatches (const SpanPlan& plan, const int (&phaseOf)[numBlurNodes], FreezeKeyboardRead* const* reads,
                                int count, int start, SumRun&& sumRun, Dots&& dots) noexcept
{
    SpanSumPool pool;
    const auto phases = plan.phases;
    const auto batch = std::min (spanMaxSharedReads, SpanSumPool::capacity / (phases * spanSumStride));

    for (int r = 0; r < count; r += batch)
    {
        const auto members = std::min (batch, count - r);
        SpanSums sums[spanMaxSharedReads];
        float* outputs[spanMaxSharedReads];

        for (int m = 0; m < members; ++m)
        {
            auto& read = *reads[r + m];
            float* into[spanMaxPhases];

            for (int c = 0; c < phases; ++c)
                sums[m].sums[c] = into[c] = pool.sumsOf (m, phases, c);

            sumSpanPhases (plan, into, read.nodes, read.state, sumRun);
            outputs[m] = read.output + start;
        }

        dots (pool, sums, outputs, members);

        for (int m = 0; m < members; ++m)
            finishSpan (reads[r + m]->state, reads[r + m]->nodes, phaseOf, plan);
    }
}

/** The span read with SSE2: the plan follows each phase with chooseFreezeRow and advanceNodes'
    double steps, and every sample adds its phases' rows in the order sse2AddGroups adds its
    groups, so the output is renderSse2PerSample's, bit for bit. The reads share their
    fractions: the first one's plan serves them all. */
bool renderSse2SpanChunk (FreezeKeyboardRead* const* reads, int count, int start, int n, const float* rates) noexcept
{
    SpanPlan plan;
    int phaseOf[numBlurNodes];
    int first[spanMaxPhases];
    const auto& state = reads[0]->state;

    if (! groupSpanPhases (state, plan, phaseOf, first))
        return false;

    const auto phases = plan.phases;
    GridTravel travel;
    const auto travelling = travelOnGrid (rates, n, travel);

    planSpanPhases (plan, state, first, rates, n, travelling, travel,
                    [&] (int c, int64_t from) { planPhaseOnGrid (plan, c, from, travel, n); });

    if (phasesShareARow (plan, n) || ! spanSumsFit (plan))
        return false;

    planIntoBytes (plan, n);

    sumAndDotInBatches (plan, phaseOf, reads, count, start, sumRunSse2,
                        [&] (const SpanSumPool&, const SpanSums* sums, float* const* outputs, int members)
    {
        for (int m = 0; m < members; ++m)
        {
            auto* output = outputs[m];

            for (int i = 0; i < n; ++i)
            {
                auto sum = _mm_setzero_ps();

                for (int c = 0; c < phases; ++c)
                {
                    const auto* row = rowAt (plan, c, i);
                    const auto* w = windowAt (plan, sums[m], c, i);

                    for (int j = 0; j < 8; ++j)
                        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (row + 4 * j), _mm_loadu_ps (w + 4 * j)));
                }

                sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
                sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
                output[i] = _mm_cvtss_f32 (sum);
            }
        }
    });

    return true;
}

void renderSse2 (FreezeKeyboardRead* const* reads, int count, int n, const float* rates) noexcept
{
    for (int start = 0; start < n; start += spanChunkSamples)
    {
        const auto length = std::min (spanChunkSamples, n - start);

        if (length < freezeSpanMinimumSamples || ! renderSse2SpanChunk (reads, count, start, length, rates + start))
            for (int r = 0; r < count; ++r)
                renderSse2PerSample (reads[r]->output + start, length, reads[r]->nodes, reads[r]->state, rates + start);
    }
}

/** travelOnGrid with AVX2. A steady pitch keeps one rate for the whole chunk, and its
    travel is a multiple of that rate's steps. */
__attribute__ ((target ("avx2,fma")))
bool travelOnGridAvx2 (const float* rates, int n, GridTravel& travel) noexcept
{
    const auto first = _mm256_set1_ps (rates[0]);
    auto differs = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= n; i += 8)
        differs = _mm256_or_ps (differs, _mm256_cmp_ps (_mm256_loadu_ps (rates + i), first, _CMP_NEQ_UQ));

    bool steady = _mm256_movemask_ps (differs) == 0;

    for (; i < n && steady; ++i)
        steady = rates[i] == rates[0];

    if (steady)
    {
        const auto scaled = clampedRate (rates[0]) * gridScale;

        if (! (std::abs (scaled) < gridStepLimit) || std::floor (scaled) != scaled)
            return false;

        const auto step = (int64_t) scaled;
        auto ahead = _mm256_setr_epi64x (0, step, 2 * step, 3 * step);
        const auto four = _mm256_set1_epi64x (4 * step);

        for (int j = 0; j < n; j += 4)
        {
            _mm256_store_si256 ((__m256i*) (travel.ahead + j), ahead);
            ahead = _mm256_add_epi64 (ahead, four);
        }

        // The samples past n stand still.
        const auto total = step * n;

        for (int j = n; j < n + 8; ++j)
            travel.ahead[j] = total;

        return true;
    }

    const auto scale = _mm256_set1_pd (gridScale);
    const auto limit = _mm256_set1_pd (gridStepLimit);
    const auto infinity = _mm256_set1_pd (HUGE_VAL);
    const auto magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (INT64_MAX));
    const auto magic = _mm256_set1_pd (6755399441055744.0); // 1.5 * 2^52: whole numbers below 2^51 in its low bits
    const auto zero = _mm256_setzero_si256();
    auto refused = _mm256_setzero_pd();
    auto carried = _mm256_setzero_si256();
    i = 0;

    travel.ahead[0] = 0;

    for (; i + 4 <= n; i += 4)
    {
        auto r = _mm256_cvtps_pd (_mm_loadu_ps (rates + i));
        r = _mm256_and_pd (r, _mm256_cmp_pd (_mm256_and_pd (r, magnitude), infinity, _CMP_LT_OQ)); // not finite: 0
        const auto scaled = _mm256_mul_pd (r, scale);
        refused = _mm256_or_pd (refused, _mm256_cmp_pd (_mm256_and_pd (scaled, magnitude), limit, _CMP_NLT_UQ));
        refused = _mm256_or_pd (refused, _mm256_cmp_pd (_mm256_floor_pd (scaled), scaled, _CMP_NEQ_UQ));

        auto steps = _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (scaled, magic)), _mm256_castpd_si256 (magic));
        steps = _mm256_add_epi64 (steps, _mm256_blend_epi32 (_mm256_permute4x64_epi64 (steps, _MM_SHUFFLE (2, 1, 0, 0)), zero, 0x03));
        steps = _mm256_add_epi64 (steps, _mm256_blend_epi32 (_mm256_permute4x64_epi64 (steps, _MM_SHUFFLE (1, 0, 0, 0)), zero, 0x0f));
        steps = _mm256_add_epi64 (steps, carried);
        _mm256_storeu_si256 ((__m256i*) (travel.ahead + i + 1), steps);
        carried = _mm256_permute4x64_epi64 (steps, _MM_SHUFFLE (3, 3, 3, 3));
    }

    if (_mm256_movemask_pd (refused) != 0)
        return false;

    auto total = travel.ahead[i];

    for (; i < n; ++i)
    {
        const auto scaled = clampedRate (rates[i]) * gridScale;

        if (! (std::abs (scaled) < gridStepLimit) || std::floor (scaled) != scaled)
            return false;

        total += (int64_t) scaled;
        travel.ahead[i + 1] = total;
    }

    for (int j = n + 1; j < n + 8; ++j)
        travel.ahead[j] = total;

    return true;
}

/** gridFraction of four positions, rounded to floats as chooseFreezeRow rounds them. */
__attribute__ ((target ("avx2,fma")))
inline __m128 gridFractionsAvx2 (__m256i steps) noexcept
{
    const auto exponent = _mm256_set1_epi64x (0x4330000000000000); // 2^52: the steps become its low bits
    const auto bits = _mm256_or_si256 (_mm256_and_si256 (steps, _mm256_set1_epi64x (gridMask)), exponent);
    const auto exact = _mm256_sub_pd (_mm256_castsi256_pd (bits), _mm256_set1_pd (4503599627370496.0));
    return _mm256_cvtpd_ps (_mm256_mul_pd (exact, _mm256_set1_pd (1.0 / gridScale)));
}

/** planPhaseOnGrid eight samples at a time. The samples past n, which stand still, may widen
    the phase's lowest and highest offsets a little; that only sums a few more positions. */
__attribute__ ((target ("avx2,fma")))
void planPhaseOnGridAvx2 (SpanPlan& plan, int c, int64_t start, const GridTravel& travel, int n) noexcept
{
    const auto origin = _mm256_set1_epi64x (start + gridBias);
    const auto inOrder = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const auto bias = _mm256_set1_epi32 (gridBiasWhole);
    auto lo = _mm256_set1_epi32 (INT32_MAX), hi = _mm256_set1_epi32 (INT32_MIN);

    for (int i = 0; i < n; i += 8)
    {
        const auto first = _mm256_add_epi64 (_mm256_load_si256 ((const __m256i*) (travel.ahead + i)), origin);
        const auto second = _mm256_add_epi64 (_mm256_load_si256 ((const __m256i*) (travel.ahead + i + 4)), origin);
        const auto x = _mm256_set_m128 (gridFractionsAvx2 (second), gridFractionsAvx2 (first));

        // Whole parts of both halves, interleaved and then put in order.
        const auto interleaved = _mm256_blend_epi32 (_mm256_srli_epi64 (first, gridBits),
                                                     _mm256_slli_epi64 (_mm256_srli_epi64 (second, gridBits), 32), 0xaa);
        const auto whole = _mm256_sub_epi32 (_mm256_permutevar8x32_epi32 (interleaved, inOrder), bias);

        // chooseFreezeRow lane by lane: the fraction is never negative; past a half it reads
        // from the next sample back (row 96 - q, one further on).
        const auto q = _mm256_min_epi32 (_mm256_cvttps_epi32 (_mm256_mul_ps (x, _mm256_set1_ps (64.0f))), _mm256_set1_epi32 (63));
        const auto t = _mm256_sub_epi32 (_mm256_set1_epi32 (32), q);
        const auto row = _mm256_and_si256 (t, _mm256_set1_epi32 (63));
        const auto o = _mm256_sub_epi32 (whole, _mm256_srai_epi32 (t, 31));
        _mm256_store_si256 ((__m256i*) (plan.rowOf[c] + i), row);
        _mm256_store_si256 ((__m256i*) (plan.offset[c] + i), o);
        lo = _mm256_min_epi32 (lo, o);
        hi = _mm256_max_epi32 (hi, o);
    }

    auto low = _mm_min_epi32 (_mm256_castsi256_si128 (lo), _mm256_extracti128_si256 (lo, 1));
    auto high = _mm_max_epi32 (_mm256_castsi256_si128 (hi), _mm256_extracti128_si256 (hi, 1));
    low = _mm_min_epi32 (low, _mm_shuffle_epi32 (low, _MM_SHUFFLE (1, 0, 3, 2)));
    low = _mm_min_epi32 (low, _mm_shuffle_epi32 (low, _MM_SHUFFLE (2, 3, 0, 1)));
    high = _mm_max_epi32 (high, _mm_shuffle_epi32 (high, _MM_SHUFFLE (1, 0, 3, 2)));
    high = _mm_max_epi32 (high, _mm_shuffle_epi32 (high, _MM_SHUFFLE (2, 3, 0, 1)));

    const auto end = start + travel.ahead[n];
    plan.moved[c] = gridWhole (end);
    plan.fraction[c] = gridFraction (end);
    plan.lowest[c] = _mm_cvtsi128_si32 (low);
    plan.highest[c] = _mm_cvtsi128_si32 (high);
}

/** planPhaseStepwise for all phases at once, one phase in each lane. */
__attribute__ ((target ("avx2,fma")))
void planPhasesStepwiseAvx2 (SpanPlan& plan, const FreezeKeyboardState& state, const int (&first)[spanMaxPhases],
                             const float* rates, int n) noexcept
{
    const auto phases = plan.phases;
    alignas (32) double start[spanMaxPhases] {};

    for (int c = 0; c < phases; ++c)
        start[c] = state.fraction[first[c]];

    auto x = _mm256_load_pd (start);
    auto d = _mm_setzero_si128();
    auto lo = _mm_set1_epi32 (INT32_MAX), hi = _mm_set1_epi32 (INT32_MIN);
    const auto half = _mm_set1_epi32 (32);
    alignas (16) int rows[spanMaxPhases], offsets[spanMaxPhases];

    for (int i = 0; i < n; ++i)
    {
        auto q = _mm_cvttps_epi32 (_mm_mul_ps (_mm256_cvtpd_ps (x), _mm_set1_ps (64.0f)));
        q = _mm_min_epi32 (_mm_max_epi32 (q, _mm_setzero_si128()), _mm_set1_epi32 (63));
        const auto past = _mm_cmpgt_epi32 (q, half);                   // -1 where the window moves on
        const auto row = _mm_sub_epi32 (_mm_add_epi32 (half, _mm_and_si128 (past, _mm_set1_epi32 (64))), q);
        const auto o = _mm_sub_epi32 (d, past);
        _mm_store_si128 ((__m128i*) rows, row);
        _mm_store_si128 ((__m128i*) offsets, o);
        lo = _mm_min_epi32 (lo, o);
        hi = _mm_max_epi32 (hi, o);

        for (int c = 0; c < phases; ++c)
        {
            plan.rowOf[c][i] = rows[c];
            plan.offset[c][i] = offsets[c];
        }

        x = _mm256_add_pd (x, _mm256_set1_pd (clampedRate (rates[i])));
        const auto whole = _mm256_floor_pd (x);
        x = _mm256_sub_pd (x, whole);
        d = _mm_add_epi32 (d, _mm256_cvttpd_epi32 (whole));
    }

    _mm256_store_pd (start, x);
    _mm_store_si128 ((__m128i*) plan.lowest, lo);
    _mm_store_si128 ((__m128i*) plan.highest, hi);
    _mm_store_si128 ((__m128i*) plan.moved, d);

    for (int c = 0; c < phases; ++c)
        plan.fraction[c] = start[c];
}

template <int phases>
__attribute__ ((target ("avx2,fma")))
void spanDotProductsOfBatch (const SpanPlan& plan, const SpanSumPool& pool, const SpanSums* sums, float* const* outputs,
                             int members, int n) noexcept
{
    switch (members)
    {
        case 1:  spanDotProducts<phases> (plan, sums[0], outputs[0], n); break;
        case 2:  spanDotProductsTogether<phases, 2> (plan, pool, outputs, n); break;
        case 3:  spanDotProductsTogether<phases, 3> (plan, pool, outputs, n); break;
        default: spanDotProductsTogether<phases, 4> (plan, pool, outputs, n); break;
    }
}

/** renderSse2SpanChunk with AVX2, whose per-sample read it matches bit for bit. */
__attribute__ ((target ("avx2,fma")))
bool renderAvx2SpanChunk (FreezeKeyboardRead* const* reads, int count, int start, int n, const float* rates) noexcept
{
    SpanPlan plan;
    int phaseOf[numBlurNodes];
    int first[spanMaxPhases];
    const auto& state = reads[0]->state;

    if (! groupSpanPhases (state, plan, phaseOf, first))
        return false;

    GridTravel travel;
    const auto travelling = travelOnGridAvx2 (rates, n, travel);
    int64_t starts[spanMaxPhases];
    bool onGrid = travelling;

    for (int c = 0; c < plan.phases && onGrid; ++c)
        onGrid = fractionOnGrid (state.fraction[first[c]], starts[c]);

    if (onGrid)
        for (int c = 0; c < plan.phases; ++c)
            planPhaseOnGridAvx2 (plan, c, starts[c], travel, n);
    else
        planPhasesStepwiseAvx2 (plan, state, first, rates, n);

    if (phasesShareARow (plan, n) || ! spanSumsFit (plan))
        return false;

    planIntoBytes (plan, n);

    sumAndDotInBatches (plan, phaseOf, reads, count, start, sumRunAvx2,
                        [&] (const SpanSumPool& pool, const SpanSums* sums, float* const* outputs, int members)
    {
        switch (plan.phases)
        {
            case 1:  spanDotProductsOfBatch<1> (plan, pool, sums, outputs, members, n); break;
            case 2:  spanDotProductsOfBatch<2> (plan, pool, sums, outputs, members, n); break;
            case 3:  spanDotProductsOfBatch<3> (plan, pool, sums, outputs, members, n); break;
            default: spanDotProductsOfBatch<4> (plan, pool, sums, outputs, members, n); break;
        }
    });

    return true;
}

__attribute__ ((target ("avx2,fma")))
void renderAvx2 (FreezeKeyboardRead* const* reads, int count, int n, const float* rates) noexcept
{
    for (int start = 0; start < n; start += spanChunkSamples)
    {
        const auto length = std::min (spanChunkSamples, n - start);

        if (length < freezeSpanMinimumSamples || ! renderAvx2SpanChunk (reads, count, start, length, rates + start))
            for (int r = 0; r < count; ++r)
                renderAvx2PerSample (reads[r]->output + start, length, reads[r]->nodes, reads[r]->state, rates + start);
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

void splitFreezePhaseOutsideItsLoop (double phase, int32_t length, int32_t& floor, double& fraction) noexcept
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

namespace
{
void renderReads (FreezeKeyboardRead* const* reads, int count, int n, const float* rates, FreezeSimdLevel level) noexcept
{
    switch (level)
    {
       #if SABLOR_FREEZE_X86
        case FreezeSimdLevel::avx2:  renderAvx2 (reads, count, n, rates); return;
        case FreezeSimdLevel::sse2:  renderSse2 (reads, count, n, rates); return;
       #endif
        default:
            for (int r = 0; r < count; ++r)
                renderScalar (reads[r]->output, n, reads[r]->nodes, reads[r]->state, rates);
            return;
    }
}

FreezeSimdLevel resolve (FreezeSimdLevel level) noexcept
{
    return level == FreezeSimdLevel::automatic || ! isFreezeSimdLevelAvailable (level) ? getAutomaticFreezeSimdLevel()
                                                                                        : level;
}
} // namespace

void renderFreezeKeyboardLegacy (float* output, int numSamples, const FreezeKeyboardNodes& nodes,
                                 FreezeKeyboardState& state, const float* rates, FreezeSimdLevel level) noexcept
{
    if (output == nullptr || rates == nullptr || numSamples <= 0)
        return;

    FreezeKeyboardRead read { output, nodes, state };
    FreezeKeyboardRead* reads[] = { &read };
    renderReads (reads, 1, numSamples, rates, resolve (level));
    state = read.state;
}

void renderFreezeKeyboardTogether (FreezeKeyboardRead* const* reads, int count, int numSamples, const float* rates,
                                   FreezeSimdLevel level) noexcept
{
    if (reads == nullptr || rates == nullptr || numSamples <= 0)
        return;

    level = resolve (level);
    constexpr int slice = 32;

    for (int base = 0; base < count; base += slice)
    {
        uint32_t left = 0;

        for (int r = 0; r < std::min (slice, count - base); ++r)
            if (reads[base + r] != nullptr && reads[base + r]->output != nullptr)
                left |= 1u << r;

        // Reads at the same fractions stay at the same fractions, so one plan serves them all.
        while (left != 0)
        {
            const auto& lead = reads[base + __builtin_ctz (left)]->state;
            FreezeKeyboardRead* group[slice];
            int members = 0;

            for (auto candidates = left; candidates != 0; candidates &= candidates - 1)
            {
                const auto r = __builtin_ctz (candidates);

                if (std::memcmp (reads[base + r]->state.fraction, lead.fraction, sizeof lead.fraction) == 0)
                {
                    group[members++] = reads[base + r];
                    left &= ~(1u << r);
                }
            }

            renderReads (group, members, numSamples, rates, level);
        }
    }
}

} // namespace sablor
