#pragma once

#include "engine/ChannelLayouts.h"
#include "processor/OutputBusSnapshot.h"
#include "processor/OutputLayoutChoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

class CorvaneAudioProcessor;
class SurroundScene;

/** The layout the engine renders onto: the host's buses, the user's choice for a bus whose
    set several layouts fit, the description the audio thread renders with, and the copy of
    the buses that other threads read. The current description and channel count belong to
    the audio thread (and to preparation, and to setUserOutputLayout under the callback
    lock). */
class OutputBusLayout
{
public:
    /** surroundStandard: the raw value of surround_standard, or null. */
    OutputBusLayout (CorvaneAudioProcessor& processor, SurroundScene& scene,
                  const std::atomic<float>* surroundStandard);

    /** The parameter listener saw surround_standard change: block processing applies it, and
        the asynchronous update follows. Any thread. */
    void noteSurroundStandardChange() noexcept
    {
        surroundStandardChanged.store (true);
        layoutDirty.store (true);
        surroundStandardNotify.store (true);
    }
    /** Taken by block processing. */
    bool takeSurroundStandardChanged() noexcept { return surroundStandardChanged.exchange (false); }
    /** Block processing raises these when it applied a layout or surround-standard change. */
    void requestLayoutUpdate() noexcept
    {
        layoutDirty.store (true);
        surroundStandardNotify.store (true);
    }
    /** True once after a change the timer must post the asynchronous update for. Message
        thread. */
    bool takeUpdateNotify() noexcept { return surroundStandardNotify.exchange (false); }
    /** The asynchronous update's request; taken by it on the message thread. */
    bool takeLayoutDirty() noexcept { return layoutDirty.exchange (false); }
    /** For the block record. Audio thread. */
    bool isLayoutChangePending() const noexcept { return layoutDirty.load(); }

    const sablor::ChannelLayoutInfo& getCurrentLayout() const noexcept { return currentLayout; }
    int getCurrentOutputChannelCount() const noexcept { return currentOutputChannelCount; }
    sablor::ChannelLayoutType getCurrentLayoutType() const noexcept
    {
        return (sablor::ChannelLayoutType) currentLayoutType.load (std::memory_order_relaxed);
    }
    /** One channel per layer, which the surround stage spreads. */
    const sablor::ChannelMap& getChannelMap() const noexcept { return channelMap; }

    const UserOutputLayoutChoice& getUserOutputLayout() const noexcept { return userOutputLayout; }
    /** The bus width the user's choice was made for; restored from a state chunk. Not on the
        audio thread. */
    void setUserOutputLayoutBusWidth (int width);

    /** The description the last asynchronous update handed to the channel-layout listeners. */
    const sablor::ChannelLayoutInfo& getPendingOutputLayout() const noexcept { return pendingOutputLayout; }

    /** Whether the last bus layout the host proposed was a named set rather than plain
        discrete channels. Written on any thread; read later on the message thread. */
    bool isOutputNamedLayout() const noexcept { return outputIsNamedLayout.load (std::memory_order_relaxed); }
    /** Outputs of 1 to maxLayoutSpeakers channels in a known layout or discrete, with at most
        eight inputs; notes whether the proposed output is a named layout. */
    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const;
    void noteProposedOutputNamed (bool named) const noexcept { outputIsNamedLayout.store (named, std::memory_order_relaxed); }

    /** Takes the host's buses and describes the layout; the asynchronous update tells the
        listeners. Preparation, with processing stopped. */
    void prepare();

    /** The user's layout choice from the editor's menu. Refuses a layout wider than the main
        output bus. Message thread. */
    void setUserOutputLayout (int layoutType);
    /** True when the main output bus carries a set that is no known layout while several
        known layouts have its width. */
    bool shouldOfferOutputLayoutChoice() const;
    /** Stores the main output bus width as the user choice's bus width. Not on the audio
        thread. */
    void refreshOutputBusWidth();

    /** At the start of a block: follows a change of the host's output width; true when it
        changed. Audio thread; allocates nothing. */
    bool followHostChannelCount (int hostChannels) noexcept;
    /** Follows a change of the host's output bus width. Audio thread; allocates nothing. */
    void applyHostLayoutChange() noexcept;
    /** The surround standard parameter changed. Audio thread. */
    void applySurroundStandardChange() noexcept;

    /** The asynchronous update's share: resolves the layout for the host's buses and hands
        them to the audio thread under the callback lock. Message thread. */
    void takeHostBuses();

    /** Any thread but the audio thread. */
    OutputBusSnapshot getBusSnapshot() const;
    /** Copies the buses and the width the layout choice was settled for. On the thread that
        changed them; never the audio thread. */
    void publishBusSnapshot();

private:
    /** surround_standard as a whole number; 0 without the parameter. */
    int surroundStandardValue() const noexcept;

    CorvaneAudioProcessor& processor;
    SurroundScene& scene;
    const std::atomic<float>* const surroundStandard;
    // Written on any thread, taken by block processing, the timer and the asynchronous update.
    std::atomic<bool> surroundStandardChanged { false }, layoutDirty { false }, surroundStandardNotify { false };

    // The output layout as the audio thread renders it.
    sablor::ChannelLayoutInfo currentLayout {};
    int currentOutputChannelCount = 2;
    std::atomic<int> currentLayoutType { (int) sablor::ChannelLayoutType::stereo };
    sablor::ChannelMap channelMapCopy = sablor::ChannelMap::setIdentity (2);
    sablor::ChannelMap channelMap = sablor::ChannelMap::setIdentity (2);

    // The host's proposals may be checked on any thread, hence mutable and atomic.
    mutable std::atomic<bool> outputIsNamedLayout { false };

    // The output layout, rebuilt by the asynchronous update.
    juce::AudioProcessor::BusesLayout busLayouts[2];
    std::atomic<int> activeBusLayout { 0 };
    UserOutputLayoutChoice userOutputLayout;
    sablor::ChannelLayoutInfo pendingOutputLayout {};

    mutable std::mutex busSnapshotLock;
    OutputBusSnapshot busSnapshot;
};
