/*
 * Checks the report built from profiler data, from single percentiles up to the exact JSON text
 * and the file on disk. Inputs are put together by hand as ProfilerReportInput, with times in
 * nanoseconds, and the report gives block times in microseconds. The small builders at the top
 * produce the expected JSON piece by piece, so key order and number format are part of what is
 * checked. The last test instead runs a real profiler set up through environment variables.
 */
#include "engine/ProcessBlockProfilerReport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Regions = std::array<double, ProcessBlockProfiler::numRegions>;

// The time is passed as text because the comparison is made on characters: "1.0" and "1" would
// differ.
juce::String regionEntry (int region, const char* timeUs)
{
    return juce::String ("{\"name\":\"") + profilerRegionName (region) + "\",\"time_us\":" + timeUs + "}";
}

juce::String zeroStats (int region)
{
    return juce::String ("{\"min_ns\":0.0,\"mean_ns\":0.0,\"median_ns\":0.0,\"p95_ns\":0.0,\"p99_ns\":0.0,\"max_ns\":0.0,"
                         "\"stddev_ns\":0.0,\"mean_block_percent\":0.0,\"name\":\"")
         + profilerRegionName (region) + "\"}";
}

/** The summary of a block whose regions 0 and 5 hold the given times and the rest nothing. */
juce::String summary (int index, const char* totalUs, const char* region0Us, const char* region5Us, const char* percentile = nullptr)
{
    juce::String s = "{\"block_index\":" + juce::String (index) + ",\"total_block_us\":" + totalUs + ",\"top_regions\":[";
    // Equal times keep region order, so an empty region 5 falls in among the others.
    const bool region5Ranks = juce::String (region5Us) != "0.0";
    juce::StringArray top { regionEntry (0, region0Us) };
    if (region5Ranks)
        top.add (regionEntry (5, region5Us));
    // Fills up to eight entries in region order. With a time in region 5 the order is 0, 5, 1, 2,
    // 3, 4, 6, 7, and without one it is 0 to 7.
    for (int r = 1; top.size() < 8; ++r)
        if (r != 5 || ! region5Ranks)
            top.add (regionEntry (r, "0.0"));
    s << top.joinIntoString (",") << "]";
    // Only the percentile blocks carry this key, and it comes last.
    if (percentile != nullptr)
        s << ",\"percentile\":\"" << percentile << "\"";
    return s + "}";
}

// Block 0 takes 2000 ns and block 1 takes 1000 ns. Region 5 has time in the first block only, so
// its statistics mix 500 with 0.
ProfilerReportInput twoBlocks()
{
    ProfilerReportInput input;
    input.recordedBlocks = 2;
    input.totals = { 2000.0, 1000.0 };
    Regions first {}, second {};
    first[0] = 1000.0;
    first[5] = 500.0;
    second[0] = 400.0;
    input.regions = { first, second };
    return input;
}
} // namespace

TEST (ProcessBlockProfilerReport, PercentilesInterpolateBetweenNeighbours)
{
    EXPECT_EQ (percentileOf ({}, 0.5), 0.0);
    EXPECT_EQ (percentileOf ({ 7.0 }, 0.99), 7.0);
    EXPECT_DOUBLE_EQ (percentileOf ({ 10.0, 20.0, 40.0 }, 0.5), 20.0);
    // The position is 0.95 x (3 - 1) = 1.9, so the result lies nine tenths of the way from 20 to
    // 40, which is 38.
    EXPECT_DOUBLE_EQ (percentileOf ({ 10.0, 20.0, 40.0 }, 0.95), 38.0);

    // The values are given unsorted, so the function has to order them itself. The deviation
    // divides by the count of 3: sqrt (466.67 / 3) = 12.472. The mean of 23.33 is taken as a
    // percentage of the second argument, 100.
    const auto stats = makeTimingStats ({ 40.0, 10.0, 20.0 }, 100.0);
    EXPECT_EQ ((double) stats["min_ns"], 10.0);
    EXPECT_EQ ((double) stats["median_ns"], 20.0);
    EXPECT_DOUBLE_EQ ((double) stats["p95_ns"], 38.0);
    EXPECT_EQ ((double) stats["max_ns"], 40.0);
    EXPECT_NEAR ((double) stats["stddev_ns"], 12.47219, 1e-5);
    EXPECT_NEAR ((double) stats["mean_block_percent"], 23.3333333, 1e-6);
    // A mean block time of zero gives 0 percent, not a division by zero.
    EXPECT_EQ ((double) makeTimingStats ({ 5.0 }, 0.0)["mean_block_percent"], 0.0);
    EXPECT_EQ (juce::JSON::toString (makeTimingStats ({}, 1.0), true), "{}");
}

