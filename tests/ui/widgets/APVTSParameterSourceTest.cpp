/*
 * Checks the parameter source that stands between the plug-in's parameter tree and its controls. A
 * change made on the message thread reaches listeners before the call returns; one made on another
 * thread waits for the message loop, which then delivers one call per changed id, with the latest
 * value and in ascending id order. Most tests therefore change values through offThread(), confirm
 * that nothing has arrived, pump messages and then count the recorded calls. The rest cover stored
 * display records, unknown ids and listeners that come and go, even during a notification.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/IParameterListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace apvtsparametersourcetest
{
TEST (APVTSParameterSource, StoresACopyOfEachRecordUnderItsIdAndAFreshRecordIsNeutral)
{
    const ParameterInfo fresh;
    EXPECT_EQ (fresh.widgetKind, 0);
    EXPECT_EQ (fresh.category, 0);
    EXPECT_EQ (fresh.range.start, 0.0f);
    EXPECT_EQ (fresh.range.end, 1.0f);
    EXPECT_EQ (fresh.range.interval, 0.0f);
    EXPECT_EQ (fresh.range.skew, 1.0f);
    EXPECT_EQ (fresh.defaultValue, 0.0f);
    EXPECT_TRUE (fresh.labelKey.isEmpty() && fresh.valueFormat.isEmpty() && fresh.formatter.isEmpty());

    // Declared before the processor so that the folder scope is in place when the plug-in is
    // created and is released only after the plug-in is destroyed.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    APVTSParameterSource source (dynamic_cast<CorvaneAudioProcessor&> (*created).getParameters());
    EXPECT_FALSE (source.getParameterInfo ("length_2").has_value());

    // The default is given in plain units but stored normalised: 2.5 in the range 0 to 10 is read
    // back below as 0.25.
    ParameterInfo slider (7, { 0.0f, 10.0f }, 2.5f, "label", "%.1f", "name");
    slider.widgetKind = 1;
    source.setParameterInfo ("length_2", ParameterInfo (1, { 0.0f, 4.0f }, 1.0f, "first", {}, {}));
    // A second record under the same id replaces the first, so the category read back is 7 and not
    // 1.
    source.setParameterInfo ("length_2", slider);
    // Records are kept by id alone; the id need not belong to a parameter of the tree.
    source.setParameterInfo ("no_such_parameter", slider);
    slider.category = 8; // the source holds copies

    for (auto* id : { "length_2", "no_such_parameter" })
    {
        const auto stored = source.getParameterInfo (id);
        ASSERT_TRUE (stored.has_value()) << id;
        EXPECT_EQ (stored->widgetKind, 1);
        EXPECT_EQ (stored->category, 7);
        EXPECT_FLOAT_EQ (stored->defaultValue, 0.25f);
        EXPECT_EQ (stored->formatter, "name");
    }
}
} // namespace

namespace apvtsparametersourcetest
{
/** Records every call; an optional action runs inside the call. */
struct RecordingListener : IParameterListener
{
    void parameterValueChanged (const juce::String& id, float value) override
    {
        // Recorded before the action runs, so a call counts even when its action unregisters this
        // listener.
        calls.push_back ({ id, value });
        if (action)
            action();
    }

    std::vector<std::pair<juce::String, float>> calls;
    std::function<void()> action;
};

// Creates the whole plug-in and works on the source that its editor side owns, so the tests see
// the same object the controls use. Members are initialised in declaration order: the folder, the
// plug-in, the typed reference to it, then the source reached through that reference.
class ParameterSourceTest : public testing::Test
{
protected:
    ParameterSourceTest() : created (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*created)) {}

    // The result is dereferenced unchecked, so the id must exist in the tree.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameters().getParameter (id); }

    /** Runs the function on a thread other than the message thread and waits for it. */
    static void offThread (const std::function<void()>& f) { std::thread (f).join(); }

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created;
    CorvaneAudioProcessor& processor;
    APVTSParameterSource& source = processor.getEditorSide().getParameterSource();
};

