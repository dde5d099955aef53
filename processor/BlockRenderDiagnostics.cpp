/*
 * Readies the diagnostic stores, writes their reports and fills the counts attached to a profiled
 * block. The counts combine relaxed reads of the raw parameter atomics with the recording state,
 * so they describe the block approximately if a parameter moves meanwhile.
 */
#include "processor/BlockRender.h"

#include "engine/BlurLayerProfile.h"
#include "engine/VoiceProfiler.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/OutputBusLayout.h"
#include "processor/RawParameterCache.h"

void BlockRender::prepareDiagnosticStores()
{
    sablor::BlurLayerProfile::instance();
    sablor::FreezeCompareSwitches::get();
    sablor::DiagnosticLineQueue::instance();
    sablor::getVoiceProfiler();
}

void BlockRender::writeDiagnosticReports()
{
    profiler.writeReport();
    sablor::writeBlurLayerProfileReport();
    sablor::getVoiceProfiler().writeReport();
    writePendingDiagnosticLines();
}

void BlockRender::writePendingDiagnosticLines()
{
    sablor::DiagnosticLineQueue::instance().drainToStandardError();
}

namespace
{
// A null pointer reads as 0, so an absent mute counts as unmuted and an absent level as silent.
float valueOf (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace

void BlockRender::fillBlockCounts (ProfiledBlockInfo& info) noexcept
{
    int activeLayers = 0;
    for (int i = 0; i < numLayers; ++i)
    {
        const bool recording = layers->isLayerRecording (i);
        // An unmuted layer with a level above zero counts even when empty or recording. Otherwise
        // the layer needs content and must not be recording.
        if ((! recording && valueOf (raw.layerHasContent[i]) >= 0.5f)
            || (valueOf (raw.mute[i]) < 0.5f && valueOf (raw.level[i]) > 0.0f))
            ++activeLayers;
    }

    int delays = 0;
    for (int d = 0; d < numDelays; ++d)
    {
        bool active = valueOf (raw.delayMute[d]) < 0.5f && valueOf (raw.delayOutputLevel[d]) > 0.0f;
        // A muted delay still counts when some layer feeds it, and the search stops at the first
        // such send.
        for (int n = 0; n < numLayers && ! active; ++n)
            active = valueOf (raw.delayLayerSend[d][n]) > 0.0f || valueOf (raw.delayLayerPostFilter[d][n]) > 0.0f;
        delays += active ? 1 : 0;
    }

    info.activeLayers = activeLayers;
    info.activeDelays = delays;
    info.delayEnabled = delays > 0;
    info.globalParametersDirty = voices.getFlagsDirty().load (std::memory_order_relaxed);
    info.layoutChangePending = processor.getOutputBusLayout().isLayoutChangePending();
    info.pendingClearAll = false;
}
