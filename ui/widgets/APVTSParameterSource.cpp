/*
 * Carries values, gestures and texts from widgets to the parameter tree, and the tree's changes
 * back to the widgets' listeners. A change takes one of two routes into notifyListeners: directly
 * from parameterChanged on the message thread, or through a slot flag and anyPending that
 * deliverPending collects on a later tick. Either way the value is read at delivery, not taken
 * from the callback. Registration with the tree and the poll clock follow the listeners: an id is
 * registered from its first listener to its last, and polling runs while any id is registered.
 */
#include "ui/widgets/APVTSParameterSource.h"

#include "ui/widgets/IParameterListener.h"
#include "ui/widgets/WidgetNodeValues.h"

#include <algorithm>

static_assert (std::atomic<bool>::is_always_lock_free, "the tree's callback may run on the audio thread");

namespace
{
// The size is read before the insertion, so ids are numbered 0, 1, 2 in the processor's order. A
// repeated id inserts nothing and leaves no gap. Parameters without an id get no slot.
std::map<juce::String, size_t> makeSlots (juce::AudioProcessorValueTreeState& tree)
{
    std::map<juce::String, size_t> slots;
    for (auto* parameter : tree.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            slots.emplace (withId->paramID, slots.size());
    return slots;
}

using widgetvalues::onMessageThread;
} // namespace

// The slots are declared before the flags in the class and so are ready when the array is sized.
// The array has at least one element even for a tree without parameters.
APVTSParameterSource::APVTSParameterSource (juce::AudioProcessorValueTreeState& treeToUse)
    : tree (&treeToUse), token (std::make_shared<int> (0)), slots (makeSlots (treeToUse)),
      pending (new std::atomic<bool>[std::max<size_t> (slots.size(), 1)])
{
    // Array new may leave the atomics without a value, so each is set before the tree can call
    // back.
    for (size_t i = 0; i < slots.size(); ++i)
        pending[i].store (false);
}

APVTSParameterSource::~APVTSParameterSource()
{
    // The token expires first, so whoever checks it sees the source as gone. Polling then stops
    // before the tree is left, and the tree must still exist at that point.
    token.reset();
    poll.stop();
    for (const auto& id : registeredIds)
        tree->removeParameterListener (id, this);
}

void APVTSParameterSource::setParameterInfo (const juce::String& id, const ParameterInfo& info)
{
    infos[id] = info;
}

juce::RangedAudioParameter* APVTSParameterSource::find (const juce::String& id) const
{
    return tree->getParameter (id);
}

float APVTSParameterSource::getValue (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->getValue();
    return 0.0f;
}

void APVTSParameterSource::setValue (const juce::String& id, float normalisedValue)
{
    // The tree may call parameterChanged from inside this call, so on the message thread listeners
    // can run before it returns.
    if (auto* parameter = find (id))
        parameter->setValueNotifyingHost (normalisedValue);
}

void APVTSParameterSource::beginGesture (const juce::String& id)
{
    if (auto* parameter = find (id))
        parameter->beginChangeGesture();
}

void APVTSParameterSource::endGesture (const juce::String& id)
{
    if (auto* parameter = find (id))
        parameter->endChangeGesture();
}

juce::String APVTSParameterSource::getTextForValue (const juce::String& id, float plainValue) const
{
    // getText expects a normalised value: with a linear range of 0 to 200, a plain 50 is passed as
    // 0.25. The 1024 is the maximum text length.
    if (auto* parameter = find (id))
        return parameter->getText (parameter->convertTo0to1 (plainValue), 1024);
    return {};
}

bool APVTSParameterSource::hasParameter (const juce::String& id) const { return find (id) != nullptr; }

juce::NormalisableRange<float> APVTSParameterSource::getRange (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->getNormalisableRange();
    // An unknown id gets the default range, 0 to 1.
    return {};
}

std::optional<ParameterInfo> APVTSParameterSource::getParameterInfo (const juce::String& id) const
{
    const auto found = infos.find (id);
    if (found == infos.end())
        return std::nullopt;

    return found->second;
}

void APVTSParameterSource::addListener (const juce::String& id, IParameterListener* listener)
{
    if (listener == nullptr)
        return;

    listeners[id].push_back (listener);
    // The insertion succeeds only for an id's first listener, so the tree calls back once per
    // change however many listeners the id has.
    if (registeredIds.insert (id).second)
        tree->addParameterListener (id, this);
    // Every tick: a flagged change is shown within a display frame.
    if (! poll.isRunning())
        poll.start();
}

void APVTSParameterSource::removeListener (const juce::String& id, IParameterListener* listener)
{
    const auto found = listeners.find (id);
    if (listener == nullptr || found == listeners.end())
        return;

    auto& list = found->second;
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
    if (! list.empty())
        return;

    listeners.erase (found);
    tree->removeParameterListener (id, this);
    registeredIds.erase (id);
    // A flag still set when polling stops stays set. If the id gains a listener again, the next
    // tick delivers it with the value of that moment.
    if (registeredIds.empty())
        poll.stop();
}

void APVTSParameterSource::parameterChanged (const juce::String& id, float)
{
    const auto slot = slots.find (id);

    if (onMessageThread())
    {
        // The call below already carries the current value, so an earlier flag is dropped to spare
        // the listeners a repeat on the next tick.
        if (slot != slots.end())
            pending[slot->second].store (false);
        notifyListeners (id);
        return;
    }

    // The table cannot grow here, so a change to an id without a slot is not recorded on this
    // route.
    if (slot == slots.end())
        return;
    pending[slot->second].store (true);
    anyPending.store (true); // after the slot, so the timer that clears this one sees the slot
}

void APVTSParameterSource::deliverPending()
{
    // The plain load keeps idle ticks from writing to the shared flag. The flag is cleared before
    // the slots are scanned, so a change that arrives during the scan raises it again and is found
    // on the next tick at the latest.
    if (! anyPending.load() || ! anyPending.exchange (false))
        return;

    for (const auto& [id, slot] : slots)
        if (pending[slot].exchange (false))
            notifyListeners (id);
}

void APVTSParameterSource::notifyListeners (const juce::String& id)
{
    const auto found = listeners.find (id);
    if (found == listeners.end())
        return;

    // Read once, so each listener called in this round gets the same value.
    const auto value = getValue (id);
    // A listener may remove itself or others, or destroy its widget: call only those still
    // registered when their turn comes.
    const auto snapshot = found->second;
    const auto keepId = id; // the caller's id may live in a table entry that goes away
    for (auto* listener : snapshot)
    {
        // Looked up anew each time, because a callback may have erased the entry. If A and B
        // listen and A removes B, B is skipped; a listener added during the round is not in the
        // snapshot and waits for the next change.
        const auto live = listeners.find (keepId);
        if (live == listeners.end())
            return;
        if (std::find (live->second.begin(), live->second.end(), listener) != live->second.end())
            listener->parameterValueChanged (keepId, value);
    }
}
