#include "engine/FreezeKeyboardKernel.h"

#include "engine/FreezeInterpolationTable.h"

#include <algorithm>
#include <climits>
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
constexpr int spanChunkSamples = 128;           // a multiple of 4: the reductions stay aligned
constexpr int spanMaxPhases = 4;
constexpr int spanSumCapacity = 8 * spanChunkSamples + freezeTableTaps + 8;

inline double clampedRate (float rate) noexcept
{
    return std::isfinite (rate) ? std::clamp ((double) rate, -65536.0, 65536.0) : 0.0;
}

inline int32_t wrapIndex (int64_t index, int32_t length) noexcept
{
    auto w = (int32_t) (index % length);
    return w < 0 ? w + length : w;
}

static_assert (spanMaxPhases == 4, "the plan follows the phases in the four lanes of one vector");

/** A chunk's plan: per sample and phase the row and the window's start in the phase's sums. */
struct SpanPlan
{
    int phases = 0;
    alignas (16) int rowOf[spanChunkSamples][spanMaxPhases];
    alignas (16) int offset[spanChunkSamples][spanMaxPhases];
    alignas (16) int lowest[spanMaxPhases];
    alignas (32) float sums[spanMaxPhases][spanSumCapacity];
};

/** The sample's eight partial sums, added in the order avx2PartialSums adds them. */
__attribute__ ((target ("avx2,fma")))
inline __m256 spanPartialSums (const SpanPlan& plan, int i) noexcept
{
    if (plan.phases == 1)
    {
        const auto* row = freezeInterpolationTable[plan.rowOf[i][0]];
        const auto* w = plan.sums[0] + (plan.offset[i][0] - plan.lowest[0]); // an offset may be below zero
        auto sum = _mm256_mul_ps (_mm256_load_ps (row), _mm256_loadu_ps (w));

        for (int j = 1; j < 4; ++j)
            sum = _mm256_fmadd_ps (_mm256_load_ps (row + 8 * j), _mm256_loadu_ps (w + 8 * j), sum);

        return sum;
    }

    auto sum = _mm256_setzero_ps();

    for (int c = 0; c < plan.phases; ++c)
    {
        const auto* row = freezeInterpolationTable[plan.rowOf[i][c]];
        const auto* w = plan.sums[c] + (plan.offset[i][c] - plan.lowest[c]);

        for (int j = 0; j < 4; ++j)
            sum = _mm256_fmadd_ps (_mm256_load_ps (row + 8 * j), _mm256_loadu_ps (w + 8 * j), sum);
    }

    return sum;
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

            first[phases++] = k;
        }

        phaseOf[k] = c;
    }

    return true;
}

/** Each phase's loops summed once per position the chunk reads, in node order; false when the
    positions spread too far for the sums. */
inline bool sumSpanPhases (SpanPlan& plan, const int (&phaseOf)[numBlurNodes], const int (&highest)[spanMaxPhases],
                           const FreezeKeyboardNodes& nodes, const FreezeKeyboardState& state) noexcept
{
    const auto& lowest = plan.lowest;

    for (int c = 0; c < plan.phases; ++c)
        if ((int64_t) highest[c] - lowest[c] + freezeTableTaps > spanSumCapacity)
            return false;

    // Summing costs one add per loop and position; the gather costs 32 per loop and sample.
    auto& sums = plan.sums;

    for (int c = 0; c < plan.phases; ++c)
    {
        const auto count = highest[c] - lowest[c] + freezeTableTaps;
        bool firstLoop = true;

        for (int k = 0; k < numBlurNodes; ++k)
        {
            if (phaseOf[k] != c)
                continue;

            // The guards repeat the loop, so a wrapped index reads what the gather reads.
            const auto length = nodes.length[k];
            const auto* data = nodes.data[k];
            auto index = wrapIndex ((int64_t) state.floor[k] + lowest[c] - 15, length);
            auto* sum = sums[c];

            for (int j = 0; j < count;)
            {
                const auto run = std::min (count - j, length - index);

                if (firstLoop)
                    for (int t = 0; t < run; ++t)
                        sum[j + t] = data[index + t];
                else
                    for (int t = 0; t < run; ++t)
                        sum[j + t] += data[index + t];

                j += run;
                index = 0;
            }

            firstLoop = false;
        }
    }

    return true;
}