TEST_F (ParameterSourceTest, MessageThreadChangesArriveAtOnceOtherThreadsAfterTheLoopCollapsedToTheLastValue)
{
    RecordingListener listener;
    source.addListener ("master_volume", &listener);

    source.setValue ("master_volume", 0.25f);
    ASSERT_EQ (listener.calls.size(), 1u) << "before setValue returned";
    // Compared with the value read back rather than with 0.25, so the check holds even if the
    // parameter's range rounds what was set.
    EXPECT_FLOAT_EQ (listener.calls[0].second, source.getValue ("master_volume"));

    listener.calls.clear();
    offThread ([this]
               {
                   // Ten values from 0.05 to 0.5 in quick succession; only the last, 10 / 20 =
                   // 0.5, may reach the listener.
                   for (int i = 1; i <= 10; ++i)
                       parameter ("master_volume").setValueNotifyingHost ((float) i / 20.0f);
               });
    EXPECT_TRUE (listener.calls.empty()) << "nothing before the message loop runs";
    testsupport::pumpMessagesUntil ([&] { return ! listener.calls.empty(); }, 2000);
    // The wait above ends at the first call; the extra time lets surplus calls show up, without
    // which the count of one would prove little.
    testsupport::pumpMessagesFor (50);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_FLOAT_EQ (listener.calls[0].second, parameter ("master_volume").getValue());
    EXPECT_NEAR (listener.calls[0].second, 0.5f, 0.01f);
    // The listener is a local while the source lives on in the fixture, so it must be unregistered
    // before the test returns.
    source.removeListener ("master_volume", &listener);
}

TEST_F (ParameterSourceTest, OffThreadChangesOfSeveralIdsArriveInAscendingIdOrder)
{
    RecordingListener listener;
    for (auto* id : { "master_volume", "length_1", "master_tune" })
        source.addListener (id, &listener);

    offThread ([this]
               {
                   // Changed in an order that is not the sorted one, so arrival as length_1,
                   // master_tune, master_volume cannot simply mirror the order of the changes.
                   parameter ("master_volume").setValueNotifyingHost (0.1f);
                   parameter ("master_tune").setValueNotifyingHost (0.9f);
                   parameter ("length_1").setValueNotifyingHost (0.3f);
               });
    testsupport::pumpMessagesUntil ([&] { return listener.calls.size() >= 3; }, 2000);
    testsupport::pumpMessagesFor (50);
    ASSERT_EQ (listener.calls.size(), 3u);
    EXPECT_EQ (listener.calls[0].first, "length_1");
    EXPECT_EQ (listener.calls[1].first, "master_tune");
    EXPECT_EQ (listener.calls[2].first, "master_volume");
    for (auto* id : { "master_volume", "length_1", "master_tune" })
        source.removeListener (id, &listener);
}

TEST_F (ParameterSourceTest, AudioThreadChangesReachListenersOnTheMessageThreadOnceAndInOrder)
{
    // Also notes the thread of each call, since a correct value delivered on the changing thread
    // would otherwise go unnoticed.
    struct ThreadRecordingListener : IParameterListener
    {
        void parameterValueChanged (const juce::String& id, float value) override
        {
            calls.push_back ({ id, value, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        }
        struct Call { juce::String id; float value; bool messageThread; };
        std::vector<Call> calls;
    } listener;
    for (auto* id : { "master_volume", "master_tune", "tint_hue" })
        source.addListener (id, &listener);

    const auto automate = [this] (std::initializer_list<std::pair<const char*, float>> changes)
    {
        // Capturing an initializer_list copies only a view of its array. That is enough here
        // because offThread() joins before the caller's braced list goes out of scope.
        offThread ([this, changes]
                   {
                       for (const auto& [id, value] : changes)
                           parameter (id).setValueNotifyingHost (value);
                   });
    };

    // Four changes to three ids: tint_hue goes to 0.2 and then 0.4, so three calls are expected,
    // with 0.4 for tint_hue.
    automate ({ { "tint_hue", 0.2f }, { "master_volume", 0.3f }, { "master_tune", 0.6f }, { "tint_hue", 0.4f } });
    EXPECT_TRUE (listener.calls.empty());
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return listener.calls.size() >= 3; }, 2000));
    testsupport::pumpMessagesFor (50);

    ASSERT_EQ (listener.calls.size(), 3u) << "each id once";
    const char* order[] = { "master_tune", "master_volume", "tint_hue" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (listener.calls[i].id, order[i]);
        EXPECT_FLOAT_EQ (listener.calls[i].value, parameter (order[i]).getValue());
        EXPECT_TRUE (listener.calls[i].messageThread) << order[i];
    }
    EXPECT_NEAR (listener.calls[2].value, 0.4f, 0.01f) << "the latest value";

    // A later change is delivered again, and only it.
    listener.calls.clear();
    // Shows that a delivery clears the pending marks: the two ids left alone must not be reported
    // again.
    automate ({ { "master_volume", 0.8f } });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! listener.calls.empty(); }, 2000));
    testsupport::pumpMessagesFor (50);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].id, "master_volume");
    EXPECT_TRUE (listener.calls[0].messageThread);

    for (auto* id : { "master_volume", "master_tune", "tint_hue" })
        source.removeListener (id, &listener);
}

