// The layer files, layer copy and audio-file imports, forwarded to their part.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/LayerFiles.h"

FileOperationResult CorvaneAudioProcessor::saveLayerFile (int layer, const juce::File& target, bool overwrite)
{
    return layerFiles->saveLayerFile (layer, target, overwrite);
}

FileOperationResult CorvaneAudioProcessor::loadLayerFile (int layer, const juce::File& source) { return layerFiles->loadLayerFile (layer, source); }
void CorvaneAudioProcessor::copyLayer (int from, int to) { layerFiles->copyLayer (from, to); }

juce::Result CorvaneAudioProcessor::loadAudioFileIntoLayer (int layer, const juce::File& file)
{
    return layerFiles->loadAudioFileIntoLayer (layer, file);
}

void CorvaneAudioProcessor::loadAudioFileIntoLayerAsync (int layer, const juce::File& file)
{
    layerFiles->loadAudioFileIntoLayerAsync (layer, file);
}

bool CorvaneAudioProcessor::isLayerLoading (int layer) const noexcept { return layerFiles->isLayerLoading (layer); }
int CorvaneAudioProcessor::getNumRunningImports() const noexcept { return layerFiles->getNumRunningImports(); }
juce::AudioFormatManager& CorvaneAudioProcessor::getAudioFormatManager() noexcept { return layerFiles->getAudioFormatManager(); }
std::mutex& CorvaneAudioProcessor::getLayerWriteMutex() noexcept { return layerFiles->getLayerWriteMutex(); }

int CorvaneAudioProcessor::importedFrameCount (int frames, double fileRate, double engineRate) noexcept
{
    return LayerFiles::importedFrameCount (frames, fileRate, engineRate);
}

int CorvaneAudioProcessor::installLoadErrorCallback (LoadErrorCallback callback)
{
    return layerFiles->installLoadErrorCallback (std::move (callback));
}

void CorvaneAudioProcessor::removeLoadErrorCallback (int id) { layerFiles->removeLoadErrorCallback (id); }

void CorvaneAudioProcessor::dropPendingLayerSteps (int layer) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    layerLengthChanged[layer].store (false);
    layerContentModeChanged[layer].store (false);
}
