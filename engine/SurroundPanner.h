#pragma once

#include "engine/ChannelLayouts.h"
#include "engine/SurroundPannerScene.h"

#include <atomic>
#include <cstdint>

namespace sablor
{

/** One input's target gains, one per enabled speaker in list order. */
struct PannerGainRow
{
    float gains[maxPannerSpeakers] = {};
    int32_t count = 0;
};

/** Places up to 12 mono sources on the main speakers of the output layout by
    distance-based amplitude panning (DBAP; Lossius, Baltazar & de la Hogue, ICMC 2009),
    rolloff exponent 2:

        w_k = 1 / (d_k + 0.01)^2,   g_k = w_k / sqrt(sum w^2)

    so the squares of a source's gains sum to 1. A source within 0.075 of a speaker plays
    from that speaker alone; beyond 0.15 it plays with the pure DBAP gains; in between the
    two are mixed linearly. Gains glide through 10 ms one-pole smoothers per sample.

    The panner holds what depends on the output (rate, block size, layout and its main
    speakers) and the last gain rows; everything that describes the sources lives in the
    SurroundPannerScene passed to each call.

    Threads:
    - process() and the per-block setters: audio thread; they never allocate, lock or wait.
    - edit-copy setters and commitInputs(): the one thread that edits the scene (message
      thread, state loading, or the audio thread between blocks); never from inside
      process().
    - resetScene(), setSampleRateAndBlockSize(): while the audio thread is not processing.
    - getLiveInputs() and the scene's display values: for drawing; allocation-free reads.
    - getInputGains(): any thread; a whole copy of what the last block published.
    An input index outside 0..11 makes every setter do nothing. */
class SurroundPanner
{
public:
    SurroundPanner() noexcept;

    /** A rate not above 0 becomes 44100, a block size below 1 becomes 512. Smoothing
        coefficients follow at the next resetScene(). */
    void setSampleRateAndBlockSize (double newSampleRate, int newBlockSize) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Takes the layout (surround standard already applied by the caller) and returns the
        number of main speakers. Speaker-gain smoothers are kept, so gains glide from the
        old rows to the new ones. */
    int setChannelLayout (const ChannelLayoutInfo& newLayout) noexcept;
    const ChannelLayoutInfo& getChannelLayout() const noexcept { return layout; }

    /** Any thread but the audio thread: hands a layout to the audio thread, which applies
        it with setChannelLayout() at the start of its next block (or earlier through
        takePendingChannelLayout()). A later request replaces one not yet taken; the audio
        thread never waits for this. */
    void requestChannelLayout (const ChannelLayoutInfo& newLayout) noexcept;

    /** Audio thread: applies a requested layout, if any; true when one was applied. */
    bool takePendingChannelLayout() noexcept;
    int getLayoutGeneration() const noexcept { return layoutGeneration; }

    /** The output channels the panner drives: the layout's main speakers, ascending.
        Copies them into `indices` (room for 12) when given; returns their number. */
    int getMainSpeakerIndices (int* indices = nullptr) const noexcept;

    /** Back to an empty scene: no active input, input i on source channel i with identity
        `packedIdentity` when its kind is not 0, else {layer, i}; offset 0, extent 1, every
        speaker enabled, levels 1, gains 0, fresh 10 ms smoothing coefficients. */
    void resetScene (SurroundPannerScene& scene, uint64_t packedIdentity) noexcept;

    // Edit copy: heard from the first block after commitInputs().
    void setInputEnabled (SurroundPannerScene& scene, int input, bool enabled) noexcept;
    void setInputPosition (SurroundPannerScene& scene, int input, float x, float y, float z) noexcept;
    /** Also sets the identity to {layer, channel}. */
    void setInputChannel (SurroundPannerScene& scene, int input, int channel) noexcept;
    void setInputIdentity (SurroundPannerScene& scene, int input, uint64_t packedIdentity) noexcept;
    /** Clamped to 0..12. */
    void setActiveInputCount (SurroundPannerScene& scene, int count) noexcept;

    /** Makes the edit copy live and starts the next edit from it; refreshes the display
        positions from the live inputs. Waits, at most for the few hundred bytes the audio
        thread copies at the start of a block, before reusing the old live copy. */
    void commitInputs (SurroundPannerScene& scene) noexcept;

    /** The live copy: active input count and, per input, position, enabled flag, source
        channel and identity. */
    const PannerInputSet& getLiveInputs (const SurroundPannerScene& scene) const noexcept;

    // Per block, audio thread; not double-buffered.
    void setOffset (SurroundPannerScene& scene, float x, float y, float z) noexcept;
    /** Each axis clamped to 0..1. */
    void setExtent (SurroundPannerScene& scene, float x, float y, float z) noexcept;
    void setInputGain (SurroundPannerScene& scene, int input, float level) noexcept;
    void setInputBasePosition (SurroundPannerScene& scene, int input, float x, float y, float z) noexcept;
    /** Bit j enables main speaker j. */
    void setSpeakerMask (SurroundPannerScene& scene, uint16_t mask) noexcept;
    /** The speakers one input may use, within the scene's mask (bit j: main speaker j). Its
        gains are spread over those speakers only; with none, it adds nothing. */
    void setInputSpeakerMask (SurroundPannerScene& scene, int input, uint16_t mask) noexcept;

    /** Adds the panned sources into the outputs (never clears them). `sources` holds
        `numSources` buffers, null for a silent source; speaker index s of the layout
        writes outputs[s] when s < numOutputs. Audio thread: no allocation, no lock. */
    void process (const float* const* sources, int numSources, float* const* outputs, int numOutputs,
                  int numSamples, SurroundPannerScene& scene) noexcept;

    /** Any thread: a copy of the input's target gains as the last block published them,
        never half of one block and half of the next; an empty row for an input outside
        0..11. May wait for the few stores of a block that is publishing. */
    PannerGainRow getInputGains (int input) const noexcept;

private:
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int32_t layoutGeneration = 0;
    ChannelLayoutInfo layout;
    int mainSpeakerIndices[maxLayoutSpeakers] = {};
    int32_t numMainSpeakers = 0;
    // The gain rows readers copy: written by the audio thread at the end of each block under
    // a sequence count that is odd while it writes (a reader that saw it move reads again).
    std::atomic<uint32_t> gainSequence { 0 };
    std::atomic<float> publishedGains[maxPannerInputs][maxPannerSpeakers] {};
    std::atomic<int32_t> publishedGainCounts[maxPannerInputs] {};

    enum PendingLayoutState : int32_t
    {
        noPendingLayout,
        writingPendingLayout,
        pendingLayoutReady,
        takingPendingLayout
    };
    ChannelLayoutInfo pendingLayout;
    std::atomic<int32_t> pendingLayoutState { noPendingLayout };
    static_assert (std::atomic<int32_t>::is_always_lock_free);
    static_assert (std::atomic<float>::is_always_lock_free);

    float smoothingCoefficient() const noexcept;
    void publishInputGains (const SurroundPannerScene& scene, int numActive) noexcept;
};

} // namespace sablor
