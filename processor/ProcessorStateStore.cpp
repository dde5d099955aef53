// The host's state calls: a save with the audition's held block and the timer's pending
// layer steps, and a restore with the bypass, the reset, the section handlers and the steps
// it posts to the message thread.

#include "processor/ProcessorStateStore.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "common/StartupSettings.h"
#include "persistence/PresetDirectory.h"
#include "persistence/StateChunk.h"
#include "persistence/StateSections.h"
#include "processor/EngineUpdateHooks.h"
#include "processor/LayerBank.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/PresetFileIO.h"
#include "processor/StateChunkSections.h"
#include "processor/SuspendProcessingScope.h"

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

ProcessorStateStore::ProcessorStateStore (CorvaneAudioProcessor& p, Links l)
    : processor (p), links (std::move (l)), sections (std::make_unique<StateChunkSections> (p, *this, links))
{
}

ProcessorStateStore::~ProcessorStateStore() = default;

//==============================================================================
void ProcessorStateStore::setShiftKeyReader (std::function<bool()> reader)
{
    shiftKeyReader = std::move (reader);
}

bool ProcessorStateStore::isShiftKeyDown() const
{
    return shiftKeyReader != nullptr ? shiftKeyReader() : shiftHeldNow();
}

// The held block shares the preset reference's lock: a host may save on its own thread while
// an audition starts or ends on the message thread.
void ProcessorStateStore::setHeldState (const juce::MemoryBlock& state)
{
    const juce::ScopedLock sl (presetReferenceLock);
    heldState = state;
    heldStateValid = ! state.isEmpty();
}

void ProcessorStateStore::clearHeldState()
{
    const juce::ScopedLock sl (presetReferenceLock);
    heldState.reset();
    heldStateValid = false;
}

void ProcessorStateStore::setCurrentPreset (const juce::String& name, const juce::File& file, bool modified)
{
    const juce::ScopedLock sl (presetReferenceLock);
    currentPresetName = name;
    currentPresetFile = file;
    currentPresetModified = modified;
    hasPresetReference = name.isNotEmpty() || file.getFullPathName().isNotEmpty() || modified;
}

CorvaneAudioProcessor::PresetReference ProcessorStateStore::getCurrentPreset() const
{
    const juce::ScopedLock sl (presetReferenceLock);
    return { currentPresetName, currentPresetFile, currentPresetModified, hasPresetReference };
}

juce::File ProcessorStateStore::getPresetLibraryFolder()
{
    if (auto* file = processor.getUiSettings().getUserFile())
    {
        const auto root = file->getValue ("presetLibraryRootDirectory");

        if (juce::File::isAbsolutePath (root) && ! containsParentReference (root))
            return juce::File (root);
    }

    return getDefaultPresetsDirectory();
}

void ProcessorStateStore::readCurrentPresetSection (const juce::MemoryBlock& body)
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

void ProcessorStateStore::readVortanePhasesSection (const juce::MemoryBlock& body)
{
    if (statesections::readVortanePhasesBody (body, pendingVortanePhases))
        vortanePhasesPending.store (true, std::memory_order_release);
}

//==============================================================================
void ProcessorStateStore::setPendingVortanePhases (const float (&phases)[9]) noexcept
{
    std::copy (phases, phases + 9, pendingVortanePhases);
    vortanePhasesPending.store (true, std::memory_order_release);
}

void ProcessorStateStore::clearPendingVortanePhases() noexcept
{
    std::fill (std::begin (pendingVortanePhases), std::end (pendingVortanePhases), 0.0f);
    vortanePhasesPending = false;
}

void ProcessorStateStore::takePendingVortanePhases() noexcept
{
    if (! vortanePhasesPending.load (std::memory_order_acquire))
        return;

    auto& globalPhases = processor.getModulationHub().getVortaneGlobalPhases();

    for (int i = 0; i < 9; ++i)
    {
        const auto phase = pendingVortanePhases[i];
        // NaN fails both comparisons and lands at 0, like a negative phase.
        globalPhases[i].phase = phase > 0.0f ? juce::jmin (phase, twoPi) : 0.0f;
    }

    vortanePhasesPending.store (false, std::memory_order_release);
}

//==============================================================================
void ProcessorStateStore::runOnMessageThread (std::function<void()> step)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        step();
        return;
    }

    juce::MessageManager::callAsync ([lifetime = links.lifetime, step = std::move (step)] { lifetime->runWhileAlive (step); });
}

void ProcessorStateStore::loadCleanStartPreset()
{
    // The scan the directory makes when it is constructed is the sorted list.
    PresetDirectory directory;
    const auto& presets = directory.getPresets();

    if (presets.empty())
        return;

    const auto file = presets.front().file;

    if (! loadPresetFile (file, processor))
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
            processor.setCleanStartPresetFile (file);
    });
}

std::map<juce::String, float> ProcessorStateStore::copyValuesHeldForSaves() const
{
    const std::lock_guard<std::mutex> lock (heldForSavesLock);
    return valuesHeldForSaves;
}

void ProcessorStateStore::logSkippedRestoreStep (const char* step)
{
    juce::Logger::writeToLog (juce::String ("State restore: skipped ") + step + " (not available in this build)");
}

void ProcessorStateStore::holdValueForSaves (const juce::String& parameterId, float userValue)
{
    const std::lock_guard<std::mutex> lock (heldForSavesLock);
    valuesHeldForSaves.emplace (parameterId, userValue); // the first value held is the user's
}

