/*
 * Drives MidiLearnManager, which ties MIDI controllers 0 to 127 to parameters, through learning,
 * live control, saving and loading. Arming a parameter makes the next controller in range bind to
 * it, and that controller then writes the parameter's value at once. Telling the host and calling
 * onMappingChanged come later: through the asynchronous update when the change came from the
 * message thread, and through handlePendingUpdate when it came from another thread. Loading or
 * clearing mappings announces itself directly. The tests flush these deliveries by hand so that
 * each step can be checked separately.
 */
#include "processor/MidiLearnManager.h"

#include "support/MessagePump.h"
#include "support/StubAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace midilearnmanagertest
{
/** Just enough of a processor to own a parameter tree. */
class TreeOwner : public testsupport::ParameterTreeOwner
{
public:
    TreeOwner() : ParameterTreeOwner (makeLayout(), "Parameters") {}

    // Static because its result is an argument to the base constructor, which runs before this
    // object exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // The step of 1 matters to the tests: a controller value is mapped into -48 to 48 and then
        // snapped to a whole number.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "coarse", 1 }, "Coarse",
                                                                 juce::NormalisableRange<float> (-48.0f, 48.0f, 1.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mute", 1 }, "Mute", false));
        return layout;
    }
};

class MidiLearn : public ::testing::Test
{
protected:
    // A parameter's index is its place in the list given here: coarse 0, level 1, mute 2, missing
    // 3.
    MidiLearn()
    {
        // "missing" is learnable but names no parameter.
        manager.setLearnableParameters (owner.tree, { "coarse", "level", "mute", "missing" });
        manager.onMappingChanged = [this] { ++mappingChanges; };
    }

    // Arms, feeds one controller value and flushes the delivery, so the learn has been announced
    // on return. The learning value is also written to the parameter: with the default 0.0 coarse
    // ends at -48, and with 0.25 level ends at 25.
    void learn (const char* id, int cc, float value = 0.0f)
    {
        ASSERT_GE (manager.armParameter (id), 0) << id;
        manager.handleControllerChange (cc, value);
        manager.handleUpdateNowIfNeeded();
    }

    // Gives the value in the parameter's own units, not 0 to 1. The tree has no value for an id
    // without a parameter, so "missing" must not be passed here.
    float raw (const char* id) const { return owner.tree.getRawParameterValue (id)->load(); }

    // Static so that a listener struct inside a test body can call it without a fixture object.
    static bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    // Declared before the manager, which is therefore destroyed while the tree it was given still
    // exists.
    TreeOwner owner;
    MidiLearnManager manager;
    int mappingChanges = 0;
};

TEST_F (MidiLearn, ControllersOutsideTheRangeAreIgnoredInEveryState)
{
    // The two values just outside 0 to 127.
    for (int cc : { -1, 128 })
    {
        manager.handleControllerChange (cc, 1.0f); // idle
        EXPECT_FALSE (manager.isUpdatePending());

        manager.armParameter ("level");
        manager.handleControllerChange (cc, 1.0f); // armed: stays armed, nothing bound
        EXPECT_EQ (manager.getArmedParameterId(), "level");
        EXPECT_EQ (manager.getControllerForParameter ("level"), -1);
        // Back to idle, so the second round starts in the same state as the first.
        manager.cancelArm();
    }

    // The third state, bound: level stands at 25, and a full-scale value from controller 128 must
    // not move it.
    learn ("level", 3, 0.25f);
    manager.handleControllerChange (128, 1.0f);
    EXPECT_FALSE (manager.isUpdatePending());
    EXPECT_NEAR (raw ("level"), 25.0f, 1.0e-4f);
}

TEST_F (MidiLearn, ArmingAnUnknownIdKeepsThePreviousArm)
{
    // The return value is the index in the learnable list; -1 means the id is not in it, and the
    // arm is then left as it was.
    EXPECT_EQ (manager.armParameter ("level"), 1);
    EXPECT_EQ (manager.armParameter ("Level"), -1); // exact comparison
    EXPECT_EQ (manager.armParameter ("nothing"), -1);
    EXPECT_EQ (manager.getArmedParameterId(), "level");

    manager.cancelArm();
    EXPECT_EQ (manager.getArmedParameterId(), "");
    EXPECT_EQ (manager.getControllerForParameter ("nothing"), -1);
}

TEST_F (MidiLearn, LearningRebindsTheParameterAndTakesTheControllerFromItsOwner)
{
    learn ("coarse", 1);
    learn ("level", 7);
    learn ("coarse", 7); // coarse moves from 1 to 7, level loses 7

    // One controller per parameter and one parameter per controller: the last learn frees
    // controller 1 and leaves level without any.
    EXPECT_EQ (manager.getControllerForParameter ("coarse"), 7);
    EXPECT_EQ (manager.getParameterIndexForController (1), -1);
    EXPECT_EQ (manager.getControllerForParameter ("level"), -1);

    // A controller bound to an id without a parameter stores nothing and tells no host.
    learn ("missing", 9);
    manager.handleControllerChange (9, 1.0f);
    EXPECT_FALSE (manager.isUpdatePending());
}

TEST_F (MidiLearn, ALearnIsAnnouncedOnceAfterTheParameterTookTheLearningValue)
{
    // Lies outside level's range of 0 to 100, so a callback that never ran would show up below.
    float valueSeenByCallback = -1.0f;
    manager.onMappingChanged = [&]
    {
        ++mappingChanges;
        valueSeenByCallback = raw ("level");
    };

    manager.armParameter ("level");
    manager.handleControllerChange (20, 0.5f);
    EXPECT_EQ (mappingChanges, 0); // not on the calling thread

    manager.handleUpdateNowIfNeeded();
    // The second flush finds nothing pending; the count must stay at one.
    manager.handleUpdateNowIfNeeded();
    EXPECT_EQ (mappingChanges, 1);
    EXPECT_NEAR (valueSeenByCallback, 50.0f, 1.0e-3f);
    // A learn uses up the arm, so the next controller is not bound as well.
    EXPECT_EQ (manager.getArmedParameterId(), "");
}

TEST_F (MidiLearn, ABoundControllerWritesThePlainValueAtOnceAndTheHostHearsTheLastOne)
{
    learn ("coarse", 2);

    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } counter;
    auto* coarse = owner.tree.getParameter ("coarse");
    // Added after learn() has flushed its own delivery, so the list starts out empty.
    coarse->addListener (&counter);

    // Within the parameter's own range and snapped to its steps, never the raw 0..1 value.
    manager.handleControllerChange (2, 1.0f);
    EXPECT_FLOAT_EQ (raw ("coarse"), 48.0f);
    // 64/127 is about 0.504, which maps to -48 + 96 x 0.504 = 0.38 and snaps to 0.
    manager.handleControllerChange (2, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (raw ("coarse"), 0.0f);
    manager.handleControllerChange (2, 0.0f);
    EXPECT_FLOAT_EQ (raw ("coarse"), -48.0f);
    // The three values have reached the parameter, but its listeners have heard none of them yet.
    EXPECT_TRUE (counter.values.empty());

    manager.handleUpdateNowIfNeeded();
    ASSERT_EQ (counter.values.size(), 1u);
    // Listeners hear normalised values: the last plain value, -48, is 0.0 here. The two earlier
    // ones are dropped, not queued.
    EXPECT_FLOAT_EQ (counter.values[0], 0.0f);
    EXPECT_EQ (mappingChanges, 1); // the learn only
    // The counter is a local and goes before the tree does, so it must be taken off the parameter
    // first.
    coarse->removeListener (&counter);
}

TEST_F (MidiLearn, ChangesFromAnotherThreadPostNothingAndArriveOnceThroughThePoll)
{
    // What the host and the editor hear, in order, and whether on the message thread.
    struct Event { juce::String what; float value; bool messageThread; };
    // Has no lock. That works because the other thread is joined before the list is read and the
    // callbacks that fill it are expected on the message thread only.
    std::vector<Event> events;

    struct HostEar : juce::AudioProcessorParameter::Listener
    {
        explicit HostEar (std::vector<Event>& e) : events (e) {}
        void parameterValueChanged (int, float v) override { events.push_back ({ "host", v, onMessageThread() }); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<Event>& events;
    } ear { events };
    auto* level = owner.tree.getParameter ("level");
    level->addListener (&ear);
    manager.onMappingChanged = [&] { events.push_back ({ "mapping", raw ("level"), onMessageThread() }); };

    manager.armParameter ("level");
    // Both changes are made, and the thread joined, before any check. The learn and the value that
    // follows it therefore wait together for a single delivery.
    std::thread ([this]
                 {
                     manager.handleControllerChange (5, 0.5f);  // learns
                     manager.handleControllerChange (5, 0.25f); // now bound: applied at once
                 })
        .join();

    EXPECT_FALSE (manager.isUpdatePending()) << "no message posted from the other thread";
    EXPECT_TRUE (events.empty());
    EXPECT_EQ (manager.getControllerForParameter ("level"), 5);
    EXPECT_NEAR (raw ("level"), 25.0f, 1.0e-3f);

    // Running the message loop for 20 ms gives a wrongly posted message the chance to arrive.
    testsupport::pumpMessagesFor (20);
    EXPECT_TRUE (events.empty()) << "only the owner's poll delivers it";

    manager.handlePendingUpdate();
    // A second poll must deliver nothing, which the count of two events below confirms.
    manager.handlePendingUpdate();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].what, "host");
    // 0.25 replaced the 0.5 that did the learning before the host was told of either.
    EXPECT_FLOAT_EQ (events[0].value, 0.25f) << "the last value only";
    EXPECT_EQ (events[1].what, "mapping");
    EXPECT_NEAR (events[1].value, 25.0f, 1.0e-3f) << "announced after the host heard the value";
    for (const auto& e : events)
        EXPECT_TRUE (e.messageThread) << e.what;

    // The message thread's own changes still go through the asynchronous update.
    manager.handleControllerChange (5, 1.0f);
    EXPECT_TRUE (manager.isUpdatePending());
    // The poll leaves alone what the asynchronous update is due to deliver; otherwise the host
    // would hear the same change twice.
    manager.handlePendingUpdate();
    EXPECT_EQ (events.size(), 2u);
    manager.handleUpdateNowIfNeeded();
    // Just one more event, from the host listener: moving a controller that is already bound does
    // not change the mapping.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_FLOAT_EQ (events[2].value, 1.0f);
    level->removeListener (&ear);
}

