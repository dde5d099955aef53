#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

/** Region indices, in the report's order. */
namespace profilerregion
{
enum : int
{
    layoutAndPendingState = 0,
    recordSourcePreparation = 1,
    masterBlurRecord = 2,
    midiMergeFilter = 3,
    midiBufferClear = 4,
    midiGlobalParameterUpdate = 5,
    midiBaseParameterCache = 6,
    midiBpmPlayheadUpdate = 7,
    midiGlobalVortaneAdvance = 8,
    midiRuntimeVortaneCache = 9,
    midiGlobalVortaneTapCalculation = 10,
    midiHostMergeAndCcTracking = 11,
    midiEditorMerge = 12,
    midiRecordingState = 13,
    midiChannelFilter = 14,
    voiceRender = 15,
    voiceRenderSetup = 16,
    voiceRenderPerLayerToggle = 17,
    voiceRenderSynthDispatch = 18,
    voiceRenderActiveVoiceLoop = 19,
    voiceRenderActiveVoiceLoopCopy = 20,
    voiceRenderActiveVoiceLoopFilter = 21,
    voiceRenderActiveVoiceLoopGain = 22,
    voiceRenderActiveVoiceLoopDispatch = 23,
    voiceRenderActiveVoiceLoopFade = 24,
    voiceRenderModulation = 25,
    voiceModulationLookupRefresh = 26,
    voiceModulationStateAdvance = 27,
    voiceModulationTapCalculation = 28,
    voiceModulationGlobalCacheRead = 29,
    voiceModulationParameterApply = 30,
    voiceRenderSourceRender = 31,
    voiceRenderOutputAccumulate = 32,
    voiceRenderSablorCore = 33,
    voiceRenderScratchMixdown = 34,
    voiceRenderPerLayerCore = 35,
    voiceRenderLifetime = 36,
    routingSnapshot = 37,
    layerSourcePreparation = 38,
    delayParameterSnapshot = 39,
    delaySourcePreparation = 40,
    delayProcessAndIntersend = 41,
    surroundOutput = 42,
    finalGainMeterUi = 43,
};
} // namespace profilerregion

/** The facts of one block that the block render hands the profiler near its end. */
struct ProfiledBlockInfo
{
    int blockIndex = 0;
    int numSamples = 0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int activeVoices = 0;
    int activeLayers = 0;
    int activeDelays = 0;
    bool delayEnabled = false;
    bool anyLayerRecording = false;
    bool surroundActive = false;
    bool hostPlayHeadPresent = false;
    bool hostIsPlaying = false;
    bool ppqPositionValid = false;
    bool globalParametersDirty = false;
    bool layoutChanged = false;
    bool layoutChangePending = false;
    bool pendingClearAll = false;
    bool surroundStandardDirty = false;
};

struct ProfiledBlockRecord
{
    static constexpr int numRegions = 44;

    double total = 0.0;        // nanoseconds
    int64_t captureTime = 0;   // performance counter; 0 when not set
    ProfiledBlockInfo info;
    std::array<double, numRegions> regionTimes {};
};

/** Where the audio thread spends a block: 44 named regions, a window of recorded blocks, the
    first recorded block in full and a ring of the latest blocks that took at least the slow
    threshold. Off unless switched on by environment variables, read at
    every preparation. When off, every call returns after one flag test; when on, the audio
    thread writes only into storage sized at configuration (first-block details aside). */
class ProcessBlockProfiler
{
public:
    static constexpr int numRegions = ProfiledBlockRecord::numRegions;

    /** Every field back to its initial value. */
    void reset();
    /** Reset, then read the switches. Not while the audio thread processes. */
    void configureFromEnvironment();

    void beginBlock() noexcept;
    void setBlockInfo (const ProfiledBlockInfo& info) noexcept;
    void endBlock() noexcept;

    /** Ignored outside a block and for a region outside 0..43. */
    void addRegionTime (int region, double nanoseconds) noexcept;
    /** Inside the first block of the recording window. */
    bool isCapturing() const noexcept { return blockActive && recordedIndex == 0; }
    /** Appends while capturing; a void value is ignored. */
    void addFirstBlockDetail (const juce::var& detail);
    /** Writes the JSON report to the report file when enabled and a path is set. Not on the
        audio thread. */
    void writeReport() const;

