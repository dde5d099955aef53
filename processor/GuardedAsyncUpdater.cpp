#include "processor/GuardedAsyncUpdater.h"

// Reused for every post, as juce::AsyncUpdater's message is, so triggering allocates nothing.
// The queue may hold it after the owner is gone: it then only meets an ended lifetime.
class GuardedAsyncUpdater::Message : public juce::CallbackMessage
{
public:
    explicit Message (GuardedAsyncUpdater& o) : owner (o) {}

    void messageCallback() override
    {
        lifetime->runWhileAlive ([this]
        {
            if (shouldDeliver.exchange (false))
                owner.handleAsyncUpdate();
        });
    }

    GuardedAsyncUpdater& owner;
    const std::shared_ptr<OwnerLifetime> lifetime = OwnerLifetime::create();
    std::atomic<bool> shouldDeliver { false };
};

GuardedAsyncUpdater::GuardedAsyncUpdater() : message (new Message (*this)) {}

GuardedAsyncUpdater::~GuardedAsyncUpdater()
{
    endAsyncUpdates();
}

void GuardedAsyncUpdater::triggerAsyncUpdate()
{
    if (! message->shouldDeliver.exchange (true))
        if (! message->post())
            cancelPendingUpdate(); // no message loop: a later trigger may try again
}

void GuardedAsyncUpdater::cancelPendingUpdate() noexcept
{
    message->shouldDeliver.store (false);
}

void GuardedAsyncUpdater::handleUpdateNowIfNeeded()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (message->shouldDeliver.exchange (false))
        handleAsyncUpdate();
}

bool GuardedAsyncUpdater::isUpdatePending() const noexcept
{
    return message->shouldDeliver.load();
}

void GuardedAsyncUpdater::endAsyncUpdates()
{
    message->lifetime->end();
    cancelPendingUpdate();
}