/** Every loop moved by its phase's whole steps, at its phase's fraction. */
inline void finishSpan (FreezeKeyboardState& state, const FreezeKeyboardNodes& nodes, const int (&phaseOf)[numBlurNodes],
                        const int (&moved)[spanMaxPhases], const double (&fraction)[spanMaxPhases]) noexcept
{
    for (int k = 0; k < numBlurNodes; ++k)
    {
        state.floor[k] = wrapIndex ((int64_t) state.floor[k] + moved[phaseOf[k]], nodes.length[k]);
        state.fraction[k] = fraction[phaseOf[k]];
    }
}

/** The span read with SSE2: the plan follows each phase with chooseFreezeRow and advanceNodes'
    double steps, and every sample adds its phases' rows in the order sse2AddGroups adds its
    groups, so the output is renderSse2PerSample's, bit for bit. */
bool renderSse2SpanChunk (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                          const float* rates) noexcept
{
    SpanPlan plan;
    int phaseOf[numBlurNodes];
    int first[spanMaxPhases];

    if (! groupSpanPhases (state, plan, phaseOf, first))
        return false;

    const auto phases = plan.phases;
    alignas (16) int moved[spanMaxPhases] {}, highest[spanMaxPhases] {};
    alignas (16) double fraction[spanMaxPhases] {};

    for (int c = 0; c < phases; ++c)
    {
        auto x = state.fraction[first[c]];
        int d = 0, lo = INT32_MAX, hi = INT32_MIN;

        for (int i = 0; i < n; ++i)
        {
            const auto choice = chooseFreezeRow (x);
            const auto o = d + choice.baseOffset;
            plan.rowOf[i][c] = choice.row;
            plan.offset[i][c] = o;
            lo = std::min (lo, o);
            hi = std::max (hi, o);

            x += clampedRate (rates[i]);
            const auto whole = std::floor (x);
            x -= whole;
            d += (int32_t) whole;
        }

        moved[c] = d;
        fraction[c] = x;
        plan.lowest[c] = lo;
        highest[c] = hi;
    }

    // Two phases on one row are one group to the gather, which sums them in another order.
    for (int i = 0; i < n; ++i)
        for (int c = 1; c < phases; ++c)
            for (int e = 0; e < c; ++e)
                if (plan.rowOf[i][c] == plan.rowOf[i][e])
                    return false;

    if (! sumSpanPhases (plan, phaseOf, highest, nodes, state))
        return false;

    for (int i = 0; i < n; ++i)
    {
        auto sum = _mm_setzero_ps();

        for (int c = 0; c < phases; ++c)
        {
            const auto* row = freezeInterpolationTable[plan.rowOf[i][c]];
            const auto* w = plan.sums[c] + (plan.offset[i][c] - plan.lowest[c]); // an offset may be below zero

            for (int j = 0; j < 8; ++j)
                sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (row + 4 * j), _mm_loadu_ps (w + 4 * j)));
        }

        sum = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
        sum = _mm_add_ss (sum, _mm_shuffle_ps (sum, sum, 1));
        output[i] = _mm_cvtss_f32 (sum);
    }

    finishSpan (state, nodes, phaseOf, moved, fraction);
    return true;
}

void renderSse2 (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                 const float* rates) noexcept
{
    for (int start = 0; start < n; start += spanChunkSamples)
    {
        const auto count = std::min (spanChunkSamples, n - start);

        if (count < freezeSpanMinimumSamples
            || ! renderSse2SpanChunk (output + start, count, nodes, state, rates + start))
            renderSse2PerSample (output + start, count, nodes, state, rates + start);
    }
}

