// The host's state calls: writing the state chunk, and restoring one with the bypass, the
// reset, the section handlers and the final steps.

#include "processor/CorvaneAudioProcessor.h"

#include "common/JuceStreamReaderAdapter.h"
#include "common/JuceStreamWriterAdapter.h"
#include "common/Log.h"
#include "common/ProductFolders.h"
#include "common/StartupSettings.h"
#include "processor/SurroundScene.h"
#include "engine/BlurLayer.h"
#include "persistence/PresetDirectory.h"
#include "persistence/StateChunk.h"
#include "persistence/StateSections.h"
#include "persistence/host/PersistedParameters.h"
#include "persistence/host/PresetFileIO.h"
#include "processor/SuspendProcessingScope.h"
#include "ui/resources/ColourTint.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

bool shiftHeldNow()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
}

bool containsParentReference (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "/\\", {});
    return parts.contains ("..");
}
} // namespace

//==============================================================================
void CorvaneAudioProcessor::setShiftKeyReader (std::function<bool()> reader)
{
    shiftKeyReader = std::move (reader);
}

bool CorvaneAudioProcessor::isShiftKeyDown() const
{
    return shiftKeyReader != nullptr ? shiftKeyReader() : shiftHeldNow();
}

// The held block shares the preset reference's lock: a host may save on its own thread while
// an audition starts or ends on the message thread.
void CorvaneAudioProcessor::setHeldState (const juce::MemoryBlock& state)
{
    const juce::ScopedLock sl (presetReferenceLock);
    heldState = state;
    heldStateValid = ! state.isEmpty();
}

void CorvaneAudioProcessor::clearHeldState()
{
    const juce::ScopedLock sl (presetReferenceLock);
    heldState.reset();
    heldStateValid = false;
}

void CorvaneAudioProcessor::setCurrentPreset (const juce::String& name, const juce::File& file, bool modified)
{
    const juce::ScopedLock sl (presetReferenceLock);
    currentPresetName = name;
    currentPresetFile = file;
    currentPresetModified = modified;
    hasPresetReference = name.isNotEmpty() || file.getFullPathName().isNotEmpty() || modified;
}

CorvaneAudioProcessor::PresetReference CorvaneAudioProcessor::getCurrentPreset() const
{
    const juce::ScopedLock sl (presetReferenceLock);
    return { currentPresetName, currentPresetFile, currentPresetModified, hasPresetReference };
}

juce::File CorvaneAudioProcessor::getPresetLibraryFolder()
{
    if (auto* file = uiSettings.getUserFile())
    {
        const auto root = file->getValue ("presetLibraryRootDirectory");

        if (juce::File::isAbsolutePath (root) && ! containsParentReference (root))
            return juce::File (root);
    }

    return getDefaultPresetsDirectory();
}

void CorvaneAudioProcessor::takePendingVortanePhases() noexcept
{
    if (! vortanePhasesPending.load (std::memory_order_acquire))
        return;

    for (int i = 0; i < 9; ++i)
    {
        const auto phase = pendingVortanePhases[i];
        // NaN fails both comparisons and lands at 0, like a negative phase.
        vortaneGlobalPhases[i].phase = phase > 0.0f ? juce::jmin (phase, twoPi) : 0.0f;
    }

    vortanePhasesPending.store (false, std::memory_order_release);
}

void CorvaneAudioProcessor::runOnMessageThread (std::function<void()> step)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        step();
        return;
    }

    juce::MessageManager::callAsync ([lifetime = alive, step = std::move (step)] { lifetime->runWhileAlive (step); });
}

void CorvaneAudioProcessor::loadCleanStartPreset()
{
    // The scan the directory makes when it is constructed is the sorted list.
    PresetDirectory directory;
    const auto& presets = directory.getPresets();

    if (presets.empty())
        return;

    const auto file = presets.front().file;

    if (! loadPresetFile (file, *this))
    {
        logError ("Failed to load clean-start preset: " + file.getFullPathName(), "CleanStart");
        return;
    }

    // After the load's own message-thread steps, which empty the reference; unless a host
    // restore has overtaken the load meanwhile.
    const auto generation = restoreGeneration;
    runOnMessageThread ([this, generation, file]
    {
        const juce::ScopedLock lock (stateRestoreLock);

        if (generation == restoreGeneration)
            cleanStartPresetFile = file;
    });
}

