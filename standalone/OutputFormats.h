#pragma once

#include "standalone/StandaloneJuce.h"

#include <optional>

/** One of the output layouts the program offers for the processor's main output. */
struct OutputFormat
{
    const char* name;
    juce::AudioChannelSet (*makeChannelSet)();
};

/** The 27 formats in layout-type order; the dialog's item id of entry i is i + 1. */
int getNumOutputFormats() noexcept;
const OutputFormat& getOutputFormat (int index);

/** The first entry named exactly `name`. */
std::optional<int> findOutputFormatByName (const juce::String& name);
/** The first entry whose set equals `set`. */
std::optional<int> findOutputFormatBySet (const juce::AudioChannelSet& set);

/** "5.1 (5 of 6 channels used)": the LFE does not count as used. */
juce::String outputFormatItemText (const OutputFormat& format);

/** Puts `set` on the processor's main output if the processor accepts it; false (and the
    processor unchanged) otherwise. Message thread, with the processor detached from audio. */
bool applyOutputLayoutToProcessor (juce::AudioProcessor& processor, const juce::AudioChannelSet& set);

/** Switches on at least `numChannels` outputs of the current device (never fewer than are
    on); a refusal is logged. */
void reopenDeviceWithOutputChannels (juce::AudioDeviceManager& deviceManager, int numChannels);

/** "corvaneOutputLayout_" and the channel count. */
juce::String outputLayoutSettingKey (int numChannels);

/** The stored format for a device with this many outputs: the widest per-count key the
    device can carry, else the plain "corvaneOutputLayout" key. No value for an empty or
    unknown name. */
std::optional<int> findStoredOutputFormat (juce::PropertySet& settings, int deviceOutputChannels);

/** Applies the stored format to the holder's processor and widens its device to match. */
void restoreOutputLayout (juce::StandalonePluginHolder& holder, juce::PropertySet* settings);
