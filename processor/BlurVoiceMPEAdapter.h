#pragma once

#include "engine/BlurVoice.h"
#include "engine/ChannelLayouts.h"
#include "engine/CurveConfig.h"
#include "persistence/ModulationRoutingSnapshot.h"
#include "persistence/VoiceTapDecoding.h"
#include "persistence/VortaneVoiceState.h"
#include "params/ModulationTapTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

class CorvaneAudioProcessor;
class ProcessBlockProfiler;

/** One voice of the instrument: drives one engine voice over the eight layers and adds what
    the engine voice does not know, the per-voice Vortane modulation of each layer's level,
    tuning and filter.

    Construction and prepare run off the audio thread with processing stopped; everything
    else on the audio thread, allocating nothing and taking no lock. The processor may be
    null, in which case every read of it is skipped. */
class BlurVoiceMPEAdapter : public juce::MPESynthesiserVoice
{
public:
    static constexpr int numLayers = 8;
    static constexpr int numUnits = VortaneDefinitions::numUnits;
    static constexpr int numTapSlots = VortaneData::maxTaps;
    static constexpr int numScratchChannels = 12;

    /** The five per-voice parameters of a layer, in the order of the range tables. */
    enum VoiceParameter
    {
        levelParameter,
        coarseTuneParameter,
        fineTuneParameter,
        filterCutoffParameter,
        filterResonanceParameter,
        numVoiceParameters
    };

    BlurVoiceMPEAdapter (CorvaneAudioProcessor* processor, int voiceIndex);
    ~BlurVoiceMPEAdapter() override;

    //==============================================================================
    void prepare (double sampleRate, int maximumBlockSize);
    void setCurrentSampleRate (double newRate) override;
    /** Every voice renders one channel per layer whatever the layout; the surround stage
        places the layers. */
    void setChannelLayout (int numChannels, const sablor::ChannelLayoutInfo& info);
    /** Back to silence: engine voice, Vortane states, tap values and last applied values. The
        framework note is left alone. */
    void resetVoice() noexcept;