void CorvaneAudioProcessor::logSkippedRestoreStep (const char* step)
{
    juce::Logger::writeToLog (juce::String ("State restore: skipped ") + step + " (not available in this build)");
}

void CorvaneAudioProcessor::holdValueForSaves (const juce::String& parameterId, float userValue)
{
    const std::lock_guard<std::mutex> lock (heldForSavesLock);
    valuesHeldForSaves.emplace (parameterId, userValue); // the first value held is the user's
}

void CorvaneAudioProcessor::releaseValuesHeldForSaves()
{
    const std::lock_guard<std::mutex> lock (heldForSavesLock);
    valuesHeldForSaves.clear();
}

//==============================================================================
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    stateSaveListeners.notifyOutsideLock();

    if (! savingPreset)
    {
        const juce::ScopedLock sl (presetReferenceLock);
        if (heldStateValid)
        {
            destData = heldState;
            return;
        }
    }

    // Not suspended: hosts save while playing, and a save must not cut the sound. A restore
    // on another thread finishes first, so the save never reads what it half rewrote. A
    // layer mode or length the timer has yet to settle is settled now: otherwise the save
    // would hold the value before it, while this instance goes on with the settled one.
    const juce::ScopedLock restoreLock (stateRestoreLock);
    settlePendingLayerStepsForSave();
    juce::MemoryOutputStream out (destData, true);
    writeStateChunk (out);
}

void CorvaneAudioProcessor::settlePendingLayerStepsForSave()
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> watched;

    for (int i = 0; i < numLayers; ++i)
        if (layerLengthChanged[i].load() || layerContentModeChanged[i].load())
            for (auto* prefix : { "content_mode_", "length_", "impact_start_position_" })
                if (auto* p = parameters.getParameter (prefix + juce::String (i + 1)))
                    watched.emplace_back (p, p->getValue());

    if (watched.empty())
        return;

    applyPendingLayerSteps();

    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Off the message thread the host hears of a change only once this module's message
    // thread announces it: the value is set already, so only the host's listeners hear it.
    std::vector<juce::AudioProcessorParameter*> changed;
    for (const auto& [p, before] : watched)
        if (p->getValue() != before)
            changed.push_back (p);

    if (! changed.empty())
        runOnMessageThread ([changed]
        {
            for (auto* p : changed)
                p->setValueNotifyingHost (p->getValue());
        });
}

