// The state chunk's sections: writing each, with the copy of a layer being recorded, and
// reading each into the processor, then the settling of the restored layers.

#include "processor/StateChunkSections.h"

#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"
#include "common/Log.h"
#include "engine/BlurLayer.h"
#include "engine/BlurLayerRecordSize.h"
#include "persistence/StateChunk.h"
#include "persistence/StateSections.h"
#include "processor/EngineUpdateHooks.h"
#include "processor/LayerBank.h"
#include "processor/ModulationHub.h"
#include "processor/PersistedParameters.h"
#include "processor/SurroundScene.h"
#include "processor/OutputBusLayout.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

StateChunkSections::StateChunkSections (CorvaneAudioProcessor& p, ProcessorStateStore& s, const ProcessorStateStore::Links& l)
    : processor (p), store (s), links (l)
{
}

StateChunkSections::~StateChunkSections() = default;

//==============================================================================
void StateChunkSections::writeLayerRecord (int index, const sablor::BlurLayer& layer, sablor::IByteStreamWriter& writer)
{
    // Saves do not suspend processing. Only a layer being recorded changes under the audio
    // thread (its transport follows the record flag a block later): it is copied between two
    // blocks, as the audio thread holds the callback lock for a block, and the copy written.
    // Whatever is copied into is allocated beforehand, so a block waits only for a copy of
    // the loops, never for the allocator or the stream.
    // An import records on its own thread instead, and is held between two of its blocks.
    const bool capturing = processor.isPrepared() && (links.layers.isLayerRecording (index, std::memory_order_seq_cst) || layer.getTransportMode() < 0.5f);

    const auto written = [this, index]
    {
        if (processor.onLayerRecordWrittenForTests != nullptr)
            processor.onLayerRecordWrittenForTests (index);
    };

    if (! capturing)
    {
        written();
        layer.writeTo (writer);
        return;
    }

    const std::lock_guard<std::mutex> saving (layerSaveCopyMutex);

    const auto betweenBlocks = [this] (auto&& step)
    {
        const std::lock_guard<std::mutex> importing (links.importMutex);
        const juce::ScopedLock lock (processor.getCallbackLock());
        return step();
    };

    // The copy kept from the last save, or a new one where it does not fit this layer.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            if (layerSaveCopy == nullptr || attempt > 0)
            {
                layerSaveCopy.reset();
                auto fresh = std::make_unique<sablor::BlurLayer>();
                fresh->prepare (layer.getSampleRate());
                layerSaveCopy = std::move (fresh);
            }
        }
        catch (const std::bad_alloc&)
        {
            break;
        }

        if (betweenBlocks ([&] { return ! processor.refuseLayerSaveCopiesForTests.load() && layerSaveCopy->copyFrom (layer); }))
        {
            written();
            layerSaveCopy->writeTo (writer);
            return;
        }
    }

    // No copy of the layer: its record, which is smaller, goes into memory reserved for it,
    // and from there into the chunk. Should even that not be had, the chunk could not hold
    // the record either, and the save fails as any allocation in it does; a record written
    // without its loops would lose them silently.
    layerSaveCopy.reset();
    const auto recordSize = [&layer] { return (size_t) sablor::layerRecordSize (layer); };

    for (;;)
    {
        // The audio thread sets the loops' lengths, so they are read between blocks too.
        const auto capacity = betweenBlocks (recordSize);
        juce::HeapBlock<char> record (capacity);
        juce::MemoryOutputStream fixed (record.get(), capacity);
        corvane::JuceStreamWriterAdapter recordWriter (fixed);

        // Taken again at the new size should the lengths have changed in between.
        const bool fits = betweenBlocks ([&]
        {
            if (recordSize() > capacity)
                return false;

            layer.writeTo (recordWriter);
            return true;
        });

        if (! fits)
            continue;

        written();
        for (size_t i = 0; i + 4 <= fixed.getDataSize(); i += 4)
            writer.writeInt ((int32_t) juce::ByteOrder::littleEndianInt (record.get() + i));

        return;
    }
}