TEST_F (MidiLearn, TwoControllersMovedFromTwoThreadsReachTheHostWithTheirOwnValues)
{
    learn ("level", 1);
    learn ("coarse", 2);

    // Controller 1 sends values below one half, controller 2 values from one half up: a value
    // the host hears for the other's parameter was paired with the wrong controller.
    struct HostEar : juce::AudioProcessorParameter::Listener
    {
        // Tells which half of the range belongs to this listener's parameter.
        explicit HostEar (bool wantsLow) : low (wantsLow) {}
        void parameterValueChanged (int, float v) override
        {
            ++heard;
            // The highest low value is 63/127, about 0.496. The lowest high one is 64/127, and
            // even when snapped to coarse's step it is exactly 0.5, which this comparison counts
            // as high.
            wrong += (v < 0.5f) != low ? 1 : 0;
        }
        void parameterGestureChanged (int, bool) override {}
        bool low;
        // Plain integers suffice because the polls that reach the listeners are made by this
        // thread, not by the movers.
        int heard = 0, wrong = 0;
    } levelEar { true }, coarseEar { false };
    // Attached after both learns have been flushed: the 0.0 that coarse learned with would count
    // as a wrong value.
    owner.tree.getParameter ("level")->addListener (&levelEar);
    owner.tree.getParameter ("coarse")->addListener (&coarseEar);

    std::atomic<bool> stop { false };
    auto mover = [&] (int cc, int firstByte)
    {
        // Cycles through 64 neighbouring values, bytes 0 to 63 for one thread and 64 to 127 for
        // the other.
        for (int k = 0; ! stop.load(); k = (k + 1) % 64)
            manager.handleControllerChange (cc, (float) (firstByte + k) / 127.0f);
    };
    std::thread one (mover, 1, 0), two (mover, 2, 64);

    const auto end = juce::Time::getMillisecondCounter() + 400;
    // Polls without a pause, so that deliveries overlap with the movers' writes as often as
    // possible.
    while (juce::Time::getMillisecondCounter() < end)
        manager.handlePendingUpdate();

    stop.store (true);
    one.join();
    two.join();
    // With both movers finished, this picks up whatever they stored after the last poll in the
    // loop.
    manager.handlePendingUpdate();

    // Without this check the test would also pass if the host had heard nothing at all.
    EXPECT_GT (levelEar.heard + coarseEar.heard, 0);
    EXPECT_EQ (levelEar.wrong, 0) << "of " << levelEar.heard;
    EXPECT_EQ (coarseEar.wrong, 0) << "of " << coarseEar.heard;
    owner.tree.getParameter ("level")->removeListener (&levelEar);
    owner.tree.getParameter ("coarse")->removeListener (&coarseEar);
}

