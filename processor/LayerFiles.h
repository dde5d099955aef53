#pragma once

#include "persistence/FileOperationResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CorvaneAudioProcessor;
class LayerBank;
class OwnerLifetime;
struct RawParameterCache;

/** The processor's layer files (".cvl"), layer copy and audio-file imports. Owns what the
    imports share: their count, the flag that stops them, the layers they are loading and the
    editors' load-error callbacks. The layer operations it needs are the bank's, which owns it. */
class LayerFiles
{
public:
    static constexpr int numLayers = 8;

    /** What preparation set, read when an import resamples and feeds the layer. */
    struct Preparation
    {
        const bool& prepared;
        const double& sampleRate;
        const int& blockSize;
    };

    LayerFiles (CorvaneAudioProcessor& processor, LayerBank& layers, const RawParameterCache& rawParameters,
                Preparation preparation, std::shared_ptr<OwnerLifetime> lifetime);

    /** Message thread. */
    FileOperationResult saveLayerFile (int layer, const juce::File& target, bool overwrite);
    /** Message thread. */
    FileOperationResult loadLayerFile (int layer, const juce::File& source);
    /** Material and sound settings of one layer onto another; nothing unless both are 0..7,
        they differ and the source holds material. Message thread. */
    void copyLayer (int from, int to);

    /** Decodes, checks, resamples and mixes an audio file to mono and captures it into the
        layer. Blocks until the material is in the layer. Any thread but the audio thread;
        every failure is returned, and those the user should see also go to the processor's
        loadErrorCallback, on the message thread (not a bad layer index, nor an import the
        destruction cancelled). */
    juce::Result loadAudioFileIntoLayer (int layer, const juce::File& file);
    /** The same on a thread of its own; the processor's destruction stops and waits for it.
        Any thread but the audio thread. */
    void loadAudioFileIntoLayerAsync (int layer, const juce::File& file);
    /** Any thread. */
    bool isLayerLoading (int layer) const noexcept { return layer >= 0 && layer < numLayers && layerLoading[layer].load(); }
    /** Imports still running (threads started by loadAudioFileIntoLayerAsync included). Any
        thread. */
    int getNumRunningImports() const noexcept { return runningImports.load(); }
    /** Formats registered at construction. */
    juce::AudioFormatManager& getAudioFormatManager() noexcept { return audioFormatManager; }
    /** The frame count an import keeps from a file of `frames` at fileRate for an engine at
        engineRate: unchanged within 0.1 Hz, else resampled and rounded up. */
    static int importedFrameCount (int frames, double fileRate, double engineRate) noexcept;
    /** The header an import accepts before it reads a sample: a rate a layer can hold, at
        least one channel, a length, and a frame the framework's readers can step through. */
    static bool isImportableHeader (const juce::AudioFormatReader& reader);
    /** False for a WAV or AIFF stream with a metadata chunk that claims more bytes than follow
        it ("bext", "smpl", "inst", "INST" or "cue " in a WAV, "INST" in an AIFF): the framework's
        readers allocate the claimed length at once (4 GB for a damaged file of a few bytes) and
        read into it whether or not they got the memory. False too for a WAV whose "axml" or
        "iXML" text the XML reader would refuse (not UTF-8 among it): the framework's reader
        parses it unguarded.
        Any other stream passes. Reads from the stream's start; any thread. */
    static bool hasReadableChunks (juce::InputStream& stream);

    /** Held by an import while it writes a block into its layer; a save holds it to copy one.
        Any thread but the audio thread. */
    std::mutex& getLayerWriteMutex() noexcept { return importMutex; }
    /** Stops the running imports and waits for them; none starts afterwards. The owner's
        destruction, on any thread. */
    void waitForImports();

    using LoadErrorCallback = std::function<void (const juce::String& title, const juce::String& message)>;
    /** An editor's load-error callback, which stands until it is removed by the id returned;
        removing it hands the failures back to the one installed before. Message thread. */
    int installLoadErrorCallback (LoadErrorCallback callback);
    /** Message thread. */
    void removeLoadErrorCallback (int id);

private:
    /** Posts (title, message) to the message thread for the load-error callback; returns the failure. */
    juce::Result postLoadError (const juce::String& title, const juce::String& message);
    /** Runs fn on the message thread (at once when already there) and waits for it; false,
        fn not run, when the wait was cancelled by the owner's destruction or gave up after
        the processor's importMessageThreadWaitMs. */
    bool runOnMessageThreadAndWait (std::function<void()> fn);
    juce::Result importAudioFile (int layer, const juce::File& file, bool alreadyCounted);

    CorvaneAudioProcessor& processor;
    LayerBank& layers;
    const RawParameterCache& rawParameters;
    const Preparation preparation;
    const std::shared_ptr<OwnerLifetime> alive;

    std::atomic<bool> layerLoading[numLayers] {};
    juce::AudioFormatManager audioFormatManager;

    // How many imports run, and the flag that stops them when the processor goes. The mutex
    // also holds a save's copy of a layer between two blocks an import writes into it.
    std::atomic<int> runningImports { 0 };
    std::atomic<bool> importsCancelled { false };
    std::mutex importMutex;
    std::condition_variable importsFinished;

    std::vector<std::pair<int, LoadErrorCallback>> installedLoadErrorCallbacks;
    int lastLoadErrorCallbackId = 0;

    JUCE_DECLARE_NON_COPYABLE (LayerFiles)
};
