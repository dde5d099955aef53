/*
 * Exercises a layer slot through its setters and getters, then the functions that build gate and
 * pitch records. The trim tests follow one order: prepareTrim sets the ramp length,
 * setTrimDecibels stores a gain, updateTrimTarget aims the ramp at it, and nextTrimGain advances
 * the ramp by a block. The remaining slot tests check that filter settings, the starting level and
 * written layer data arrive where they are read.
 */
#include "engine/LayerSlot.h"
#include "engine/RoutingSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (LayerSlot, TrimDecibelsStoreALinearGain)
{
    LayerSlot slot;
    EXPECT_EQ (slot.getTrimGain(), 1.0f);

    slot.setTrimDecibels (-6.0f);
    EXPECT_NEAR (slot.getTrimGain(), 0.501f, 0.001f);
    slot.setTrimDecibels (0.0f);
    EXPECT_EQ (slot.getTrimGain(), 1.0f);
}

TEST (LayerSlot, TrimRampReachesItsTargetAcrossBlocks)
{
    LayerSlot slot;
    slot.prepareTrim (44100.0, 0.05);
    EXPECT_EQ (slot.getTrimRamp().length, 2205);
    EXPECT_EQ (slot.getTrimRamp().current, 1.0f);

    slot.setTrimDecibels (20.0f * std::log10 (0.5f));
    slot.updateTrimTarget();

    float previous = 1.0f;
    for (int call = 1; call <= 5; ++call)
    {
        // The call returns the gain after the block's first step but advances the ramp by the
        // whole block. The fifth call returns step 2049, about 0.525, and then uses up the last
        // 157 steps.
        const auto g = slot.nextTrimGain (512);
        // Multiplicative: the gain at step k is 0.5^(k / 2205).
        const auto step = (call - 1) * 512 + 1;
        EXPECT_NEAR (g, std::pow (0.5f, (float) step / 2205.0f), 1.0e-4f) << call;
        EXPECT_LT (g, previous);
        previous = g;
    }

    EXPECT_EQ (slot.getTrimRamp().remaining, 0);
    EXPECT_EQ (slot.nextTrimGain (512), slot.getTrimGain());

    // An unchanged gain leaves a running ramp alone.
    slot.setTrimDecibels (0.0f);
    slot.updateTrimTarget();
    slot.nextTrimGain (100);
    // The plain auto makes a copy, so later calls on the slot cannot change the values compared
    // against.
    const auto running = slot.getTrimRamp();
    slot.updateTrimTarget();
    EXPECT_EQ (slot.getTrimRamp().remaining, running.remaining);
    EXPECT_EQ (slot.getTrimRamp().current, running.current);

    // A one-sample block takes only the first step.
    const auto before = slot.getTrimRamp().remaining;
    slot.nextTrimGain (1);
    EXPECT_EQ (slot.getTrimRamp().remaining, before - 1);
}

