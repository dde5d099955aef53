#pragma once

#include "engine/ProcessBlockProfiler.h"

#include <optional>
#include <utility>
#include <vector>

/** What the block profiler's report is made of, taken from the profiler when resources are
    released (or built directly). Times are nanoseconds. */
struct ProfilerReportInput
{
    int recordedBlocks = 0;                                           // n
    std::vector<double> totals;                                       // at least n
    std::vector<std::array<double, ProcessBlockProfiler::numRegions>> regions; // at least n
    std::optional<ProfiledBlockRecord> firstBlock;
    juce::Array<juce::var> firstBlockDetails;
    double slowThresholdNanoseconds = 0.0;
    std::vector<ProfiledBlockRecord> slowBlocks;                      // oldest first
};

/** Region statistics over the values, without "name"; an empty object for no values. */
juce::var makeTimingStats (std::vector<double> values, double meanBlock);
/** Linear interpolation between neighbours of a sorted vector at q (0..1). */
double percentileOf (const std::vector<double>& sorted, double q);
juce::var blockRecordToVar (const ProfiledBlockRecord& record);
/** The block's index and total with its eight largest regions, largest first. */
juce::var blockSummary (int recordedIndex, double total,
                        const std::array<double, ProcessBlockProfiler::numRegions>& regions);

/** The steady clock's ticks per second, given as the report's counter frequency. */
juce::int64 profilerClockFrequency() noexcept;

/** The report document; a void var when there is nothing to report. */
juce::var makeProfilerReport (const ProfilerReportInput& input);
/** The document as one line of JSON; empty when there is nothing to report. */
juce::String profilerReportJson (const ProfilerReportInput& input);

/** Writes the text to the file through a hidden temporary file beside it, creating its
    folder first; the target is untouched when anything fails. */
bool replaceFileAtomically (const juce::File& target, const juce::String& text);
