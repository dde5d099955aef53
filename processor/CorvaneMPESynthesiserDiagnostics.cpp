/*
 * Stores the per-layer flag and its target buffers as a pair, which renderNextSubBlock reads for
 * each sub-block, and logs the switch while the profiler is capturing.
 */
#include "processor/CorvaneMPESynthesiser.h"

#include "engine/ProcessBlockProfiler.h"

void CorvaneMPESynthesiser::setPerLayerMode (bool enabled, juce::AudioBuffer<float>* targets) noexcept
{
    perLayerMode = enabled;
    // Borrowed, not owned: the buffers must outlive per-layer mode.
    perLayerTargets = targets;

    if (profiler == nullptr || ! profiler->isCapturing())
        return;

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("type", "voice_render_per_layer_mode_toggle");
    entry->setProperty ("enabled", enabled);
    entry->setProperty ("per_layer_targets_non_null", targets != nullptr);
    entry->setProperty ("active_voice_count", countActiveVoices());
    profiler->addFirstBlockDetail (juce::var (entry));
}