void ProcessorStateStore::releaseValuesHeldForSaves()
{
    const std::lock_guard<std::mutex> lock (heldForSavesLock);
    valuesHeldForSaves.clear();
}

//==============================================================================
void ProcessorStateStore::applyPendingLayerStepsUnlessRestoring()
{
    // A restore on a host thread rewrites the same layers and settles their lengths and
    // modes itself; the changes it leaves pending wait for the next tick.
    if (const juce::ScopedTryLock restoring (stateRestoreLock); restoring.isLocked())
        applyPendingLayerSteps();
}

void ProcessorStateStore::applyPendingLayerSteps()
{
    auto* hooks = links.engineHooks.load();

    for (int i = 0; i < 8; ++i)
        if (links.layers.takeLengthChange (i))
            applyPendingLayerLength (i);

    for (int i = 0; i < 8; ++i)
        if (links.layers.takeContentModeChange (i) && hooks != nullptr)
            hooks->applyLayerContentMode (i);
}

void ProcessorStateStore::applyPendingLayerLength (int i)
{
    auto* hooks = links.engineHooks.load();
    if (hooks == nullptr)
        return; // no engine layer to resize yet

    const auto multiplier = links.layers.getPendingLayerLength (i);
    const auto* hasContent = processor.getRawParameters().layerHasContent[i];

    // A filled Impact layer keeps its length: its parameters go back to the engine's.
    if (hasContent != nullptr && hasContent->load() >= 0.5f && hooks->isLayerInImpactMode (i))
    {
        hooks->syncLayerParametersFromEngine (i);
        return;
    }

    const SuspendProcessingScope suspension (processor);
    hooks->setLayerLengthMultiplier (i, multiplier);
}

void ProcessorStateStore::settlePendingLayerStepsForSave()
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> watched;

    for (int i = 0; i < numLayers; ++i)
        if (links.layers.isLengthChangePending (i) || links.layers.isContentModeChangePending (i))
            for (auto* prefix : { "content_mode_", "length_", "impact_start_position_" })
                if (auto* p = processor.getParameters().getParameter (prefix + juce::String (i + 1)))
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

//==============================================================================
void ProcessorStateStore::getStateInformation (juce::MemoryBlock& destData)
{
    processor.notifyStateSave();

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
    sections->write (out);
}

void ProcessorStateStore::setStateInformation (const void* data, int sizeInBytes)
{
    const bool standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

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
    const SuspendProcessingScope suspension (processor);

    // Units staged by a restore this one overtakes are not moved in.
    links.modulation.dropStagedVortaneDefinitions();

    struct StagingScope
    {
        ProcessorStateStore& owner;
        ~StagingScope() { owner.links.modulation.stageVortaneDefinitionsHere (false); }
    } staging { *this };

    if (! juce::MessageManager::existsAndIsCurrentThread())
        links.modulation.stageVortaneDefinitionsHere (true);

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
            case (int) StateSectionId::parameters:     sections->readParameters (body); parametersMet = true; break;
            case (int) StateSectionId::layers:         sections->readLayers (body); break;
            case (int) StateSectionId::vortane:        sections->readVortane (body); break;
            case (int) StateSectionId::controlCurves:  sections->readControlCurves (body); break;
            case (int) StateSectionId::outputLayout:   sections->readOutputLayout (body); break;
            case (int) StateSectionId::midiLearn:      sections->readMidiLearn (body); break;
            case (int) StateSectionId::surroundPanner: sections->readSurroundPanner (body); break;
            case (int) StateSectionId::vortanePhases:  readVortanePhasesSection (body); break;
            case (int) StateSectionId::currentPreset:  readCurrentPresetSection (body); break;
            default: break; // a later version's section
        }
    }

    sections->settleRestoredLayers();

    const bool complete = ! reader.failed;
    const bool tintRestored = parametersMet && ! keepGlobalParameters;

    if (! complete)
        logError ("State chunk malformed at byte " + juce::String (in.getPosition()) + " of "
                      + juce::String (sizeInBytes) + "; the sections before it were restored",
                  "State");

    // The reset stopped the test note and left the user's Play setting alone; the note starts
    // again while the setting is on, asked as it starts, since the message thread may switch it
    // off meanwhile. A host plays as soon as this returns, and the steps posted below may run
    // blocks later: a restore on a host thread starts the note here.
    const auto startTestNote = [this]
    {
        processor.getMidiInputs().startToolbarPlayIf ([this] { return processor.getToolbarPlayEnabled(); });
    };
    const bool noteStartedHere = complete && ! juce::MessageManager::existsAndIsCurrentThread();
    if (noteStartedHere)
        startTestNote();

    runOnMessageThread ([this, generation, complete, tintRestored, noteStartedHere, startTestNote]
    {
        const juce::ScopedLock stepsLock (stateRestoreLock);

        if (generation != restoreGeneration)
            return;

        links.modulation.takeStagedVortaneDefinitions();

        // The editor reads it on the message thread.
        processor.setCleanStartPresetFile (juce::File());

        if (complete)
        {
            if (tintRestored)
                processor.updateTintFromParameters();

            links.invalidateTintCache();
        }

        if (complete && ! noteStartedHere)
            startTestNote();

        processor.notifyStateRestored();
    });
}