TEST_F (MidiLearn, ClearingTellsOnlyWhenSomethingWasBound)
{
    // A parameter without a controller, an unknown id and an empty map: none of the three changes
    // anything, so none may call back.
    manager.clearAssignment ("level");
    manager.clearAssignment ("nothing");
    manager.clearAllAssignments();
    EXPECT_EQ (mappingChanges, 0);

    learn ("level", 4);
    learn ("mute", 5);
    mappingChanges = 0;

    manager.clearAssignment ("level");
    // Called back at once, with no flush needed, unlike a learn.
    EXPECT_EQ (mappingChanges, 1);
    EXPECT_EQ (manager.getControllerForParameter ("level"), -1);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), 5);

    manager.clearAllAssignments();
    // One call for the whole clear, however many bindings it removes.
    EXPECT_EQ (mappingChanges, 2);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), -1);
}

TEST_F (MidiLearn, TreeRoundTripReproducesTheMapOnAFreshManager)
{
    // Includes both ends of the controller range, 0 and 127.
    learn ("mute", 0);
    learn ("coarse", 64);
    learn ("level", 127);

    juce::ValueTree parent ("State");
    // An unrelated child comes first, so the mapping must be appended at index 1 without
    // disturbing it.
    parent.appendChild (juce::ValueTree ("Other"), nullptr);
    manager.writeToState (parent);

    const auto tree = parent.getChild (1);
    ASSERT_TRUE (tree.hasType ("MidiLearn"));
    ASSERT_EQ (tree.getNumChildren(), 3);
    // The learnable list would have put coarse first; the order here follows the controllers 0, 64
    // and 127.
    EXPECT_EQ (tree.getChild (0)["paramId"].toString(), "mute"); // controller order
    EXPECT_EQ ((int) tree.getChild (0)["cc"], 0);
    EXPECT_EQ (tree.getChild (2)["paramId"].toString(), "level");

    MidiLearnManager fresh;
    // The comparison below is made by index, so the fresh manager needs the same list in the same
    // order.
    fresh.setLearnableParameters (owner.tree, { "coarse", "level", "mute", "missing" });
    fresh.restoreFromState (parent);
    // Goes through all 128 controllers, so a binding too many would be found as well as one
    // missing.
    for (int cc = 0; cc < 128; ++cc)
        EXPECT_EQ (fresh.getParameterIndexForController (cc), manager.getParameterIndexForController (cc)) << cc;
}

