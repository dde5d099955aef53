/*
 * Checks the value rules of a unit and its taps: defaults, the limit of eight taps, the range of
 * each setter, the type a stored path takes, and the arithmetic of the two tap modes. Most tests
 * run a table of cases and build a fresh object for each one, so no case depends on an earlier
 * one. Out-of-range input is corrected or refused, and the tests check the value that ends up
 * stored.
 */
#include "VortaneTestPaths.h"

#include <gtest/gtest.h>

using namespace vortanetest;

TEST (VortaneData, DefaultsAndTapLimit)
{
    VortaneData unit;
    EXPECT_EQ (unit.beats, 16.0f);
    EXPECT_EQ (unit.timeSeconds, 8.0f);
    EXPECT_EQ (unit.scale, 1.0f);
    EXPECT_EQ (unit.attackPath.getType(), VortanePath::attack);
    EXPECT_EQ (unit.releasePath.getType(), VortanePath::release);
    // Room for all eight taps is reserved at construction, so filling the list later does not have
    // to reallocate.
    EXPECT_GE (unit.getTaps().capacity(), 8u);

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (unit.addTap (ModulationTap ((float) i, 0.5f, "dest:" + std::to_string (i))));

    EXPECT_FALSE (unit.addTap (ModulationTap (0.0f, 1.0f, "dest:9")));
    EXPECT_EQ (unit.getNumTaps(), 8);

    // With eight taps the valid indices are 0 to 7. Changes at any other index return false and
    // leave the list alone, while getTap still returns a tap object.
    EXPECT_FALSE (unit.removeTap (8));
    EXPECT_FALSE (unit.setTap (-1, ModulationTap()));
    EXPECT_EQ (unit.getTap (8).destinationHandle, "");
    EXPECT_EQ (unit.getNumTaps(), 8);

    ASSERT_TRUE (unit.removeTap (1));
    // Removing a tap closes the gap: the taps behind it move down one place, so "dest:2" goes from
    // index 2 to index 1.
    EXPECT_EQ (unit.getTap (1).destinationHandle, "dest:2");
    ASSERT_TRUE (unit.setTap (0, ModulationTap (0.0f, 1.0f, "level_1", 1)));
    EXPECT_EQ (unit.getTap (0).mode, 1);

    unit.clearTaps();
    EXPECT_EQ (unit.getNumTaps(), 0);
}

