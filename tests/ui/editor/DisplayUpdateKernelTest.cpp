/*
 * Checks the DisplayUpdateKernel frame loop with a fake source and fake consumers, without waiting
 * for a real timer. A tick first asks the source whether it is dirty; if so it opens a frame,
 * updates the consumers that are due and willing, and closes the frame. The tests cover how rates
 * become divisors, what happens when the consumer list changes or an update ticks again or throws
 * during a frame, and how attaching controls the timer.
 */
#include "ui/editor/DisplayUpdateKernel.h"

#include <gtest/gtest.h>

#include <functional>

namespace displayupdatekerneltest
{
using quorvel::DisplayUpdateKernel;

struct FakeDirtySource : quorvel::IDisplayDirtySource
{
    bool consumeDirty() override
    {
        ++consumed;
        // Reads and clears the flag in one step, so one setting of dirty pays for one frame.
        return std::exchange (dirty, false);
    }
    void beginFrame() override { ++begun; }
    void endFrame() override { ++ended; }

    bool dirty = false;
    int consumed = 0, begun = 0, ended = 0;
};

struct FakeConsumer : quorvel::IDisplayConsumer
{
    explicit FakeConsumer (int rateHz = 30) : rate (rateHz) {}
    bool shouldUpdate() override { return wants; }
    int getMaxRefreshRateHz() const override { return rate; }
    void update() override
    {
        // Counted before the callback runs, so an update that throws is still included in the
        // total.
        ++updates;
        if (onUpdate)
            onUpdate();
    }

    int rate;
    bool wants = true;
    int updates = 0;
    std::function<void()> onUpdate;
};

struct Kernel : testing::Test
{
    /** Ticks with new data each time. */
    void dirtyTicks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            source.dirty = true;
            kernel.tick();
        }
    }

    // The source is declared before the kernel because the kernel is constructed from it and must
    // not outlive it.
    FakeDirtySource source;
    DisplayUpdateKernel kernel { source, 60 };
};

TEST_F (Kernel, ATickWithoutNewDataDoesNothing)
{
    FakeConsumer consumer (60);
    kernel.addConsumer (&consumer);
    kernel.tick();
    kernel.tick();
    EXPECT_EQ (source.consumed, 2);
    // The sum is 0 only if none of the three happened, so a clean tick opens no frame, closes none
    // and updates nobody.
    EXPECT_EQ (source.begun + source.ended + consumer.updates, 0);
    EXPECT_EQ (kernel.getFrameCount(), 0u);

    dirtyTicks (1);
    EXPECT_EQ (source.begun, 1);
    EXPECT_EQ (source.ended, 1);
    EXPECT_EQ (kernel.getFrameCount(), 1u);
}

TEST_F (Kernel, DivisorsFollowTheRequestedRatesInDirtyFrames)
{
    struct Case
    {
        int rate, divisor;
    };
    // The divisor is 60 over the rate, rounded down and kept within 1 to 60. For 25 it is 2.4, so
    // 2; for 31 it is 1.9, so 1; for 240 it would be 0 and becomes 1. Zero and negative rates get
    // the slowest divisor, 60.
    for (const auto& c : { Case { -5, 60 }, Case { 0, 60 }, Case { 1, 60 }, Case { 20, 3 }, Case { 25, 2 },
                           Case { 30, 2 }, Case { 31, 1 }, Case { 60, 1 }, Case { 240, 1 } })
        EXPECT_EQ (kernel.divisorFor (c.rate), c.divisor) << c.rate;

    FakeConsumer fast (60), half (30), third (20), rare (0), idle (60);
    idle.wants = false;
    for (auto* c : { &fast, &half, &third, &rare, &idle })
        kernel.addConsumer (c);

    dirtyTicks (1);
    EXPECT_EQ (fast.updates, 1);
    EXPECT_EQ (half.updates, 0) << "counter 1 is no multiple of 2";
    dirtyTicks (1);
    EXPECT_EQ (half.updates, 1);

    // Brings the total to 120 dirty frames, a multiple of every divisor used here: 120 / 2 = 60,
    // 120 / 3 = 40 and 120 / 60 = 2.
    dirtyTicks (118);
    EXPECT_EQ (fast.updates, 120);
    EXPECT_EQ (half.updates, 60);
    EXPECT_EQ (third.updates, 40);
    EXPECT_EQ (rare.updates, 2) << "frames 60 and 120";
    EXPECT_EQ (idle.updates, 0);
}

