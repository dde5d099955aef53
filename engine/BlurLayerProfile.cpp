/*
 * Keeps timings of the slowest freeze reads for a JSON report, and carries diagnostic text from
 * audio threads to the standard error stream. Timings enter through record under a try-lock and
 * leave through reportText, which writeReport saves to a file. Diagnostic text takes a separate
 * path: a report function formats a line on its own stack and posts it to a slot queue, and a
 * later drain sorts and prints what is waiting. The environment supplies the settings for the
 * profile and the comparison switches.
 */
#include "engine/BlurLayerProfile.h"
#include "engine/SlowestRecords.h"

#include "common/EnvironmentFlag.h"
#include "engine/FreezeKeyboardReplacement.h"
#include "engine/ProcessBlockProfilerReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace sablor
{

BlurLayerProfile::BlurLayerProfile()
{
    configureFromEnvironment();
}

BlurLayerProfile& BlurLayerProfile::instance()
{
    static BlurLayerProfile store;
    return store;
}

void BlurLayerProfile::configureFromEnvironment()
{
    const bool on = readEnvironmentFlag ("SABLOR_BLURLAYER_PROFILE");
    configure (on, readEnvironmentDouble ("SABLOR_BLURLAYER_SLOW_THRESHOLD_US", 0.0),
               readEnvironmentString ("SABLOR_BLURLAYER_PROFILE_OUTPUT"),
               on ? readEnvironmentInteger ("SABLOR_BLURLAYER_PROFILE_MAX", 128) : 0);
}

void BlurLayerProfile::configure (bool on, double threshold, std::string path, int maximum)
{
    const juce::SpinLock::ScopedLockType guard (lock);
    // A record call may see the new flag before the fields below are set, but it still has to get
    // the lock, so it never works with a half-changed configuration.
    enabled.store (on);
    thresholdUs = threshold;
    outputPath = std::move (path);
    enteredCalls.store (0);
    // When on, a maximum of 0 becomes 1 and 100000 becomes 65536. When off, the capacity is 0
    // whatever was asked for.
    capacity = on ? std::clamp (maximum, 1, maxCapacity) : 0;
    records.clear();
    records.shrink_to_fit();
    // Reserved here, on the configuring thread, so that adding up to capacity records later needs
    // no allocation.
    records.reserve ((size_t) capacity);
}

void BlurLayerProfile::countCall() noexcept
{
    // Relaxed order is enough because the counter guards no other data. The count depends on
    // neither the lock nor the threshold, so it can exceed the number of records kept.
    if (isEnabled())
        enteredCalls.fetch_add (1, std::memory_order_relaxed);
}

void BlurLayerProfile::record (const BlurLayerProfileRecord& r) noexcept
{
    // Tested before the lock, so a disabled profile costs one relaxed load.
    if (! isEnabled())
        return;

    const juce::SpinLock::ScopedTryLockType guard (lock);
    // The lock must be tested first because thresholdUs may only be read while holding it. A time
    // equal to the threshold is kept.
    if (! guard.isLocked() || r.total_us < thresholdUs)
        return;

    keepSlowest (records, capacity, r, &BlurLayerProfileRecord::total_us);
}

// Returns a copy made under the lock. The order is whatever the store holds at that moment, which
// is slowest first only if reportText has just sorted it.
std::vector<BlurLayerProfileRecord> BlurLayerProfile::getRecords()
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return records;
}

