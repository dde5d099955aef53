#pragma once

#include "engine/BlurNodeLengths.h"
#include "engine/ChannelFilter.h"
#include "engine/LadderFilter.h"
#include "engine/LinearSmoother.h"

#include <array>
#include <cstdint>
#include <vector>

class ProcessBlockProfiler;

namespace sablor
{

class ILayerProvider;

/** One voice of the engine: while a note sounds it reads every audible layer at that
    layer's pitch ratio (Blur layers through the freeze read, Impact layers one-shot),
    filters, levels and gates it, and adds it into the output slot the channel map names,
    either mixed (renderNextBlock) or one set of channels per layer (renderPerLayer).

    Construction and prepare run off the audio thread; everything else on it, allocating
    nothing and taking no lock. */
class BlurVoice
{
public:
    static constexpr int numLayers = 8;

    /** Which kernels the voice runs. The defaults are the normal ones; the voice diagnostics
        switch to the alternatives for comparison. */
    struct KernelChoice
    {
        bool layerFreezeRead = true;    // false: the voice-side freeze kernel
        bool levelSegmentKernel = true; // false: the block path of the level step
        bool guardedPerLayerMix = true; // false: the per-layer targets are checked once per block
        bool layerReadsTogether = true; // false: each layer's freeze read on its own
    };

    explicit BlurVoice (ILayerProvider* provider);

    /** Sizes every buffer for blocks of up to maximumBlockSize samples. A rate that is not
        positive is stored and nothing else happens. */
    void prepare (double newSampleRate, int newMaximumBlockSize);

    /** Silences the voice's state; the note stays. */
    void reset() noexcept;

    //==============================================================================
    void startNote (int newNoteNumber, float newVelocity) noexcept;

    /** Without tail-off the note ends at once and every read position is zeroed; with it
        nothing changes until the owner ends the note. */
    void stopNote (bool allowTailOff) noexcept;

    /** A fade to silence over max (1, samples) samples, for a stolen voice. */
    void beginStopFade (int samples) noexcept;

    bool isStopFadeFinished() const noexcept;
    bool isStopFadeRunning() const noexcept { return stopFadeLength > 0; }

    /** A note is sounding and began less than 150 ms ago. */
    bool isRecentlyStarted() const noexcept;

    /** Some non-empty Impact layer has not yet read to its end. */
    bool isImpactPlaying() const noexcept;

    /** Zeroes one layer's read positions (0..7), or every layer's (-1). */
    void clearLayerState (int layer) noexcept;

    //==============================================================================
    // Each ignores a layer outside 0..7.
    void setLayerEmpty (int layer, bool empty) noexcept;
    void setLayerMuted (int layer, bool muted) noexcept;
    void setLayerMidiMuted (int layer, bool muted) noexcept;
    void setLayerSolo (int layer, bool solo) noexcept;
    void setLayerLevel (int layer, float level) noexcept;
    void setLayerPitchRatio (int layer, float ratio) noexcept;

    /** 0..1 of the loops, taken at the next startNote. */
    void setLayerStartPosition (int layer, float position) noexcept;

    /** kind 1 state-variable (mode 0 lowpass, 1 bandpass, 2 highpass), kind 0 ladder;
        resonance 0..100. Cutoff and resonance glide over 10 ms. */
    void setLayerFilter (int layer, int kind, int mode, float cutoff, float resonance, bool bypassed) noexcept;

    void setEngineQuality (int quality) noexcept     { engineQuality = quality; }

    //==============================================================================
    /** Not owned; only timing records use it. Null means no timing. */
    void setProfiler (ProcessBlockProfiler* newProfiler) noexcept   { profiler = newProfiler; }
    void setRenderInfo (int newVoiceIndex, int newActiveVoiceCount, bool newModulationEnabled,
                        int newParameterApplyCount) noexcept;
    void setProfileTimings (double modulation, double lifetime, double renderSetup) noexcept;
    void setKernelChoice (KernelChoice choice) noexcept             { kernels = choice; }

    //==============================================================================
    float getFadeGain (int layer) const noexcept;
    float getFadeTarget (int layer) const noexcept;
    float getFilterCutoff (int layer) const noexcept;
    float getFilterResonance (int layer) const noexcept;
    int getFilterMode (int layer) const noexcept;
    int getFilterKind (int layer) const noexcept { return layer >= 0 && layer < numLayers ? layerFilterKind[(size_t) layer] : 0; }
    bool isFilterBypassed (int layer) const noexcept;
    int getNoteNumber() const noexcept               { return noteNumber; }
    float getVelocity() const noexcept               { return velocity; }
    double getReadPosition (int layer, int node) const noexcept;

    /** Layers that would render now: audible or still fading, with a note and a provider. */
    int countActiveLayers() const noexcept;
    uint32_t getRenderableLayerMask() const noexcept;

