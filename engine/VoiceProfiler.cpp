/*
 * Collects timing records that reach a threshold, keeps a bounded number of them and writes them
 * out as JSON. Settings come from the environment at construction, and the destructor writes a
 * last report. A spin lock guards the records and settings: configuring and reporting wait for it,
 * while adding a record gives up if it is taken. The clock and the kernel switches at the end use
 * none of this state.
 */
#include "engine/VoiceProfiler.h"
#include "engine/SlowestRecords.h"

#include "common/EnvironmentFlag.h"
#include "engine/ProcessBlockProfilerReport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace sablor
{

VoiceProfiler::VoiceProfiler()
{
    configureFromEnvironment();
}

VoiceProfiler::~VoiceProfiler()
{
    writeReport();
}

VoiceProfiler& getVoiceProfiler()
{
    // A function-local static is initialised once even when threads race here, and its destructor
    // at normal process exit is what writes the final report.
    static VoiceProfiler profiler;
    return profiler;
}

void VoiceProfiler::configureFromEnvironment()
{
    const bool on = readEnvironmentFlag ("SABLOR_BLURVOICE_PROFILE");
    configure (on, readEnvironmentDouble ("SABLOR_BLURVOICE_SLOW_THRESHOLD_US", 0.0),
               readEnvironmentString ("SABLOR_BLURVOICE_PROFILE_OUTPUT"),
               on ? readEnvironmentInteger ("SABLOR_BLURVOICE_PROFILE_MAX", 256) : 0);
}

void VoiceProfiler::configure (bool on, double threshold, std::string path, int maximum)
{
    const juce::SpinLock::ScopedLockType guard (lock);
    enabled.store (on);
    thresholdMicros = threshold;
    outputPath = std::move (path);
    // An enabled profiler keeps at least one record: a maximum of 0 becomes 1, and 100000 becomes
    // 65536.
    capacity = on ? std::clamp (maximum, 1, maxCapacity) : 0;
    records.clear();
    records.shrink_to_fit();
    // Reserving the full capacity now means records can be added later without the vector growing
    // on an audio thread.
    records.reserve ((size_t) capacity);
}

void VoiceProfiler::addRecord (const VoiceProfileRecord& r) noexcept
{
    // Checked before the lock, so a disabled profiler costs one atomic load per call.
    if (! isEnabled())
        return;

    const juce::SpinLock::ScopedTryLockType guard (lock);
    // The threshold is read only once the lock is held, because configure writes it under the same
    // lock. A record exactly at the threshold is kept.
    if (! guard.isLocked() || r.elapsedMicros < thresholdMicros)
        return;

    keepSlowest (records, capacity, r, &VoiceProfileRecord::elapsedMicros);
}

std::vector<VoiceProfileRecord> VoiceProfiler::getRecords()
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return records;
}

std::string VoiceProfiler::reportText()
{
    const juce::SpinLock::ScopedLockType guard (lock);
    // Sorts the kept records themselves, not a copy, so the lock has to be held throughout.
    std::sort (records.begin(), records.end(),
               [] (const auto& a, const auto& b) { return a.elapsedMicros > b.elapsedMicros; });

    std::ostringstream out;
    out << "{\n";
    out << "  \"threshold_us\": " << thresholdMicros << ",\n";
    out << "  \"record_capacity\": " << capacity << ",\n";
    out << "  \"retained_count\": " << records.size() << ",\n";
    out << "  \"records\": [\n";

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        out << "    {\n";
        out << "      \"voice_index\": " << r.voiceIndex << ",\n";
        out << "      \"layer_index\": " << r.layerIndex << ",\n";
        out << "      \"active_voice_count\": " << r.activeVoiceCount << ",\n";
        out << "      \"active_layer_count\": " << r.activeLayerCount << ",\n";
        out << "      \"buffer_span\": " << r.bufferSpan << ",\n";
        out << "      \"elapsed_us\": " << r.elapsedMicros << ",\n";
        out << "      \"per_layer_core_us\": " << r.perLayerCoreMicros << ",\n";
        out << "      \"modulation_us\": " << r.modulationMicros << ",\n";
        out << "      \"lifetime_us\": " << r.lifetimeMicros << ",\n";
        out << "      \"render_setup_us\": " << r.renderSetupMicros << ",\n";
        out << "      \"per_layer_mode\": " << r.perLayerMode << ",\n";
        out << "      \"modulation_enabled\": " << (r.modulationEnabled ? "true" : "false") << ",\n";
        out << "      \"parameter_apply_count\": " << r.parameterApplyCount << "\n";
        // JSON allows no comma after the last element: of three records, only the first two get
        // one.
        out << "    }" << (i + 1 < records.size() ? "," : "") << "\n";
    }

    out << "  ]\n";
    out << "}\n";
    return out.str();
}

bool VoiceProfiler::writeReport()
{
    std::string path;
    {
        // This scope must end before reportText is called, since that takes the same lock and a
        // juce::SpinLock is not re-entrant; holding it would deadlock.
        const juce::SpinLock::ScopedLockType guard (lock);
        if (! isEnabled() || outputPath.empty())
            return false;
        path = outputPath;
    }

    // A relative path is resolved against the working directory, while an absolute one is used as
    // it is. The parent folder is not created, so a missing one makes the result false.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    return target.getParentDirectory().isDirectory() && replaceFileAtomically (target, juce::String (reportText()));
}

double voiceClockMicros() noexcept
{
    // Dividing nanoseconds as a double keeps the fraction, so 1500 ns gives 1.5. The epoch is
    // arbitrary; only differences between two readings mean anything.
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
               .count()
        / 1000.0;
}

VoiceKernelSwitches VoiceKernelSwitches::read() noexcept
{
    VoiceKernelSwitches s;

    // Unset, empty or a true word keeps the layer's own freeze read.
    const char* freeze = std::getenv ("SABLOR_DISABLE_SAMPLE_ACCURATE_FREEZE_KERNEL");
    // The sense is the reverse of the two switches below: here a non-empty word that is not a true
    // word gives false, while there a true word does.
    s.layerFreezeRead = freeze == nullptr || *freeze == 0 || isEnvironmentTrueWord (freeze);
    s.levelSegmentKernel = ! isEnvironmentTrueWord (std::getenv ("SABLOR_DISABLE_SAMPLE_ACCURATE_LEVEL_KERNEL"));
    s.guardedPerLayerMix = ! isEnvironmentTrueWord (std::getenv ("SABLOR_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER_PER_LAYER_CORE"));
    return s;
}

} // namespace sablor
