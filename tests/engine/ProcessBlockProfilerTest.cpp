/*
 * Drives ProcessBlockProfiler through its environment settings and its block cycle. Each block
 * goes beginBlock, region times and block info, then endBlock. Region profiling records a window
 * of blocks after a number of skipped ones, while slow capture keeps the latest blocks over a
 * threshold in a ring. Most tests build their profiler through configured(), which clears the
 * related variables first so that settings of the surrounding shell cannot change a result. The
 * last test covers region names and the nesting of the current profiler.
 */
#include "engine/ProcessBlockProfiler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace processblockprofilertest
{
using testsupport::ScopedEnvironment;

// Holds bare pointers, so the texts must live until configured() has handed them to setenv, which
// copies them.
struct Env
{
    const char* name;
    const char* value;
};

/** Configures a profiler with exactly these variables set (the others unset). */
std::unique_ptr<ProcessBlockProfiler> configured (std::initializer_list<Env> vars)
{
    static const char* const all[] = { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE",
                                       "CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US", "CORVANE_PROCESS_BLOCK_REGION_SKIP",
                                       "CORVANE_PROCESS_BLOCK_REGION_BLOCKS", "CORVANE_PROCESS_BLOCK_REGION_OUTPUT",
                                       "CORVANE_PROCESS_BLOCK_SLOW_MAX" };
    // The guards live until this function returns, and the profiler outlives them.
    std::vector<std::unique_ptr<ScopedEnvironment>> set;
    for (auto* name : all)
    {
        // The guard is made first and the variable removed after it, so the profiler meets a
        // variable that is absent, not one that is set but empty.
        set.push_back (std::make_unique<ScopedEnvironment> (name, ""));
        ::unsetenv (name);
    }
    for (const auto& v : vars)
        ::setenv (v.name, v.value, 1);

    auto p = std::make_unique<ProcessBlockProfiler>();
    p->configureFromEnvironment();
    return p;
}

TEST (ProcessBlockProfiler, FlagTextsSwitchOnOnlyForOneTrueOrYes)
{
    // Case does not matter, but the whole text must match: " 1" with its leading space stays off.
    const struct
    {
        const char* value;
        bool on;
    } cases[] = { { "1", true }, { "TRUE", true }, { "Yes", true }, { "true", true },
                  { "on", false }, { "2", false }, { "", false }, { " 1", false } };

    for (const auto& c : cases)
        EXPECT_EQ (configured ({ { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", c.value } })->isEnabled(), c.on) << c.value;
}

TEST (ProcessBlockProfiler, SlowCaptureNeedsAPositiveThreshold)
{
    // The switch alone does not enable anything: a missing threshold and a threshold of 0 both
    // leave the profiler off.
    EXPECT_FALSE (configured ({ { "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE", "1" } })->isEnabled());
    EXPECT_FALSE (configured ({ { "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE", "1" },
                                { "CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US", "0" } })->isEnabled());

    // The number is read up to the first character that does not fit, so "250.5us" gives 250.5 us,
    // or 250500 ns. The negative capacity is raised to 1.
    auto p = configured ({ { "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE", "yes" },
                           { "CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US", "250.5us" },
                           { "CORVANE_PROCESS_BLOCK_SLOW_MAX", "-3" } });
    EXPECT_TRUE (p->isEnabled());
    EXPECT_FALSE (p->isRegionProfiling());
    EXPECT_DOUBLE_EQ (p->getSlowThresholdNanoseconds(), 250500.0);
    EXPECT_EQ (p->getSlowCapacity(), 1);
}

TEST (ProcessBlockProfiler, IntegersReadTheirLeadingDigits)
{
    // Leading spaces and a plus sign are accepted and trailing letters ignored. A negative number
    // and a text without digits both give 0.
    const struct
    {
        const char* text;
        int skip;
    } cases[] = { { "  12abc", 12 }, { "+7", 7 }, { "-4", 0 }, { "x", 0 }, { "", 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (configured ({ { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1" },
                                 { "CORVANE_PROCESS_BLOCK_REGION_SKIP", c.text } })->getRegionSkip(),
                   c.skip)
            << c.text;

    // A window of zero blocks is raised to one.
    EXPECT_EQ (configured ({ { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1" },
                             { "CORVANE_PROCESS_BLOCK_REGION_BLOCKS", "0" } })->getRegionBlocks(),
               1);
}

TEST (ProcessBlockProfiler, RecordsTheWindowAfterTheSkippedBlocks)
{
    auto p = configured ({ { "CORVANE_PROCESS_BLOCK_REGION_PROFILE", "1" },
                           { "CORVANE_PROCESS_BLOCK_REGION_SKIP", "10" },
                           { "CORVANE_PROCESS_BLOCK_REGION_BLOCKS", "3" } });

    ProfiledBlockInfo info;
    info.numSamples = 128;
    info.activeVoices = 2;

    for (int block = 1; block <= 15; ++block)
    {
        p->beginBlock();
        // Ten blocks are skipped, so blocks 11 to 13 get the recorded indices 0 to 2 and the
        // others -1.
        const auto expected = block >= 11 && block <= 13 ? block - 11 : -1;
        EXPECT_EQ (p->getRecordedIndex(), expected) << block;
        // Details are captured for the first recorded block only.
        EXPECT_EQ (p->isCapturing(), block == 11);

        p->addRegionTime (3, 100.0 * block);
        // Valid regions run from 0 to 43. The ids on both sides of that range must be ignored
        // without touching memory outside the table.
        p->addRegionTime (44, 1.0);
        p->addRegionTime (-1, 1.0);
        p->setBlockInfo (info);
        p->endBlock();
    }

    EXPECT_EQ (p->getBlocksSeen(), 15);
    ASSERT_EQ (p->getRecordedTotals().size(), 3u);
    EXPECT_EQ (p->getRecordedRegionTimes()[0][3], 1100.0);
    EXPECT_EQ (p->getRecordedRegionTimes()[2][3], 1300.0);
    ASSERT_TRUE (p->isFirstBlockCaptured());
    // The test leaves blockIndex unset, so this value comes from the profiler. It counts within
    // the window: 0 for the eleventh block seen.
    EXPECT_EQ (p->getFirstRecordedBlock().info.blockIndex, 0);
    EXPECT_EQ (p->getFirstRecordedBlock().info.activeVoices, 2);
    EXPECT_EQ (p->getFirstRecordedBlock().regionTimes[3], 1100.0);
    // The last block's times are still updated after the window has closed: block 15 gives 1500.
    EXPECT_EQ (p->getLastRegionTimes()[3], 1500.0);
}

TEST (ProcessBlockProfiler, SlowBlocksFillTheRingOverTheOldestAndReachTheReport)
{
    testsupport::TempFolder folder;
    const auto report = folder["report.json"];
    // The temporary path string lives until the end of this whole statement, so its raw pointer is
    // valid during the call.
    auto p = configured ({ { "CORVANE_PROCESS_BLOCK_SLOW_CAPTURE", "1" },
                           { "CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US", "20000" },
                           { "CORVANE_PROCESS_BLOCK_SLOW_MAX", "2" },
                           { "CORVANE_PROCESS_BLOCK_REGION_OUTPUT", report.getFullPathName().toRawUTF8() } });
    ASSERT_EQ (p->getSlowCapacity(), 2);

    // Blocks 1, 3 and 4 take 25 ms (slow), block 2 nothing.
    for (int block = 1; block <= 4; ++block)
    {
        p->beginBlock();
        if (block != 2)
            juce::Thread::sleep (25);
        p->addRegionTime (7, (double) block);
        ProfiledBlockInfo info;
        // The sample count marks each block, 101 to 104, so the records can be told apart later.
        info.numSamples = 100 + block;
        p->setBlockInfo (info);
        p->endBlock();
    }

    EXPECT_EQ (p->getSlowRecordCount(), 2);
    const auto slow = p->getSlowRecordsOldestFirst();
    ASSERT_EQ (slow.size(), 2u);
    // Blocks 1 and 3 fill the two places, then block 4 takes the place of block 1. Read oldest
    // first, that leaves 3 and 4.
    EXPECT_EQ (slow[0].info.numSamples, 103) << "block 1 was overwritten";
    EXPECT_EQ (slow[1].info.numSamples, 104);
    // The index counts from 0 and includes the fast block 2, so the third block has index 2.
    EXPECT_EQ (slow[0].info.blockIndex, 2) << "counted from the preparation";
    EXPECT_EQ (slow[1].regionTimes[7], 4.0);
    EXPECT_GE (slow[0].total, 20.0e6);
    EXPECT_GT (slow[0].captureTime, 0);
    EXPECT_GE (slow[1].captureTime, slow[0].captureTime);

    p->writeReport();
    const auto json = juce::JSON::parse (report.loadFileAsString());
    ASSERT_TRUE (json["slow_blocks"].isArray()) << report.loadFileAsString();
    EXPECT_EQ (json["slow_blocks"].size(), 2);
    EXPECT_DOUBLE_EQ ((double) json["slow_block_threshold_us"], 20000.0);
}

TEST (ProcessBlockProfiler, DisabledProfilerIgnoresEverything)
{
    auto p = configured ({});
    p->beginBlock();
    EXPECT_FALSE (p->isBlockActive());
    p->addRegionTime (0, 5.0);
    p->addFirstBlockDetail (juce::var (1));
    p->endBlock();
    EXPECT_EQ (p->getBlocksSeen(), 0);
    EXPECT_EQ (p->getFirstBlockDetails().size(), 0);

    {
        // The inner braces end the scope object before the region time is read, so a time added by
        // its destructor would show.
        ProfilerRegionScope scope (p.get(), 2);
        EXPECT_EQ (scope.elapsed(), 0.0);
    }
    EXPECT_EQ (p->getCurrentRegionTimes()[2], 0.0);
}

TEST (ProcessBlockProfiler, RegionNamesAndTheThreadsCurrentProfiler)
{
    EXPECT_STREQ (profilerRegionName (0), "layout_and_pending_state");
    EXPECT_STREQ (profilerRegionName (profilerregion::voiceRenderSablorCore), "voice_render_sablor_core");
    // 43 is the last region, so 44 and -1 are the nearest ids outside the table.
    EXPECT_STREQ (profilerRegionName (43), "final_gain_meter_ui");
    EXPECT_STREQ (profilerRegionName (44), "unknown");
    EXPECT_STREQ (profilerRegionName (-1), "unknown");

    // Neither profiler is configured, because only the pointers are compared. Each scope must put
    // back what it found: b gives way to a, and a to null.
    ProcessBlockProfiler a, b;
    EXPECT_EQ (getCurrentProfiler(), nullptr);
    {
        ScopedCurrentProfiler outer (&a);
        {
            ScopedCurrentProfiler inner (&b);
            EXPECT_EQ (getCurrentProfiler(), &b);
        }
        EXPECT_EQ (getCurrentProfiler(), &a);
    }
    EXPECT_EQ (getCurrentProfiler(), nullptr);
}
} // namespace
