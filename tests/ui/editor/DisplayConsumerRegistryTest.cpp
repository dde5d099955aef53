/*
 * Checks how DisplayConsumerRegistry ties consumers to views and how CorvaneDisplayDirtySource
 * turns shared atomic fields into per-frame snapshots. The fixture installs factories that make
 * counting consumers, so creation, destruction and updates can be read from one Counts object.
 * Views are added to the registry, an attached editor starts the kernel, and a tick with
 * levelsChanged set sends updates to the consumers whose views still exist. Most of the risk
 * covered here lies in lifetimes: views deleted without removal, views deleted in mid-frame, and
 * teardown in either order.
 */
#include "ui/editor/DisplayConsumerRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace displayconsumerregistrytest
{
using Kind = DisplayConsumerRegistry::Kind;

struct Counts
{
    // Totals shared by all consumers of a test, kept outside them so that they can still be read
    // after the consumers are deleted.
    int created = 0, destroyed = 0, updates = 0;
};

struct CountingConsumer : quorvel::IDisplayConsumer
{
    // The default rate of 60 equals the kernel's rate, so such a consumer is due in every dirty
    // frame and one tick gives one update for each live view.
    explicit CountingConsumer (Counts& c, int r = 60) : counts (c), rate (r) { ++counts.created; }
    ~CountingConsumer() override { ++counts.destroyed; }
    bool shouldUpdate() override { return true; }
    int getMaxRefreshRateHz() const override { return rate; }
    void update() override
    {
        ++counts.updates;
        if (onUpdate != nullptr && *onUpdate)
            (*onUpdate)();
    }

    Counts& counts;
    // Points at the fixture's callback instead of holding a copy, so a test can set or clear the
    // callback after the consumers have been made. Both the pointer and the function behind it may
    // be empty, hence the double check in update.
    std::function<void()>* onUpdate = nullptr;
    int rate;
};

struct Registry : testing::Test
{
    Registry()
    {
        for (auto kind : { Kind::dial, Kind::slider, Kind::levelMeter, Kind::midiActivityIndicator })
            registry.setConsumerFactory (kind, [this] (juce::Component&, CorvaneDisplayDirtySource&)
            {
                // The view and the dirty source handed to the factory are ignored, because these
                // tests look only at when consumers are made, updated and destroyed.
                auto c = std::make_unique<CountingConsumer> (counts);
                c->onUpdate = &onUpdate;
                return c;
            });
    }

    /** One kernel tick with new data. */
    void dirtyFrame()
    {
        // The flag has to be set again before each tick, since the source takes it when asked and
        // a tick without it updates nothing.
        fields.levelsChanged.store (true);
        registry.getKernel().tick();
    }

    int fakeEditor = 0;
    // Gives a non-null address to attach, with an int behind it. It must not be dereferenced as an
    // editor.
    CorvaneAudioProcessorEditor* editor() { return reinterpret_cast<CorvaneAudioProcessorEditor*> (&fakeEditor); }

    // Declaration order matters: the registry comes last and is therefore destroyed first, while
    // the counts, the callback and the fields that its consumers and its dirty source refer to are
    // still alive.
    Counts counts;
    std::function<void()> onUpdate;
    DisplayFields fields;
    DisplayConsumerRegistry registry { &fields.levelsChanged, &fields, fields.midiActivity };
};

TEST_F (Registry, StartsDetachedAndEmpty)
{
    EXPECT_EQ (registry.getAttachedEditor(), nullptr);
    EXPECT_FALSE (registry.getKernel().isRunning());
    EXPECT_EQ (registry.getKernel().getRate(), 60);
    EXPECT_EQ (registry.getNumConsumers(), 0u);
}

TEST_F (Registry, AViewGetsOneConsumerHoweverOftenItIsAdded)
{
    juce::Component meter;
    registry.addLevelMeter (&meter);
    registry.addLevelMeter (&meter);
    EXPECT_EQ (counts.created, 1);
    EXPECT_EQ (registry.getKernel().getConsumers().size(), 1u);
    EXPECT_TRUE (registry.hasConsumer (Kind::levelMeter, &meter));

    registry.removeLevelMeter (&meter);
    EXPECT_EQ (counts.destroyed, 1);
    EXPECT_TRUE (registry.getKernel().getConsumers().empty());

    // Removing a view a second time and adding null must both be harmless, so neither the
    // destroyed count nor the number of consumers moves.
    registry.removeLevelMeter (&meter);
    registry.addLevelMeter (nullptr);
    EXPECT_EQ (counts.destroyed, 1);
    EXPECT_EQ (registry.getNumConsumers(), 0u);
}

TEST_F (Registry, KindsAreKeptApart)
{
    // One component is registered under two kinds, which gives two consumers. Removing one kind
    // must leave the other, so the key is the pair of kind and view, not the view alone.
    juce::Component view;
    registry.addLevelMeter (&view);
    registry.addMidiActivityIndicator (&view);
    EXPECT_EQ (counts.created, 2);

    registry.removeMidiActivityIndicator (&view);
    EXPECT_TRUE (registry.hasConsumer (Kind::levelMeter, &view));
    EXPECT_FALSE (registry.hasConsumer (Kind::midiActivityIndicator, &view));
}

TEST_F (Registry, WithoutAFactoryNothingIsAdded)
{
    DisplayConsumerRegistry bare { &fields.levelsChanged, &fields, fields.midiActivity };
    juce::Component meter;
    bare.addLevelMeter (&meter);
    // The cast supplies just a non-null pointer. With no surround factory set, the call must
    // return without using it.
    bare.addSurroundController (reinterpret_cast<SurroundUIController*> (&meter));
    EXPECT_EQ (bare.getNumConsumers(), 0u);
    EXPECT_TRUE (bare.getKernel().getConsumers().empty());
}

TEST_F (Registry, ViewsAddedBeforeAttachingAreRefreshedFromTheFirstDirtyFrame)
{
    juce::Component meter;
    meter.setVisible (true);
    registry.addLevelMeter (&meter);

    EXPECT_FALSE (registry.getKernel().isRunning()) << "no frame runs while detached";

    registry.attachEditor (editor());
    EXPECT_TRUE (registry.getKernel().isRunning());
    // The view was added before the editor was attached, so this update shows that attaching keeps
    // earlier registrations.
    dirtyFrame();
    EXPECT_EQ (counts.updates, 1);
}

TEST_F (Registry, DetachingDeletesEveryConsumerAndASecondEditorStartsEmpty)
{
    juce::Component a, b, c;
    int controller = 0;
    registry.setSurroundConsumerFactory ([this] (SurroundUIController&)
                                         { return std::make_unique<CountingConsumer> (counts); });

    registry.attachEditor (editor());
    // The null dial makes no consumer, so the five add calls that follow the attach give four: two
    // meters, one MIDI indicator and one surround controller.
    registry.addDial (nullptr);
    registry.addLevelMeter (&a);
    registry.addMidiActivityIndicator (&b);
    registry.addLevelMeter (&c);
    registry.addSurroundController (reinterpret_cast<SurroundUIController*> (&controller));
    EXPECT_EQ (counts.created, 4);

    registry.detachEditor();
    EXPECT_EQ (counts.destroyed, 4);
    EXPECT_EQ (registry.getNumConsumers(), 0u);
    EXPECT_TRUE (registry.getKernel().getConsumers().empty());
    EXPECT_FALSE (registry.getKernel().isRunning());
    EXPECT_EQ (registry.getAttachedEditor(), nullptr);

    // The views' own removals during teardown find nothing.
    registry.removeLevelMeter (&a);
    // Views may outlive the detach and still unregister themselves later. The destroyed count must
    // stay at 4, which shows that nothing is deleted twice.
    registry.removeMidiActivityIndicator (&b);
    EXPECT_EQ (counts.destroyed, 4);

    registry.attachEditor (editor());
    EXPECT_EQ (registry.getNumConsumers(), 0u);
    dirtyFrame();
    EXPECT_EQ (counts.updates, 0);
}

TEST_F (Registry, AViewDeletedWithoutRemovalIsDroppedBeforeAFrameReachesIt)
{
    juce::Component kept;
    auto vanishing = std::make_unique<juce::Component>();
    registry.addLevelMeter (&kept);
    registry.addLevelMeter (vanishing.get());
    registry.attachEditor (editor());

    // Deletes the component without telling the registry. The next frame has to notice this by
    // itself and drop the consumer before updating it.
    vanishing.reset();
    dirtyFrame();

    EXPECT_EQ (counts.updates, 1) << "only the view that still exists";
    EXPECT_EQ (counts.destroyed, 1);
    EXPECT_EQ (registry.getNumConsumers (Kind::levelMeter), 1u);
    EXPECT_EQ (registry.getKernel().getConsumers().size(), 1u);
}

TEST_F (Registry, AViewDeletedDuringAFrameIsNotUpdatedInIt)
{
    juce::Component first;
    auto second = std::make_unique<juce::Component>();
    registry.addLevelMeter (&first);
    registry.addLevelMeter (second.get());
    registry.attachEditor (editor());

    // The first view's update deletes the second view, as a rebuild might.
    onUpdate = [&] { second.reset(); };
    // Both consumers share the callback, but the first one runs it and deletes the second view.
    // The second consumer was due in this same frame and must be skipped, which keeps the count at
    // 1.
    dirtyFrame();
    EXPECT_EQ (counts.updates, 1);

    onUpdate = nullptr;
    dirtyFrame();
    // The total goes from 1 to 2, so the surviving view alone was updated in the second frame.
    EXPECT_EQ (counts.updates, 2);
    EXPECT_EQ (registry.getNumConsumers(), 1u);
}

TEST (DisplayDirtySource, SnapshotsChangedLevelsAndTakesTheMidiFlags)
{
    DisplayFields fields;
    CorvaneDisplayDirtySource source (&fields.levelsChanged, &fields, fields.midiActivity);

    EXPECT_FALSE (source.consumeDirty());
    fields.levelsChanged.store (true);
    EXPECT_TRUE (source.consumeDirty());
    EXPECT_FALSE (source.consumeDirty()) << "taken by the first call";

    // No channels: nothing compared, nothing changed.
    source.beginFrame();
    // With a channel count of zero a frame reports no level change, even though the source has
    // just been told that levels changed.
    EXPECT_EQ (source.getChannelCount(), 0);
    EXPECT_FALSE (source.haveLevelsChanged());

    fields.outputLevelCount.store (20); // more than there are
    fields.outputLevels[0].store (0.5f);
    fields.outputLevels[11].store (0.25f);
    fields.midiActivity[0].store (1);
    source.beginFrame();
    // The stored count of 20 is limited to 12, which makes index 11 the last valid channel. That
    // is why a level is placed there and read back.
    EXPECT_EQ (source.getChannelCount(), 12);
    EXPECT_TRUE (source.haveLevelsChanged());
    EXPECT_EQ (source.getLevel (0), 0.5f);
    EXPECT_EQ (source.getLevel (11), 0.25f);
    EXPECT_TRUE (source.wasMidiAccepted());
    EXPECT_FALSE (source.wasMidiIgnored());
    // The source takes the flag by resetting the shared field, so one accepted message shows in
    // one frame and the next frame reads false.
    EXPECT_EQ (fields.midiActivity[0].load(), 0) << "cleared at every frame";

    source.beginFrame();
    EXPECT_FALSE (source.haveLevelsChanged()) << "same levels";
    EXPECT_FALSE (source.wasMidiAccepted());

    // A non-finite peak reads as silence: the meter never converts a NaN or an infinity.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // Starting from 0.75 makes the step to the bad value a real change, to 0. The frames after
        // it must then be quiet. A NaN compared raw differs even from itself, so without the
        // conversion it would report a change in every frame.
        fields.outputLevels[3].store (0.75f);
        source.beginFrame();
        fields.outputLevels[3].store (bad);
        source.beginFrame();
        EXPECT_TRUE (source.haveLevelsChanged());
        EXPECT_EQ (source.getLevel (3), 0.0f);
        for (int frame = 0; frame < 3; ++frame)
        {
            source.beginFrame();
            EXPECT_FALSE (source.haveLevelsChanged()) << "a steady silence";
        }
    }
}
} // namespace