// Holds the lock while sorting and formatting, so records offered during that time are dropped by
// the failed try-lock in record.
std::string BlurLayerProfile::reportText()
{
    const juce::SpinLock::ScopedLockType guard (lock);
    std::sort (records.begin(), records.end(), [] (const auto& a, const auto& b) { return a.total_us > b.total_us; });

    std::ostringstream out;
    out << "{\n";
    out << "  \"threshold_us\": " << thresholdUs << ",\n";
    out << "  \"entered_calls\": " << enteredCalls.load() << ",\n";
    out << "  \"record_count\": " << records.size() << ",\n";
    out << "  \"records\": [\n";

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        out << "    {\n";
        out << "      \"total_us\": " << r.total_us << ",\n";
        out << "      \"has_content_fast_exit_us\": " << r.has_content_fast_exit_us << ",\n";
        out << "      \"node_size_gather_us\": " << r.node_size_gather_us << ",\n";
        out << "      \"sample_loop_us\": " << r.sample_loop_us << ",\n";
        out << "      \"node_accumulation_us\": " << r.node_accumulation_us << ",\n";
        out << "      \"gather_staging_us\": " << r.gather_staging_us << ",\n";
        out << "      \"phase_interpolation_us\": " << r.phase_interpolation_us << ",\n";
        out << "      \"dot_product_us\": " << r.dot_product_us << ",\n";
        out << "      \"final_level_scaling_us\": " << r.final_level_scaling_us << ",\n";
        out << "      \"num_blur_nodes\": " << r.num_blur_nodes << ",\n";
        out << "      \"actual_samples\": " << r.actual_samples << ",\n";
        out << "      \"reference_buf_size\": " << r.reference_buf_size << ",\n";
        out << "      \"reference_start_idx\": " << r.reference_start_idx << ",\n";
        out << "      \"wrap_count\": " << r.wrap_count << ",\n";
        out << "      \"phase\": " << r.phase << ",\n";
        out << "      \"fraction_bucket\": " << r.fraction_bucket << ",\n";
        out << "      \"layer_mode\": " << r.layer_mode << ",\n";
        out << "      \"per_sample_tune\": " << (r.per_sample_tune ? "true" : "false") << ",\n";
        out << "      \"fast_exit\": " << (r.fast_exit ? "true" : "false") << "\n";
        // JSON allows no comma after the last element: with two records, i = 0 writes one (1 < 2)
        // and i = 1 does not.
        out << "    }" << (i + 1 < records.size() ? "," : "") << "\n";
    }

    out << "  ]\n";
    out << "}\n";
    return out.str();
}

bool BlurLayerProfile::writeReport()
{
    std::string path;
    {
        // The lock is released at the end of this scope because reportText takes it again, and a
        // juce::SpinLock is not re-entrant: holding it across that call would deadlock.
        const juce::SpinLock::ScopedLockType guard (lock);
        if (! isEnabled() || outputPath.empty())
            return false;
        path = outputPath;
    }

    // The report goes where it is asked to, into an existing folder only.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    // The folder is tested first, so no report text is built when there is nowhere to put it.
    // getChildFile keeps an absolute path as it is and resolves a relative one against the working
    // directory.
    return target.getParentDirectory().isDirectory() && replaceFileAtomically (target, juce::String (reportText()));
}

void writeBlurLayerProfileReport()
{
    BlurLayerProfile::instance().writeReport();
}

//==============================================================================
namespace
{
FreezeCompareSwitches readCompareSwitches()
{
    FreezeCompareSwitches s;
    s.compare = readEnvironmentFlag ("SABLOR_COMPARE_FREEZE_KEYBOARD");
    s.timing = readEnvironmentFlag ("SABLOR_COMPARE_FREEZE_KEYBOARD_TIMING");
    s.spikeUs = readEnvironmentDouble ("SABLOR_COMPARE_FREEZE_KEYBOARD_SPIKE_US", 0.0);
    s.offsetDetails = readEnvironmentFlag ("SABLOR_COMPARE_FREEZE_KEYBOARD_OFFSET_DETAILS");
    // Only this exact spelling selects the path; an unset variable or another value leaves it
    // false.
    s.trajectorySpanPath = readEnvironmentString ("SABLOR_FREEZE_PRIVATE_REPLACEMENT_PATH") == "trajectory_source_span";
    return s;
}

FreezeCompareSwitches& compareSwitches()
{
    static FreezeCompareSwitches switches = readCompareSwitches();
    return switches;
}
} // namespace

const FreezeCompareSwitches& FreezeCompareSwitches::get() { return compareSwitches(); }
// Assigns into the same object, so references obtained from get() stay valid and show the new
// values. The fields are plain and unlocked, so no other thread may be reading them meanwhile.
void FreezeCompareSwitches::reload() { compareSwitches() = readCompareSwitches(); }

