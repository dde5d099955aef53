#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

namespace sablor
{

/** Stage times of one freeze read call, microseconds. */
struct BlurLayerProfileRecord
{
    double total_us = 0.0;
    double has_content_fast_exit_us = 0.0;
    double node_size_gather_us = 0.0;
    double sample_loop_us = 0.0;
    double node_accumulation_us = 0.0;
    double gather_staging_us = 0.0;
    double phase_interpolation_us = 0.0;
    double dot_product_us = 0.0;
    double final_level_scaling_us = 0.0;
    int32_t num_blur_nodes = 8;
    int32_t actual_samples = 0;
    int32_t reference_buf_size = 0;
    int32_t reference_start_idx = 0;
    int32_t wrap_count = 0;
    int32_t phase = 0;
    int32_t fraction_bucket = 0;
    int32_t layer_mode = 0;
    bool per_sample_tune = true;
    bool fast_exit = false;
};

/** The slowest freeze reads of the process, kept for the report written at release.
    Several processors share it: the audio threads only try the lock and drop a record when
    another thread holds it, so they never wait. */
class BlurLayerProfile
{
public:
    /** Upper bound on the kept records whatever the environment asks for. */
    static constexpr int maxCapacity = 65536;

    /** Created on first use from the environment; the processor asks for it while
        preparing so that the audio thread never creates it. */
    static BlurLayerProfile& instance();

    /** Reads the switches again and drops everything kept. Not while audio runs. */
    void configureFromEnvironment();
    void configure (bool enabled, double thresholdUs, std::string outputPath, int maximum);

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void countCall() noexcept;
    /** Keeps the record when it is among the slowest; allocates nothing. */
    void record (const BlurLayerProfileRecord& r) noexcept;

    /** The report text; the kept records are sorted slowest first by it. */
    std::string reportText();
    /** Writes the report when enabled and a path is set; false when nothing was written. */
    bool writeReport();

    uint64_t getEnteredCalls() const noexcept { return enteredCalls.load(); }
    int getCapacity() const noexcept { return capacity; }
    std::vector<BlurLayerProfileRecord> getRecords();

private:
    BlurLayerProfile();

    juce::SpinLock lock;
    std::atomic<bool> enabled { false };
    double thresholdUs = 0.0;
    std::string outputPath;
    std::atomic<uint64_t> enteredCalls { 0 };
    int capacity = 0;
    std::vector<BlurLayerProfileRecord> records;
};

/** Writes the process-wide layer profile report (see BlurLayerProfile::writeReport). */
void writeBlurLayerProfileReport();

/** The freeze read's comparison switches, read once per process on first use. */
struct FreezeCompareSwitches
{
    bool compare = false;
    bool timing = false;
    double spikeUs = 0.0;
    bool offsetDetails = false;
    bool trajectorySpanPath = false; // the replacement without chunk statistics

    static const FreezeCompareSwitches& get();
    /** Reads the environment again. Not while audio runs. */
    static void reload();
};

struct FreezeKeyboardComparison;
struct ComparisonSegmentInfo;

/** Chunk statistics of one replacement render, for the spike line. Fixed capacity; chunks
    past it are counted but not listed. */
struct ReplacementChunkStats
{
    static constexpr int maxChunks = 64;
    int chunkCount = 0;
    int coveredLengths[maxChunks] {};
    int spanLengths[maxChunks] {};
    bool endReason[maxChunks] {}; // false: "segment"
    double minRate = 0.0, maxRate = 0.0;
    int wrapEvents = 0;
    double sampleLoopUs = 0.0, corridorBuildUs = 0.0, interpolationUs = 0.0;
    bool offsetDetails = false;
};

/** One developer line built without allocating: fixed storage, truncated when full. */
struct DiagnosticLine
{
    static constexpr int capacity = 4096;
    char text[capacity] {};
    int length = 0;

    void append (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;
    std::string str() const { return std::string (text, (size_t) length); }
};

void formatComparisonMismatch (DiagnosticLine& line, const FreezeKeyboardComparison& c,
                               const ComparisonSegmentInfo& segment) noexcept;
void formatComparisonTiming (DiagnosticLine& line, int samples, const BlurLayerProfileRecord& legacy,
                             const BlurLayerProfileRecord& replacement) noexcept;
void formatReplacementSpike (DiagnosticLine& line, const ReplacementChunkStats& stats) noexcept;

/** Lines from the audio threads of every processor, waiting to be written to the standard
    error stream by a thread that may do I/O. Posting never blocks or allocates; a line that
    finds no free slot is dropped and counted. */
class DiagnosticLineQueue
{
public:
    static constexpr int numSlots = 64;

    static DiagnosticLineQueue& instance();

    void post (const DiagnosticLine& line) noexcept;
    /** The waiting lines in the order they were posted, each removed. */
    std::vector<std::string> take();
    /** Writes the waiting lines, each followed by a newline, to the standard error stream. */
    void drainToStandardError();
    uint64_t getDroppedCount() const noexcept { return dropped.load(); }

private:
    struct Slot
    {
        std::atomic<int> state { 0 }; // 0 free, 1 being written, 2 ready
        uint64_t sequence = 0;
        DiagnosticLine line;
    };

    Slot slots[numSlots];
    std::atomic<uint64_t> nextSequence { 0 };
    std::atomic<uint64_t> dropped { 0 };
    std::mutex drainLock;
};

/** Post the line to the queue (the audio thread's way of writing to standard error). */
void reportComparisonMismatch (const FreezeKeyboardComparison& c, const ComparisonSegmentInfo& segment) noexcept;
void reportComparisonTiming (int samples, const BlurLayerProfileRecord& legacy,
                             const BlurLayerProfileRecord& replacement) noexcept;
void reportReplacementSpike (const ReplacementChunkStats& stats) noexcept;

} // namespace sablor