TEST_F (ParameterSourceTest, UnregisteringAndRegisteringAgainAndDuplicates)
{
    RecordingListener a, b;
    source.addListener ("master_volume", &a);
    source.addListener ("master_volume", &a);
    // A null listener is accepted and skipped; the next notification would otherwise go through
    // it.
    source.addListener ("master_volume", nullptr);
    source.setValue ("master_volume", 0.3f);
    EXPECT_EQ (a.calls.size(), 2u) << "added twice, called twice";

    // One removal undoes both registrations of the same listener, which is why the count stays at
    // 2 through the changes below.
    source.removeListener ("master_volume", &a);
    source.removeListener ("master_volume", &b); // neither registered nor harmful
    // Both routes are tried with nobody registered: a direct change on the message thread, then
    // one from another thread that goes through the loop.
    source.setValue ("master_volume", 0.4f);
    offThread ([this] { parameter ("master_volume").setValueNotifyingHost (0.6f); });
    // A fixed time rather than a condition, because the expected outcome is that nothing arrives.
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (a.calls.size(), 2u) << "every occurrence removed";

    source.addListener ("master_volume", &b);
    offThread ([this] { parameter ("master_volume").setValueNotifyingHost (0.7f); });
    testsupport::pumpMessagesUntil ([&] { return ! b.calls.empty(); }, 2000);
    testsupport::pumpMessagesFor (30);
    ASSERT_EQ (b.calls.size(), 1u) << "registered with the tree again, the slot still works";
    EXPECT_NEAR (b.calls[0].second, 0.7f, 0.01f);
    source.removeListener ("master_volume", &b);
}

TEST_F (ParameterSourceTest, EveryParameterOfTheRealTableReachesItsListenersFromAnotherThread)
{
    RecordingListener listener;
    juce::StringArray ids;
    // The first getParameters() returns the parameter tree; its processor member leads back to the
    // base class, whose own getParameters() lists the parameters one by one.
    for (auto* p : processor.getParameters().processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->paramID);
    ASSERT_GT (ids.size(), 900) << "the whole table, far beyond 256 ids";
    for (const auto& id : ids)
        source.addListener (id, &listener);

    offThread ([this, &ids]
               {
                   for (const auto& id : ids)
                   {
                       auto& p = parameter (id.toRawUTF8());
                       // Jumps to the far end of the range so that the value really moves whatever
                       // the default: 0.2 goes to 1, while 0.5 goes to 0.
                       p.setValueNotifyingHost (p.getValue() < 0.5f ? 1.0f : 0.0f);
                   }
               });
    testsupport::pumpMessagesUntil ([&] { return listener.calls.size() >= (size_t) ids.size(); }, 2000);

    // The wait above counts calls, not ids. Gathering distinct ids keeps one that was called twice
    // from hiding one that was missed.
    std::set<juce::String> heard;
    for (const auto& call : listener.calls)
        heard.insert (call.first);
    EXPECT_EQ (heard.size(), (size_t) ids.size());
    for (const auto& id : ids)
        source.removeListener (id, &listener);
}

