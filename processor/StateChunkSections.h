#pragma once

#include "processor/ProcessorStateStore.h"

#include <memory>
#include <mutex>

/** The state chunk's sections as the processor writes and reads them: every section of a
    save, and a restore's parameters, layers, Vortane units, control curves, output layout,
    MIDI learn and surround panner, then the settling of the restored layers. Owned by the
    state store, which sequences the calls: all of them run on the thread of the state call,
    under the store's restore lock, never on the audio thread. */
class StateChunkSections
{
public:
    StateChunkSections (CorvaneAudioProcessor& processor, ProcessorStateStore& store, const ProcessorStateStore::Links& links);
    ~StateChunkSections();

    /** The whole chunk. Not suspended: a layer being recorded is copied between two blocks. */
    void write (juce::OutputStream& out);

    void readParameters (const juce::MemoryBlock& body);
    void readLayers (const juce::MemoryBlock& body);
    void readVortane (const juce::MemoryBlock& body);
    void readControlCurves (const juce::MemoryBlock& body);
    void readOutputLayout (const juce::MemoryBlock& body);
    void readMidiLearn (const juce::MemoryBlock& body);
    void readSurroundPanner (const juce::MemoryBlock& body);
    /** The restore's end: each empty layer's engine mode and length are the restored
        parameters', and nothing the restore itself changed is left for the timer. */
    void settleRestoredLayers();

private:
    CorvaneAudioProcessor& processor;
    ProcessorStateStore& store;
    const ProcessorStateStore::Links& links;

    void writeLayerRecord (int index, const sablor::BlurLayer& layer, sablor::IByteStreamWriter& writer);
    // What the state stores of the output and the surround panner.
    juce::MemoryBlock outputLayoutSectionBody();
    juce::ValueTree surroundPannerStateTree();

    // A save's copy of a layer being recorded, allocated outside the callback lock and kept
    // for the next save; the mutex serialises saves over it. Neither is taken by the audio
    // thread or an import.
    std::mutex layerSaveCopyMutex;
    std::unique_ptr<sablor::BlurLayer> layerSaveCopy;

    JUCE_DECLARE_NON_COPYABLE (StateChunkSections)
};