    /** Layer reads of the last render that played material: a Blur layer with content, or an
        Impact layer that had not yet read to its end when the block began. */
    int getSoundingLayerReads() const noexcept { return soundingLayerReads; }

    //==============================================================================
    /** Adds the voice into outputs: each layer into the channel the map's first slot names. */
    void renderNextBlock (float* const* outputs, int numOutputChannels, int numSamples) noexcept;

    /** Adds layer l into layerOutputs[l], at the channel the map's first slot names. */
    void renderPerLayer (float* const* const* layerOutputs, int numOutputChannels, int numSamples) noexcept;

private:
    bool isLayerAudible (int layer) const noexcept;
    bool isLayerRenderable (int layer) const noexcept;
    void updateGates() noexcept;
    void render (float* const* outputs, float* const* const* layerOutputs, int numOutputChannels,
                 int numSamples) noexcept;
    /** Every renderable layer's read into its source buffer; the mask of those layers. */
    uint32_t readLayers (int numChannels, int n) noexcept;
    /** The layer's contribution, to be added times scale: processedBuffer (scale 1), or its
        source buffer itself when only the layer's level (scale) changes the layer as read. */
    const float* renderLayerCore (int layer, int numChannels, int n, float& scale) noexcept;
    /** True when the layer's ramp holds one value throughout. */
    bool fillPitchRamp (int layer, int n) noexcept;
    float* layerSource (int layer) noexcept { return sourceBuffer.data() + (size_t) layer * (size_t) maximumBlockSize; }
    float* layerPitchRamp (int layer) noexcept { return pitchRamp.data() + (size_t) layer * (size_t) maximumBlockSize; }
    void applyGate (int layer, int n) noexcept;
    void advanceNoteRamps (int n) noexcept;
    /** Hands the voice profiler a record of a render (layer -1) or one layer's core timed
        from start. */
    void addProfileRecord (int layer, double start) const noexcept;

    int32_t noteNumber = -1;
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    int32_t ageSamples = 0;
    int32_t ageLimitSamples = 0;
    ProcessBlockProfiler* profiler = nullptr;
    ILayerProvider* layerProvider = nullptr;
    int32_t voiceIndex = -1;
    int32_t activeVoiceCount = 0;
    int32_t activeLayerCount = 0;
    bool perLayerMode = false;
    bool modulationEnabled = false;
    int32_t parameterApplyCount = 0;
    int32_t bufferSpan = 0;
    int32_t soundingLayerReads = 0;
    double modulationMicros = 0.0, lifetimeMicros = 0.0, renderSetupMicros = 0.0;
    double readPositions[numLayers][numBlurNodes] {};
    double impactStartSample[numLayers] {};
    double impactReadPosition[numLayers] {};
    std::array<float, numLayers> layerLevel;
    std::array<float, numLayers> layerPitchRatio;
    std::array<float, numLayers> layerStartPosition;
    std::array<bool, numLayers> layerSolo {}, layerMuted {}, layerMidiMuted {};
    std::array<bool, numLayers> layerEmpty;
    int32_t engineQuality = 1;
    std::array<penfrid::LinearSmoother, numLayers> pitchSmoothers, cutoffSmoothers, resonanceSmoothers;
    std::array<float, numLayers> layerCutoff;
    std::array<float, numLayers> layerResonance {};
    std::vector<float> pitchRamp;    // one block per layer
    std::array<int32_t, numLayers> steadyPitchSamples {};  // leading samples of a layer's ramp that hold its steadyPitch
    std::array<float, numLayers> steadyPitch {};
    // The filter takes its coefficients at the block's end: the layer being rendered's
    // cutoff and resonance there.
    float blockCutoff = 1000.0f, blockResonance = 0.0f;
    std::array<std::vector<float>, numLayers> freezeScratch;
    std::array<ChannelFilter, numLayers> channelFilters;
    std::array<LadderFilter, numLayers> ladderFilters;
    std::array<int32_t, numLayers> layerFilterKind;
    std::array<int32_t, numLayers> layerFilterMode {};
    std::array<bool, numLayers> layerFilterBypassed;
    int32_t fadeLengthSamples = 132;
    float fadeStep = 1.0f / 132.0f;
    std::array<float, numLayers> layerFadeGain;
    std::array<float, numLayers> layerFadeTarget;
    std::array<bool, numLayers> layerWasInaudible {};
    std::array<bool, numLayers> layerFiltersCleared {};
    int32_t startRampLength = 0, startRampPosition = 0;
    int32_t stopFadeLength = 0, stopFadePosition = 0;
    int32_t maximumBlockSize = 0;
    std::vector<float> sourceBuffer;  // one block per layer
    std::vector<float> processedBuffer;
    std::array<int32_t, numBlurNodes> nodeLengths {};
    KernelChoice kernels;
};

} // namespace sablor