// A multiplicative ramp needs a finite ratio above zero between its ends, so a gain of zero,
// infinity or NaN has to be taken at once, with no steps remaining.
TEST (LayerSlot, TrimJumpsWhereAMultiplicativeRampCannotGo)
{
    // An unprepared ramp has no length; unusable ends never become NaN.
    LayerSlot unprepared;
    unprepared.setTrimDecibels (-6.0f);
    unprepared.updateTrimTarget();
    EXPECT_NEAR (unprepared.nextTrimGain (64), 0.501f, 0.001f);

    for (float decibels : { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (decibels);
        LayerSlot slot;
        slot.prepareTrim (44100.0, 0.05f);
        slot.setTrimDecibels (decibels);
        slot.updateTrimTarget();
        EXPECT_EQ (slot.getTrimRamp().remaining, 0);

        // And back to a normal value: a jump again, from an end that cannot ramp.
        slot.setTrimDecibels (0.0f);
        slot.updateTrimTarget();
        EXPECT_EQ (slot.nextTrimGain (512), 1.0f);
    }
}

TEST (LayerSlot, ChannelFilterParametersReachAllTwelveFilters)
{
    LayerSlot slot;
    slot.prepareChannelFilters (48000.0);

    struct Case { int mode, expected; };
    // Modes 7 and -1 fall back to 0. Case 7 follows case 2, so the fallback shows as a real
    // change.
    for (const auto& c : { Case { 1, 1 }, Case { 2, 2 }, Case { 7, 0 }, Case { -1, 0 }, Case { 0, 0 } })
    {
        slot.setChannelFilterParameters (c.mode, 800.0f, 3.0f, 1);
        for (int i = 0; i < LayerSlot::numChannelFilters; ++i)
        {
            ASSERT_EQ (slot.getChannelFilterMode (i), c.expected) << c.mode;
            EXPECT_EQ (slot.getChannelFilter (i).getTargetCutoff(), 800.0f);
            EXPECT_EQ (slot.getChannelFilter (i).getTargetResonance(), 3.0f);
            EXPECT_FALSE (slot.getChannelFilter (i).isBypassed());
        }
    }

    slot.setChannelFilterParameters (1, 800.0f, 3.0f, 0);
    EXPECT_TRUE (slot.getChannelFilter (11).isBypassed());
}

TEST (LayerSlot, LevelSmootherStartsAtTheLayerLevel)
{
    LayerSlot slot;
    // The level is set first because preparing the smoother takes it as both current and target
    // value, so there is no fade from another level.
    slot.getLayer().setLevel (0.25f);
    slot.prepareLevelSmoother (48000.0, 0.05f);
    EXPECT_EQ (slot.getLevelSmoother().getTargetValue(), 0.25f);
    EXPECT_FALSE (slot.getLevelSmoother().isSmoothing());
    EXPECT_EQ (slot.getLevelSmoother().getNextValue(), 0.25f);
}

TEST (LayerSlot, WrittenLayerReadsBack)
{
    LayerSlot a, b;
    a.getLayer().setLayerMode (1);
    a.getLayer().setLevel (0.5f);

    juce::MemoryOutputStream out;
    a.writeLayer (out);
    // Passing false makes the input stream read the output stream's memory without copying it, so
    // out has to outlive in.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    b.readLayer (in);

    EXPECT_EQ (b.getLayer().getLayerMode(), 1);
    EXPECT_EQ (b.getLayer().getLevel(), 0.5f);
    // The reader must consume exactly what the writer produced, or data stored after it would be
    // read from the wrong position.
    EXPECT_EQ ((size_t) in.getPosition(), out.getDataSize());
}

TEST (RoutingSnapshotRecords, GatesSilenceByMuteAndOtherLayersSolo)
{
    struct Case { bool anySolo, solo, mute, midiMute; bool silenced; };
    // A layer is silenced by its mute, or by any solo when it is not soloed itself, so mute wins
    // over its own solo. The MIDI mute is carried along without silencing.
    const Case cases[] = {
        { false, false, false, false, false }, { false, false, true, false, true },
        { true, false, false, false, true },   { true, true, false, false, false },
        { true, true, true, false, true },     { false, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        const auto g = makeLayerGate (1, c.anySolo, c.solo, c.mute, c.midiMute, 0.8f);
        EXPECT_EQ (g.silenced, c.silenced);
        EXPECT_EQ (g.effectiveLevel, c.silenced ? 0.0f : 0.8f);
        EXPECT_EQ (g.level, 0.8f);
        EXPECT_EQ (g.midiMute, c.midiMute);
    }

    const auto p = makeLayerPitch (12.0f, 100.0f, 3.0f, 1.5f, 0.5f, 2.0f);
    // The pitch offsets become factors that multiply: 12 semitones give 2, 100 cents give 2^(1/12)
    // and 3 semitones give 2^(3/12); with the 1.5 this makes about 3.780.
    EXPECT_NEAR (p.pitchRatio, 2.0f * std::pow (2.0f, 1.0f / 12.0f) * std::pow (2.0f, 3.0f / 12.0f) * 1.5f, 1.0e-5f);
}