    //==============================================================================
    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}
    /** Adds layer l into targets[l] (eight buffers of at least twelve channels). */
    void renderNextBlockPerLayer (juce::AudioBuffer<float>* targets, int startSample, int numSamples);

    /** Ends a released voice once every open envelope that reads it has run out. Called
        after every render. */
    void checkLifetime (const ModulationRoutingSnapshot* routing) noexcept;
    /** The radius on the unit's untransformed path that its scale and bias map onto radius. */
    static float untransformedRadius (const VortaneData& unit, float radius) noexcept;
    /** Mostly for tests: a channel map other than the single channel voices render. */
    void setChannelMap (const sablor::ChannelMap& map) noexcept { channelMap = map; }

    //==============================================================================
    // Forwarded to the engine voice; layers outside 0..7 are ignored there.
    void setLayerSolo (int layer, bool solo) noexcept { voice.setLayerSolo (layer, solo); }
    void setLayerMuted (int layer, bool muted) noexcept { voice.setLayerMuted (layer, muted); }
    void setLayerMidiMuted (int layer, bool muted) noexcept { voice.setLayerMidiMuted (layer, muted); }
    void setLayerEmpty (int layer, bool empty) noexcept { voice.setLayerEmpty (layer, empty); }
    void clearLayerState (int layer) noexcept { voice.clearLayerState (layer); }
    void setEngineQuality (int quality) noexcept { voice.setEngineQuality (quality); }

    // Also remembered as the last applied values.
    void setLayerLevel (int layer, float gain) noexcept;
    void setLayerPitchRatio (int layer, float ratio, float fineCents) noexcept;
    void setLayerFilter (int layer, bool active, int mode, float cutoffHz, float resonance, bool bypass) noexcept;

    //==============================================================================
    void resetVortaneStates() noexcept;
    /** State of unit 0..8, null otherwise. The message thread may read it torn. */
    const VortaneVoiceState* getVortaneVoiceState (int unit) const noexcept;

    bool isStealFadeRunning() const noexcept { return voice.isStopFadeRunning(); }
    void startStealFade() noexcept { voice.beginStopFade (64); }
    bool isYoung() const noexcept { return voice.isRecentlyStarted(); }

    //==============================================================================
    // Modulation, called by the renders; public so that it can be driven directly.

    /** Advances the voice's units, refreshes its tap values and applies the parameters. */
    void updateModulation (int numSamples) noexcept;
    /** Refills the voice tap table from the routing; empty for null. */
    void rebuildTapTable (const ModulationRoutingSnapshot* routing) noexcept;
    /** Sends the modulated level, pitch and filter of each layer that changed. */
    void applyParameters (const ModulationRoutingSnapshot* routing, int numSamples) noexcept;

    /** Per-call memo of the input sources: each is read at most once per application. */
    struct SourceCache
    {
        static constexpr int numSources = 228;
        float values[numSources];
        bool read[numSources] {};
    };
    /** `curves` is the curve routing held for the whole application (one reader per update). */
    float evaluateParameter (float base, int parameterIndex, const ModulationRoutingSnapshot* routing,
                             const CurveRoutingState& curves, SourceCache& sources) const noexcept;
    float getInputSourceValue (int sourceType) const noexcept;

    //==============================================================================
    // Read-outs for the processor, the synthesiser and tests.
    int getVoiceIndex() const noexcept { return voiceIndex; }
    int getLastApplyCount() const noexcept { return lastApplyCount; }
    bool routingHasTaps() const noexcept { return routingHadTaps; }
    bool isReleased() const noexcept { return released; }
    float getPressure() const noexcept { return pressure; }
    float getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    int getControlCountdown() const noexcept { return controlCountdown; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    float getCurrentTapValue (int unit, int tap) const noexcept { return getTapValue (currentTapValues, unit, tap); }
    float getSmoothedTapValue (int unit, int tap) const noexcept { return getTapValue (smoothedTapValues, unit, tap); }
    const ModulationTapTable& getVoiceTapTable() const noexcept { return voiceTapTable; }
    const juce::NormalisableRange<float>& getParameterRange (int parameter, int layer) const noexcept
    {
        return parameterRanges[parameter][layer];
    }
    const sablor::ChannelMap& getChannelMap() const noexcept { return channelMap; }
    const sablor::BlurVoice& getEngineVoice() const noexcept { return voice; }
    sablor::BlurVoice& getEngineVoice() noexcept { return voice; }

    struct AppliedValues
    {
        float level = -1.0f;
        float pitchRatio = -1000.0f;
        float fineTune = -1000.0f;
        float filterCutoff = -1.0f;
        float filterResonance = -1.0f;
        int32_t filterMode = -1;
        bool filterBypass = true;
    };
    const AppliedValues& getLastAppliedValues (int layer) const noexcept { return lastApplied[layer]; }

    /** The modulation index each of the 40 voice parameters has. */
    static int voiceParameterIndex (int parameter, int layer) noexcept;

private:
    void resetTapValues() noexcept;
    void beginUnitRelease (int unit, const VortaneData& data) noexcept;
    ProcessBlockProfiler* getProfiler() const noexcept;
    int activeVoiceCount() const noexcept;
    void addModulationRecord();
    void addRenderRecords (bool perLayer, int startSample, int numSamples);
    void resetLastApplied() noexcept;
    void calculateVoiceTaps (int unit, const VortaneData& data) noexcept;
    float modulateNormalised (float normalised, int parameterIndex, const ModulationRoutingSnapshot* routing,
                              const CurveRoutingState& curves, SourceCache& sources) const noexcept;
    float evaluateVoiceParameter (float base, int parameter, int layer, const ModulationRoutingSnapshot* routing,
                                  const CurveRoutingState& curves, SourceCache& sources) noexcept;
    float pitchRatioOf (int layer, float coarse, float fine, float transpose, float masterRatio) noexcept;
    float curveOutput (int curve, int sourceType, SourceCache& sources) const noexcept;
    float cachedSource (int sourceType, SourceCache& sources) const noexcept;
    bool isLastStartedVoice() const noexcept;

    sablor::BlurVoice voice;
    CorvaneAudioProcessor* processor = nullptr;
    bool rawVoiceTaps = false;
    float pressure = 0.5f;
    float pitchBend = 0.0f;
    float timbre = 0.5f;
    bool released = false;
    VortaneVoiceState voiceStates[numUnits];
    TapValueBlock currentTapValues;
    TapValueBlock smoothedTapValues;
    float smoothingCoefficient = 1.0f;
    // The routing is recognised by its serial: a freed snapshot's address can come back.
    uint64_t cachedRoutingSerial = 0;
    int32_t cachedTapCount = 0;
    juce::NormalisableRange<float> parameterRanges[numVoiceParameters][numLayers];
    int32_t voiceParameterIndices[numVoiceParameters][numLayers] {};
    const juce::NormalisableRange<float>* rangeByIndex[parameterids::numModulationIndices] {};
    ModulationTapTable voiceTapTable;
    int32_t controlCountdown = 0;
    int32_t voiceIndex = 0;
    int32_t lastApplyCount = 0;
    bool routingHadTaps = false;
    AppliedValues lastApplied[numLayers];

    // A base through its range costs pow and log each way; the last base, its normalised
    // value and its round trip (the value when nothing modulates it) are kept while it stays.
    struct BaseMemo
    {
        float base = 0.0f;
        float normalised = 0.0f;
        float unmodulated = 0.0f;
        bool valid = false;
    };
    BaseMemo baseMemo[numVoiceParameters][numLayers];

    // The last pitch ratio and the four inputs it came from, per layer.
    struct RatioInputs
    {
        float coarse = 0.0f, fine = 0.0f, transpose = 0.0f, master = 0.0f, ratio = 0.0f;
        bool valid = false;
    };
    RatioInputs lastRatio[numLayers];
    sablor::ChannelMap channelMap = sablor::ChannelMap::setIdentity (2);
    std::vector<float> scratchChannels[numScratchChannels];
    int32_t maximumBlockSize = 0;
    std::unique_ptr<VortanePath> spareReleasePaths[numUnits];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlurVoiceMPEAdapter)
};