void CorvaneAudioProcessor::writeLayerRecord (int index, const sablor::BlurLayer& layer, sablor::IByteStreamWriter& writer)
{
    // Saves do not suspend processing. Only a layer being recorded changes under the audio
    // thread (its transport follows the record flag a block later): it is copied between two
    // blocks, as the audio thread holds the callback lock for a block, and the copy written.
    // Whatever is copied into is allocated beforehand, so a block waits only for a copy of
    // the loops, never for the allocator or the stream.
    // An import records on its own thread instead, and is held between two of its blocks.
    const bool capturing = isPrepared() && (layerRecording[index].load() || layer.getTransportMode() < 0.5f);

    const auto written = [this, index]
    {
        if (onLayerRecordWrittenForTests != nullptr)
            onLayerRecordWrittenForTests (index);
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
        const std::lock_guard<std::mutex> importing (importMutex);
        const juce::ScopedLock lock (getCallbackLock());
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

        if (betweenBlocks ([&] { return ! refuseLayerSaveCopiesForTests.load() && layerSaveCopy->copyFrom (layer); }))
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
    const auto recordSize = [&layer]
    {
        return (size_t) (60 + 12 * sablor::numBlurNodes) + 4 * (size_t) std::max (0, layer.getTotalLength());
    };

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

void CorvaneAudioProcessor::writeStateChunk (juce::OutputStream& out)
{
    StateChunkWriter writer (out);

    std::map<juce::String, float> held;
    {
        const std::lock_guard<std::mutex> lock (heldForSavesLock);
        held = valuesHeldForSaves;
    }

    writer.writeSection ((int) StateSectionId::parameters, writePersistedParameters (parameters, savingPreset, held));

    {
        juce::MemoryOutputStream layers (256);
        corvane::JuceStreamWriterAdapter adapter (layers);

        for (int i = 0; i < 8; ++i)
            if (auto* layer = getLayer (i))
                writeLayerRecord (i, *layer, adapter);

        writer.writeStateSection ((int) StateSectionId::layers, 2, layers.getData(), (int) layers.getDataSize());
    }

    // Units a restore has staged are the state until they are moved in.
    const auto* units = stagedVortaneDefinitions != nullptr ? stagedVortaneDefinitions.get() : vortaneDefinitions.get();
    writer.writeSection ((int) StateSectionId::vortane,
                         units != nullptr ? treeToXmlBytes (createVortaneDefinitionsTree (*units)) : juce::MemoryBlock());

    {
        juce::ValueTree editors[CurveRoutingState::numCurves], configs[CurveRoutingState::numCurves];
        copyCurveTrees (editors, configs);
        writer.writeSection ((int) StateSectionId::controlCurves,
                             treeToXmlBytes (statesections::buildControlCurvesTree (editors, configs)));
    }

    writer.writeSection ((int) StateSectionId::outputLayout, outputLayoutSectionBody());

    {
        juce::ValueTree root ("root");

        if (restoreSteps.writeMidiLearn != nullptr)
            restoreSteps.writeMidiLearn (root);

        writer.writeSection ((int) StateSectionId::midiLearn, treeToXmlBytes (root));
    }

    writer.writeSection ((int) StateSectionId::surroundPanner, treeToXmlBytes (surroundPannerStateTree()));

    {
        // The audio thread advances them every block.
        float phases[9];
        {
            const juce::ScopedLock lock (getCallbackLock());
            for (int i = 0; i < 9; ++i)
                phases[i] = vortaneGlobalPhases[i].phase;
        }

        writer.writeSection ((int) StateSectionId::vortanePhases, statesections::writeVortanePhasesBody (phases));
    }

    const auto reference = getCurrentPreset();

    if (! savingPreset && reference.hasReference)
        writer.writeSection ((int) StateSectionId::currentPreset,
                             statesections::writeCurrentPresetBody (
                                 { reference.name, reference.file.getFullPathName(), reference.modified }));
}

//==============================================================================
void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const bool standalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    if (! loadingPreset && (isShiftKeyDown() || (standalone && startup::isStartupNoRestore())))
        return;

    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    StateChunkReader reader (in);
    juce::String identifier;
    int version = 0;

    if (! reader.readStateHeader (identifier, version) || identifier != statechunk::formatId)
        return;

    // A state of the host's own replaces the user's: the block an audition holds for the host
    // no longer stands for it, and the audition ends when it hears of the restore.
    if (! loadingPreset)
        clearHeldState();

    // A preview running now is dropped: the restored values are the user's.
    releaseValuesHeldForSaves();

    const juce::ScopedLock restoreLock (stateRestoreLock);
    const auto generation = ++restoreGeneration;

    // A host may restore on its own thread while audio runs: the audio thread must never
    // render from layers, routing or panner state half rewritten.
    const SuspendProcessingScope suspension (*this);

    const bool toolbarPlayWasOn = toolbarPlayOwed >= 0 ? toolbarPlayOwed == 1 : getToolbarPlayEnabled();
    toolbarPlayOwed = toolbarPlayWasOn ? 1 : 0;

    // Units staged by a restore this one overtakes are not moved in.
    stagedVortaneDefinitions.reset();
    vortaneUnitsStaged.store (false);

    struct StagingScope
    {
        CorvaneAudioProcessor& owner;
        ~StagingScope() { owner.stageVortaneDefinitionsHere (false); }
    } staging { *this };

    if (! juce::MessageManager::existsAndIsCurrentThread())
        stageVortaneDefinitionsHere (true);

    if (restoreSteps.resetToCleanState != nullptr)
        restoreSteps.resetToCleanState();
    else
        logSkippedRestoreStep ("the clean reset");

    bool parametersMet = false;
    StateSectionHeader header;
    juce::MemoryBlock body;

    while (reader.readStateSection (header, body))
    {
        switch (header.id)
        {
            case (int) StateSectionId::parameters:     readParametersSection (body); parametersMet = true; break;
            case (int) StateSectionId::layers:         readLayersSection (body); break;
            case (int) StateSectionId::vortane:        readVortaneSection (body); break;
            case (int) StateSectionId::controlCurves:  readControlCurvesSection (body); break;
            case (int) StateSectionId::outputLayout:   readOutputLayoutSection (body); break;
            case (int) StateSectionId::midiLearn:      readMidiLearnSection (body); break;
            case (int) StateSectionId::surroundPanner: readSurroundPannerSection (body); break;
            case (int) StateSectionId::vortanePhases:  readVortanePhasesSection (body); break;
            case (int) StateSectionId::currentPreset:  readCurrentPresetSection (body); break;
            default: break; // a later version's section
        }
    }

    settleRestoredLayers();

    const bool complete = ! reader.failed;
    const bool tintRestored = parametersMet && ! keepGlobalParameters;

    if (! complete)
        logError ("State chunk malformed at byte " + juce::String (in.getPosition()) + " of "
                      + juce::String (sizeInBytes) + "; the sections before it were restored",
                  "State");

    runOnMessageThread ([this, generation, complete, tintRestored, toolbarPlayWasOn]
    {
        const juce::ScopedLock stepsLock (stateRestoreLock);

        if (generation != restoreGeneration)
            return;

        toolbarPlayOwed = -1;
        takeStagedVortaneDefinitions();

        // The editor reads it on the message thread.
        cleanStartPresetFile = juce::File();

        if (complete)
        {
            if (tintRestored)
                updateTintFromParameters();

            invalidateTintCache();
        }

        // The reset stored the toolbar Play setting as off; the user's choice stands.
        if (toolbarPlayWasOn)
        {
            if (! getToolbarPlayEnabled())
                setToolbarPlayEnabled (true);

            if (complete)
                setToolbarPlayActive (true);
        }

        notifyStateRestored();
    });
}

//==============================================================================
void CorvaneAudioProcessor::readParametersSection (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    applyPersistedParameters (parameters, tree, keepGlobalParameters);

    for (auto& recording : layerRecording)
        recording.store (false);

    if (restoreSteps.refreshVoiceLayerFlags != nullptr)
        restoreSteps.refreshVoiceLayerFlags (-1);
    else
        logSkippedRestoreStep ("the voices' layer flags");
}

void CorvaneAudioProcessor::readLayersSection (const juce::MemoryBlock& body)
{
    if (body.isEmpty())
        return;

    auto setHasContent = [this] (int layer, bool hasContent)
    {
        if (restoreSteps.setLayerHasContent != nullptr)
            restoreSteps.setLayerHasContent (layer, hasContent);
    };

    if (restoreSteps.setLayerHasContent == nullptr)
        logSkippedRestoreStep ("the layers' content flags");

    if (engineHooks.load() == nullptr)
        logSkippedRestoreStep ("the layer parameters' sync from the engine layers");

    juce::MemoryInputStream in (body, false);
    corvane::JuceStreamReaderAdapter reader (in);

    try
    {
        for (int i = 0; i < 8; ++i)
        {
            auto* layer = getLayer (i);

            if (layer == nullptr)
                continue;

            layerSlots[i].clear(); // the content and the channel filters' history
            setHasContent (i, false);

            // The record states its own size; one running past the section is damaged.
            const auto recordStart = in.getPosition();
            const auto recordSize = in.getNumBytesRemaining() >= 4 ? in.readInt() : -1;
            in.setPosition (recordStart);

            if (recordSize < 0 || recordSize > in.getNumBytesRemaining() - 4)
                throw std::runtime_error ("layer " + std::to_string (i + 1) + " record runs past the section");

            layer->readFrom (reader);

            if (auto* hooks = engineHooks.load())
            {
                // Material keeps the length it was recorded at, so the record's settings
                // stand. An empty layer's record may predate a change the timer had not yet
                // applied when it was saved; the parameters restored above stand there.
                if (layer->hasContent (0))
                {
                    hooks->syncLayerParametersFromEngine (i);
                }
                else if (auto* length = parameters.getRawParameterValue ("length_" + juce::String (i + 1)))
                {
                    // The parameter's range conversion may differ from the record in the last
                    // bits; then the record's value is kept, so a round trip writes it again.
                    const auto wanted = length->load();
                    pendingLayerLength[i].store (wanted);
                    layerLengthChanged[i].store (false);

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
            layerSlots[j].clear();
            setHasContent (j, false);
        }
    }
}

void CorvaneAudioProcessor::settleRestoredLayers()
{
    // The chunk's values stand as they are: the timer would otherwise apply the restored
    // modes later and move the lengths the chunk holds (a restored Impact layer to its
    // longest), which the instance that saved them never did.
    for (int i = 0; i < numLayers; ++i)
    {
        layerLengthChanged[i].store (false);
        layerContentModeChanged[i].store (false);

        auto& engineLayer = layerSlots[i].getLayer();
        if (engineLayer.hasContent (0))
            continue; // the record's mode and length, to which its parameters were synced

        const auto* mode = rawParameters.contentMode[i];
        const auto* length = parameters.getRawParameterValue ("length_" + juce::String (i + 1));
        const int want = mode != nullptr && mode->load() >= 0.5f ? 1 : 0;

        // The Blur length to go back to is not in the chunk.
        savedBlurLengthValid[i] = false;
        pendingLayerLength[i].store (length != nullptr ? length->load() : engineLayer.getLengthMultiplier());

        if (length != nullptr && std::abs (length->load() - engineLayer.getLengthMultiplier()) > 1.0e-4f)
            if (auto* hooks = engineHooks.load())
                hooks->setLayerLengthMultiplier (i, length->load());

        engineLayer.setLayerMode (want);
    }
}

void CorvaneAudioProcessor::readVortaneSection (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    try
    {
        // In place: the editor's tabs hold references to the units.
        auto restored = restoreVortaneDefinitionsFromTree (tree);
        writableVortaneDefinitions() = std::move (restored);
    }
    catch (const std::exception&)
    {
        return;
    }

    try
    {
        rebuildModulationRouting();
    }
    catch (const std::exception&)
    {
    }
}

void CorvaneAudioProcessor::readControlCurvesSection (const juce::MemoryBlock& body)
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
            setCurveTrees (i, curve.getChildWithName ("CurveEditor"), curve.getChildWithName ("CurveConfig"));
        }
        catch (const std::exception&)
        {
        }
    }
}

