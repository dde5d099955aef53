/*
 * Measures how long audio blocks and their regions take, and keeps the results in storage sized by
 * configureFromEnvironment(). A block runs from beginBlock() to endBlock(); region times and the
 * optional setBlockInfo() count only between the two. endBlock() then files the totals in the
 * recording window, the slow-block ring or both. The current-profiler pointer is separate for each
 * thread, so code deep in a render can find the profiler without being passed it.
 */
#include "engine/ProcessBlockProfiler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{
// Indexed by region number, so the order must match the profilerregion constants. Too few names
// would still compile and leave null pointers at the end.
const char* const regionNames[ProcessBlockProfiler::numRegions] = {
    "layout_and_pending_state",
    "record_source_preparation",
    "master_blur_record",
    "midi_merge_filter",
    "midi_buffer_clear",
    "midi_global_parameter_update",
    "midi_base_parameter_cache",
    "midi_bpm_playhead_update",
    "midi_global_vortane_advance",
    "midi_runtime_vortane_cache",
    "midi_global_vortane_tap_calculation",
    "midi_host_merge_and_cc_tracking",
    "midi_editor_merge",
    "midi_recording_state",
    "midi_channel_filter",
    "voice_render",
    "voice_render_setup",
    "voice_render_per_layer_toggle",
    "voice_render_synth_dispatch",
    "voice_render_active_voice_loop",
    "voice_render_active_voice_loop_copy",
    "voice_render_active_voice_loop_filter",
    "voice_render_active_voice_loop_gain",
    "voice_render_active_voice_loop_dispatch",
    "voice_render_active_voice_loop_fade",
    "voice_render_modulation",
    "voice_modulation_lookup_refresh",
    "voice_modulation_state_advance",
    "voice_modulation_tap_calculation",
    "voice_modulation_global_cache_read",
    "voice_modulation_parameter_apply",
    "voice_render_source_render",
    "voice_render_output_accumulate",
    "voice_render_sablor_core",
    "voice_render_scratch_mixdown",
    "voice_render_per_layer_core",
    "voice_render_lifetime",
    "routing_snapshot",
    "layer_source_preparation",
    "delay_parameter_snapshot",
    "delay_source_preparation",
    "delay_process_and_intersend",
    "surround_output",
    "final_gain_meter_ui"
};

thread_local ProcessBlockProfiler* currentProfiler = nullptr;

const char* environmentValue (const char* name) noexcept { return std::getenv (name); }

/** "1", or "true" / "yes" in any letter case. */
bool readFlag (const char* name)
{
    const auto* value = environmentValue (name);
    if (value == nullptr)
        return false;

    const auto text = juce::String (value).toLowerCase();
    return text == "1" || text == "true" || text == "yes";
}

/** Leading blanks, an optional sign and digits up to the first non-digit; the default when
    the variable is unset or empty. */
int readInteger (const char* name, int defaultValue)
{
    const auto* value = environmentValue (name);
    if (value == nullptr || *value == 0)
        return defaultValue;

    const char* p = value;
    while (*p == ' ' || *p == '\t')
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    // Stopping once the limit is reached keeps the sum far from overflow: 3000000000 ends as
    // 2147483647. Text with no digits, such as abc, gives 0 and not the default.
    long long result = 0;
    while (*p >= '0' && *p <= '9' && result < 0x7fffffffLL)
        result = result * 10 + (*p++ - '0');

    result = std::min (result, 0x7fffffffLL);
    return (int) (negative ? -result : result);
}

/** The leading decimal number of the text; 0 when there is none. */
double readDecimal (const char* name)
{
    const auto* value = environmentValue (name);
    if (value == nullptr)
        return 0.0;

    char* end = nullptr;
    const auto result = std::strtod (value, &end);
    return end == value ? 0.0 : result;
}
} // namespace

const char* profilerRegionName (int region) noexcept
{
    return region >= 0 && region < ProcessBlockProfiler::numRegions ? regionNames[region] : "unknown";
}

ProcessBlockProfiler* getCurrentProfiler() noexcept { return currentProfiler; }

// The caller keeps the returned pointer and hands it to restoreCurrentProfiler() afterwards, which
// lets installations nest.
ProcessBlockProfiler* setCurrentProfiler (ProcessBlockProfiler* profiler) noexcept
{
    auto* previous = currentProfiler;
    currentProfiler = profiler;
    return previous;
}

void restoreCurrentProfiler (ProcessBlockProfiler* previous) noexcept { currentProfiler = previous; }

//==============================================================================
void ProcessBlockProfiler::reset()
{
    *this = ProcessBlockProfiler();
}

