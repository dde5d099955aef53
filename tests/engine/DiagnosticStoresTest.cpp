/*
 * Checks the switches read from environment variables and the two profile stores that keep the
 * slowest calls and print them as JSON. The stores are shared between tests, so a test configures
 * one, feeds it records with made-up times, compares what was kept or the exact report text, and
 * ends by switching it off. Variables must be set before configureFromEnvironment, reload or read
 * is called, because that call is where their values are picked up. The times are fixed numbers,
 * not clock readings, which is what lets whole reports be compared as text.
 */
#include "common/EnvironmentFlag.h"
#include "engine/BlurLayerProfile.h"
#include "engine/VoiceProfiler.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace sablor;

namespace
{
BlurLayerProfileRecord layerCall (double totalUs)
{
    BlurLayerProfileRecord r;
    r.total_us = totalUs;
    return r;
}

VoiceProfileRecord voiceRender (double elapsed, int voice = 0)
{
    VoiceProfileRecord r;
    r.elapsedMicros = elapsed;
    r.voiceIndex = voice;
    return r;
}

// Keeps the order of the records, so a comparison with the result checks the order in which the
// store returns them as well as the choice.
std::vector<double> totals (const std::vector<BlurLayerProfileRecord>& records)
{
    std::vector<double> t;
    for (const auto& r : records)
        t.push_back (r.total_us);
    return t;
}
} // namespace

TEST (EnvironmentReaders, FlagsNumbersAndTexts)
{
    struct FlagCase
    {
        const char* value;
        bool on;
    };
    // Only exact spellings count as true: all lower or all upper case passes, while "True" and a
    // word with a trailing blank do not. Both readers are held to the same table, so they have to
    // agree on each word.
    const FlagCase flags[] = { { "1", true }, { "yes", true }, { "YES", true }, { "TRUE", true }, { "True", false },
                               { "on", false }, { "yes ", false }, { "", false } };

    for (const auto& c : flags)
    {
        SCOPED_TRACE (c.value);
        testsupport::ScopedEnvironment env ("FELLMOOR_TEST_VALUE", c.value);
        EXPECT_EQ (readEnvironmentFlag ("FELLMOOR_TEST_VALUE"), c.on);
        EXPECT_EQ (isEnvironmentTrueWord (c.value), c.on);
    }

    {
        // A number is read from the front of the text and the rest is ignored: "12.5us" gives 12.5
        // as a double and 12 as an integer, which stops at the point.
        testsupport::ScopedEnvironment env ("FELLMOOR_TEST_VALUE", "12.5us");
        EXPECT_EQ (readEnvironmentDouble ("FELLMOOR_TEST_VALUE", 3.0), 12.5);
        EXPECT_EQ (readEnvironmentInteger ("FELLMOOR_TEST_VALUE", 3), 12);
        EXPECT_EQ (readEnvironmentString ("FELLMOOR_TEST_VALUE"), "12.5us");
    }
    {
        // Text without a leading number reads as 0.0, not as the fallback of 3.0. The fallback is
        // for an empty value, as the next block shows.
        testsupport::ScopedEnvironment env ("FELLMOOR_TEST_VALUE", "fast");
        EXPECT_EQ (readEnvironmentDouble ("FELLMOOR_TEST_VALUE", 3.0), 0.0);
    }
    {
        testsupport::ScopedEnvironment env ("FELLMOOR_TEST_VALUE", "");
        EXPECT_EQ (readEnvironmentDouble ("FELLMOOR_TEST_VALUE", 3.0), 3.0);
        EXPECT_EQ (readEnvironmentInteger ("FELLMOOR_TEST_VALUE", 7), 7);
    }
    EXPECT_EQ (readEnvironmentString ("FELLMOOR_TEST_UNSET_VALUE"), "");
    EXPECT_FALSE (isEnvironmentTrueWord (nullptr));
}

