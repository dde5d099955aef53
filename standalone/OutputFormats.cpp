/*
 * Turns the processor's channel layouts into a table of output formats and brings a stored choice
 * back to the processor and the audio device. On restore, the device's output count selects a
 * settings key, the name stored there gives a table index, and the index gives a channel set. The
 * processor gets that set first, and the device is widened only if the processor took it.
 */
#include "standalone/OutputFormats.h"

#include "common/Log.h"
#include "engine/ChannelLayouts.h"

#include <array>

namespace
{
    std::array<OutputFormat, sablor::numChannelLayoutTypes> makeTable()
    {
        // Built from the layout table, so the program offers exactly the layouts the
        // processor knows, in its order.
        std::array<OutputFormat, sablor::numChannelLayoutTypes> table {};
        const auto rows = sablor::getChannelLayoutTable();

        for (int i = 0; i < rows.numRows; ++i)
            table[(size_t) i] = { sablor::channelLayoutDisplayName (rows.rows[i].type), rows.rows[i].makeChannelSet };

        return table;
    }

    const auto& table()
    {
        // Built on the first call and kept, so references from getOutputFormat stay valid.
        static const auto formats = makeTable();
        return formats;
    }

    // Counts the outputs the device has, not those switched on. The 0 for no open device makes
    // findStoredOutputFormat skip the per-count keys.
    int countDeviceOutputs (juce::AudioDeviceManager& deviceManager)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
            return device->getOutputChannelNames().size();

        return 0;
    }
}

int getNumOutputFormats() noexcept { return sablor::numChannelLayoutTypes; }

const OutputFormat& getOutputFormat (int index)
{
    jassert (juce::isPositiveAndBelow (index, getNumOutputFormats()));
    // With assertions off, a bad index is clamped: -1 gives entry 0.
    return table()[(size_t) juce::jlimit (0, getNumOutputFormats() - 1, index)];
}

std::optional<int> findOutputFormatByName (const juce::String& name)
{
    for (int i = 0; i < getNumOutputFormats(); ++i)
        if (name == getOutputFormat (i).name)
            return i;

    return std::nullopt;
}

std::optional<int> findOutputFormatBySet (const juce::AudioChannelSet& set)
{
    for (int i = 0; i < getNumOutputFormats(); ++i)
        if (getOutputFormat (i).makeChannelSet() == set)
            return i;

    return std::nullopt;
}

juce::String outputFormatItemText (const OutputFormat& format)
{
    const auto set = format.makeChannelSet();
    const auto n = set.size();
    // 5.1 has 6 channels including the LFE, so 5 are used; stereo has no LFE and gives 2 of 2.
    const auto used = set.getChannelTypes().contains (juce::AudioChannelSet::LFE) ? n - 1 : n;

    return juce::String (format.name) + " (" + juce::String (used) + " of " + juce::String (n) + " channels used)";
}

bool applyOutputLayoutToProcessor (juce::AudioProcessor& processor, const juce::AudioChannelSet& set)
{
    // Starting from the current layout keeps the other buses as they are, and the check below
    // judges the whole combination.
    auto layout = processor.getBusesLayout();

    if (layout.outputBuses.isEmpty())
        return false;

    layout.outputBuses.getReference (0) = set;

    return processor.checkBusesLayoutSupported (layout) && processor.setBusesLayout (layout);
}

void reopenDeviceWithOutputChannels (juce::AudioDeviceManager& deviceManager, int numChannels)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    const auto m = juce::jmin (numChannels, device->getOutputChannelNames().size());

    if (m <= 0)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();

    // Compares counts, not positions: with only outputs 3 and 4 on and m = 2, the selection stays
    // as it is.
    if (setup.outputChannels.countNumberOfSetBits() >= m)
        return;

    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, m, true);
    // Left true, JUCE would choose the outputs itself and override the bits set above.
    setup.useDefaultOutputChannels = false;

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        logError ("Could not open " + juce::String (m) + " output channels: " + error);
}

juce::String outputLayoutSettingKey (int numChannels)
{
    return "corvaneOutputLayout_" + juce::String (numChannels);
}

std::optional<int> findStoredOutputFormat (juce::PropertySet& settings, int deviceOutputChannels)
{
    juce::String name;

    // A device with 6 outputs tries keys 6, 5, down to 1 and stops at the first name found; a key
    // for 8 is not read.
    for (int k = juce::jmin (deviceOutputChannels, sablor::maxLayoutSpeakers); k >= 1 && name.isEmpty(); --k)
        name = settings.getValue (outputLayoutSettingKey (k));

    if (name.isEmpty())
        name = settings.getValue ("corvaneOutputLayout");

    if (name.isEmpty())
        return std::nullopt;

    // The first non-empty name decides: if it is unknown, no narrower key is tried.
    return findOutputFormatByName (name);
}

void restoreOutputLayout (juce::StandalonePluginHolder& holder, juce::PropertySet* settings)
{
    if (settings == nullptr || holder.processor == nullptr)
        return;

    const auto index = findStoredOutputFormat (*settings, countDeviceOutputs (holder.deviceManager));

    if (! index.has_value())
        return;

    const auto set = getOutputFormat (*index).makeChannelSet();

    // The audio callback must not run the processor while its buses change.
    holder.player.setProcessor (nullptr);

    if (applyOutputLayoutToProcessor (*holder.processor, set))
        reopenDeviceWithOutputChannels (holder.deviceManager, set.size());

    // Runs whether or not the set was accepted; otherwise a refusal would leave the player without
    // a processor.
    holder.player.setProcessor (holder.processor.get());
}