TEST_F (Kernel, AddsAndRemovesKeepOneEntryAndTakeEffectSafelyDuringAFrame)
{
    FakeConsumer first (60), second (60), added (60);
    kernel.addConsumer (nullptr);
    kernel.addConsumer (&first);
    kernel.addConsumer (&first);
    kernel.addConsumer (&second);
    EXPECT_EQ (kernel.getConsumers().size(), 2u);
    kernel.removeConsumer (&first);
    kernel.removeConsumer (nullptr);
    kernel.removeConsumer (&added);
    EXPECT_EQ (kernel.getConsumers(), std::vector<quorvel::IDisplayConsumer*> { &second });

    // Adding first again puts it behind second, so the callback below runs before first has had
    // its turn in the frame.
    kernel.addConsumer (&first);
    second.onUpdate = [&]
    {
        kernel.removeConsumer (&first);
        kernel.addConsumer (&added);
    };
    dirtyTicks (1);
    EXPECT_EQ (second.updates, 1);
    EXPECT_EQ (first.updates, 0) << "removed by an earlier update of the same frame";
    EXPECT_EQ (added.updates, 0) << "added during the frame";

    second.onUpdate = nullptr;
    dirtyTicks (1);
    EXPECT_EQ (added.updates, 1);
}

TEST_F (Kernel, NestedTicksReturnAtOnceAndTheFrameClosesWhenAnUpdateThrows)
{
    FakeConsumer consumer (60);
    kernel.addConsumer (&consumer);
    consumer.onUpdate = [&]
    {
        // The nested tick is given new data, so it would run a frame if the kernel did not turn it
        // away.
        source.dirty = true;
        kernel.tick();
    };
    dirtyTicks (1);
    EXPECT_EQ (consumer.updates, 1);
    EXPECT_EQ (source.consumed, 1) << "the nested tick returned before asking the source";
    EXPECT_EQ (kernel.getFrameCount(), 1u);

    consumer.onUpdate = [] { throw std::runtime_error ("view gone"); };
    source.dirty = true;
    EXPECT_THROW (kernel.tick(), std::runtime_error);
    // One close belongs to the nested-tick frame and one to the frame that threw. The exception
    // reaches the caller, yet endFrame is still called.
    EXPECT_EQ (source.ended, 2);
    consumer.onUpdate = nullptr;
    dirtyTicks (1);
    EXPECT_EQ (consumer.updates, 3) << "the in-frame flag was cleared";
}

TEST_F (Kernel, AttachStartsTheTimerAndNullOrDetachStopsIt)
{
    EXPECT_FALSE (kernel.isRunning());
    auto* editor = reinterpret_cast<CorvaneAudioProcessorEditor*> (&source); // only its presence counts
    kernel.attach (editor);
    EXPECT_TRUE (kernel.isRunning());
    EXPECT_TRUE (kernel.isAttached());
    // 1000 / 60 is 16.67 ms, cut to whole milliseconds.
    EXPECT_EQ (kernel.getTimerPeriodMs(), 16);

    kernel.attach (nullptr);
    EXPECT_FALSE (kernel.isRunning());
    EXPECT_FALSE (kernel.isAttached());

    FakeConsumer consumer;
    kernel.addConsumer (&consumer);
    kernel.attach (editor);
    kernel.detach();
    EXPECT_FALSE (kernel.isRunning());
    EXPECT_EQ (kernel.getConsumers().size(), 1u) << "the list stays";
}
} // namespace