TEST (ProcessBlockProfilerReport, PercentileBlocksRoundHalvesToEven)
{
    struct Case
    {
        std::vector<double> totalsMs;
        int p95, p99, p995, p999; // recorded index picked
    };
    // With five blocks p95 falls at 0.95 x 4 = 3.8 and the block at sorted position 4 is picked,
    // which is also recorded index 4.
    const Case cases[] = {
        { { 1, 2, 3, 4, 5 }, 4, 4, 4, 4 },
        { { 2, 1 }, 0, 0, 0, 0 },     // sorted ascending: index 1 of the sorted pair is block 0
        { { 3 }, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        ProfilerReportInput input;
        input.recordedBlocks = (int) c.totalsMs.size();
        for (auto ms : c.totalsMs)
        {
            input.totals.push_back (ms * 1.0e6);
            // Totals and region times are parallel lists, so each total needs its own entry, even
            // an empty one.
            input.regions.push_back ({});
        }

        const auto report = makeProfilerReport (input);
        const auto* percentiles = report["percentile_recorded_blocks"].getArray();
        ASSERT_NE (percentiles, nullptr);
        ASSERT_EQ (percentiles->size(), 4);
        const int expected[] = { c.p95, c.p99, c.p995, c.p999 };
        const char* labels[] = { "p95", "p99", "p995", "p999" };
        for (int i = 0; i < 4; ++i)
        {
            // The reported index is the place in recording order, not the position after sorting.
            EXPECT_EQ ((int) (*percentiles)[i]["block_index"], expected[i]) << labels[i];
            EXPECT_EQ ((*percentiles)[i]["percentile"].toString(), labels[i]);
        }

        const auto* top = report["top_recorded_blocks"].getArray();
        ASSERT_EQ (top->size(), (int) c.totalsMs.size());
        // The totals are milliseconds here and the report uses microseconds, hence the factor of
        // 1000.
        EXPECT_EQ ((double) (*top)[0]["total_block_us"], *std::max_element (c.totalsMs.begin(), c.totalsMs.end()) * 1000.0);
    }
}

TEST (ProcessBlockProfilerReport, TopBlocksStopAtSixteen)
{
    ProfilerReportInput input;
    input.recordedBlocks = 20;
    for (int b = 0; b < 20; ++b)
    {
        // Block b takes b microseconds, so the slowest is block 19, and sixteen entries in falling
        // order end at 19 - 15 = 4.
        input.totals.push_back (1000.0 * b);
        input.regions.push_back ({});
    }

    const auto report = makeProfilerReport (input);
    const auto* top = report["top_recorded_blocks"].getArray();
    ASSERT_EQ (top->size(), 16);
    EXPECT_EQ ((int) (*top)[0]["block_index"], 19);
    EXPECT_EQ ((int) (*top)[15]["block_index"], 4);
}

// Fixes the whole text of a report, so a renamed key, a changed order or another number format
// fails here.
TEST (ProcessBlockProfilerReport, ExactDocumentOfTwoRecordedBlocks)
{
    auto input = twoBlocks();
    ProfiledBlockRecord first;
    first.total = 2000.0;
    first.info.numSamples = 256;
    first.info.numOutputChannels = 2;
    first.info.activeVoices = 1;
    first.info.hostPlayHeadPresent = true;
    first.regionTimes = input.regions[0];
    input.firstBlock = first;

    // The var made below takes a counted reference to this object and frees it with the last one,
    // so nothing deletes it by hand.
    auto* detail = new juce::DynamicObject();
    detail->setProperty ("type", "voice_render_per_layer_mode_toggle");
    detail->setProperty ("enabled", true);
    input.firstBlockDetails.add (juce::var (detail));

    juce::StringArray regions;
    // Region 0 holds 1000 and 400. Its p95 is 400 + 0.95 x 600 = 970, and its mean of 700 is 46.67
    // percent of the mean block of 1500.
    regions.add ("{\"min_ns\":400.0,\"mean_ns\":700.0,\"median_ns\":700.0,\"p95_ns\":970.0,\"p99_ns\":994.0,\"max_ns\":1000.0,"
                 "\"stddev_ns\":300.0,\"mean_block_percent\":46.66666666666666,\"name\":\"layout_and_pending_state\"}");
    for (int r = 1; r < 44; ++r)
        regions.add (r == 5 ? juce::String ("{\"min_ns\":0.0,\"mean_ns\":250.0,\"median_ns\":250.0,\"p95_ns\":475.0,"
                                            "\"p99_ns\":495.0,\"max_ns\":500.0,\"stddev_ns\":250.0,\"mean_block_percent\":"
                                            "16.66666666666666,\"name\":\"midi_global_parameter_update\"}")
                            : zeroStats (r));

    // The full record lists all 44 regions in region order, unlike the summaries, which hold the
    // top eight by time.
    juce::StringArray blockRegions;
    for (int r = 0; r < 44; ++r)
        blockRegions.add (regionEntry (r, r == 0 ? "1.0" : r == 5 ? "0.5" : "0.0"));

    const juce::String firstRecord =
        "{\"total_block_us\":2.0,\"capture_qpc\":0,\"block_index\":0,\"num_samples\":256,\"num_input_channels\":0,"
        "\"num_output_channels\":2,\"active_voices\":1,\"active_layers\":0,\"active_delays\":0,\"delay_enabled\":false,"
        "\"any_layer_recording\":false,\"surround_active\":false,\"host_playhead_present\":true,\"host_is_playing\":false,"
        "\"ppq_valid\":false,\"global_parameters_dirty\":false,\"layout_changed\":false,\"layout_change_pending\":false,"
        "\"pending_clear_all\":false,\"surround_standard_dirty\":false,\"regions\":["
        + blockRegions.joinIntoString (",") + "]}";

    // All four percentiles name block 0: of two totals sorted upwards, the picked position is the
    // upper one, the 2000 ns block. The top list runs the other way, slowest first.
    const auto expected =
        "{\"qpc_frequency_hz\":1000000000,\"recorded_blocks\":2,\"regions\":[" + regions.joinIntoString (",") + "],"
        + "\"first_recorded_block\":" + firstRecord + ","
        + "\"first_recorded_block_details\":[{\"type\":\"voice_render_per_layer_mode_toggle\",\"enabled\":true}],"
        + "\"top_recorded_blocks\":[" + summary (0, "2.0", "1.0", "0.5") + "," + summary (1, "1.0", "0.4", "0.0") + "],"
        + "\"percentile_recorded_blocks\":[" + summary (0, "2.0", "1.0", "0.5", "p95") + ","
        + summary (0, "2.0", "1.0", "0.5", "p99") + "," + summary (0, "2.0", "1.0", "0.5", "p995") + ","
        + summary (0, "2.0", "1.0", "0.5", "p999") + "]}";

    // The framework's one-line form puts a space after every colon and comma.
    EXPECT_EQ (profilerReportJson (input), expected.replace ("\":", "\": ").replace (",\"", ", \"").replace ("},{", "}, {"));
}

TEST (ProcessBlockProfilerReport, SlowBlocksAloneAndTheEmptyReport)
{
    // An input with neither recorded nor slow blocks gives no document at all, and so an empty
    // text.
    EXPECT_TRUE (makeProfilerReport ({}).isVoid());
    EXPECT_EQ (profilerReportJson ({}), juce::String());

    ProfilerReportInput input;
    input.slowThresholdNanoseconds = 1500.0;
    ProfiledBlockRecord slow;
    slow.total = 3000.0;
    slow.captureTime = 77;
    input.slowBlocks = { slow };

    auto report = makeProfilerReport (input);
    auto* doc = report.getDynamicObject();
    ASSERT_NE (doc, nullptr);
    const auto& props = doc->getProperties();
    // Without recorded blocks their sections are left out completely instead of being written as
    // empty lists. Only the clock frequency, the threshold (1500 ns as 1.5 us) and the slow blocks
    // remain.
    ASSERT_EQ (props.size(), 3);
    EXPECT_EQ (props.getName (0).toString(), "qpc_frequency_hz");
    EXPECT_EQ (props.getName (1).toString(), "slow_block_threshold_us");
    EXPECT_EQ ((double) props.getValueAt (1), 1.5);
    EXPECT_EQ (props.getName (2).toString(), "slow_blocks");
    EXPECT_EQ ((juce::int64) report["slow_blocks"][0]["capture_qpc"], 77);
}

TEST (ProcessBlockProfilerReport, WritesThroughTheEnvironmentsPathAndNothingWithoutOne)
{
    testsupport::TempFolder folder;
    const auto target = folder["reports/deeper/profile.json"];

    // The pass without a path comes first, so a file left by the other pass cannot hide a failure.
    for (const bool withPath : { false, true })
    {
        SCOPED_TRACE (withPath);
        // The three variables are declared before the profiler and stay in scope until the pass
        // ends, which covers both the configuring and the writing.
        testsupport::ScopedEnvironment on ("CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1");
        testsupport::ScopedEnvironment blocks ("CORVANE_PROCESS_BLOCK_REGION_BLOCKS", "2");
        testsupport::ScopedEnvironment path ("CORVANE_PROCESS_BLOCK_REGION_OUTPUT", withPath ? target.getFullPathName() : "");

        ProcessBlockProfiler profiler;
        profiler.configureFromEnvironment();
        // Three blocks run against a window of two, so the report must count 2.
        for (int b = 0; b < 3; ++b)
        {
            profiler.beginBlock();
            profiler.addRegionTime (3, 100.0);
            profiler.endBlock();
        }
        profiler.writeReport();

        EXPECT_EQ (target.existsAsFile(), withPath);
        if (withPath)
        {
            const auto report = juce::JSON::parse (target);
            EXPECT_EQ ((int) report["recorded_blocks"], 2);
            EXPECT_EQ ((double) report["regions"][3]["min_ns"], 100.0);
            // The report must be alone in its folder, with no temporary file left beside it.
            EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
        }
    }
}
