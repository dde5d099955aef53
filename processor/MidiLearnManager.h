#pragma once

#include "persistence/MidiLearnMappingFile.h"
#include "processor/GuardedAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/** Binds MIDI controllers 0..127 to learnable parameters. Controller messages arrive on the
    audio thread (and on the message thread for injected MIDI); the host hears of the changes
    they cause later, on the message thread, through the asynchronous update. Posting that
    update takes the message queue's lock and writes to its pipe, so only message-thread callers
    trigger it; other threads raise a flag that the owner's message-thread timer hands to
    handlePendingUpdate. Every field both sides touch is an atomic, so no lock is taken on
    either side. A host may destroy the owner on another thread: the destructor waits for a
    delivery that has begun. */
class MidiLearnManager : public GuardedAsyncUpdater
{
public:
    static constexpr int numControllers = 128;

    MidiLearnManager();
    ~MidiLearnManager() override;

    /** Stores the ids; each learnable index gets the tree's value storage and parameter for
        its id (null when absent). Unbinds everything and disarms. Message thread, before any
        controller message arrives. */
    void setLearnableParameters (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids);

    /** The id's learnable index, -1 when it is not learnable. */
    int indexOfParameter (const juce::String& id) const;

    /** Waits for the next controller to bind the id; returns its index, or -1 and changes
        nothing when the id is not learnable. */
    int armParameter (const juce::String& id);
    void cancelArm();
    /** Empty when nothing is armed. */
    juce::String getArmedParameterId() const;

    /** The lowest controller bound to the id, -1 when none or not learnable. */
    int getControllerForParameter (const juce::String& id) const;
    /** The learnable index bound to a controller, -1 when unbound or out of range. */
    int getParameterIndexForController (int controller) const noexcept;
    const juce::StringArray& getLearnableParameterIds() const noexcept { return learnableParameterIds; }

    /** One mapping per learnable parameter that has a controller, in the learnable list's
        order, with its lowest controller: what a mapping file holds. */
    std::vector<midimap::Mapping> getMappings() const;

    /** Unbinds every controller (telling onMappingChanged when one was bound), then binds
        each mapping's controller to its parameter, later mappings winning: a controller
        listed twice ends on the later parameter, a parameter listed twice keeps only its
        later controller. Mappings of an id that is not learnable or a controller outside
        0..127 are skipped. No value is applied and the armed parameter stays armed. Tells
        onMappingChanged once when something was bound; returns how many mappings were
        applied. Message thread. */
    int loadMappings (const std::vector<midimap::Mapping>& mappings);

    void clearAssignment (const juce::String& id);
    void clearAllAssignments();
    /** Unbinds everything and disarms, telling onMappingChanged when something was bound. */
    void resetToDefaults();
    void notifyMappingChanged();

    /** value = the controller's data byte / 127. Applies a bound controller to its parameter
        at once and hands the change to the host later; while a parameter is armed, binds the
        controller to it instead. Audio or message thread; allocates nothing, locks nothing. */
    void handleControllerChange (int controller, float value) noexcept;

    /** Message thread: runs the update that controller changes made on other threads left
        pending; nothing when there is none. The processor's timer calls it. */
    void handlePendingUpdate();

    /** Appends a "MidiLearn" tree of the bindings to parent. */
    void writeToState (juce::ValueTree& parent) const;
    /** Rebuilds the bindings from parent's "MidiLearn" child; without one nothing changes.
        Sends no notification and leaves the arm alone. */
    void restoreFromState (const juce::ValueTree& parent);

    /** Called on the message thread when the bindings changed. */
    std::function<void()> onMappingChanged;

private:
    void handleAsyncUpdate() override;
    void requestUpdate() noexcept;
    bool unbindAll();

    juce::StringArray learnableParameterIds;
    std::vector<std::atomic<float>*> rawValues;
    std::vector<juce::RangedAudioParameter*> parameters;

    std::atomic<int> controllerMap[numControllers];
    std::atomic<int> armedIndex { -1 };
    /** The last controlled index and the value it took, published as one word so that a
        change from another thread never pairs one parameter with another's value. */
    static std::uint64_t packChange (int index, float value) noexcept;
    static bool unpackChange (std::uint64_t word, int& index, float& value) noexcept;
    void publishChange (int index, float value) noexcept;
    std::atomic<std::uint64_t> lastChange { 0 };
    std::atomic<bool> learnPending { false };
    std::atomic<bool> updateRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