void CorvaneAudioProcessor::readOutputLayoutSection (const juce::MemoryBlock& body)
{
    int width = 0;

    if (statesections::readOutputLayoutOverrideWidth (body, width))
        setUserOutputLayoutBusWidth (width);
}

void CorvaneAudioProcessor::readMidiLearnSection (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid())
        return;

    if (restoreSteps.restoreMidiLearn != nullptr)
        restoreSteps.restoreMidiLearn (tree);
    else
        logSkippedRestoreStep ("the MIDI-learn bindings");
}

void CorvaneAudioProcessor::readVortanePhasesSection (const juce::MemoryBlock& body)
{
    if (statesections::readVortanePhasesBody (body, pendingVortanePhases))
        vortanePhasesPending.store (true, std::memory_order_release);
}

void CorvaneAudioProcessor::readCurrentPresetSection (const juce::MemoryBlock& body)
{
    statesections::CurrentPreset preset;

    if (! statesections::readCurrentPresetBody (body, preset))
        return;

    // The chunk may come from anyone's project: its name is kept, but its file only when it
    // lies inside the preset library, since saving writes to the current preset's file.
    juce::File file;

    if (juce::File::isAbsolutePath (preset.file) && ! containsParentReference (preset.file))
    {
        const juce::File candidate (preset.file);

        if (candidate.isAChildOf (getPresetLibraryFolder()))
            file = candidate;
    }

    setCurrentPreset (preset.name, file, preset.modified);
}

