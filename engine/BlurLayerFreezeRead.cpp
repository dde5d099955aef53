/*
 * Renders freeze reads of a layer's eight loops, either singly or in batches where reads handed
 * the same rates array share work. Both paths split each phase into a whole and a fractional part,
 * let a kernel advance that state over the block, then add the parts back into the caller's
 * phases. With profiling or comparison on, batches take the single path, which times its stages
 * and can run a second kernel from the same start. That second run writes into the layer's own
 * scratch from a const method, so reads of one layer must not overlap then.
 */
#include "engine/BlurLayer.h"

#include "engine/BlurLayerProfile.h"
#include "engine/FreezeInterpolationTable.h"
#include "engine/FreezeKeyboardKernel.h"
#include "engine/FreezeKeyboardReplacement.h"

#include <algorithm>

namespace sablor
{

namespace
{
/** Runs the span read beside the heard read and reports how they differ. The heard output
    and state are the legacy kernel's; the span read only writes into the scratch. */
void compareWithReplacement (const FreezeCompareSwitches& switches, int n, const FreezeKeyboardNodes& nodes,
                             const FreezeKeyboardState& initial, const FreezeKeyboardState& legacyFinal,
                             const float* heard, const BlurLayerProfileRecord& legacyRecord, const float* rates,
                             float* comparison, float* span, int spanCapacity) noexcept
{
    // Work on copies: the second read has to start from the phases the heard one started from, and
    // the heard read's timings must survive for the timing report.
    auto state = initial;
    auto record = legacyRecord;
    ReplacementChunkStats stats;
    stats.offsetDetails = switches.offsetDetails;
    // Only the replacement kernel is handed the stats, so the spike check applies to that path
    // alone and a threshold of 0 turns it off.
    const bool keepStats = switches.spikeUs > 0.0 && ! switches.trajectorySpanPath;

    if (switches.trajectorySpanPath)
        renderFreezeKeyboardTrajectorySpan (comparison, n, numBlurNodes, nodes, state, record, rates, span, spanCapacity);
    else
        renderFreezeKeyboardReplacement (comparison, n, numBlurNodes, nodes, state, record, rates, span, spanCapacity,
                                         keepStats ? &stats : nullptr);

    if (keepStats && stats.sampleLoopUs > switches.spikeUs)
        reportReplacementSpike (stats);

    const auto result = compareFreezeKeyboardResults (numBlurNodes, heard, comparison, n, legacyFinal, state, 1e-7f, 1e-12);

    if (switches.timing)
        reportComparisonTiming (n, legacyRecord, record);

    if (! result.samplesMatch || ! result.stateMatch)
    {
        // When only the final state differs there is no first differing sample, so the segment is
        // looked up from sample 0.
        const auto at = result.samplesMatch ? 0 : result.firstSample;
        reportComparisonMismatch (result, locateComparisonSegment (at, n, numBlurNodes, nodes, initial, rates, spanCapacity));
    }
}

/** The layer's loops and the phases, split, as a freeze read starts. */
template <typename Nodes>
void startFreezeRead (const Nodes& nodes, const double* phases, FreezeKeyboardNodes& nodeSet, FreezeKeyboardState& state) noexcept
{
    for (int k = 0; k < numBlurNodes; ++k)
    {
        // An empty loop is passed on with length 1, so splitting and wrapping a phase never work
        // with a zero length.
        nodeSet.length[k] = std::max (1, nodes[(size_t) k].length);
        nodeSet.data[k] = nodes[(size_t) k].data;
        splitFreezePhase (phases[k], nodeSet.length[k], state.floor[k], state.fraction[k]);
    }
}
} // namespace

void BlurLayer::renderFreezeKeyboards (const FreezeReadRequest* requests, int count, int numSamples) noexcept
{
    if (requests == nullptr)
        return;

    // Timing and comparison are done per read inside renderFreezeKeyboard, so a batch is taken
    // apart while either is on.
    if (BlurLayerProfile::instance().isEnabled() || FreezeCompareSwitches::get().compare)
    {
        for (int r = 0; r < count; ++r)
        {
            const auto& request = requests[r];
            float* output[] = { request.output };

            if (request.layer != nullptr)
                request.layer->renderFreezeKeyboard (output, 1, numSamples, request.rates, request.phases, 1.0f);
        }

        return;
    }

    // A voice reads at most eight layers; longer lists go eight at a time.
    constexpr int slice = 8;

    // Fixed slices keep the work arrays on the stack: 11 requests run as 8 and then 3. Reads in
    // different slices are never grouped, even with the same rates.
    for (int base = 0; base < count; base += slice)
    {
        const auto size = std::min (slice, count - base);
        FreezeKeyboardRead reads[slice];
        int length[slice];
        bool pending[slice] {};

        // Every phase in the slice is read here before any is written back below, so requests
        // should each bring their own phases array.
        for (int r = 0; r < size; ++r)
        {
            const auto& request = requests[base + r];

            if (request.layer == nullptr || request.output == nullptr)
                continue;

            const auto& layer = *request.layer;
            const auto n = layer.blockLength (numSamples);

            if (n <= 0)
                continue;

            // Such a read gets silence and its phases stay where they were; it never becomes
            // pending, so the grouping passes over it.
            if (! layer.hasContentFlag || request.rates == nullptr || request.phases == nullptr)
            {
                std::fill (request.output, request.output + n, 0.0f);
                continue;
            }

            reads[r].output = request.output;
            startFreezeRead (layer.nodes, request.phases, reads[r].nodes, reads[r].state);
            length[r] = n;
            pending[r] = true;
        }

        // Each pending read collects itself and the later reads that match it. With rates A, B, A
        // and equal lengths, r = 0 takes reads 0 and 2, r = 1 takes read 1 alone, and r = 2 is
        // skipped.
        for (int r = 0; r < size; ++r)
        {
            if (! pending[r])
                continue;

            FreezeKeyboardRead* group[slice];
            int members[slice], grouped = 0;

            for (int m = r; m < size; ++m)
            {
                // Rates are matched by address, so equal values in separate arrays just lose the
                // sharing. Lengths can differ because each layer limits the block to its own
                // maximum.
                if (pending[m] && length[m] == length[r] && requests[base + m].rates == requests[base + r].rates)
                {
                    group[grouped] = &reads[m];
                    members[grouped++] = m;
                    pending[m] = false;
                }
            }

            renderFreezeKeyboardTogether (group, grouped, length[r], requests[base + r].rates);

            for (int g = 0; g < grouped; ++g)
                for (int k = 0; k < numBlurNodes; ++k)
                    requests[base + members[g]].phases[k] = group[g]->state.floor[k] + group[g]->state.fraction[k];
        }
    }
}

void BlurLayer::renderFreezeKeyboard (float* const* output, int numChannels, int numSamples, const float* rates,
                                      double* phases, float gain) const noexcept
{
    auto& profile = BlurLayerProfile::instance();
    const auto& switches = FreezeCompareSwitches::get();
    const bool timed = profile.isEnabled() || switches.compare;
    // Without timing this returns 0 and leaves the clock alone, so the durations computed below
    // all come out as 0.
    const auto now = [timed] { return timed ? freezeClockMicros() : 0.0; };

    profile.countCall();
    const auto callStart = now();
    BlurLayerProfileRecord record;
    record.layer_mode = layerMode;

    const auto n = blockLength (numSamples);

    // A call that ends here has already been counted but leaves no profile record.
    if (numChannels <= 0 || output == nullptr || output[0] == nullptr || n <= 0)
        return;

    auto* out = output[0];

    if (! hasContentFlag || rates == nullptr || phases == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        record.actual_samples = n;
        record.fast_exit = true;
        record.has_content_fast_exit_us = record.total_us = now() - callStart;
        profile.record (record);
        return;
    }

    const auto gatherStart = now();
    record.has_content_fast_exit_us = gatherStart - callStart;

    FreezeKeyboardNodes nodeSet;
    FreezeKeyboardState state;
    startFreezeRead (nodes, phases, nodeSet, state);

    record.node_size_gather_us = now() - gatherStart;
    record.actual_samples = n;
    record.reference_buf_size = nodeSet.length[0];
    // Stored without wrapping, so it goes negative near the loop start: a floor of 3 gives -12.
    record.reference_start_idx = state.floor[0] - 15;

    // The kernel advances state in place, so the starting point is kept for the comparison.
    const auto initial = state;
    const auto loopStart = now();
    renderFreezeKeyboardLegacy (out, n, nodeSet, state, rates);
    record.sample_loop_us = now() - loopStart;

    if (timed)
    {
        // Taken after the render, so this describes where loop 0 ended the block. A fraction of
        // 0.3 falls in bucket 2; one just below 1 can round to 1.0f as a float and give 8, which
        // the clamp brings back to 7.
        const auto row = chooseFreezeRow (state.fraction[0]);
        record.phase = row.row;
        record.fraction_bucket = std::clamp ((int) ((float) state.fraction[0] * 8.0f), 0, 7);
    }

    // The scratch is the layer's own work space, sized at preparation; the voices that
    // share the layer render one after another.
    if (switches.compare && (int) compareScratch.size() >= n)
        compareWithReplacement (switches, n, nodeSet, initial, state, out, record, rates,
                                const_cast<float*> (compareScratch.data()), const_cast<float*> (workScratch.data()),
                                (int) workScratch.size());

    // The phases come from the heard read's state, so switching the comparison on does not move
    // the voice.
    for (int k = 0; k < numBlurNodes; ++k)
        phases[k] = state.floor[k] + state.fraction[k];

    // Gain comes last because the comparison needs the kernel's unscaled output; a gain of exactly
    // 1 skips the pass.
    const auto scaleStart = now();
    if (gain != 1.0f)
        for (int i = 0; i < n; ++i)
            out[i] *= gain;
    record.final_level_scaling_us = now() - scaleStart;

    record.total_us = now() - callStart;
    profile.record (record);
}

} // namespace sablor
