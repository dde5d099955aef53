#pragma once

#include "ui/widgets/IParameterSource.h"
#include "ui/widgets/PollClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

class IParameterListener;

/** Widgets' access to the processor's parameter tree. The processor creates and owns one for
    its whole life.

    Every parameter of the tree gets its pending-change slot at construction, in a table that
    never changes afterwards, so the tree's callback may look it up from any thread without a
    lock. Changes made on the message thread reach the listeners at once; changes from other
    threads (the audio thread under host automation) only set the slot's flag, since posting a
    message would take the queue's lock and write to its pipe. The shared poll clock, ridden
    while anything listens, delivers the flagged ids within one tick, collapsed into one call
    carrying the latest value. Everything else is message thread only. */
class APVTSParameterSource : public IParameterSource,
                             private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit APVTSParameterSource (juce::AudioProcessorValueTreeState& tree);
    ~APVTSParameterSource() override;

    /** Stores a copy of the description under the id, replacing an earlier one. Notifies
        nobody and does not check that the id names a parameter. */
    void setParameterInfo (const juce::String& id, const ParameterInfo& info);

    std::weak_ptr<int> getLifetimeToken() const override { return token; }
    float getValue (const juce::String& id) const override;
    void setValue (const juce::String& id, float normalisedValue) override;
    void beginGesture (const juce::String& id) override;
    void endGesture (const juce::String& id) override;
    juce::String getTextForValue (const juce::String& id, float plainValue) const override;
    bool hasParameter (const juce::String& id) const override;
    juce::NormalisableRange<float> getRange (const juce::String& id) const override;
    std::optional<ParameterInfo> getParameterInfo (const juce::String& id) const override;

    /** A null listener is ignored; a listener added twice is called twice. */
    void addListener (const juce::String& id, IParameterListener* listener) override;

    /** Removes every occurrence; the last one gone unregisters the id from the tree. */
    void removeListener (const juce::String& id, IParameterListener* listener) override;

private:
    void parameterChanged (const juce::String& id, float newValue) override;
    void deliverPending();
    void notifyListeners (const juce::String& id);
    juce::RangedAudioParameter* find (const juce::String& id) const;

    juce::AudioProcessorValueTreeState* tree;
    std::shared_ptr<int> token;
    std::map<juce::String, std::vector<IParameterListener*>> listeners;
    std::map<juce::String, ParameterInfo> infos;
    const std::map<juce::String, size_t> slots;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::atomic<bool> anyPending { false };
    std::set<juce::String> registeredIds;
    PollClock::Subscription poll { [this] { deliverPending(); } };

    JUCE_DECLARE_NON_COPYABLE (APVTSParameterSource)
};