TEST_F (ParameterSourceTest, UnknownIdsAnswerNeutrallyAndKnownOnesAnswerFromTheParameter)
{
    // An unknown id gets the plain range 0 to 1 without skew, the value 0 and an empty text, so a
    // control bound to it still has usable numbers.
    const auto range = source.getRange ("no_such_parameter");
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.skew, 1.0f);
    EXPECT_EQ (source.getValue ("no_such_parameter"), 0.0f);
    EXPECT_TRUE (source.getTextForValue ("no_such_parameter", 0.5f).isEmpty());
    EXPECT_FALSE (source.hasParameter ("no_such_parameter"));
    // Nothing is checked after these three calls; they only have to return without a matching
    // parameter.
    source.setValue ("no_such_parameter", 0.5f);
    source.beginGesture ("no_such_parameter");
    source.endGesture ("no_such_parameter");
    EXPECT_EQ (source.resolveParameterId ("selected_x"), "selected_x");

    auto& volume = parameter ("master_volume");
    EXPECT_TRUE (source.hasParameter ("master_volume"));
    const auto real = source.getRange ("master_volume");
    EXPECT_EQ (real.start, volume.getNormalisableRange().start);
    EXPECT_EQ (real.end, volume.getNormalisableRange().end);
    const auto plain = real.convertFrom0to1 (0.75f);
    // The source takes the plain value and the parameter the normalised one, so both sides
    // describe the same point, 0.75 of the way along.
    EXPECT_EQ (source.getTextForValue ("master_volume", plain), volume.getText (0.75f, 1024));
}

TEST_F (ParameterSourceTest, TheProcessorStoresDialRecordsForLengthsAndStartPositions)
{
    for (int n = 1; n <= 8; ++n)
    {
        const auto length = source.getParameterInfo ("length_" + juce::String (n));
        ASSERT_TRUE (length.has_value()) << n;
        EXPECT_EQ (length->widgetKind, 0);
        EXPECT_EQ (length->category, 1);
        // The range is skewed so that half a turn of the dial means 1.0. The default is stored
        // normalised, so converting it gives 1.0 as well.
        EXPECT_NEAR (length->range.convertFrom0to1 (0.5f), 1.0f, 1.0e-4f) << "1.0 at the middle";
        EXPECT_NEAR (length->range.convertFrom0to1 (length->defaultValue), 1.0f, 1.0e-4f);
        EXPECT_EQ (length->labelKey, "$locales.layers_ui.length");

        const auto blur = source.getParameterInfo ("blur_start_position_" + juce::String (n));
        ASSERT_TRUE (blur.has_value());
        EXPECT_EQ (blur->category, 2);
        EXPECT_FLOAT_EQ (blur->defaultValue, 0.5f);
        EXPECT_EQ (blur->valueFormat, "Start Position: %.5f");
    }
}

TEST_F (ParameterSourceTest, ListenersMayRemoveThemselvesAndOthersOrBeDestroyedDuringANotification)
{
    auto second = std::make_unique<RecordingListener>();
    RecordingListener first, third;
    first.action = [&]
    {
        // Runs while the source is walking its listeners. The second one must be unregistered
        // before it is freed, or the source would keep a dangling pointer.
        source.removeListener ("master_volume", &first);
        source.removeListener ("master_volume", second.get());
        second.reset(); // the object the list still held
    };
    source.addListener ("master_volume", &first);
    source.addListener ("master_volume", second.get());
    source.addListener ("master_volume", &third);

    source.setValue ("master_volume", 0.2f);
    EXPECT_EQ (first.calls.size(), 1u);
    // The third listener is still reached although two entries before it vanished during the same
    // notification.
    EXPECT_EQ (third.calls.size(), 1u);

    // Repeats the self-removal on the other route, where the call comes from the message loop
    // instead of from setValue().
    third.action = [&] { source.removeListener ("master_volume", &third); };
    offThread ([this] { parameter ("master_volume").setValueNotifyingHost (0.9f); });
    testsupport::pumpMessagesUntil ([&] { return third.calls.size() >= 2; }, 2000);
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (third.calls.size(), 2u);
    // With the third listener gone too, nobody is left, so its count must stay at 2.
    source.setValue ("master_volume", 0.1f);
    EXPECT_EQ (third.calls.size(), 2u) << "the last listener gone";
}
} // namespace
