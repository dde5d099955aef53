#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sablor
{

/** One timed voice render (layerIndex -1) or one layer's core within it. */
struct VoiceProfileRecord
{
    int32_t voiceIndex = 0;
    int32_t layerIndex = -1;
    int32_t activeVoiceCount = 0;
    int32_t activeLayerCount = 0;
    int32_t bufferSpan = 0;
    double elapsedMicros = 0.0;
    double perLayerCoreMicros = 0.0;
    double modulationMicros = 0.0;
    double lifetimeMicros = 0.0;
    double renderSetupMicros = 0.0;
    int32_t perLayerMode = 0;
    bool modulationEnabled = false;
    int32_t parameterApplyCount = 0;
};

/** The slowest voice renders of the process, written as JSON at release and at exit.
    Shared by every processor: the audio threads only try the lock and drop a record when
    it is held, so they never wait. */
class VoiceProfiler
{
public:
    static constexpr int maxCapacity = 65536;

    ~VoiceProfiler();

    /** Reads the switches again and drops everything kept. Not while audio runs. */
    void configureFromEnvironment();
    void configure (bool enabled, double thresholdMicros, std::string outputPath, int maximum);

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    /** Keeps the record when it is among the slowest; allocates nothing. */
    void addRecord (const VoiceProfileRecord& r) noexcept;

    std::string reportText();
    /** Writes the report when enabled and a path is set; false when nothing was written. */
    bool writeReport();

    int getCapacity() const noexcept { return capacity; }
    std::vector<VoiceProfileRecord> getRecords();

private:
    friend VoiceProfiler& getVoiceProfiler();
    VoiceProfiler();

    juce::SpinLock lock;
    std::atomic<bool> enabled { false };
    double thresholdMicros = 0.0;
    std::string outputPath;
    int capacity = 0;
    std::vector<VoiceProfileRecord> records;
};

/** The process-wide voice profiler, created on first call; the processor asks for it while
    preparing so that the audio thread never creates it. */
VoiceProfiler& getVoiceProfiler();

/** Microseconds on the steady clock (nanoseconds / 1000). */
double voiceClockMicros() noexcept;

/** The voice render's three kernel switches, as they stand in the environment now. Each
    voice reads them while it is prepared, never on the audio thread. */
struct VoiceKernelSwitches
{
    bool layerFreezeRead = true;     // false: the voice-side freeze kernel
    bool levelSegmentKernel = true;  // false: the block path of the level step
    bool guardedPerLayerMix = true;  // false: the per-layer mix adds without checks

    static VoiceKernelSwitches read() noexcept;
};

} // namespace sablor
