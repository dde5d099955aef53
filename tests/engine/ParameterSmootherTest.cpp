/*
 * Runs one set of expectations over two smoothers, LinearSmoother and JuceSmootherAdapter, through
 * their common IParameterSmoother interface, then checks separately where the two differ. A reset
 * sets the ramp length from rate and seconds, a new target starts a ramp from the current value,
 * and repeated getNextValue calls carry it to the target. Step counts are compared exactly, so a
 * change in rounding or in the restart rule shows up as a different count.
 */
#include "common/JuceSmootherAdapter.h"
#include "engine/LinearSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
template <typename Smoother>
class ParameterSmootherContract : public testing::Test
{
protected:
    std::unique_ptr<penfrid::IParameterSmoother> smoother = std::make_unique<Smoother>();

    /** Calls getNextValue until the ramp ends; returns the number of steps taken. */
    int runRamp (float& lastValue)
    {
        int steps = 0;

        // The cap turns a ramp that never ends into a wrong step count instead of a hanging test.
        // With no ramp running, lastValue stays as it was passed in.
        while (smoother->isSmoothing() && steps < 1000000)
        {
            lastValue = smoother->getNextValue();
            ++steps;
        }

        return steps;
    }
};

using SmootherTypes = testing::Types<penfrid::LinearSmoother, corvane::JuceSmootherAdapter>;
TYPED_TEST_SUITE (ParameterSmootherContract, SmootherTypes);
} // namespace

TYPED_TEST (ParameterSmootherContract, RampsOverFloorOfRateTimesFloatSeconds)
{
    struct Case
    {
        double rate;
        float seconds;
        int steps;
    };

    // The ramp time arrives in single precision, which is why 0.01 s at 44100 Hz is 440.
    const Case cases[] = { { 44100.0, 0.005f, 220 }, { 44100.0, 0.01f, 440 }, { 44100.0, 0.05f, 2205 },
                           { 48000.0, 0.005f, 239 }, { 48000.0, 0.05f, 2400 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.seconds << " s");
        auto& s = *this->smoother;
        s.reset (c.rate, c.seconds);
        s.setTargetValue (0.7f);
        s.reset (c.rate, c.seconds); // lands on the target at once: the ramp starts from there

        s.setTargetValue (0.3f);
        EXPECT_TRUE (s.isSmoothing());

        const auto first = s.getNextValue();
        EXPECT_NEAR (first, 0.7f + (0.3f - 0.7f) / (float) c.steps, 1.0e-6f);

        float last = first;
        // The one added is the first step, already taken above.
        EXPECT_EQ (this->runRamp (last) + 1, c.steps);
        EXPECT_EQ (last, 0.3f); // exactly, whatever the steps accumulated
        EXPECT_EQ (s.getNextValue(), 0.3f);
        EXPECT_EQ (s.getTargetValue(), 0.3f);
    }
}

TYPED_TEST (ParameterSmootherContract, WithoutRampLengthTargetsApplyAtOnce)
{
    auto& s = *this->smoother;
    s.setTargetValue (2.5f); // never reset
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 2.5f);

    s.reset (48000.0, 0.0f);
    s.setTargetValue (-1.0f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), -1.0f);

    // A rate of zero also leaves no ramp, so the target applies at once.
    s.reset (0.0, 0.05f);
    s.setTargetValue (4.0f);
    EXPECT_EQ (s.getNextValue(), 4.0f);
}

TYPED_TEST (ParameterSmootherContract, SameTargetKeepsTheRampNewTargetRestartsIt)
{
    auto& s = *this->smoother;
    s.reset (1000.0, 0.1f); // 100 steps
    s.setTargetValue (1.0f);

    for (int i = 0; i < 30; ++i)
        s.getNextValue();

    s.setTargetValue (1.0f);
    float last = 0.0f;
    // 30 of the 100 steps are used and 70 remain. A restart on the equal target would give 100
    // here.
    EXPECT_EQ (this->runRamp (last), 70);

    s.setTargetValue (0.0f);

    for (int i = 0; i < 50; ++i)
        s.getNextValue();

    const auto reached = s.getNextValue(); // 51 of 100 steps from 1 towards 0
    EXPECT_NEAR (reached, 0.49f, 1.0e-5f);

    s.setTargetValue (2.0f);
    // The new ramp starts from the value reached and has full length again: 0.49 + 1.51 / 100 =
    // 0.5051, with 99 steps left after it.
    EXPECT_NEAR (s.getNextValue(), reached + (2.0f - reached) / 100.0f, 1.0e-5f);
    EXPECT_EQ (this->runRamp (last), 99);
    EXPECT_EQ (last, 2.0f);
}

TYPED_TEST (ParameterSmootherContract, ResetEndsARampAtItsTarget)
{
    auto& s = *this->smoother;
    s.reset (1000.0, 0.1f);
    s.setTargetValue (1.0f);
    s.getNextValue();

    s.reset (1000.0, 0.1f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 1.0f);
}

TEST (LinearSmoother, RampLengthInSamplesTakesEffectWithTheNextTarget)
{
    penfrid::LinearSmoother s;
    s.setRampLengthInSamples (4);
    s.setTargetValue (1.0f);
    EXPECT_EQ (s.stepsRemaining, 4);
    EXPECT_EQ (s.getNextValue(), 0.25f);

    // The owner may place the smoother directly and advance it.
    s.currentValue = s.targetValue = 0.5f;
    // Placing the value is not enough: three steps of the old ramp are still left and would move
    // it on.
    s.stepsRemaining = 0;
    EXPECT_EQ (s.getNextValue(), 0.5f);
}

TEST (JuceSmootherAdapter, IgnoresRampLengthInSamplesAndNearlyEqualTargets)
{
    corvane::JuceSmootherAdapter s;
    s.setRampLengthInSamples (4);
    s.setTargetValue (1.0f);
    EXPECT_FALSE (s.isSmoothing());

    // The value rests at 1 from the check above, so the next target starts a real ramp of 100
    // steps down to 0.
    s.reset (1000.0, 0.1f);
    s.setTargetValue (0.0f);
    s.getNextValue();

    // A target one rounding step away is the same target: the ramp goes on.
    s.setTargetValue (std::nextafter (0.0f, 1.0f));
    int steps = 0;

    while (s.isSmoothing())
    {
        s.getNextValue();
        ++steps;
    }

    // One step was taken before the loop, so 99 shows that the ramp was not restarted.
    EXPECT_EQ (steps, 99);
    EXPECT_EQ (s.getTargetValue(), 0.0f);
}
