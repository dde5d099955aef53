#include "processor/ProcessorEngineHooks.h"

#include "processor/BlockRender.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerBank.h"
#include "processor/SurroundScene.h"

namespace
{
constexpr int numLayers = CorvaneAudioProcessor::numLayers;
} // namespace

void ProcessorEngineHooks::setVoiceLimit (int voices)
{
    processor.getBlockRender().getVoices().getSynthesiser().setVoiceLimit (voices);
}

void ProcessorEngineHooks::setLayerTrim (int, float, float)
{
    // The listener has already stored the trim in the layer slot, which hands it on to its
    // engine layer.
}

bool ProcessorEngineHooks::isLayerInImpactMode (int layerIndex)
{
    return layerIndex >= 0 && layerIndex < numLayers
           && processor.getLayerBank().getLayerSlot (layerIndex).getLayer().getLayerMode() == 1;
}

void ProcessorEngineHooks::setLayerLengthMultiplier (int layerIndex, float multiplier)
{
    if (layerIndex >= 0 && layerIndex < numLayers)
        processor.getLayerBank().getLayerSlot (layerIndex).getLayer().setLengthMultiplier (multiplier);
}

void ProcessorEngineHooks::syncLayerParametersFromEngine (int layerIndex)
{
    processor.syncLayerParametersFromEngine (layerIndex);
}

void ProcessorEngineHooks::applyLayerContentMode (int layerIndex)
{
    processor.applyLayerContentMode (layerIndex);
}

void ProcessorEngineHooks::markLayerRecorded (int layerIndex)
{
    if (layerIndex < 0 || layerIndex >= numLayers)
        return;

    processor.getLayerBank().getLayerSlot (layerIndex).getLayer().setHasContent (0, true);
    processor.setLayerHasContent (layerIndex, true);
}

bool ProcessorEngineHooks::resetSurroundScene()
{
    // The asynchronous layout update has already reset the scene under the callback lock.
    return processor.getSurroundScene().getPanner() != nullptr;
}