__attribute__ ((target ("avx2,fma")))
bool renderAvx2SpanChunk (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                          const float* rates) noexcept
{
    SpanPlan plan;
    int phaseOf[numBlurNodes];
    int first[spanMaxPhases];

    if (! groupSpanPhases (state, plan, phaseOf, first))
        return false;

    const auto phases = plan.phases;

    // Each phase's row and window offset (from the chunk's start positions) per sample, all
    // phases at once: the same double steps as advanceNodes, and chooseFreezeRow lane by lane.
    alignas (32) double start[spanMaxPhases] {};
    alignas (16) int padding[spanMaxPhases] {};

    for (int c = 0; c < spanMaxPhases; ++c)
    {
        if (c < phases)
            start[c] = state.fraction[first[c]];
        else
            padding[c] = 100 * c; // unused lanes never share a row with any other
    }

    auto x = _mm256_load_pd (start);
    auto d = _mm_setzero_si128();
    auto lo = _mm_set1_epi32 (INT32_MAX), hi = _mm_set1_epi32 (INT32_MIN), clash = _mm_setzero_si128();
    const auto pad = _mm_load_si128 ((const __m128i*) padding);
    const auto half = _mm_set1_epi32 (32);

    for (int i = 0; i < n; ++i)
    {
        auto q = _mm_cvttps_epi32 (_mm_mul_ps (_mm256_cvtpd_ps (x), _mm_set1_ps (64.0f)));
        q = _mm_min_epi32 (_mm_max_epi32 (q, _mm_setzero_si128()), _mm_set1_epi32 (63));
        const auto past = _mm_cmpgt_epi32 (q, half);                   // -1 where the window moves on
        const auto row = _mm_sub_epi32 (_mm_add_epi32 (half, _mm_and_si128 (past, _mm_set1_epi32 (64))), q);
        const auto o = _mm_sub_epi32 (d, past);
        _mm_store_si128 ((__m128i*) plan.rowOf[i], row);
        _mm_store_si128 ((__m128i*) plan.offset[i], o);
        lo = _mm_min_epi32 (lo, o);
        hi = _mm_max_epi32 (hi, o);

        const auto own = _mm_add_epi32 (row, pad);
        clash = _mm_or_si128 (clash, _mm_cmpeq_epi32 (own, _mm_shuffle_epi32 (own, _MM_SHUFFLE (2, 3, 0, 1))));
        clash = _mm_or_si128 (clash, _mm_cmpeq_epi32 (own, _mm_shuffle_epi32 (own, _MM_SHUFFLE (1, 0, 3, 2))));
        clash = _mm_or_si128 (clash, _mm_cmpeq_epi32 (own, _mm_shuffle_epi32 (own, _MM_SHUFFLE (0, 1, 2, 3))));

        x = _mm256_add_pd (x, _mm256_set1_pd (clampedRate (rates[i])));
        const auto whole = _mm256_floor_pd (x);
        x = _mm256_sub_pd (x, whole);
        d = _mm_add_epi32 (d, _mm256_cvttpd_epi32 (whole));
    }

    // Two phases on one row are one group to the gather, which sums them in another order.
    if (_mm_movemask_epi8 (clash) != 0)
        return false;

    alignas (32) double fraction[spanMaxPhases];
    alignas (16) int moved[spanMaxPhases], highest[spanMaxPhases];
    _mm256_store_pd (fraction, x);
    _mm_store_si128 ((__m128i*) moved, d);
    _mm_store_si128 ((__m128i*) plan.lowest, lo);
    _mm_store_si128 ((__m128i*) highest, hi);

    if (! sumSpanPhases (plan, phaseOf, highest, nodes, state))
        return false;

    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto s0 = spanPartialSums (plan, i), s1 = spanPartialSums (plan, i + 1), s2 = spanPartialSums (plan, i + 2), s3 = spanPartialSums (plan, i + 3);
        const auto pairs = _mm256_hadd_ps (_mm256_hadd_ps (s0, s1), _mm256_hadd_ps (s2, s3));
        _mm_storeu_ps (output + i, _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1)));
    }

    for (; i < n; ++i)
    {
        const auto sum = spanPartialSums (plan, i);
        auto half = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
        half = _mm_add_ps (half, _mm_movehl_ps (half, half));
        half = _mm_add_ss (half, _mm_shuffle_ps (half, half, 1));
        output[i] = _mm_cvtss_f32 (half);
    }

    finishSpan (state, nodes, phaseOf, moved, fraction);
    return true;
}

__attribute__ ((target ("avx2,fma")))
void renderAvx2 (float* output, int n, const FreezeKeyboardNodes& nodes, FreezeKeyboardState& state,
                 const float* rates) noexcept
{
    for (int start = 0; start < n; start += spanChunkSamples)
    {
        const auto count = std::min (spanChunkSamples, n - start);

        if (count < freezeSpanMinimumSamples
            || ! renderAvx2SpanChunk (output + start, count, nodes, state, rates + start))
            renderAvx2PerSample (output + start, count, nodes, state, rates + start);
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