void ProcessBlockProfiler::configureFromEnvironment()
{
    reset();

    regionProfile = readFlag ("CORVANE_PROCESS_BLOCK_REGION_PROFILE");
    slowCapture = readFlag ("CORVANE_PROCESS_BLOCK_SLOW_CAPTURE");
    // Microseconds become nanoseconds: 250 gives 250000. With 0.0 as its first argument, std::max
    // turns a negative number or NaN into 0.
    slowThreshold = std::max (0.0, readDecimal ("CORVANE_PROCESS_BLOCK_SLOW_THRESHOLD_US")) * 1000.0;

    // Slow capture alone needs a positive threshold to switch the profiler on; region profiling
    // needs none.
    enabled = regionProfile || (slowCapture && slowThreshold > 0.0);
    if (! enabled)
        return;

    regionSkip = std::max (0, readInteger ("CORVANE_PROCESS_BLOCK_REGION_SKIP", 0));
    regionBlocks = std::max (1, readInteger ("CORVANE_PROCESS_BLOCK_REGION_BLOCKS", 1));

    // A relative path is resolved against the working directory; an absolute one is used as it is.
    if (const auto* path = environmentValue ("CORVANE_PROCESS_BLOCK_REGION_OUTPUT"); path != nullptr && *path != 0)
        reportFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (regionProfile)
    {
        // Sized here so that beginBlock() and endBlock() only write to existing elements.
        recordedTotals.assign ((size_t) regionBlocks, 0.0);
        recordedRegions.assign ((size_t) regionBlocks, std::array<double, numRegions> {});
    }

    // At least one element, since endBlock() wraps its write position by the size.
    if (slowCapture)
        slowRecords.assign ((size_t) std::max (1, readInteger ("CORVANE_PROCESS_BLOCK_SLOW_MAX", 64)),
                            ProfiledBlockRecord {});
}

void ProcessBlockProfiler::beginBlock() noexcept
{
    // Cleared before the enabled test, so a block that never reached endBlock() leaves nothing
    // open.
    blockActive = false;
    infoSet = false;
    recordedIndex = -1;

    if (! enabled)
        return;

    ++blocksSeen;
    blockActive = true;
    blockStart = nowNanoseconds();
    currentRegions.fill (0.0);

    if (regionProfile)
    {
        const auto c = regionBlockCounter++;
        // With a skip of 2 and 3 blocks to record, calls 0 to 4 give k = -2, -1, 0, 1, 2, and the
        // last three are recorded.
        const auto k = c - regionSkip;

        if (k >= 0 && k < regionBlocks)
        {
            recordedIndex = k;
            recordedTotals[(size_t) k] = 0.0;
            recordedRegions[(size_t) k].fill (0.0);
        }
    }
}

void ProcessBlockProfiler::setBlockInfo (const ProfiledBlockInfo& info) noexcept
{
    // A block outside the window is kept too while slow blocks are captured: it may turn
    // out slow. Its index is then its count since preparation.
    if (! blockActive || (recordedIndex < 0 && slowRecords.empty()))
        return;

    currentInfo = info;
    currentInfo.blockIndex = recordedIndex >= 0 ? recordedIndex : blocksSeen - 1;
    infoSet = true;
}

void ProcessBlockProfiler::endBlock() noexcept
{
    if (! blockActive)
        return;

    const auto total = nowNanoseconds() - blockStart;
    lastBlockTotal = total;
    lastRegions = currentRegions;

    if (recordedIndex >= 0)
    {
        recordedTotals[(size_t) recordedIndex] = total;
        recordedRegions[(size_t) recordedIndex] = currentRegions;

        // Without block info the first block is not kept in full, though its times are stored
        // above.
        if (recordedIndex == 0 && infoSet && ! firstBlockCaptured)
        {
            firstRecordedBlock.total = total;
            firstRecordedBlock.captureTime = 0;
            firstRecordedBlock.info = currentInfo;
            firstRecordedBlock.regionTimes = currentRegions;
            firstBlockCaptured = true;
        }
    }

    // A block at or above the threshold goes into the ring, over the oldest once it is full.
    if (! slowRecords.empty() && slowThreshold > 0.0 && total >= slowThreshold)
    {
        const auto capacity = (int) slowRecords.size();
        auto& record = slowRecords[(size_t) slowWritePosition];
        record.total = total;
        record.captureTime = juce::Time::getHighResolutionTicks();
        // Without block info only the index is filled in; the other facts keep their defaults.
        record.info = infoSet ? currentInfo : ProfiledBlockInfo { blocksSeen - 1 };
        record.regionTimes = currentRegions;
        // With a capacity of 3, a fourth slow block overwrites element 0 and leaves the position
        // at 1, which is then the oldest record.
        slowWritePosition = (slowWritePosition + 1) % capacity;
        slowRecordCount = std::min (slowRecordCount + 1, capacity);
    }

    blockActive = false;
}

// Times add up, so a region entered several times in one block reports the sum. A scope that ends
// after endBlock(), with no new block open, adds nothing.
void ProcessBlockProfiler::addRegionTime (int region, double nanoseconds) noexcept
{
    if (blockActive && region >= 0 && region < numRegions)
        currentRegions[(size_t) region] += nanoseconds;
}

void ProcessBlockProfiler::addFirstBlockDetail (const juce::var& detail)
{
    if (isCapturing() && ! detail.isVoid())
        firstBlockDetails.add (detail);
}
