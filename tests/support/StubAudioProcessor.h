#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace testsupport
{

/** An audio processor that does nothing: for tests that need one to own a parameter tree or
    to offer bus layouts to a host-side component. */
class StubAudioProcessor : public juce::AudioProcessor
{
public:
    StubAudioProcessor() = default;
    explicit StubAudioProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A stub processor that owns a parameter tree of the given parameters. */
class ParameterTreeOwner : public StubAudioProcessor
{
public:
    explicit ParameterTreeOwner (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                 const juce::Identifier& treeType = "test")
        : tree (*this, nullptr, treeType, std::move (layout))
    {
    }

    juce::AudioProcessorValueTreeState tree;
};

} // namespace testsupport