//==============================================================================
void DiagnosticLine::append (const char* format, ...) noexcept
{
    // One byte stays reserved for the terminator, so a line holds at most 4095 characters and
    // later appends do nothing.
    if (length >= capacity - 1)
        return;

    va_list args;
    va_start (args, format);
    const auto written = std::vsnprintf (text + length, (size_t) (capacity - length), format, args);
    va_end (args);

    // vsnprintf returns the length the full text would have had, not what fitted. At length 4090 a
    // 20-character text stores 5 characters, and 4110 is held to 4095. A negative result is an
    // error and leaves the length unchanged.
    if (written > 0)
        length = std::min (capacity - 1, length + written);
}

void formatComparisonMismatch (DiagnosticLine& line, const FreezeKeyboardComparison& c,
                               const ComparisonSegmentInfo& s) noexcept
{
    line.append ("Freeze keyboard comparison mismatch:");

    // Sample and segment details are printed only when samples differ; otherwise just the node
    // states disagree. Nine significant digits are enough to identify a float exactly.
    if (! c.samplesMatch)
        line.append (" firstSample=%d primary=%.9g comparison=%.9g delta=%.9g maxAbsDelta=%.9g"
                     " segmentIndex=%d segmentStart=%d coveredOutputSamples=%d localSampleInSegment=%d"
                     " sourceSpanStart=%d sourceSpanLength=%d phase=%d fraction=%.9g",
                     c.firstSample, (double) c.primary, (double) c.comparison,
                     (double) std::abs (c.primary - c.comparison), (double) c.maxAbsDelta, s.segmentIndex,
                     s.segmentStart, s.coveredOutputSamples, s.localSampleInSegment, s.sourceSpanStart,
                     s.sourceSpanLength, s.phase, (double) s.fraction);
    else
        line.append (" state-only mismatch maxAbsDelta=%g", (double) c.maxAbsDelta);

    line.append (" finalStateDeltas=[");
    for (int k = 0; k < numBlurNodes; ++k)
        line.append ("%s{floor=%d, fraction=%g}", k == 0 ? "" : ", ", c.floorDelta[k], c.fractionDelta[k]);
    line.append ("]");
}

void formatComparisonTiming (DiagnosticLine& line, int samples, const BlurLayerProfileRecord& legacy,
                             const BlurLayerProfileRecord& replacement) noexcept
{
    line.append ("Freeze keyboard timing: samples=%d", samples);
    line.append (" legacy{sampleLoopUs=%g, gatherUs=%g, interpUs=%g, totalUs=%g}", legacy.sample_loop_us,
                 legacy.gather_staging_us, legacy.phase_interpolation_us, legacy.total_us);
    line.append (" replacement{sampleLoopUs=%g, gatherUs=%g, interpUs=%g, totalUs=%g}", replacement.sample_loop_us,
                 replacement.gather_staging_us, replacement.phase_interpolation_us, replacement.total_us);
}

void formatReplacementSpike (DiagnosticLine& line, const ReplacementChunkStats& s) noexcept
{
    // The arrays hold 64 entries, while chunkCount may go higher. With 70 chunks the line says
    // chunks=70, but the lists and the end count cover the first 64.
    const auto listed = std::min (s.chunkCount, ReplacementChunkStats::maxChunks);
    int ends = 0;
    for (int c = 0; c < listed; ++c)
        ends += s.endReason[c] ? 1 : 0;

    // No separate planning time exists: planning is the span build.
    line.append ("Freeze replacement chunk spike: sampleLoopUs=%g planningUs=%g corridorBuildUs=%g interpolationUs=%g"
                 " tuneRange=[%g, %g] wrapEvents=%d chunks=%d stopCounts={offset:0, corridor:0, end:%d}",
                 s.sampleLoopUs, 0.0, s.corridorBuildUs, s.interpolationUs, s.minRate, s.maxRate, s.wrapEvents,
                 s.chunkCount, ends);

    // Writes one bracketed list, calling item once per listed chunk, so position c means the same
    // chunk in every list. Without chunks it prints empty brackets.
    auto list = [&] (const char* name, auto item)
    {
        line.append (" %s=[", name);
        for (int c = 0; c < listed; ++c)
        {
            if (c > 0)
                line.append (", ");
            item (c);
        }
        line.append ("]");
    };

    list ("chunkLengths", [&] (int c) { line.append ("%d", s.coveredLengths[c]); });
    list ("chunkCorridorLengths", [&] (int c) { line.append ("%d", s.spanLengths[c]); });
    list ("localFloorRanges", [&] (int) { line.append ("{0..0}"); });
    list ("stopReasons", [&] (int c) { line.append ("%s", s.endReason[c] ? "end" : "segment"); });
    list ("offsetSpanExact", [&] (int) { line.append ("n/a"); });
    // With details on, 64 chunks need 2046 characters for these entries alone, about half the
    // line. Coming last, this list is the first to lose text when the line fills up.
    list ("offsetTransitions", [&] (int) { line.append ("%s", s.offsetDetails ? "{model=trajectory-source-span}" : "n/a"); });
}

