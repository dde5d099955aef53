/*
 * Supplies the message pumping and the fake audio parts that tests of the standalone program build
 * on. The pump functions run on the test thread, dispatching queued messages while they poll a
 * condition. useFakeDevice registers a device type and selects its one output device through the
 * holder's device manager, so a chosen number of channels can be active without hardware. The
 * stereo-only processor supplies the opposite limit, on the plugin's side.
 */
#pragma once

#include "standalone/StandaloneJuce.h"
#include "support/StubAudioProcessor.h"

#include <functional>

namespace juce
{
// JUCE's Linux message loop step; the test thread is the message thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace standalonetest
{

/** Runs the message loop until `done` is true or the time is up; returns `done`. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is checked before the time, so one that already holds returns true without
    // dispatching anything. It is called repeatedly and must allow for that.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Passing true makes the call return when the queue is empty instead of blocking. The
        // sleep happens only then, so a backlog is worked off without delay, with the condition
        // checked between messages.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessagesFor (int milliseconds)
{
    // The condition never holds, so the wait runs its full time and its false result is expected.
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

/** An audio device that opens at once and never calls back: only its channel names and
    the active channels matter to the code under test. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& name, int numOutputs)
        : juce::AudioIODevice (name, "Fake"), outputs (numOutputs) {}

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < outputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }

    juce::StringArray getInputChannelNames() override { return {}; }
    // The one rate and one block size offered are the same values the current-setting getters
    // report.
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    // Ignores the inputs, rate and block size asked for. An empty string means success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        active = outputChannels;
        // Drops requested channels the device doesn't have: with 2 outputs, a request for channels
        // 0 to 7 leaves 0 and 1 active.
        active.setRange (outputs, 256, false);
        isDeviceOpen = true;
        return {};
    }

    void close() override { isDeviceOpen = false; }
    bool isOpen() override { return isDeviceOpen; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // Stored before the callback is told, so isPlaying() is already true inside
        // audioDeviceAboutToStart().
        callback = cb;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }

    void stop() override
    {
        // Clears the callback before telling it, so isPlaying() is false inside
        // audioDeviceStopped() and a second stop() does nothing.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int outputs;
    juce::BigInteger active;
    bool isDeviceOpen = false;
    // Not owned; null while the device is stopped.
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type "Fake" with one device of the given number of outputs. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (int numOutputs) : juce::AudioIODeviceType ("Fake"), outputs (numOutputs) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        return wantInputs ? juce::StringArray() : juce::StringArray ("Fake Out");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the new device. A name other than "Fake Out", the empty one included, gives
    // null.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "Fake Out" ? new FakeAudioDevice (outputName, outputs) : nullptr;
    }

private:
    int outputs;
};

/** Gives the holder's device manager a fake device with `numOutputs` outputs, of which
    `activeOutputs` are switched on. */
inline void useFakeDevice (juce::StandalonePluginHolder& holder, int numOutputs, int activeOutputs)
{
    auto& dm = holder.deviceManager;
    // The type has to be registered before it can be selected by name on the next line.
    dm.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (numOutputs));
    dm.setCurrentAudioDeviceType ("Fake", true);

    auto setup = dm.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake Out";
    setup.inputDeviceName = {};
    // With the default channels left on, the manager would choose the outputs itself and disregard
    // the mask set below.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    // Sets the lowest bits: 2 active outputs of 8 means channels 0 and 1 on and the rest off.
    setup.outputChannels.setRange (0, activeOutputs, true);
    dm.setAudioDeviceSetup (setup, true);
}

/** A processor that takes only a stereo main output. */
class StereoOnlyProcessor : public testsupport::StubAudioProcessor
{
public:
    StereoOnlyProcessor()
        : StubAudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Looks at the main output alone, so mono or surround there is refused whatever the other
        // buses hold.
        return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
};

} // namespace standalonetest