    bool isEnabled() const noexcept { return enabled; }
    bool isRegionProfiling() const noexcept { return regionProfile; }
    bool isSlowCapture() const noexcept { return slowCapture; }
    bool isBlockActive() const noexcept { return blockActive; }
    int getRegionSkip() const noexcept { return regionSkip; }
    int getRegionBlocks() const noexcept { return regionBlocks; }
    int getBlocksSeen() const noexcept { return blocksSeen; }
    int getRecordedIndex() const noexcept { return recordedIndex; }
    double getSlowThresholdNanoseconds() const noexcept { return slowThreshold; }
    int getSlowCapacity() const noexcept { return (int) slowRecords.size(); }
    int getSlowRecordCount() const noexcept { return slowRecordCount; }
    /** The captured slow blocks, oldest first. Not on the audio thread. */
    std::vector<ProfiledBlockRecord> getSlowRecordsOldestFirst() const;
    const juce::File& getReportFile() const noexcept { return reportFile; }
    bool isFirstBlockCaptured() const noexcept { return firstBlockCaptured; }
    const ProfiledBlockRecord& getFirstRecordedBlock() const noexcept { return firstRecordedBlock; }
    const juce::Array<juce::var>& getFirstBlockDetails() const noexcept { return firstBlockDetails; }
    const std::vector<double>& getRecordedTotals() const noexcept { return recordedTotals; }
    const std::vector<std::array<double, numRegions>>& getRecordedRegionTimes() const noexcept { return recordedRegions; }
    const std::array<double, numRegions>& getCurrentRegionTimes() const noexcept { return currentRegions; }
    const std::array<double, numRegions>& getLastRegionTimes() const noexcept { return lastRegions; }
    double getLastBlockTotal() const noexcept { return lastBlockTotal; }

    static double nowNanoseconds() noexcept
    {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    bool enabled = false, regionProfile = false, slowCapture = false;
    bool blockActive = false, infoSet = false, firstBlockCaptured = false;
    int regionSkip = 0, regionBlocks = 1, regionBlockCounter = 0, blocksSeen = 0, recordedIndex = -1;
    int slowWritePosition = 0, slowRecordCount = 0;
    double slowThreshold = 0.0;
    juce::File reportFile;
    double blockStart = 0.0;
    std::array<double, numRegions> currentRegions {}, lastRegions {};
    double lastBlockTotal = 0.0;
    ProfiledBlockInfo currentInfo;
    ProfiledBlockRecord firstRecordedBlock;
    juce::Array<juce::var> firstBlockDetails;
    std::vector<double> recordedTotals;
    std::vector<std::array<double, numRegions>> recordedRegions;
    std::vector<ProfiledBlockRecord> slowRecords;
};

/** The region's name as the report writes it; "unknown" outside 0..43. */
const char* profilerRegionName (int region) noexcept;

/** The calling thread's current profiler; null unless a block installed one. */
ProcessBlockProfiler* getCurrentProfiler() noexcept;
/** Installs a profiler for the calling thread and returns the previous one. */
ProcessBlockProfiler* setCurrentProfiler (ProcessBlockProfiler* profiler) noexcept;
void restoreCurrentProfiler (ProcessBlockProfiler* previous) noexcept;

/** Installs a profiler as the thread's current one for a scope. */
class ScopedCurrentProfiler
{
public:
    explicit ScopedCurrentProfiler (ProcessBlockProfiler* profiler) noexcept : previous (setCurrentProfiler (profiler)) {}
    ~ScopedCurrentProfiler() { restoreCurrentProfiler (previous); }

    ScopedCurrentProfiler (const ScopedCurrentProfiler&) = delete;
    ScopedCurrentProfiler& operator= (const ScopedCurrentProfiler&) = delete;

private:
    ProcessBlockProfiler* previous;
};

/** Times one region with the steady clock, only while the profiler has a block open. */
class ProfilerRegionScope
{
public:
    ProfilerRegionScope (ProcessBlockProfiler* p, int regionIndex) noexcept
        : profiler (p != nullptr && p->isBlockActive() ? p : nullptr), region (regionIndex)
    {
        if (profiler != nullptr)
            start = ProcessBlockProfiler::nowNanoseconds();
    }

    ~ProfilerRegionScope()
    {
        if (profiler != nullptr)
            profiler->addRegionTime (region, ProcessBlockProfiler::nowNanoseconds() - start);
    }

    /** Nanoseconds since the scope began; 0 when not timing. */
    double elapsed() const noexcept { return profiler != nullptr ? ProcessBlockProfiler::nowNanoseconds() - start : 0.0; }

    ProfilerRegionScope (const ProfilerRegionScope&) = delete;
    ProfilerRegionScope& operator= (const ProfilerRegionScope&) = delete;

private:
    ProcessBlockProfiler* profiler;
    int region;
    double start = 0.0;
};