TEST (BlurLayerProfile, CapacityFollowsTheEnvironmentWithinLimits)
{
    struct Case
    {
        const char* profile;
        const char* maximum; // null: unset
        int capacity;
    };
    // The profile flag decides whether there is any capacity, and the maximum then sets its size.
    // Without a maximum it is 128, "0" is raised to 1, and a huge value is cut to maxCapacity.
    // "True" is not a true word, so the last case ends at capacity 0 although a maximum of 5 is
    // given.
    const Case cases[] = { { "yes", nullptr, 128 }, { "1", "0", 1 }, { "1", "1", 1 }, { "1", "5", 5 },
                           { "1", "999999999", BlurLayerProfile::maxCapacity }, { "True", "5", 0 } };

    auto& store = BlurLayerProfile::instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.profile) + " " + (c.maximum != nullptr ? c.maximum : "unset"));
        testsupport::ScopedEnvironment profile ("SABLOR_BLURLAYER_PROFILE", c.profile);
        std::unique_ptr<testsupport::ScopedEnvironment> maximum;
        if (c.maximum != nullptr)
            maximum = std::make_unique<testsupport::ScopedEnvironment> ("SABLOR_BLURLAYER_PROFILE_MAX", c.maximum);
        store.configureFromEnvironment();
        EXPECT_EQ (store.getCapacity(), c.capacity);
        EXPECT_EQ (store.isEnabled(), c.capacity > 0);
    }
    store.configure (false, 0.0, {}, 0);
}

TEST (BlurLayerProfile, KeepsTheSlowestCallsAndCountsEveryOne)
{
    auto& store = BlurLayerProfile::instance();

    // With room for two, 5 and 9 fill the store and 7 then pushes out 5. The records come back
    // with the fastest kept first, and the call count of 3 includes the call whose record was
    // dropped.
    store.configure (true, 0.0, {}, 2);
    for (double t : { 5.0, 9.0, 7.0 })
    {
        store.countCall();
        store.record (layerCall (t));
    }
    EXPECT_EQ (totals (store.getRecords()), (std::vector<double> { 7.0, 9.0 }));
    store.record (layerCall (7.0)); // not strictly slower than the fastest kept
    store.record (layerCall (3.0));
    EXPECT_EQ (totals (store.getRecords()), (std::vector<double> { 7.0, 9.0 }));
    EXPECT_EQ (store.getEnteredCalls(), 3u);

    // The threshold is inclusive: 49.9 is dropped and 50.0 stays. Dropped records do not lower the
    // call count, and configuring again starts it from zero, so it reads 4 here and not 7.
    store.configure (true, 50.0, {}, 4);
    for (double t : { 10.0, 49.9, 50.0, 80.0 })
    {
        store.countCall();
        store.record (layerCall (t));
    }
    EXPECT_EQ (totals (store.getRecords()), (std::vector<double> { 50.0, 80.0 }));
    EXPECT_EQ (store.getEnteredCalls(), 4u);

    // A store that is off ignores countCall as well as record, and configuring it has already
    // cleared what the previous round left behind.
    store.configure (false, 0.0, {}, 4);
    store.countCall();
    store.record (layerCall (100.0));
    EXPECT_TRUE (store.getRecords().empty());
    EXPECT_EQ (store.getEnteredCalls(), 0u);
}

TEST (BlurLayerProfile, ReportTextSlowestFirstAndTheEmptyReport)
{
    auto& store = BlurLayerProfile::instance();
    store.configure (true, 0.5, {}, 4);
    EXPECT_EQ (store.reportText(), "{\n  \"threshold_us\": 0.5,\n  \"entered_calls\": 0,\n  \"record_count\": 0,\n"
                                   "  \"records\": [\n  ]\n}\n");

    // The fast call is recorded first but expected last in the report. The values also pin the
    // number format of six significant digits: 12.345678 prints as 12.3457 and 1e-5 as 1e-05.
    auto fast = layerCall (12.345678);
    fast.actual_samples = 64;
    fast.fast_exit = true;
    auto slow = layerCall (100.0);
    slow.sample_loop_us = 1e-5;
    slow.phase = 32;
    store.countCall();
    store.record (fast);
    store.countCall();
    store.record (slow);

    // Builds the expected text of one record. Fields that are written out as constants, such as 8
    // nodes and per_sample_tune true, are the defaults of a fresh record, so a changed default
    // shows up here.
    const auto record = [] (const char* total, const char* loop, int samples, int phase, const char* fastExit)
    {
        return std::string ("    {\n      \"total_us\": ") + total + ",\n      \"has_content_fast_exit_us\": 0,\n"
             + "      \"node_size_gather_us\": 0,\n      \"sample_loop_us\": " + loop + ",\n"
             + "      \"node_accumulation_us\": 0,\n      \"gather_staging_us\": 0,\n      \"phase_interpolation_us\": 0,\n"
             + "      \"dot_product_us\": 0,\n      \"final_level_scaling_us\": 0,\n      \"num_blur_nodes\": 8,\n"
             + "      \"actual_samples\": " + std::to_string (samples) + ",\n      \"reference_buf_size\": 0,\n"
             + "      \"reference_start_idx\": 0,\n      \"wrap_count\": 0,\n      \"phase\": " + std::to_string (phase)
             + ",\n      \"fraction_bucket\": 0,\n      \"layer_mode\": 0,\n      \"per_sample_tune\": true,\n"
             + "      \"fast_exit\": " + fastExit + "\n    }";
    };

    EXPECT_EQ (store.reportText(), "{\n  \"threshold_us\": 0.5,\n  \"entered_calls\": 2,\n  \"record_count\": 2,\n"
                                   "  \"records\": [\n"
                                       + record ("100", "1e-05", 0, 32, "false") + ",\n"
                                       + record ("12.3457", "0", 64, 0, "true") + "\n  ]\n}\n");
    store.configure (false, 0.0, {}, 0);
}

