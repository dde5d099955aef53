#pragma once

#include "processor/OwnerLifetime.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** juce::AsyncUpdater's interface for an owner that a host may destroy on another thread than
    the message thread. JUCE's posted message calls its owner without knowing that the owner is
    being destroyed meanwhile; here the message shares a lifetime with the owner and delivers only
    while it lives. The owner calls endAsyncUpdates() first in its destructor, before any member
    that handleAsyncUpdate reads is gone. */
class GuardedAsyncUpdater
{
public:
    GuardedAsyncUpdater();
    virtual ~GuardedAsyncUpdater();

    /** Posts one delivery of handleAsyncUpdate unless one is pending. Any thread; allocates
        nothing. */
    void triggerAsyncUpdate();
    /** Any thread. */
    void cancelPendingUpdate() noexcept;
    /** Delivers a pending update now. Message thread. */
    void handleUpdateNowIfNeeded();
    /** Any thread. */
    bool isUpdatePending() const noexcept;

    /** Message thread. */
    virtual void handleAsyncUpdate() = 0;

protected:
    /** From now on nothing is delivered; returns once a delivery on the message thread is over.
        Any thread but the message thread inside handleAsyncUpdate. */
    void endAsyncUpdates();

private:
    class Message;
    juce::ReferenceCountedObjectPtr<Message> message;

    JUCE_DECLARE_NON_COPYABLE (GuardedAsyncUpdater)
};