TEST (VortaneData, SettersClampToTheirRanges)
{
    struct Case
    {
        // A pointer to member lets one table drive all four setters, which share this signature
        // and return the value they stored.
        float (VortaneData::*set) (float) noexcept;
        float input;
        float stored;
    };

    // The rows give the limits: beats from 0.125 to 128, seconds from 0.01 to 300, scale from 0 to
    // 2, bias from -1 to 1. A value inside its range, such as 3 beats, passes through unchanged.
    const Case cases[] = {
        { &VortaneData::setBeats, 0.0f, 0.125f },
        { &VortaneData::setBeats, 1000.0f, 128.0f },
        { &VortaneData::setBeats, 3.0f, 3.0f },
        { &VortaneData::setTimeSeconds, 0.0f, 0.01f },
        { &VortaneData::setTimeSeconds, 301.0f, 300.0f },
        { &VortaneData::setScale, -1.0f, 0.0f },
        { &VortaneData::setScale, 2.5f, 2.0f },
        { &VortaneData::setBias, 2.0f, 1.0f },
        { &VortaneData::setBias, -2.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        VortaneData unit;
        EXPECT_EQ ((unit.*c.set) (c.input), c.stored);
    }

    // The loop looks only at the returned value; this part makes sure the member holds the clamped
    // value too.
    VortaneData unit;
    unit.setBeats (1000.0f);
    unit.setScale (-1.0f);
    EXPECT_EQ (unit.beats, 128.0f);
    EXPECT_EQ (unit.scale, 0.0f);
}

TEST (VortaneData, PathsTakeTheTypeOfTheirSlot)
{
    VortaneData unit;
    // Each path is built with the opposite type on purpose. Storing it must change the type to
    // that of the slot and keep its points.
    const auto path = pathOf ({ { 0.3f, 0.1f }, { 0.6f, 0.1f } }, VortanePath::attack);
    unit.setReleasePath (path);
    EXPECT_EQ (unit.releasePath.getType(), VortanePath::release);
    EXPECT_EQ (unit.releasePath.getPointCount(), 2);

    unit.setAttackPath (pathOf ({ { 0.3f, 0.1f } }, VortanePath::release));
    EXPECT_EQ (unit.attackPath.getType(), VortanePath::attack);
}

TEST (ModulationTap, WrapsTheAngleAndClampsTheDepth)
{
    struct Case
    {
        float angle, depth, storedAngle, storedDepth;
    };

    // Angles land in the half-open range from 0 to 2 pi: -pi/2 becomes 3 pi/2, exactly one turn
    // becomes 0, and five turns plus 1 becomes 1. Infinity and NaN become 0, and depth is clamped
    // to -1 to 1.
    const Case cases[] = {
        { -pi / 2.0f, 3.0f, 3.0f * pi / 2.0f, 1.0f },
        { vortane::twoPi, -4.0f, 0.0f, -1.0f },
        { 5.0f * vortane::twoPi + 1.0f, 0.25f, 1.0f, 0.25f },
        { std::numeric_limits<float>::infinity(), 0.5f, 0.0f, 0.5f },
        { std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f, 0.5f },
        { 1.0e30f, 0.5f, -1.0f, 0.5f }, // only required to land in range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.angle);
        const ModulationTap tap (c.angle, c.depth, "dest:2");
        EXPECT_GE (tap.angle, 0.0f);
        EXPECT_LT (tap.angle, vortane::twoPi);

        // A negative expected angle marks a row without an exact expectation. Near 1e30
        // neighbouring floats lie far more than a turn apart, so the remainder carries no meaning.
        if (c.storedAngle >= 0.0f)
            EXPECT_NEAR (tap.angle, c.storedAngle, 1e-4f);

        EXPECT_EQ (tap.depth, c.storedDepth);
        EXPECT_EQ (tap.mode, 0);
        EXPECT_EQ (tap.sourceSlot, 0);
    }
}

TEST (ModulationTap, TapModes)
{
    struct Case
    {
        bool multiply;
        float value, tapOutput, depth, curveScale, expected;
    };

    // The offset rows fit value + (output - 0.5) * 2 * depth * curveScale, clamped to 0 to 1: 0.5
    // + 0.25 * 2 * 1 * 0.5 = 0.75. The multiply rows fit the product of all four, clamped the same
    // way: 0.8 * 1 * 1 * 2 = 1.6 becomes 1.
    const Case cases[] = {
        { false, 0.3f, 0.5f, 1.0f, 1.0f, 0.3f },  // centred output leaves the value
        { false, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },  // full swing adds 1
        { false, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f },  // then clamps
        { false, 0.5f, 1.0f, -0.5f, 1.0f, 0.0f }, // negative depth inverts
        { false, 0.5f, 0.75f, 1.0f, 0.5f, 0.75f },
        { true, 0.8f, 0.0f, 1.0f, 1.0f, 0.0f },   // zero output silences
        { true, 0.8f, 0.5f, 1.0f, 1.0f, 0.4f },
        { true, 0.8f, 1.0f, -1.0f, 1.0f, 0.0f },  // negative depth always gives 0
        { true, 0.8f, 1.0f, 1.0f, 2.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.multiply ? "multiply " : "offset ") << c.value << " " << c.tapOutput);
        const float result = c.multiply ? applyTapMultiply (c.value, c.tapOutput, c.depth, c.curveScale)
                                        : applyTapOffset (c.value, c.tapOutput, c.depth, c.curveScale);
        EXPECT_NEAR (result, c.expected, 1e-6f);
    }
}