void StateChunkSections::write (juce::OutputStream& out)
{
    StateChunkWriter writer (out);

    const auto held = store.copyValuesHeldForSaves();

    writer.writeSection ((int) StateSectionId::parameters, writePersistedParameters (processor.getParameters(), store.isSavingPreset(), held));

    {
        juce::MemoryOutputStream layers (256);
        corvane::JuceStreamWriterAdapter adapter (layers);

        for (int i = 0; i < 8; ++i)
            if (auto* layer = processor.getLayer (i))
                writeLayerRecord (i, *layer, adapter);

        writer.writeStateSection ((int) StateSectionId::layers, 2, layers.getData(), (int) layers.getDataSize());
    }

    // Units a restore has staged are the state until they are moved in.
    writer.writeSection ((int) StateSectionId::vortane,
                         treeToXmlBytes (createVortaneDefinitionsTree (links.modulation.getUnitsForSave())));

    {
        juce::ValueTree editors[CurveRoutingState::numCurves], configs[CurveRoutingState::numCurves];
        processor.getModulationHub().copyCurveTrees (editors, configs);
        writer.writeSection ((int) StateSectionId::controlCurves,
                             treeToXmlBytes (statesections::buildControlCurvesTree (editors, configs)));
    }

    writer.writeSection ((int) StateSectionId::outputLayout, outputLayoutSectionBody());

    {
        juce::ValueTree root ("root");
        const auto& steps = store.getRestoreSteps();

        if (steps.writeMidiLearn != nullptr)
            steps.writeMidiLearn (root);

        writer.writeSection ((int) StateSectionId::midiLearn, treeToXmlBytes (root));
    }

    writer.writeSection ((int) StateSectionId::surroundPanner, treeToXmlBytes (surroundPannerStateTree()));

    {
        // The audio thread advances them every block.
        float phases[9];
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            const auto& globalPhases = processor.getModulationHub().getVortaneGlobalPhases();
            for (int i = 0; i < 9; ++i)
                phases[i] = globalPhases[i].phase;
        }

        writer.writeSection ((int) StateSectionId::vortanePhases, statesections::writeVortanePhasesBody (phases));
    }

    const auto reference = store.getCurrentPreset();

    if (! store.isSavingPreset() && reference.hasReference)
        writer.writeSection ((int) StateSectionId::currentPreset,
                             statesections::writeCurrentPresetBody (
                                 { reference.name, reference.file.getFullPathName(), reference.modified }));
}

//==============================================================================
void StateChunkSections::readParameters (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    applyPersistedParameters (processor.getParameters(), tree, store.keepsGlobalParameters());

    links.layers.clearRecordFlags();

    if (const auto& steps = store.getRestoreSteps(); steps.refreshVoiceLayerFlags != nullptr)
        steps.refreshVoiceLayerFlags (-1);
    else
        ProcessorStateStore::logSkippedRestoreStep ("the voices' layer flags");
}

void StateChunkSections::readLayers (const juce::MemoryBlock& body)
{
    if (body.isEmpty())
        return;

    const auto& steps = store.getRestoreSteps();
    auto setHasContent = [&steps] (int layer, bool hasContent)
    {
        if (steps.setLayerHasContent != nullptr)
            steps.setLayerHasContent (layer, hasContent);
    };

    if (steps.setLayerHasContent == nullptr)
        ProcessorStateStore::logSkippedRestoreStep ("the layers' content flags");

    if (links.engineHooks.load() == nullptr)
        ProcessorStateStore::logSkippedRestoreStep ("the layer parameters' sync from the engine layers");

    juce::MemoryInputStream in (body, false);
    corvane::JuceStreamReaderAdapter reader (in);

    try
    {
        for (int i = 0; i < 8; ++i)
        {
            auto* layer = processor.getLayer (i);

            if (layer == nullptr)
                continue;

            processor.getLayerBank().getLayerSlot (i).clear(); // the content and the channel filters' history
            setHasContent (i, false);

            // The record states its own size; one running past the section is damaged.
            const auto recordStart = in.getPosition();
            const auto recordSize = in.getNumBytesRemaining() >= 4 ? in.readInt() : -1;
            in.setPosition (recordStart);

            if (recordSize < 0 || recordSize > in.getNumBytesRemaining() - 4)
                throw std::runtime_error ("layer " + std::to_string (i + 1) + " record runs past the section");

            layer->readFrom (reader);

            if (auto* hooks = links.engineHooks.load())
            {
                // Material keeps the length it was recorded at, so the record's settings
                // stand. An empty layer's record may predate a change the timer had not yet
                // applied when it was saved; the parameters restored above stand there.
                if (layer->hasContent (0))
                {
                    hooks->syncLayerParametersFromEngine (i);
                }
                else if (auto* length = processor.getParameters().getRawParameterValue ("length_" + juce::String (i + 1)))
                {
                    // The parameter's range conversion may differ from the record in the last
                    // bits; then the record's value is kept, so a round trip writes it again.
                    const auto wanted = length->load();
                    links.layers.settlePendingLayerLength (i, wanted);

                    if (std::abs (wanted - layer->getLengthMultiplier()) > 1.0e-4f)
                        hooks->setLayerLengthMultiplier (i, wanted);
                }
            }

            setHasContent (i, layer->hasContent (0));
        }
    }
    catch (const std::exception& e)
    {
        logError (juce::String ("Layer records could not be read: ") + e.what(), "State");

        for (int j = 0; j < 8; ++j)
        {
            processor.getLayerBank().getLayerSlot (j).clear();
            setHasContent (j, false);
        }
    }
}

