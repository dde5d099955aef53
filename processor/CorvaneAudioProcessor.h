#pragma once

#include "engine/ChannelLayouts.h"
#include "engine/ILayerProvider.h"
#include "processor/RawParameterCache.h"
#include "ui/widgets/APVTSParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The instrument: what a host's VST3 wrapper or the standalone holder creates. Owns the
    parameter tree and, as they are built, the engine, the modulation state, the settings and
    the resources. Allocated 64-byte aligned (see createPluginFilter). */
class alignas (64) CorvaneAudioProcessor : public juce::AudioProcessor,
                                           public juce::AudioProcessorValueTreeState::Listener,
                                           public juce::VST3ClientExtensions,
                                           public sablor::ILayerProvider,
                                           public juce::AsyncUpdater,
                                           public juce::Timer
{
public:
    CorvaneAudioProcessor();
    ~CorvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** JUCE 7's VST3 wrapper finds the extensions by dynamic_cast; this states the same. */
    juce::VST3ClientExtensions* getVST3ClientExtensions();
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The "Sidechain" input is an auxiliary input, not the main one. */
    bool getPluginHasMainInput() const override;

    //==============================================================================
    sablor::BlurLayer* getLayer (int index) override;
    const sablor::ChannelMap& getChannelMap() override;

    //==============================================================================
    /** The ten parameters that presets neither store nor overwrite. */
    static bool isGlobalParameterId (const juce::String& id);

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    APVTSParameterSource& getParameterSource() noexcept { return *parameterSource; }
    /** Filled at construction; read-only afterwards, from any thread. */
    const RawParameterCache& getRawParameters() const noexcept { return rawParameters; }
    const juce::File& getResourcesDirectory() const noexcept { return resourcesDirectory; }
    const juce::String& getResourceError() const noexcept { return resourceError; }
    bool areResourcesLoaded() const noexcept { return resourcesLoaded; }

    /** Whether the last bus layout the host proposed was a named set rather than plain
        discrete channels. Written by isBusesLayoutSupported on any thread; read later on the
        message thread. */
    bool isOutputNamedLayout() const noexcept { return outputIsNamedLayout.load (std::memory_order_relaxed); }

    bool isPrepared() const noexcept { return prepared; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    static BusesProperties makeBuses();
    /** Gives the source the dial descriptions of the layer length and start positions. */
    static void setParameterDisplayInfo (APVTSParameterSource& source);
    void locateResources();

    juce::AudioProcessorValueTreeState parameters;

    std::unique_ptr<APVTSParameterSource> parameterSource;

    // Resources: the folder found at construction and why it could not be used.
    juce::File resourcesDirectory;
    juce::String resourceError;
    bool resourcesLoaded = false;

    double sampleRate = 44100.0;
    bool prepared = false;

    // isBusesLayoutSupported is const and may run on any thread, hence mutable and atomic.
    mutable std::atomic<bool> outputIsNamedLayout { false };

    sablor::ChannelMap channelMap = sablor::ChannelMap::setIdentity (2);

    // Lets asynchronous work (audio-file loads) tell whether the processor still exists.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    RawParameterCache rawParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};