TEST_F (MidiLearn, RestoreSkipsBadAssignmentsAndKeepsTheMapWithoutAMidiLearnChild)
{
    learn ("level", 10);
    manager.armParameter ("mute");

    // A state without a MidiLearn child says nothing about the mapping, so the present one is
    // kept.
    manager.restoreFromState (juce::ValueTree ("State"));
    EXPECT_EQ (manager.getControllerForParameter ("level"), 10);

    // A void argument leaves its property out altogether, which is how the entry without "cc" is
    // built.
    auto assignment = [] (const juce::var& id, const juce::var& cc)
    {
        juce::ValueTree a ("Assignment");
        if (! id.isVoid())
            a.setProperty ("paramId", id, nullptr);
        if (! cc.isVoid())
            a.setProperty ("cc", cc, nullptr);
        return a;
    };

    juce::ValueTree parent ("State"), learnTree ("MidiLearn");
    learnTree.appendChild (assignment ("coarse", 200), nullptr);
    learnTree.appendChild (assignment ("coarse", -1), nullptr);
    learnTree.appendChild (assignment ("unknown", 3), nullptr);
    learnTree.appendChild (juce::ValueTree ("Note"), nullptr);
    learnTree.appendChild (assignment ("level", {}), nullptr);  // no "cc": controller 0
    learnTree.appendChild (assignment ("coarse", 30), nullptr);
    learnTree.appendChild (assignment ("mute", 30), nullptr);   // a later one for 30 wins
    parent.appendChild (learnTree, nullptr);

    // Replaces the map instead of adding to it. The out-of-range, unknown and wrongly typed
    // entries are passed over, level takes controller 0, and controller 30 goes to coarse and then
    // to mute.
    manager.restoreFromState (parent);
    EXPECT_EQ (manager.getControllerForParameter ("level"), 0);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), 30);
    EXPECT_EQ (manager.getControllerForParameter ("coarse"), -1);
    // The old binding of level to controller 10 is gone.
    EXPECT_EQ (manager.getParameterIndexForController (10), -1);
    EXPECT_EQ (manager.getArmedParameterId(), "mute"); // the arm is left alone
    EXPECT_EQ (mappingChanges, 1);                      // the first learn only

    // A MidiLearn child without entries is an empty map, so it clears everything, unlike a state
    // that has no such child.
    juce::ValueTree empty ("State");
    empty.appendChild (juce::ValueTree ("MidiLearn"), nullptr);
    manager.restoreFromState (empty);
    EXPECT_EQ (manager.getControllerForParameter ("level"), -1);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), -1);
}

