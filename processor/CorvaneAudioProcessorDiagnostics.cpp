/*
 * Sets up the diagnostic stores, writes their reports and sums up a block's load for the profiler.
 * The stores are reached through shared accessors, while the block profiler belongs to the block
 * render, which must therefore exist before reports are written or counts filled. The counts come
 * from relaxed reads of the raw parameters, so they are a picture of the moment and not one
 * consistent set.
 */
#include "processor/CorvaneAudioProcessor.h"

#include "engine/BlurLayerProfile.h"
#include "engine/VoiceProfiler.h"
#include "processor/BlockRender.h"
#include "processor/OutputBusLayout.h"

void CorvaneAudioProcessor::prepareDiagnosticStores()
{
    // The returned objects are ignored here; what matters is that each accessor has been called
    // once.
    sablor::BlurLayerProfile::instance();
    sablor::FreezeCompareSwitches::get();
    sablor::DiagnosticLineQueue::instance();
    sablor::getVoiceProfiler();
}

void CorvaneAudioProcessor::writeDiagnosticReports()
{
    blockRender->getProfiler().writeReport();
    sablor::writeBlurLayerProfileReport();
    sablor::getVoiceProfiler().writeReport();
    // Drained last, so that lines queued while the reports above are written go out in the same
    // pass.
    writePendingDiagnosticLines();
}

namespace
{
// A missing parameter reads as 0, which means not muted for a mute and silent for a level.
float valueOf (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace

void CorvaneAudioProcessor::fillBlockCounts (ProfiledBlockInfo& info) const noexcept
{
    const auto& raw = getRawParameters();

    int layers = 0;
    for (int i = 0; i < numLayers; ++i)
    {
        const bool recording = isLayerRecording (i);
        // Either half is enough. A layer that is recording, muted and has content is not counted,
        // but the same layer unmuted at level 0.8 is. An empty layer that is unmuted with a level
        // above 0 counts too.
        if ((! recording && valueOf (raw.layerHasContent[i]) >= 0.5f)
            || (valueOf (raw.mute[i]) < 0.5f && valueOf (raw.level[i]) > 0.0f))
            ++layers;
    }

    int delays = 0;
    for (int d = 0; d < numDelays; ++d)
    {
        // A delay that is muted or at level 0 still counts if a layer feeds it: with mute 1 and
        // one send at 0.3 the loop turns active true and stops there.
        bool active = valueOf (raw.delayMute[d]) < 0.5f && valueOf (raw.delayOutputLevel[d]) > 0.0f;
        for (int n = 0; n < numLayers && ! active; ++n)
            active = valueOf (raw.delayLayerSend[d][n]) > 0.0f || valueOf (raw.delayLayerPostFilter[d][n]) > 0.0f;
        delays += active ? 1 : 0;
    }

    info.activeLayers = layers;
    info.activeDelays = delays;
    info.delayEnabled = delays > 0;
    info.globalParametersDirty = blockRender->getVoices().getFlagsDirty().load (std::memory_order_relaxed);
    info.layoutChangePending = outputLayout->isLayoutChangePending();
    info.pendingClearAll = false;
}

void CorvaneAudioProcessor::writePendingDiagnosticLines()
{
    sablor::DiagnosticLineQueue::instance().drainToStandardError();
}
