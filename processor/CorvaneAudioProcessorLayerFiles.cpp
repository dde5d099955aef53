// The layer files, layer copy and audio-file imports, forwarded to the layer bank's part.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/LayerBank.h"

// The layer index and the overwrite choice go on unchecked, and the result comes back as it is, so
// the caller has to look at it to learn of a failure.
FileOperationResult CorvaneAudioProcessor::saveLayerFile (int layer, const juce::File& target, bool overwrite)
{
    return layerBank->getLayerFiles().saveLayerFile (layer, target, overwrite);
}

FileOperationResult CorvaneAudioProcessor::loadLayerFile (int layer, const juce::File& source) { return layerBank->getLayerFiles().loadLayerFile (layer, source); }
void CorvaneAudioProcessor::copyLayer (int from, int to) { layerBank->getLayerFiles().copyLayer (from, to); }

juce::Result CorvaneAudioProcessor::loadAudioFileIntoLayer (int layer, const juce::File& file)
{
    return layerBank->getLayerFiles().loadAudioFileIntoLayer (layer, file);
}

// Returns nothing, unlike loadAudioFileIntoLayer, which hands a juce::Result to its caller. Code
// that needs the outcome at the call itself must use that one.
void CorvaneAudioProcessor::loadAudioFileIntoLayerAsync (int layer, const juce::File& file)
{
    layerBank->getLayerFiles().loadAudioFileIntoLayerAsync (layer, file);
}

bool CorvaneAudioProcessor::isLayerLoading (int layer) const noexcept { return layerBank->getLayerFiles().isLayerLoading (layer); }
int CorvaneAudioProcessor::getNumRunningImports() const noexcept { return layerBank->getLayerFiles().getNumRunningImports(); }
juce::AudioFormatManager& CorvaneAudioProcessor::getAudioFormatManager() noexcept { return layerBank->getLayerFiles().getAudioFormatManager(); }
// The same mutex that makeStateStore links into the state store. A std::mutex is not recursive, so
// a thread that holds it must not call anything that locks it again.
std::mutex& CorvaneAudioProcessor::getLayerWriteMutex() noexcept { return layerBank->getLayerFiles().getLayerWriteMutex(); }

// Calls LayerFiles without an object, so unlike its neighbours it does not need the layer bank to
// exist.
int CorvaneAudioProcessor::importedFrameCount (int frames, double fileRate, double engineRate) noexcept
{
    return LayerFiles::importedFrameCount (frames, fileRate, engineRate);
}

// Keep the returned id: it is what removeLoadErrorCallback takes to identify the callback.
int CorvaneAudioProcessor::installLoadErrorCallback (LoadErrorCallback callback)
{
    return layerBank->getLayerFiles().installLoadErrorCallback (std::move (callback));
}

void CorvaneAudioProcessor::removeLoadErrorCallback (int id) { layerBank->getLayerFiles().removeLoadErrorCallback (id); }
