/*
 * Saves and restores the processor's state as a preset file. Saving and loading suspend processing
 * and raise a flag in the state store for as long as they run, then leave the content to the two
 * body functions. Those neither suspend nor set flags, so a direct caller has to arrange both.
 */
#include "processor/PresetFileIO.h"

#include "persistence/FileFraming.h"
#include "persistence/StateChunk.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SuspendProcessingScope.h"
#include "processor/ProcessorStateStore.h"

namespace
{
/** Whether the bytes begin with this instrument's state identifier and a version. */
bool isOwnStateChunk (const juce::MemoryBlock& state)
{
    // The stream reads the block in place instead of copying it, so the block must outlive it.
    juce::MemoryInputStream in (state, false);
    StateChunkReader reader (in);
    juce::String identifier;
    int version = 0;
    return reader.readStateHeader (identifier, version) && identifier == statechunk::formatId;
}
} // namespace

// The destructor sets false rather than the earlier value, so scopes of one kind should not be
// nested on one processor.
SavingPresetScope::SavingPresetScope (CorvaneAudioProcessor& p) : processor (p) { processor.getStateStore().setSavingPreset (true); }
SavingPresetScope::~SavingPresetScope() { processor.getStateStore().setSavingPreset (false); }

LoadingPresetScope::LoadingPresetScope (CorvaneAudioProcessor& p) : processor (p) { processor.getStateStore().setLoadingPreset (true); }
LoadingPresetScope::~LoadingPresetScope() { processor.getStateStore().setLoadingPreset (false); }

//==============================================================================
bool writePresetFileBody (juce::OutputStream& out, CorvaneAudioProcessor& processor, const PresetMetadata& metadata)
{
    // The header and metadata must precede the state, and a failure here ends the body before the
    // state is requested.
    if (! presetfile::writeHeaderAndMetadata (out, metadata))
        return false;

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return presetfile::writeState (out, state);
}

bool readPresetFileBody (juce::InputStream& in, CorvaneAudioProcessor& processor)
{
    juce::MemoryBlock state;

    if (! presetfile::readState (in, state))
        return false;

    // Another product's state would be ignored by the processor; that is a failed load.
    if (! isOwnStateChunk (state))
        return false;

    // This call returns nothing, so true means that the state was recognised and handed over.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

bool savePresetFile (const juce::File& file, CorvaneAudioProcessor& processor, const PresetMetadata& metadata)
{
    // Locals are destroyed in reverse order: the flag is cleared first, and processing resumes
    // after that, on failure as well.
    const SuspendProcessingScope suspension (processor);
    const SavingPresetScope saving (processor);

    // A body that fails leaves any earlier file as it was.
    return fileframing::writeThroughTemporaryFile (
               file, [&] (juce::OutputStream& out) { return writePresetFileBody (out, processor, metadata); },
               "Error writing preset")
        .ok;
}

bool loadPresetFile (const juce::File& file, CorvaneAudioProcessor& processor)
{
    // Checked before suspending, so a wrong file does not interrupt processing.
    if (! file.existsAsFile() || ! isPresetFile (file))
        return false;

    const SuspendProcessingScope suspension (processor);
    const LoadingPresetScope loading (processor);

    juce::FileInputStream in (file);
    return in.openedOk() && readPresetFileBody (in, processor);
}
