/*
 * Builds the profiler's report from per-block timings and writes it to disk as JSON. writeReport
 * copies the profiler's recorded state into a ProfilerReportInput, makeProfilerReport turns that
 * into a tree of juce vars, profilerReportJson serialises it, and replaceFileAtomically swaps it
 * in for the old report. Times stay in nanoseconds all the way through and are divided by 1000
 * only where a key ends in "_us".
 */
#include "engine/ProcessBlockProfilerReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace
{
// At or below this mean, makeTimingStats reports 0 percent instead of dividing by a block time
// that is practically zero.
constexpr double smallestMeanBlock = 2.220446049250313e-16;
constexpr int maxTopBlocks = 16;
// blockSummary indexes the ordered regions up to this count without a check, so it must not exceed
// numRegions.
constexpr int topRegionsPerBlock = 8;

juce::var regionTime (int region, double nanoseconds)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", profilerRegionName (region));
    o->setProperty ("time_us", nanoseconds / 1000.0);
    return juce::var (o);
}
} // namespace

double percentileOf (const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    if (sorted.size() == 1)
        return sorted.front();

    // The fractional rank: for 10, 20, 30, 40, 50 and q = 0.95, p is 3.8, so the result lies 0.8
    // of the way from 40 to 50, which is 48.
    const auto p = (double) (sorted.size() - 1) * q;
    const auto lo = (size_t) std::floor (p);
    const auto hi = std::min ((size_t) std::ceil (p), sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (p - (double) lo);
}

juce::var makeTimingStats (std::vector<double> values, double meanBlock)
{
    auto* o = new juce::DynamicObject();
    // The var takes ownership at once, so the early return below hands back an empty object
    // without leaking it; `o` stays usable while `result` lives.
    juce::var result (o);
    if (values.empty())
        return result;

    // percentileOf needs ascending order, and front and back then give the minimum and maximum.
    // The vector was taken by value, so the caller's order is untouched.
    std::sort (values.begin(), values.end());
    const auto count = (double) values.size();
    const auto mean = std::accumulate (values.begin(), values.end(), 0.0) / count;
    double variance = 0.0;
    for (auto v : values)
        variance += (v - mean) * (v - mean);
    // Divides by the full count, not count - 1: the values 1 and 3 have mean 2, variance 1 and
    // deviation 1.
    variance /= count;

    o->setProperty ("min_ns", values.front());
    o->setProperty ("mean_ns", mean);
    o->setProperty ("median_ns", percentileOf (values, 0.5));
    o->setProperty ("p95_ns", percentileOf (values, 0.95));
    o->setProperty ("p99_ns", percentileOf (values, 0.99));
    o->setProperty ("max_ns", values.back());
    o->setProperty ("stddev_ns", std::sqrt (variance));
    // A region averaging 2000 ns in blocks averaging 10000 ns gives 20.
    o->setProperty ("mean_block_percent", meanBlock > smallestMeanBlock ? mean / meanBlock * 100.0 : 0.0);
    return result;
}

juce::var blockRecordToVar (const ProfiledBlockRecord& record)
{
    const auto& i = record.info;
    auto* o = new juce::DynamicObject();
    o->setProperty ("total_block_us", record.total / 1000.0);
    o->setProperty ("capture_qpc", (juce::int64) record.captureTime);
    o->setProperty ("block_index", i.blockIndex);
    o->setProperty ("num_samples", i.numSamples);
    o->setProperty ("num_input_channels", i.numInputChannels);
    o->setProperty ("num_output_channels", i.numOutputChannels);
    o->setProperty ("active_voices", i.activeVoices);
    o->setProperty ("active_layers", i.activeLayers);
    o->setProperty ("active_delays", i.activeDelays);
    o->setProperty ("delay_enabled", i.delayEnabled);
    o->setProperty ("any_layer_recording", i.anyLayerRecording);
    o->setProperty ("surround_active", i.surroundActive);
    o->setProperty ("host_playhead_present", i.hostPlayHeadPresent);
    o->setProperty ("host_is_playing", i.hostIsPlaying);
    o->setProperty ("ppq_valid", i.ppqPositionValid);
    o->setProperty ("global_parameters_dirty", i.globalParametersDirty);
    o->setProperty ("layout_changed", i.layoutChanged);
    o->setProperty ("layout_change_pending", i.layoutChangePending);
    o->setProperty ("pending_clear_all", i.pendingClearAll);
    o->setProperty ("surround_standard_dirty", i.surroundStandardDirty);

    juce::Array<juce::var> regions;
    // All regions are listed in index order, zero times included.
    for (int r = 0; r < ProcessBlockProfiler::numRegions; ++r)
        regions.add (regionTime (r, record.regionTimes[(size_t) r]));
    o->setProperty ("regions", regions);
    return juce::var (o);
}

juce::var blockSummary (int recordedIndex, double total,
                        const std::array<double, ProcessBlockProfiler::numRegions>& regions)
{
    std::array<int, ProcessBlockProfiler::numRegions> order {};
    std::iota (order.begin(), order.end(), 0);
    // Sorts indices rather than times, so each time can still be matched to its region's name.
    // Equal times keep index order: times 5, 9, 9 give the order 1, 2, 0.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return regions[(size_t) a] > regions[(size_t) b]; });

    juce::Array<juce::var> top;
    for (int k = 0; k < topRegionsPerBlock; ++k)
        top.add (regionTime (order[(size_t) k], regions[(size_t) order[(size_t) k]]));

    auto* o = new juce::DynamicObject();
    o->setProperty ("block_index", recordedIndex);
    o->setProperty ("total_block_us", total / 1000.0);
    o->setProperty ("top_regions", top);
    return juce::var (o);
}

juce::int64 profilerClockFrequency() noexcept
{
    using period = std::chrono::steady_clock::period;
    // A period of 1/1000000000 second gives 1000000000 ticks per second.
    return (juce::int64) (period::den / period::num);
}

juce::var makeProfilerReport (const ProfilerReportInput& input)
{
    // Limits the count to what both vectors really hold, so no loop below reads past either: 100
    // claimed blocks with 80 totals and 90 region rows give 80. A negative count becomes 0.
    const int n = std::clamp (input.recordedBlocks, 0,
                              (int) std::min (input.totals.size(), input.regions.size()));
    if (n < 1 && input.slowBlocks.empty())
        return {};

    auto* doc = new juce::DynamicObject();
    juce::var result (doc);
    doc->setProperty ("qpc_frequency_hz", profilerClockFrequency());

    // The first block and its details are written only inside this branch, so a report with slow
    // blocks alone leaves them out.
    if (n >= 1)
    {
        doc->setProperty ("recorded_blocks", n);
        // Sums only the first n totals, as the vector may be longer. Every region's percentage is
        // taken against this one mean, which makes them comparable.
        const auto meanBlock = std::accumulate (input.totals.begin(), input.totals.begin() + n, 0.0) / n;

        juce::Array<juce::var> regionStats;
        for (int r = 0; r < ProcessBlockProfiler::numRegions; ++r)
        {
            std::vector<double> values;
            for (int b = 0; b < n; ++b)
                values.push_back (input.regions[(size_t) b][(size_t) r]);
            auto stats = makeTimingStats (std::move (values), meanBlock);
            // makeTimingStats returns an object even for no values, so the pointer is valid here;
            // the var shares that object, so the name ends up in the entry added below.
            stats.getDynamicObject()->setProperty ("name", profilerRegionName (r));
            regionStats.add (stats);
        }
        doc->setProperty ("regions", regionStats);

        if (input.firstBlock.has_value())
            doc->setProperty ("first_recorded_block", blockRecordToVar (*input.firstBlock));
        if (! input.firstBlockDetails.isEmpty())
            doc->setProperty ("first_recorded_block_details", input.firstBlockDetails);

        // Each total is paired with its recording index, so that after sorting the summary can
        // still find the block's own region times.
        std::vector<std::pair<int, double>> blocks;
        for (int b = 0; b < n; ++b)
            blocks.emplace_back (b, input.totals[(size_t) b]);

        auto summary = [&] (const std::pair<int, double>& b)
        { return blockSummary (b.first, b.second, input.regions[(size_t) b.first]); };

        std::stable_sort (blocks.begin(), blocks.end(), [] (auto& a, auto& b) { return a.second > b.second; });
        juce::Array<juce::var> top;
        for (int k = 0; k < std::min (n, maxTopBlocks); ++k)
            top.add (summary (blocks[(size_t) k]));
        doc->setProperty ("top_recorded_blocks", top);

        // Ascending order now, so that a position in the list is a percentile rank.
        std::stable_sort (blocks.begin(), blocks.end(), [] (auto& a, auto& b) { return a.second < b.second; });
        juce::Array<juce::var> percentiles;
        const std::pair<const char*, double> levels[] = { { "p95", 0.95 }, { "p99", 0.99 }, { "p995", 0.995 }, { "p999", 0.999 } };
        for (const auto& [label, q] : levels)
        {
            // Halves go to the even neighbour, as the default rounding mode does.
            const auto i = std::clamp ((int) std::nearbyint (q * (n - 1)), 0, n - 1);
            // Picks a real block instead of interpolating, because the region breakdown has to
            // belong to one block. With 10 blocks, 0.95 x 9 = 8.55 rounds to 9, so all four levels
            // name the slowest block.
            auto s = summary (blocks[(size_t) i]);
            s.getDynamicObject()->setProperty ("percentile", label);
            percentiles.add (s);
        }
        doc->setProperty ("percentile_recorded_blocks", percentiles);
    }

    if (! input.slowBlocks.empty())
    {
        doc->setProperty ("slow_block_threshold_us", input.slowThresholdNanoseconds / 1000.0);
        juce::Array<juce::var> slow;
        for (const auto& record : input.slowBlocks)
            slow.add (blockRecordToVar (record));
        doc->setProperty ("slow_blocks", slow);
    }

    return result;
}

juce::String profilerReportJson (const ProfilerReportInput& input)
{
    const auto doc = makeProfilerReport (input);
    return doc.isVoid() ? juce::String() : juce::JSON::toString (doc, true, 15);
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    // Refuses an empty path, and stops if the parent folder neither exists nor can be created.
    if (target == juce::File() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the swap, since Windows may refuse to replace a
        // file from one that is still open.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return false;
        // Text may still sit in the stream's buffer, so a full disk might show only after this
        // flush; the status is therefore checked after it.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
std::vector<ProfiledBlockRecord> ProcessBlockProfiler::getSlowRecordsOldestFirst() const
{
    std::vector<ProfiledBlockRecord> ordered;
    const auto capacity = (int) slowRecords.size();
    const auto count = std::min (slowRecordCount, capacity);
    // Once the ring is full, the next slot to be overwritten holds the oldest record: capacity 4
    // and write position 6 give start 2 and the order 2, 3, 0, 1. Until then the oldest is in slot
    // 0.
    const auto start = count == capacity && capacity > 0 ? slowWritePosition % capacity : 0;
    for (int k = 0; k < count; ++k)
        ordered.push_back (slowRecords[(size_t) ((start + k) % capacity)]);
    return ordered;
}

void ProcessBlockProfiler::writeReport() const
{
    if (! enabled || reportFile == juce::File())
        return;

    ProfilerReportInput input;
    // Skipped blocks don't count: a limit of 1000, a counter of 250 and a skip of 50 give 200,
    // while a counter still inside the skip gives 0.
    input.recordedBlocks = regionProfile ? std::min (regionBlocks, std::max (regionBlockCounter - regionSkip, 0)) : 0;
    input.totals = recordedTotals;
    input.regions = recordedRegions;
    if (firstBlockCaptured)
        input.firstBlock = firstRecordedBlock;
    input.firstBlockDetails = firstBlockDetails;
    input.slowThresholdNanoseconds = slowThreshold;

    input.slowBlocks = getSlowRecordsOldestFirst();

    const auto text = profilerReportJson (input);
    // With nothing to report, a report file from before stays as it is.
    if (text.isNotEmpty())
        replaceFileAtomically (reportFile, text);
}