TEST (BlurLayerProfile, WritesOnlyWhenOnWithAPath)
{
    testsupport::TempFolder folder;
    auto& store = BlurLayerProfile::instance();

    store.configure (true, 0.0, {}, 4);
    EXPECT_FALSE (store.writeReport());

    const auto target = folder["layer.json"];
    store.configure (false, 0.0, target.getFullPathName().toStdString(), 4);
    EXPECT_FALSE (store.writeReport());
    EXPECT_FALSE (target.exists());

    store.configure (true, 0.0, target.getFullPathName().toStdString(), 4);
    store.record (layerCall (1.0));
    EXPECT_TRUE (store.writeReport());
    EXPECT_EQ (target.loadFileAsString().toStdString(), store.reportText());

    // The parent folder does not exist. The write has to report failure and must not create the
    // folder on the way.
    store.configure (true, 0.0, folder["missing/layer.json"].getFullPathName().toStdString(), 4);
    EXPECT_FALSE (store.writeReport());
    EXPECT_FALSE (folder["missing"].exists());
    store.configure (false, 0.0, {}, 0);
}

TEST (FreezeCompareSwitches, TheReplacementPathNeedsTheExactWord)
{
    struct Case
    {
        const char* path;
        bool trajectory;
    };
    for (const auto& c : { Case { "trajectory_source_span", true }, Case { "trajectory_source_span ", false }, Case { "", false } })
    {
        SCOPED_TRACE (c.path);
        testsupport::ScopedEnvironment env ("SABLOR_FREEZE_PRIVATE_REPLACEMENT_PATH", c.path);
        FreezeCompareSwitches::reload();
        EXPECT_EQ (FreezeCompareSwitches::get().trajectorySpanPath, c.trajectory);
    }
    // Runs after the last scoped variable has gone out of scope. The switches are stored between
    // reloads, so without this call later tests would still see the value of the last case.
    FreezeCompareSwitches::reload();
}

