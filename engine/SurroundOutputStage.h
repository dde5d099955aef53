#pragma once

#include "engine/RoutingSnapshot.h"
#include "engine/SurroundPanner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The block stages between the layer render and the speakers: each layer's mono source,
    the optional monitor source that stands in for the selected layer, the twelve panner
    sources (layers 0..7, delays 8..11) and the final master gain and peak meters.

    Everything here runs on the audio thread on buffers sized in preparation: no
    allocation, no lock, and no operation touches more than min(buffer length, n) samples. */
namespace sablor
{

inline constexpr int numSurroundLayers = 8;
inline constexpr int numSurroundDelays = 4;
inline constexpr int maxMeteredChannels = 12;

/** This block's layer sources and monitor, as the output stage sees them. */
struct LayerSourceSet
{
    juce::AudioBuffer<float>* outputs[numSurroundLayers] {}; // mono, channel 0 used
    bool active[numSurroundLayers] {};
    bool activeCopy[numSurroundLayers] {};

    juce::AudioBuffer<float>* monitor = nullptr; // mono
    bool monitorSignal = false;
    int32_t monitorLayer = -1;
    int32_t monitorMode = 0; // 0 none, 1 the monitor replaces the layers, 2 it spreads over the speakers

    void resetMonitor() noexcept
    {
        monitorSignal = false;
        monitorLayer = -1;
        monitorMode = 0;
    }
};

/** What the panner is given for one surround block. */
struct SurroundMixSnapshot
{
    float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
    float extentX = 1.0f, extentY = 1.0f, extentZ = 1.0f;

    struct Source
    {
        float gain = 0.0f;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        uint16_t speakerMask = 0x7FF; // the source's own speakers, within the mask below
    };
    Source sources[maxPannerInputs];
    uint16_t speakerMask = 0; // every speaker some source may use
};

/** Clears min(length, n) samples of every channel; nothing for null or channel-less
    buffers. A buffer already marked clear is left alone, and clearing its whole length
    marks it clear again. */
void clearSamples (juce::AudioBuffer<float>* buffer, int n) noexcept;

/** Whether channel 0 holds anything but zeros among its first min(length, n) samples; a
    NaN counts as signal. */
bool hasSignal (const juce::AudioBuffer<float>* buffer, int n) noexcept;

/** Target channel 0 := the sum of the source's first (at most 12) channels, divided by
    their number when more than one. The target is cleared first. */
void downmixToMono (const juce::AudioBuffer<float>& source, int n, juce::AudioBuffer<float>& target) noexcept;

/** One input for up to eight targets: with at most one selected target it gets the mono
    downmix, with several target i gets source channel i (when there is one). Unselected
    targets are cleared. */
void splitToTargets (const juce::AudioBuffer<float>& source, const bool (&selected)[numSurroundLayers], int n,
                     juce::AudioBuffer<float>* const (&targets)[numSurroundLayers]) noexcept;

/** The monitor source: the mono downmix of `layerBuffer` standing for layer `layerIndex`
    (mode 1) when enabled and the downmix is not silent; otherwise no monitor. */
void prepareMonitorSource (const juce::AudioBuffer<float>* layerBuffer, bool enabled, int layerIndex, int n,
                           LayerSourceSet& set) noexcept;

/** Source i := gains[i] x channel 0 of setA[i] when selectors[i] is set, else of setB[i];
    active where the result is not silent. Resets and clears the monitor. */
void prepareLayerSources (int n, const bool (&selectors)[numSurroundLayers], const float (&gains)[numSurroundLayers],
                          juce::AudioBuffer<float>* const (&setA)[numSurroundLayers],
                          juce::AudioBuffer<float>* const (&setB)[numSurroundLayers], LayerSourceSet& set) noexcept;

/** The same stage as prepareLayerSources, as the diagnostic alternative: each source is
    scaled and tested for signal in one pass instead of a scaling pass and a scan. Gives the
    same samples and flags. */
void prepareLayerSourcesInOnePass (int n, const bool (&selectors)[numSurroundLayers],
                                   const float (&gains)[numSurroundLayers],
                                   juce::AudioBuffer<float>* const (&setA)[numSurroundLayers],
                                   juce::AudioBuffer<float>* const (&setB)[numSurroundLayers],
                                   LayerSourceSet& set) noexcept;

/** The panner's block inputs. The scene's offset and extent follow the first playing
    layer (the monitored one while monitoring), else the first sounding delay. */
SurroundMixSnapshot buildSurroundMixSnapshot (const RoutingSnapshot& routing, const LayerSourceSet& set,
                                              const bool (&delayActive)[numSurroundDelays]) noexcept;

/** Hands a snapshot to the panner's per-block setters, in the order the panner expects. */
void applySurroundMixSnapshot (SurroundPanner& panner, SurroundPannerScene& scene,
                               const SurroundMixSnapshot& snapshot) noexcept;

/** Pans the block's sources onto the output channels, adding to them. With no source and
    no monitor the outputs keep their samples; otherwise every channel the panner does not
    drive is zeroed. A spreading monitor (mode 2) is added equally to the driven channels
    (channels 0 and 1, or 0 alone, when the layout drives none). */
void renderSurroundOutput (SurroundPanner& panner, SurroundPannerScene& scene, const LayerSourceSet& set,
                           juce::AudioBuffer<float>* const (&layerSources)[numSurroundLayers],
                           juce::AudioBuffer<float>* const (&delayOutputs)[numSurroundDelays],
                           const bool (&delayAudible)[numSurroundDelays], const float (&monitorGains)[numSurroundLayers],
                           float* const* outputs, int numOutputs, int n) noexcept;

/** Multiplies the first n samples of each channel by `gain` unless it is exactly 1, then
    stores each of the first (at most 12) channels' peak magnitude into `levels`. Returns
    the number of channels measured. */
int applyMasterGainAndMeasure (float* const* channels, int numChannels, int n, float gain,
                               float (&levels)[maxMeteredChannels]) noexcept;

} // namespace sablor
