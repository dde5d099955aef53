#pragma once

#include "engine/ChannelLayouts.h"
#include "engine/SurroundPanner.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** A saved scene reduced to what the audio thread may apply: at most one entry per input
    slot, the later one of two for the same slot. */
struct PannerSceneRecord
{
    struct Input
    {
        bool present = false;
        uint8_t kind = 1; // 1 layer, 2 delay line
        int32_t key = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        bool enabled = true;
    };
    Input inputs[12];

    /** Reads the "Input" children of a "SurroundPannerState" tree; false when none applies. */
    bool readFrom (const juce::ValueTree& state);
};

/** The saved scene that waits for the panner, and for the host's speakers, to be known.
    Stored off the audio thread; applied by preparation and by host layout changes, and
    dropped after the first host layout change that applies it. */
class StoredPannerState
{
public:
    /** Keeps the scene and, for preparation, the tree's "ZOrder" child. Not on the audio
        thread; processing must be stopped or suspended. */
    void store (const juce::ValueTree& state);
    /** Drops it. Not on the audio thread. */
    void clear();
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    friend class SurroundScene;
    juce::ValueTree tree;      // off the audio thread only
    PannerSceneRecord record;  // read by the audio thread while pending
    bool hasInputs = false;
    std::atomic<bool> pending { false };
};

/** The surround panner with its scene, the editor's z-order of the panner items and the
    saved scene waiting to be applied. The panner's edit copy is written under the audio
    callback lock or on the audio thread; see each function. */
class SurroundScene
{
public:
    /** Null until the first preparation creates it. Any thread; the object stays once made. */
    sablor::SurroundPanner* getPanner() const noexcept { return panner.get(); }
    sablor::SurroundPannerScene& getScene() noexcept { return scene; }

    /** The surround editor's stacking order of its panner items. Message thread. */
    juce::ValueTree& getZOrderTree() noexcept { return zOrderTree; }

    StoredPannerState& getStoredState() noexcept { return stored; }

    /** Set together when a saved scene was applied; cleared by a host change of speakers and
        by a clean reset. Any thread. */
    bool isRestored() const noexcept { return restored[0].load() || restored[1].load(); }
    bool isRestoredFlagSet (int index) const noexcept { return restored[index].load(); }
    void setRestored (bool on) noexcept
    {
        restored[0].store (on);
        restored[1].store (on);
    }

    /** Creates the panner on the first call, sizes it, gives it the layout and the default
        scene, then the saved scene when one waits. With processing stopped. */
    void prepare (double sampleRate, int blockSize, const sablor::ChannelLayoutInfo& layout);

    /** Places a "SurroundPannerState" tree on the panner and replaces the z-order tree; true
        when at least one input was applied. False, changing nothing, for another tree or
        before the panner exists. Not on the audio thread. */
    bool applySurroundPannerState (const juce::ValueTree& state);
    /** One "Input" child onto the panner's edit copy; true when it was applied. */
    bool applyPannerInput (const juce::ValueTree& input);

    /** The eight layers in a row and the four delays in a narrower row behind them. Nothing
        while a restored scene with inputs is live. Audio thread, or under the callback lock. */
    void resetSurroundScene() noexcept;

    /** The host's speakers changed from `previous` to `description`: a restored scene stays
        only on the same speakers, else the default one comes back; a saved scene that waits
        goes on. Audio thread; allocates nothing. */
    void followHostLayout (const sablor::ChannelLayoutInfo& previous,
                           const sablor::ChannelLayoutInfo& description) noexcept;

private:
    void applyPannerSceneRecord (const PannerSceneRecord& record) noexcept;

    std::unique_ptr<sablor::SurroundPanner> panner;
    sablor::SurroundPannerScene scene;
    juce::ValueTree zOrderTree { "ZOrder" };
    StoredPannerState stored;
    std::atomic<bool> restored[2] {};
};