//==============================================================================
// The output and the surround panner as the state sees them.

juce::MemoryBlock CorvaneAudioProcessor::outputLayoutSectionBody()
{
    return statesections::writeOutputLayoutBody (getCurrentOutputChannelCount(), (int) getCurrentLayoutType(),
                                                 getUserOutputLayout().busChannelCount);
}

juce::ValueTree CorvaneAudioProcessor::surroundPannerStateTree()
{
    std::vector<statesections::PannerInput> inputs;

    if (auto* panner = getSurroundPanner())
    {
        const auto& live = panner->getLiveInputs (getPannerScene());
        const int count = juce::jlimit (0, (int) sablor::maxPannerInputs, (int) live.activeInputCount);

        for (int i = 0; i < count; ++i)
        {
            const auto& input = live.inputs[i];
            inputs.push_back ({ live.identities[i].kind == sablor::PannerInputIdentity::delay, live.identities[i].key,
                                input.x, input.y, input.z, input.enabled });
        }
    }

    return statesections::buildSurroundPannerTree (inputs, getZOrderTree());
}

void CorvaneAudioProcessor::readSurroundPannerSection (const juce::MemoryBlock& body)
{
    const auto tree = xmlBytesToTree (body);

    if (! tree.isValid() || ! tree.hasType ("SurroundPannerState"))
        return;

    // Kept for a panner that does not exist yet, or for the host's speakers to become known.
    getSurroundScene().getStoredState().store (tree);

    if (applySurroundPannerState (tree))
        getSurroundScene().setRestored (true);
}
