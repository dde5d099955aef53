/*
 * Pins down the listener lists of the processor: how ids are handed out, what removal does, and in
 * which order listeners run. The tests register lambdas that record their calls, fire the matching
 * notify method and compare the record. Removal is tried with stale ids, with unknown ids and from
 * inside a running notification.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace processorcallbackstest
{
class ProcessorCallbacks : public ::testing::Test
{
protected:
    // Declared before the processor, so the processor is constructed while the scoped user data
    // folder is in place.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};

TEST_F (ProcessorCallbacks, IdsStartAtOneAndTheUiReloadCounterIsSharedByItsGroup)
{
    // Five lists draw from one counter: UI reload 1, state restored 2, all notes off 3, state save
    // 4, routing changed 5. The other lists count for themselves, which is why tint starts at 1
    // again and reaches 2 on its second listener.
    EXPECT_EQ (processor.addUiReloadListener ([] {}), 1);
    EXPECT_EQ (processor.addStateRestoredListener ([] {}), 2);
    EXPECT_EQ (processor.addTintListener ([] {}), 1);
    EXPECT_EQ (processor.addAllNotesOffListener ([] {}), 3);
    EXPECT_EQ (processor.addStateSaveListener ([] {}), 4);
    EXPECT_EQ (processor.addRoutingChangedListener ([] {}), 5);
    EXPECT_EQ (processor.addChannelLayoutListener ([] (const sablor::ChannelLayoutInfo&) {}), 1);
    EXPECT_EQ (processor.addLayerRecordingListener ([] (int, bool) {}), 1);
    EXPECT_EQ (processor.addSpeakerMaskListener ([] (std::uint16_t) {}), 1);
    EXPECT_EQ (processor.addTintListener ([] {}), 2);

    // Ids are never handed out again, even after removal.
    processor.removeUiReloadListener (1);
    EXPECT_EQ (processor.addUiReloadListener ([] {}), 6);
}

TEST_F (ProcessorCallbacks, RemovingAnUnknownOrAlreadyRemovedIdChangesNothing)
{
    int calls = 0;
    const auto id = processor.addTintListener ([&] { ++calls; });
    // Adds 10 where the removed listener adds 1, so a total of 10 shows which of the two ran and
    // that it ran once.
    processor.addTintListener ([&] { calls += 10; });

    processor.removeTintListener (id);
    processor.removeTintListener (id);
    processor.removeTintListener (99);
    processor.notifyTintListeners();

    EXPECT_EQ (calls, 10);
}

TEST_F (ProcessorCallbacks, ListenerRemovedDuringANotificationIsCalledThatTimeAndNeverAgain)
{
    std::vector<int> order;
    // The lambda reads selfId by reference, because the id is known after registration returns and
    // before the first notification.
    int selfId = 0;
    selfId = processor.addStateRestoredListener ([&]
                                                 {
                                                     order.push_back (1);
                                                     processor.removeStateRestoredListener (selfId);
                                                 });
    processor.addStateRestoredListener ([&] { order.push_back (2); });

    processor.notifyStateRestored();
    processor.notifyStateRestored();

    // The first pass gives 1 and 2, as the removal does not make it skip the next listener. The
    // second pass gives 2 alone.
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 2 }));
}

TEST_F (ProcessorCallbacks, ArgumentsReachTheListenersInRegistrationOrder)
{
    std::vector<juce::String> seen;
    processor.addLayerRecordingListener ([&] (int layer, bool on) { seen.push_back ("a" + juce::String (layer) + (on ? "+" : "-")); });
    processor.addLayerRecordingListener ([&] (int layer, bool on) { seen.push_back ("b" + juce::String (layer) + (on ? "+" : "-")); });
    processor.addSpeakerMaskListener ([&] (std::uint16_t mask) { seen.push_back (juce::String::toHexString ((int) mask)); });

    processor.notifyLayerRecordingListeners (3, true);
    processor.notifySpeakerMaskListeners (0x7FF);

    EXPECT_EQ (seen, (std::vector<juce::String> { "a3+", "b3+", "7ff" }));
}

TEST_F (ProcessorCallbacks, UiReloadRunsTheStepAfterEachListenerAndSurvivesSelfRemoval)
{
    std::vector<juce::String> order;
    int firstId = 0;
    firstId = processor.addUiReloadListener ([&]
                                             {
                                                 order.push_back ("first");
                                                 // Not allowed by contract, but must not corrupt the list.
                                                 processor.removeUiReloadListener (firstId);
                                             });
    processor.addUiReloadListener ([&] { order.push_back ("second"); });

    processor.notifyUiReloadListeners ([&] { order.push_back ("step"); });
    processor.notifyUiReloadListeners();

    // The first call runs first, step, second, step: the step follows even a listener that has
    // just removed itself. The second call passes no step and finds one listener left.
    EXPECT_EQ (order, (std::vector<juce::String> { "first", "step", "second", "step", "second" }));
}
} // namespace