TEST (VoiceProfiler, KeepsTheSlowestRendersAndWritesTheirReport)
{
    auto& profiler = getVoiceProfiler();

    // The 1.0 is below the threshold of 2.0. Then 5 and 9 fill the two places, the first 7
    // replaces 5, and the second 7 cannot win a place beside the 7 and 9 already there.
    profiler.configure (true, 2.0, {}, 2);
    for (double t : { 1.0, 5.0, 9.0, 7.0, 7.0 })
        profiler.addRecord (voiceRender (t));
    std::vector<double> kept;
    for (const auto& r : profiler.getRecords())
        kept.push_back (r.elapsedMicros);
    EXPECT_EQ (kept, (std::vector<double> { 7.0, 9.0 }));

    profiler.configure (true, 0.0, {}, 3);
    EXPECT_EQ (profiler.reportText(), "{\n  \"threshold_us\": 0,\n  \"record_capacity\": 3,\n  \"retained_count\": 0,\n"
                                      "  \"records\": [\n  ]\n}\n");

    auto r = voiceRender (3.25, 4);
    r.layerIndex = 2;
    r.activeVoiceCount = 3;
    r.activeLayerCount = 5;
    r.bufferSpan = 256;
    r.perLayerCoreMicros = 3.5;
    r.modulationMicros = 0.125;
    r.perLayerMode = 1;
    r.modulationEnabled = true;
    r.parameterApplyCount = 9;
    profiler.addRecord (r);
    profiler.addRecord (voiceRender (10.0));

    const std::string second = "    {\n      \"voice_index\": 4,\n      \"layer_index\": 2,\n      \"active_voice_count\": 3,\n"
                               "      \"active_layer_count\": 5,\n      \"buffer_span\": 256,\n      \"elapsed_us\": 3.25,\n"
                               "      \"per_layer_core_us\": 3.5,\n      \"modulation_us\": 0.125,\n      \"lifetime_us\": 0,\n"
                               "      \"render_setup_us\": 0,\n      \"per_layer_mode\": 1,\n      \"modulation_enabled\": true,\n"
                               "      \"parameter_apply_count\": 9\n    }\n";
    // This record was added second yet is expected first, because the report runs from slowest to
    // fastest. Its layer index of -1 is the default of a record for which none was set.
    const std::string first = "    {\n      \"voice_index\": 0,\n      \"layer_index\": -1,\n      \"active_voice_count\": 0,\n"
                              "      \"active_layer_count\": 0,\n      \"buffer_span\": 0,\n      \"elapsed_us\": 10,\n"
                              "      \"per_layer_core_us\": 0,\n      \"modulation_us\": 0,\n      \"lifetime_us\": 0,\n"
                              "      \"render_setup_us\": 0,\n      \"per_layer_mode\": 0,\n      \"modulation_enabled\": false,\n"
                              "      \"parameter_apply_count\": 0\n    },\n";
    EXPECT_EQ (profiler.reportText(), "{\n  \"threshold_us\": 0,\n  \"record_capacity\": 3,\n  \"retained_count\": 2,\n"
                                      "  \"records\": [\n" + first + second + "  ]\n}\n");

    testsupport::TempFolder folder;
    const auto target = folder["voices.json"];
    // The empty flag has to come first: once the "1" round has written the file it stays in the
    // folder, and the check that nothing was written would fail. The maximum of "0" is raised to a
    // capacity of 1 when profiling is on and has no effect when it is off.
    for (const char* profile : { "", "1" })
    {
        testsupport::ScopedEnvironment on ("SABLOR_BLURVOICE_PROFILE", profile);
        testsupport::ScopedEnvironment path ("SABLOR_BLURVOICE_PROFILE_OUTPUT", target.getFullPathName());
        testsupport::ScopedEnvironment maximum ("SABLOR_BLURVOICE_PROFILE_MAX", "0");
        profiler.configureFromEnvironment();
        EXPECT_EQ (profiler.writeReport(), *profile != 0);
        EXPECT_EQ (target.existsAsFile(), *profile != 0);
        EXPECT_EQ (profiler.getCapacity(), *profile != 0 ? 1 : 0);
    }
    profiler.configure (false, 0.0, {}, 0);
}

TEST (VoiceKernelSwitches, ReadTheEnvironmentAtEveryCall)
{
    struct Case
    {
        const char* freeze;  // null: unset
        const char* level;
        bool layerFreezeRead, levelSegmentKernel;
    };
    // Unset and empty leave both switches on, but words act differently on the two. "0" and "off"
    // in the freeze variable turn layerFreezeRead off while "true" keeps it on; in the level
    // variable "yes" and "1" turn levelSegmentKernel off while "no" keeps it on.
    const Case cases[] = {
        { nullptr, nullptr, true, true }, { "", "", true, true }, { "true", "yes", true, false },
        { "0", "no", false, true }, { "off", "1", false, false },
    };

    for (const auto& c : cases)
    {
        // A null pointer here means that the variable is not touched at all, which keeps the unset
        // cases apart from those that set an empty text.
        std::unique_ptr<testsupport::ScopedEnvironment> freeze, level;
        if (c.freeze != nullptr)
            freeze = std::make_unique<testsupport::ScopedEnvironment> ("SABLOR_DISABLE_SAMPLE_ACCURATE_FREEZE_KERNEL", c.freeze);
        if (c.level != nullptr)
            level = std::make_unique<testsupport::ScopedEnvironment> ("SABLOR_DISABLE_SAMPLE_ACCURATE_LEVEL_KERNEL", c.level);

        // No reload is needed between the cases, unlike with FreezeCompareSwitches: read looks at
        // the variables each time it is called.
        const auto s = VoiceKernelSwitches::read();
        EXPECT_EQ (s.layerFreezeRead, c.layerFreezeRead) << (c.freeze != nullptr ? c.freeze : "unset");
        EXPECT_EQ (s.levelSegmentKernel, c.levelSegmentKernel);
    }
}