TEST_F (MidiLearn, LoadedMappingsBindDirectlyWithLaterEntriesWinning)
{
    learn ("mute", 9);
    mappingChanges = 0;
    // Kept to show later that loading a mapping moves no parameter.
    const auto levelBefore = raw ("level");
    const auto coarseBefore = raw ("coarse");

    const auto applied = manager.loadMappings ({
        { "level", 7 },
        { "coarse", 7 },     // the controller listed again ends on the later parameter
        { "level", 10 },
        { "level", 11 },     // the parameter listed again keeps only its later controller
        { "unknown", 12 },   // not learnable
        { "coarse", 128 },   // out of range
        { "coarse", -1 },
    });

    // Counts the entries that were accepted, including the two that a later entry then replaced;
    // only two bindings remain.
    EXPECT_EQ (applied, 4);
    EXPECT_EQ (manager.getParameterIndexForController (7), manager.indexOfParameter ("coarse"));
    EXPECT_EQ (manager.getParameterIndexForController (10), -1);
    EXPECT_EQ (manager.getControllerForParameter ("level"), 11);
    EXPECT_EQ (manager.getParameterIndexForController (12), -1);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), -1) << "everything was cleared first";
    EXPECT_EQ (mappingChanges, 2) << "once for the clear, once for the load";

    // No value was fed: the parameters stay where they were, now and after any update.
    EXPECT_FALSE (manager.isUpdatePending());
    // Gives a delivery posted by mistake the time to arrive before the values are compared.
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (raw ("level"), levelBefore);
    EXPECT_EQ (raw ("coarse"), coarseBefore);

    // The load ended with coarse on 7 and level on 11, and coarse comes first because it has index
    // 0.
    const std::vector<midimap::Mapping> listed { { "coarse", 7 }, { "level", 11 } };
    EXPECT_EQ (manager.getMappings(), listed) << "learnable-list order, one controller each";
}

