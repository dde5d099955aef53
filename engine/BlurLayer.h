#pragma once

#include "common/IByteStreamReader.h"
#include "common/IByteStreamWriter.h"
#include "engine/BlurNode.h"
#include "engine/BlurNodeLengths.h"
#include "common/IParameterSmoother.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sablor
{

/** One layer of captured mono sound, held in eight circular loops of prime lengths.

    In Blur mode recording adds the input into all eight loops at once, each at its own
    position; in Impact mode it writes the input once through the loops laid end to end.
    Every loop lives in one array sized at preparation for the largest length multiplier,
    so capture and the read paths never allocate.

    Threads: capture, the read paths and the per-block setters run on the audio thread.
    writeTo and clear run on the audio thread or while processing is suspended; setSampleRate,
    prepare and readFrom may allocate, so they run only while processing is suspended. Length
    changes are refused while the layer holds content, so the message thread may call
    setLengthMultiplier and setHasContent without resizing loops a voice is reading. The
    settings and the content flag are atomics: the message thread, an import and a save touch
    them while the audio thread sets or reads them every block. No locks. */
class BlurLayer
{
public:
    static constexpr float recordingInputGain = 0.032f;
    static constexpr int maximumLengthMultiplier = 4;

    /** The stored rates a layer never given a rate reallocates for; a record claiming another
        is resampled to the layer's rate instead, so a damaged rate can neither size memory
        nor make a later resampling ratio overflow. */
    static constexpr double minimumAdoptedSampleRate = 1.0;
    static constexpr double maximumAdoptedSampleRate = 768000.0;

    /** An empty, recording layer at 44100 Hz, row 0, multiplier 1. */
    BlurLayer();
    ~BlurLayer();

    BlurLayer (const BlurLayer&) = delete;
    BlurLayer& operator= (const BlurLayer&) = delete;

    //==============================================================================
    /** Sizes the scratch space for blocks of up to n samples. Not on the audio thread. */
    void setMaximumBlockSize (int n);

    /** Ramps the level per sample with the given smoother (not owned; null detaches). Ignored
        for a rate outside (0, 192000]; a ramp outside (0, 10] seconds becomes 0.05. */
    void attachLevelSmoother (double rate, float rampSeconds, penfrid::IParameterSmoother* smoother);

    /** Reallocates for a new rate and resamples any content by linear interpolation. Changes
        of less than 1 Hz and rates that are not positive and finite are ignored. Allocates:
        never during processing. Throws std::bad_alloc with the layer unchanged. From now on
        readFrom keeps this rate. */
    void setSampleRate (double rate);

    /** Allocates for a rate without resampling: only matters for a layer never allocated at
        that rate, since the processor calls setSampleRate first. From now on readFrom keeps
        this rate. */
    void prepare (double rate);

    /** While recording, erases the loops of a layer that holds content (positions stay).
        Returns the transport mode as stored. */
    float applyTransportMode() noexcept;

    //==============================================================================
    void setLevel (float newLevel) noexcept;

    /** 0.0 records, anything >= 0.5 plays. */
    void setTransportMode (float mode) noexcept;

    /** 0 Blur, 1 Impact. */
    void setLayerMode (int mode) noexcept;

    /** Impact start, 0..1 of the total length. */
    void setStartPosition (float position) noexcept;

    /** Stored for the layer's owner; capture and the read paths do not apply it. */
    void setTrimDecibels (float decibels) noexcept;

    /** 0.25..4; ignored while the layer holds content, since it erases the loops. */
    void setLengthMultiplier (float multiplier) noexcept;

    /** Row 0..11 of the length table; ignored while the layer holds content. */
    void setNodeLengthRow (int row) noexcept;

    /** Only channel 0 exists; other channels are ignored. */
    void setHasContent (int channel, bool hasContent) noexcept;

    /** Erases every loop and the content flag. */
    void clear() noexcept;

    //==============================================================================
    bool hasContent (int channel) const noexcept;

    /** Node 0..7 of channel 0, else null. */
    const BlurNode* getNode (int channel, int index) const noexcept;

    float getLevel() const noexcept                 { return level; }
    float getLengthMultiplier() const noexcept      { return lengthMultiplier; }
    float getStartPosition() const noexcept         { return startPosition; }
    float getTransportMode() const noexcept         { return transportMode >= 0.5f ? 1.0f : 0.0f; }
    int getLayerMode() const noexcept               { return layerMode; }
    int getTotalLength() const noexcept;

    /** Where an Impact read starts, in samples: always below the total length. */
    double getImpactStartSample() const noexcept;

    /** The sample at an index of the concatenated loops, taken modulo the total length. */
    float getSampleAt (int index) const noexcept;

    //==============================================================================
    // Audio thread. Each processes min (maximum block size, numSamples) samples when the
    // maximum block size is set; callers never pass more. Only channel 0 is used.

    /** Blur capture: adds input x input gain into all eight loops and writes the level-scaled
        sum of the loops as they were before this block. */
    void recordBlurBlock (const float* const* input, float* const* output, int numChannels,
                          int numSamples) noexcept;

    /** Impact capture: adds the input once through the concatenated loops from the capture
        position (wrapping at the end) and writes the level-scaled input. */
    void recordImpactBlock (const float* input, float* output, int numSamples) noexcept;

    /** One voice's one-shot read from startOffset + *phase, interpolating linearly; *phase
        advances by |rate| per sample (1 without rates) and silence follows the last sample. */
    void renderImpact (float* const* output, int numChannels, int numSamples, const float* rates,
                       double startOffset, double* phase, float gain) const noexcept;

    /** One voice's freeze read: the eight loops read together from phases[0..7], each
        advancing by rates[i] per sample, interpolated, scaled by gain into output channel
        0. The phases come back advanced and wrapped into their loops; an empty layer gives
        silence and leaves them. rates must hold the processed sample count. */
    void renderFreezeKeyboard (float* const* output, int numChannels, int numSamples, const float* rates,
                               double* phases, float gain) const noexcept;

    /** One freeze read of renderFreezeKeyboards. */
    struct FreezeReadRequest
    {
        const BlurLayer* layer = nullptr;
        float* output = nullptr;
        double* phases = nullptr;
        const float* rates = nullptr;
    };

    /** renderFreezeKeyboard into each request's output (one channel, gain 1), with the same
        samples and phases, bit for bit. Reads that are handed the same rates share the work of
        following their positions (renderFreezeKeyboardTogether). While the layer profile or the
        comparison is on, each read goes through renderFreezeKeyboard. */
    static void renderFreezeKeyboards (const FreezeReadRequest* requests, int count, int numSamples) noexcept;

    //==============================================================================
    /** Replaces the settings and content from one layer record, clamping every field, and
        leaves the reader at the record's stated end.

        A layer that was given a rate (setSampleRate, prepare) keeps it: loops stored at
        another rate are resampled to it while they are read, each to its full duration
        unless that exceeds the node's capacity, where it is cut (and logged). This allocates
        nothing. A layer never given a rate takes the stored one instead, reallocating for it
        (within the adopted range below), so its owner's first setSampleRate converts the
        material once; that may throw std::bad_alloc with the layer unchanged. */
    void readFrom (IByteStreamReader& reader);

    /** Writes one layer record; the writer must allow seeking back to patch sizes. */
    void writeTo (IByteStreamWriter& writer) const;

    double getSampleRate() const noexcept { return sampleRate; }

    /** Takes the settings, positions and loops of a layer allocated for the same rate (this
        one prepared with its rate); false, changing nothing, otherwise. Allocates nothing and
        copies only the loops' lengths, so an owner can take a consistent copy of a layer
        being recorded between two blocks. */
    bool copyFrom (const BlurLayer& other) noexcept;

private:
    struct Allocation
    {
        std::unique_ptr<float[]> storage;
        int32_t storageSize = 0;
        std::array<int32_t, numBlurNodes> baseCapacity {};
    };

    static Allocation makeAllocation (double rate);
    void installAllocation (Allocation&& allocation) noexcept;
    void recomputeNodeLengths() noexcept;
    void resampleContent (const std::array<std::vector<float>, numBlurNodes>& oldSamples,
                          const std::array<int32_t, numBlurNodes>& oldPositions, double ratio,
                          std::vector<float>& scratch) noexcept;
    bool readNodeRecord (IByteStreamReader& reader, BlurNode& node, double ratio, bool& cut);
    void updateInputGain() noexcept;
    int blockLength (int numSamples) const noexcept;
    float nextLevel() noexcept;

    std::atomic<float> inputGain { recordingInputGain };
    std::atomic<float> level { 1.0f };
    std::atomic<float> transportMode { 0.0f };
    std::atomic<float> trimGain { 1.0f };
    std::atomic<int32_t> layerMode { 0 };
    std::atomic<float> startPosition { 0.0f };
    penfrid::IParameterSmoother* levelSmoother = nullptr;
    std::unique_ptr<float[]> nodeStorage;
    int32_t nodeStorageSize = 0;
    std::array<BlurNode, numBlurNodes> nodes;
    std::atomic<bool> hasContentFlag { false };
    int32_t nodeLengthRow = 0;
    int32_t capturePosition = 0;
    double sampleRate = 44100.0;
    bool rateGiven = false;
    // Block-sized work space (5 and 4 floats per sample) for the freeze read's compare mode;
    // capture itself needs none.
    std::vector<float> workScratch;
    std::vector<float> compareScratch;
    int32_t maximumBlockSize = 0;
    std::atomic<float> lengthMultiplier { 1.0f };
    std::array<int32_t, numBlurNodes> nodeBaseCapacity {};
    std::array<int32_t, numBlurNodes> nodeBaseLength {};
};

} // namespace sablor