//==============================================================================
DiagnosticLineQueue& DiagnosticLineQueue::instance()
{
    static DiagnosticLineQueue queue;
    return queue;
}

void DiagnosticLineQueue::post (const DiagnosticLine& line) noexcept
{
    for (auto& slot : slots)
    {
        // Reset for each slot, because a failed exchange overwrites it with the state it found.
        int expected = 0;
        // Moving from 0 to 1 gives this thread sole use of the slot. The acquire pairs with the
        // release in take, so the old text has been fully read before it is overwritten.
        if (slot.state.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        {
            // Slots are reused in whatever order they become free, so the number, not the slot
            // index, records the posting order.
            slot.sequence = nextSequence.fetch_add (1, std::memory_order_relaxed);
            slot.line = line;
            // The release makes the sequence and text visible to a drain that sees state 2.
            slot.state.store (2, std::memory_order_release);
            return;
        }
    }

    dropped.fetch_add (1, std::memory_order_relaxed);
}

std::vector<std::string> DiagnosticLineQueue::take()
{
    // Serialises drains only, since two of them could otherwise both take the same ready slot.
    // Posting threads never touch this mutex.
    const std::lock_guard<std::mutex> guard (drainLock);
    std::vector<std::pair<uint64_t, std::string>> ready;

    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == 2)
        {
            ready.emplace_back (slot.sequence, slot.line.str());
            // Freed only after the text is copied out, since a posting thread may overwrite the
            // slot at once.
            slot.state.store (0, std::memory_order_release);
        }

    // Sorts by sequence: if slot 0 holds number 9 and slot 1 holds number 4, slot 1's line comes
    // first. A line still being written is left for a later call.
    std::sort (ready.begin(), ready.end());
    std::vector<std::string> lines;
    for (auto& entry : ready)
        lines.push_back (std::move (entry.second));
    return lines;
}

void DiagnosticLineQueue::drainToStandardError()
{
    // take has released its mutex before any output starts. The text goes through %s, so percent
    // signs in it are not read as formats.
    for (const auto& line : take())
        std::fprintf (stderr, "%s\n", line.c_str());
    std::fflush (stderr);
}

// The line is formatted in a local buffer on the calling thread, and the queue copies it, so the
// arguments need not outlive the call.
void reportComparisonMismatch (const FreezeKeyboardComparison& c, const ComparisonSegmentInfo& segment) noexcept
{
    DiagnosticLine line;
    formatComparisonMismatch (line, c, segment);
    DiagnosticLineQueue::instance().post (line);
}

void reportComparisonTiming (int samples, const BlurLayerProfileRecord& legacy,
                             const BlurLayerProfileRecord& replacement) noexcept
{
    DiagnosticLine line;
    formatComparisonTiming (line, samples, legacy, replacement);
    DiagnosticLineQueue::instance().post (line);
}

void reportReplacementSpike (const ReplacementChunkStats& stats) noexcept
{
    DiagnosticLine line;
    formatReplacementSpike (line, stats);
    DiagnosticLineQueue::instance().post (line);
}

} // namespace sablor
