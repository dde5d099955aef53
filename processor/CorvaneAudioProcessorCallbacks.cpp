// The processor's callback lists.

#include "processor/CorvaneAudioProcessor.h"

namespace
{
// An empty step for notifyUnderLock, used when a notification has no work of its own to add.
void nothing() {}
} // namespace

// The returned id is the handle for removeUiReloadListener. Its source, uiReloadListenerIds, also
// numbers the state-restored, all-notes-off, state-save and routing lists, so keep an id together
// with the list it came from.
int CorvaneAudioProcessor::addUiReloadListener (std::function<void()> cb)
{
    return uiReloadListeners.add (uiReloadListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeUiReloadListener (int id) { uiReloadListeners.remove (id); }

void CorvaneAudioProcessor::notifyUiReloadListeners (const std::function<void()>& step)
{
    // Calling an empty std::function throws std::bad_function_call, so a missing step is replaced
    // by the empty function instead of being passed on.
    if (step)
        uiReloadListeners.notifyUnderLock (step);
    else
        uiReloadListeners.notifyUnderLock (nothing);

    // The listeners have rebuilt from the current snapshot; a hidden tab that waits with its
    // rebuild keeps the one its widgets were built from until they go.
    editorSide->releaseRetiredSnapshots();
}

// The nullptr becomes an empty std::function, which sends the call down the branch without a step;
// the retired snapshots are still released afterwards.
void CorvaneAudioProcessor::notifyUiReloadListeners() { notifyUiReloadListeners (nullptr); }

// Tint ids are drawn from tintListenerIds, apart from the reload ids, so the same number may stand
// for a listener in another list. It has meaning only for removeTintListener.
int CorvaneAudioProcessor::addTintListener (std::function<void()> cb)
{
    return tintListeners.add (tintListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeTintListener (int id) { tintListeners.remove (id); }
void CorvaneAudioProcessor::notifyTintListeners() { tintListeners.notifyOutsideLock(); }

// The listener gets the layout by reference to the notifier's object. One that needs the layout
// after its call returns should keep a copy.
int CorvaneAudioProcessor::addChannelLayoutListener (std::function<void (const sablor::ChannelLayoutInfo&)> cb)
{
    return channelLayoutListeners.add (channelLayoutListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeChannelLayoutListener (int id) { channelLayoutListeners.remove (id); }
void CorvaneAudioProcessor::notifyChannelLayoutListeners (const sablor::ChannelLayoutInfo& layout)
{
    channelLayoutListeners.notifyOutsideLock (layout);
}

int CorvaneAudioProcessor::addSpeakerMaskListener (std::function<void (std::uint16_t)> cb)
{
    return speakerMaskListeners.add (speakerMaskListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeSpeakerMaskListener (int id) { speakerMaskListeners.remove (id); }
void CorvaneAudioProcessor::notifySpeakerMaskListeners (std::uint16_t mask)
{
    speakerMaskListeners.notifyOutsideLock (mask);
}

int CorvaneAudioProcessor::addStateRestoredListener (std::function<void()> cb)
{
    return stateRestoredListeners.add (uiReloadListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeStateRestoredListener (int id) { stateRestoredListeners.remove (id); }
void CorvaneAudioProcessor::notifyStateRestored() { stateRestoredListeners.notifyOutsideLock(); }

int CorvaneAudioProcessor::addAllNotesOffListener (std::function<void()> cb)
{
    return allNotesOffListeners.add (uiReloadListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeAllNotesOffListener (int id) { allNotesOffListeners.remove (id); }
void CorvaneAudioProcessor::notifyAllNotesOff() { allNotesOffListeners.notifyOutsideLock(); }

int CorvaneAudioProcessor::addStateSaveListener (std::function<void()> cb)
{
    return stateSaveListeners.add (uiReloadListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeStateSaveListener (int id) { stateSaveListeners.remove (id); }
void CorvaneAudioProcessor::notifyStateSave() { stateSaveListeners.notifyOutsideLock(); }

int CorvaneAudioProcessor::addRoutingChangedListener (std::function<void()> cb)
{
    return routingChangedListeners.add (uiReloadListenerIds, std::move (cb));
}
void CorvaneAudioProcessor::removeRoutingChangedListener (int id) { routingChangedListeners.remove (id); }
// Uses notifyUnderLock like the UI reload list, where the other lists here use notifyOutsideLock.
// That call takes a step, hence the empty function.
void CorvaneAudioProcessor::notifyRoutingChanged() { routingChangedListeners.notifyUnderLock (nothing); }