void StateChunkSections::settleRestoredLayers()
{
    // The chunk's values stand as they are: the timer would otherwise apply the restored
    // modes later and move the lengths the chunk holds (a restored Impact layer to its
    // longest), which the instance that saved them never did.
    for (int i = 0; i < ProcessorStateStore::numLayers; ++i)
    {
        links.layers.dropPendingLayerSteps (i);

        auto& engineLayer = processor.getLayerBank().getLayerSlot (i).getLayer();
        if (engineLayer.hasContent (0))
            continue; // the record's mode and length, to which its parameters were synced

        const auto* mode = processor.getRawParameters().contentMode[i];
        const auto* length = processor.getParameters().getRawParameterValue ("length_" + juce::String (i + 1));
        const int want = mode != nullptr && mode->load() >= 0.5f ? 1 : 0;

        // The Blur length to go back to is not in the chunk.
        links.layers.forgetSavedBlurLength (i);
        links.layers.setPendingLayerLength (i, length != nullptr ? length->load() : engineLayer.getLengthMultiplier());

        if (length != nullptr && std::abs (length->load() - engineLayer.getLengthMultiplier()) > 1.0e-4f)
            if (auto* hooks = links.engineHooks.load())
                hooks->setLayerLengthMultiplier (i, length->load());

        engineLayer.setLayerMode (want);
    }
}

void StateChunkSections::readVortane (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    try
    {
        // In place: the editor's tabs hold references to the units.
        auto restored = restoreVortaneDefinitionsFromTree (tree);
        links.modulation.writableVortaneDefinitions() = std::move (restored);
    }
    catch (const std::exception&)
    {
        return;
    }

    try
    {
        processor.getModulationHub().rebuildModulationRouting();
    }
    catch (const std::exception&)
    {
    }
}

void StateChunkSections::readControlCurves (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    const int count = juce::jmin (tree.getNumChildren(), CurveRoutingState::numCurves);

    for (int i = 0; i < count; ++i)
    {
        try
        {
            const auto curve = tree.getChild (i);
            processor.setCurveTrees (i, curve.getChildWithName ("CurveEditor"), curve.getChildWithName ("CurveConfig"));
        }
        catch (const std::exception&)
        {
        }
    }
}

void StateChunkSections::readOutputLayout (const juce::MemoryBlock& body)
{
    int width = 0;

    if (statesections::readOutputLayoutOverrideWidth (body, width))
        processor.getOutputBusLayout().setUserOutputLayoutBusWidth (width);
}

void StateChunkSections::readMidiLearn (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    if (const auto& steps = store.getRestoreSteps(); steps.restoreMidiLearn != nullptr)
        steps.restoreMidiLearn (tree);
    else
        ProcessorStateStore::logSkippedRestoreStep ("the MIDI-learn bindings");
}

//==============================================================================
// The output and the surround panner as the state sees them.

juce::MemoryBlock StateChunkSections::outputLayoutSectionBody()
{
    return statesections::writeOutputLayoutBody (processor.getOutputBusLayout().getCurrentOutputChannelCount(), (int) processor.getOutputBusLayout().getCurrentLayoutType(),
                                                 processor.getOutputBusLayout().getUserOutputLayout().busChannelCount);
}

juce::ValueTree StateChunkSections::surroundPannerStateTree()
{
    std::vector<statesections::PannerInput> inputs;

    if (auto* panner = processor.getSurroundScene().getPanner())
    {
        const auto& live = panner->getLiveInputs (processor.getSurroundScene().getScene());
        const int count = juce::jlimit (0, (int) sablor::maxPannerInputs, (int) live.activeInputCount);

        for (int i = 0; i < count; ++i)
        {
            const auto& input = live.inputs[i];
            inputs.push_back ({ live.identities[i].kind == sablor::PannerInputIdentity::delay, live.identities[i].key,
                                input.x, input.y, input.z, input.enabled });
        }
    }

    return statesections::buildSurroundPannerTree (inputs, processor.getSurroundScene().getZOrderTree());
}

void StateChunkSections::readSurroundPanner (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid() || ! tree.hasType ("SurroundPannerState"))
        return;

    // Kept for a panner that does not exist yet, or for the host's speakers to become known.
    processor.getSurroundScene().getStoredState().store (tree);

    if (processor.applySurroundPannerState (tree))
        processor.getSurroundScene().setRestored (true);
}
