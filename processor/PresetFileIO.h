#pragma once

#include "persistence/PresetFile.h"

class CorvaneAudioProcessor;

/** Writes the processor's current state as a preset, through a uniquely named temporary file
    beside the target that then replaces it; creates the target's folder. Processing is
    suspended meanwhile. True when the file was written and is in place. */
bool savePresetFile (const juce::File& file, CorvaneAudioProcessor& processor, const PresetMetadata& metadata);

/** Restores a preset into the processor, keeping the global parameters; never bypassed.
    False, with nothing changed, for a missing file, a folder, a file that is not a preset, a
    bad layout, or an embedded state that is not this instrument's. */
bool loadPresetFile (const juce::File& file, CorvaneAudioProcessor& processor);

/** The file body: header, metadata and the state as the processor writes it for a preset. */
bool writePresetFileBody (juce::OutputStream& out, CorvaneAudioProcessor& processor, const PresetMetadata& metadata);
/** Checks the body and hands its state to the processor; see loadPresetFile. */
bool readPresetFileBody (juce::InputStream& in, CorvaneAudioProcessor& processor);

/** Sets the processor's saving-preset flag for its lifetime. */
class SavingPresetScope
{
public:
    explicit SavingPresetScope (CorvaneAudioProcessor& p);
    ~SavingPresetScope();

private:
    CorvaneAudioProcessor& processor;
    JUCE_DECLARE_NON_COPYABLE (SavingPresetScope)
};

/** Sets the processor's loading-preset and keep-globals flags for its lifetime. */
class LoadingPresetScope
{
public:
    explicit LoadingPresetScope (CorvaneAudioProcessor& p);
    ~LoadingPresetScope();

private:
    CorvaneAudioProcessor& processor;
    JUCE_DECLARE_NON_COPYABLE (LoadingPresetScope)
};