TEST_F (MidiLearn, AnArmedParameterStaysArmedThroughALoadAndGetsNoSkippedController)
{
    manager.armParameter ("mute");
    // Only coarse is bound. Were the load to feed its entries in as live controllers, the armed
    // mute would pick one of them up.
    manager.loadMappings ({ { "unknown", 5 }, { "level", 200 }, { "coarse", 6 } });

    EXPECT_EQ (manager.getArmedParameterId(), "mute");
    EXPECT_EQ (manager.getControllerForParameter ("mute"), -1);
    EXPECT_EQ (manager.getParameterIndexForController (5), -1);
    EXPECT_EQ (manager.getControllerForParameter ("coarse"), 6);

    // The next live controller is still learned for it.
    manager.handleControllerChange (5, 0.0f);
    EXPECT_EQ (manager.getControllerForParameter ("mute"), 5);

    // An empty load clears and tells only when something was bound.
    mappingChanges = 0;
    // An empty list accepts nothing and so returns 0, but it still clears what was bound before.
    EXPECT_EQ (manager.loadMappings ({}), 0);
    EXPECT_EQ (mappingChanges, 1);
    EXPECT_TRUE (manager.getMappings().empty());
    manager.loadMappings ({});
    EXPECT_EQ (mappingChanges, 1);
}

// A host may destroy the processor, and the manager with it, on a worker while the message
// thread delivers a learn: the destruction must wait for a delivery that has begun.
TEST (MidiLearnLifetime, DestructionOnAWorkerWaitsForADeliveryThatHasBegun)
{
    TreeOwner owner;
    // Held by pointer and not by the fixture, so that another thread can destroy it in the middle
    // of the test.
    auto manager = std::make_unique<MidiLearnManager>();
    manager->setLearnableParameters (owner.tree, { "level" });

    juce::WaitableEvent begun, destroyed;
    std::atomic<bool> destroyedDuringDelivery { false }, delivered { false };
    manager->onMappingChanged = [&begun, &destroyed, &destroyedDuringDelivery, &delivered]
    {
        // Only locals once the host may act: an unguarded manager takes this closure with it.
        auto& gone = destroyed;
        auto& during = destroyedDuringDelivery;
        auto& done = delivered;
        begun.signal();
        // Returns true only if the destruction finishes within 300 ms. The expected result is the
        // timeout, so a passing run takes at least that long.
        during = gone.wait (300); // holds the delivery; a destruction that does not wait ends it
        done = true;
    };

    ASSERT_GE (manager->armParameter ("level"), 0);
    manager->handleControllerChange (3, 0.5f); // learns and posts the delivery

    std::thread host ([&]
    {
        // The bounded wait lets this thread end even if no delivery begins, so the join below
        // cannot hang on it.
        begun.wait (20000);
        // Has to block here until the callback has returned; the signal after it marks the end of
        // the destruction.
        manager.reset();
        destroyed.signal();
    });

    // Runs the posted delivery on this thread until the callback reports its end.
    testsupport::pumpMessagesUntil ([&] { return delivered.load(); }, 20000);
    // The worker uses locals of this test by reference, so it must have finished before they go
    // out of scope.
    host.join();

    EXPECT_TRUE (delivered.load());
    EXPECT_FALSE (destroyedDuringDelivery.load()) << "the manager went while its delivery ran";
}
} // namespace
