/*
 * Checks how a unit's rotation advances and what its taps read where their rays meet the attack or
 * release path. Rotation comes from two holders of state: a global phase that wraps for ever, and
 * a per-voice state that also counts total turn, moves from attack to release and can stop. A
 * voice has to be started with its unit before it is advanced or read, and beginRelease then moves
 * it to the release path. Readings are compared in the normalised 0 to 1 range, while path
 * builders and tapRadiusForVoice work in path radii.
 */
#include "VortaneTestPaths.h"

#include "persistence/VortaneGlobalPhase.h"
#include "persistence/VortaneVoiceState.h"

#include <gtest/gtest.h>

using namespace vortanetest;

namespace
{
    // The inverse of normalisedToRadius: INNER_RADIUS gives 0, and INNER_RADIUS plus RADIUS_SPAN
    // gives 1. Expected values go through it because the evaluate functions return this range, not
    // radii.
    float normalised (float radius) { return (radius - VortanePath::INNER_RADIUS) / VortanePath::RADIUS_SPAN; }

    // Taps are added in list order, so an angle's place in the list is the tap index the tests
    // read. The depth of 1 is the same for each tap.
    VortaneData unitWith (VortanePath attack, std::initializer_list<float> tapAngles)
    {
        VortaneData unit;
        unit.setAttackPath (attack);

        for (float a : tapAngles)
            unit.addTap (ModulationTap (a, 1.0f, "dest:2"));

        return unit;
    }

    // Measures the shorter way round to 0, so a phase just below a full turn counts as close: 6.28
    // gives about 0.003, not 6.28.
    float distanceToZeroAngle (float phase) { return std::min (phase, vortane::twoPi - phase); }
}

TEST (VortaneRotation, RateFollowsTimeOrTempo)
{
    struct Case
    {
        const char* name;
        bool sync;
        float beats, seconds;
        double sampleRate, bpm, samplesPerTurn; // 0: does not turn
    };

    // Synced rows turn once in beats * 60 / bpm seconds: 4 beats at 120 bpm are 2 s, or 96000
    // samples at 48 kHz, and 0.5 beats at 90 bpm are a third of a second. Free rows use the
    // seconds alone, which is why a tempo of 0 does not stop them.
    const Case cases[] = {
        { "free, 2 s at 48 kHz", false, 16.0f, 2.0f, 48000.0, 120.0, 96000.0 },
        { "synced, 4 beats at 120 bpm", true, 4.0f, 8.0f, 48000.0, 120.0, 96000.0 },
        { "synced, 0.5 beats at 90 bpm", true, 0.5f, 8.0f, 44100.0, 90.0, 44100.0 / 3.0 },
        { "free ignores the tempo", false, 4.0f, 1.0f, 44100.0, 0.0, 44100.0 },
        { "synced without tempo", true, 4.0f, 8.0f, 48000.0, 0.0, 0.0 },
        { "no sample rate", false, 4.0f, 8.0f, 0.0, 120.0, 0.0 },
        { "time set to 0 directly", false, 4.0f, 0.0f, 48000.0, 120.0, 0.0 },
        { "beats set to 0 directly", true, 0.0f, 8.0f, 48000.0, 120.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fields are assigned directly, not through setters, so that the zero rows reach the
        // rate calculation exactly as the table has them.
        VortaneData unit;
        unit.sync = c.sync;
        unit.beats = c.beats;
        unit.timeSeconds = c.seconds;
        const double rate = unit.rotationRatePerSample (c.sampleRate, c.bpm);

        // A unit that cannot turn must give exactly 0, not an infinity or NaN from the division.
        // For the rest the product over a whole turn is compared, since one sample's step is tiny:
        // about 0.000065 rad at 96000 samples per turn.
        if (c.samplesPerTurn == 0.0)
            EXPECT_EQ (rate, 0.0);
        else
            EXPECT_NEAR (rate * c.samplesPerTurn, vortane::twoPi, 1e-6);
    }
}

TEST (VortaneRotation, GlobalPhaseTurnsOnceEveryPeriodAndWraps)
{
    VortaneData unit;
    unit.sync = true;
    unit.setBeats (4.0f);

    VortaneGlobalPhase phase;

    // 100 blocks of 480 are 48000 samples, half of the 96000 that 4 beats at 120 bpm take, so the
    // phase should stand at pi.
    for (int block = 0; block < 100; ++block)
        phase.advance (480, 48000.0, 120.0, unit);

    EXPECT_NEAR (phase.phase, vortane::twoPi / 2.0f, 1e-3f);

    for (int block = 0; block < 100; ++block)
        phase.advance (480, 48000.0, 120.0, unit);

    // The second half completes the turn. Rounding over 200 additions may leave the phase just
    // under two pi or just over 0, so nearness is measured both ways round, and the half-open
    // range is checked separately.
    EXPECT_LT (distanceToZeroAngle (phase.phase), 1e-3f);
    EXPECT_GE (phase.phase, 0.0f);
    EXPECT_LT (phase.phase, vortane::twoPi);
    EXPECT_EQ (phase.lastPhase, phase.phase);

    // One huge block still lands in range.
    phase.advance (48000 * 1000 + 24000, 48000.0, 120.0, unit);
    // 48024000 samples are 500.25 turns in a single call, so subtracting two pi once would not
    // bring the phase back into range.
    EXPECT_LT (phase.phase, vortane::twoPi);

    // Reset puts the phase back to 0 but leaves lastPhase as it was, so a reader of lastPhase
    // still sees where the previous advance ended.
    const float last = phase.lastPhase;
    phase.reset();
    EXPECT_EQ (phase.phase, 0.0f);
    EXPECT_EQ (phase.lastPhase, last);
}

TEST (VortaneRotation, StartPointsTapZeroAtTheFirstPoint)
{
    // Four points 0.4 apart cover 1.2 rad, less than a turn, so the open path has no spiral end.
    // Its first point lies at angle pi/2 and radius 0.5.
    const auto arc = polarPath (4, pi / 2.0f, 0.4f, 0.5f, 0.6f);

    struct Case
    {
        float tapAngle, expectedRotation;
    };

    // The expected rotation is the first point's angle minus the tap's, wrapped: pi/2 - pi is
    // -pi/2, which becomes 3 pi/2.
    for (const auto& c : { Case { 0.0f, pi / 2.0f }, Case { pi, 3.0f * pi / 2.0f }, Case { pi / 2.0f, 0.0f } })
    {
        SCOPED_TRACE (c.tapAngle);
        auto unit = unitWith (arc, { c.tapAngle });
        VortaneVoiceState state;
        // A leftover from an earlier note: start has to clear the stored tap values, or the new
        // note would begin with it.
        state.tapValues[3] = 0.7f;
        state.start (&unit);
        EXPECT_NEAR (state.rotationAngle, c.expectedRotation, 1e-5f);
        EXPECT_TRUE (state.isRotationActive);
        EXPECT_FALSE (state.isPathClosed);
        EXPECT_EQ (state.spiralLength, VortaneVoiceState::noSpiralEnd);
        EXPECT_EQ (state.tapValues[3], 0.0f);

        // Tap 0's ray meets the path at its first point.
        EXPECT_NEAR (VortaneData::tapRadiusForVoice (unit, state, 0), 0.5f, 2e-3f);
    }

    // Without taps nothing turns into place, and nothing can be read.
    auto bare = unitWith (arc, {});
    VortaneVoiceState state;
    // With no tap to line up, the rotation stays at 0. A missing tap reads as value 0 but as
    // radius -1, so a caller asking for a radius can tell "nothing there" from a real one.
    state.start (&bare);
    EXPECT_EQ (state.rotationAngle, 0.0f);
    EXPECT_EQ (state.spiralLength, VortaneVoiceState::noSpiralEnd);
    EXPECT_EQ (VortaneData::evaluateTapForVoice (bare, state, 0), 0.0f);
    EXPECT_EQ (VortaneData::tapRadiusForVoice (bare, state, 0), -1.0f);
    EXPECT_EQ (VortaneData::evaluateTapGlobal (bare, 0.0f, 0), 0.0f);

    state.start (nullptr);
    EXPECT_FALSE (state.isRotationActive);
}

TEST (VortaneRotation, OpenSpiralsStopAtTheirEndWhileOtherPathsKeepTurning)
{
    // 33 points pi/8 apart span 32 * pi/8 = 4 pi, so this open path winds twice round the centre
    // and has an end to stop at.
    auto spiral = unitWith (polarPath (33, 0.0f, pi / 8.0f, 0.2f, 0.8f), { 0.0f });
    spiral.setTimeSeconds (1.0f);
    VortaneVoiceState state;
    state.start (&spiral);
    ASSERT_NEAR (state.spiralLength, 4.0f * pi, 1e-4f);

    int blocks = 0;

    // Two turns of 1 s at 48 kHz are 96000 samples, or 1500 blocks of 64. The cap of 10000 blocks
    // ends the loop if the voice never stops.
    while (state.isRotationActive && blocks < 10000)
    {
        state.advance (64, 48000.0, 120.0, &spiral);
        ++blocks;
    }

    EXPECT_FALSE (state.isRotationActive);
    // One block turns about 0.0084 rad, far more than the tolerance, so running a whole block past
    // the end would fail here.
    EXPECT_NEAR (state.cumulativeRotation, 4.0f * pi, 1e-4f);
    EXPECT_TRUE (state.isSpiralComplete());
    EXPECT_GE (state.currentTurn(), 1);

    const float stopped = state.rotationAngle;
    state.advance (64, 48000.0, 120.0, &spiral);
    EXPECT_EQ (state.rotationAngle, stopped);

    // A closed circle has no end, and an open arc of 1.2 rad does not reach a full turn, so
    // neither may stop the voice.
    for (auto path : { circle (0.5f), polarPath (4, 0.0f, 0.4f, 0.5f, 0.6f) })
    {
        auto unit = unitWith (path, { 0.0f });
        // 0.01 s at 48 kHz is 480 samples, so each block is a full turn and 100 blocks are about
        // 100. The total keeps growing while rotationAngle stays wrapped.
        unit.setTimeSeconds (0.01f);
        VortaneVoiceState turning;
        turning.start (&unit);

        for (int i = 0; i < 100; ++i)
            turning.advance (480, 48000.0, 120.0, &unit);

        EXPECT_TRUE (turning.isRotationActive);
        EXPECT_GT (turning.cumulativeRotation, 90.0f * vortane::twoPi);
        EXPECT_LT (turning.rotationAngle, vortane::twoPi);
    }
}

TEST (VortaneRotation, ReleaseStartsOnceFromTheReleasePathsFirstPoint)
{
    auto unit = unitWith (circle (0.5f), { 0.3f });
    unit.setReleasePath (polarPath (3, 2.0f, 0.3f, 0.7f, 0.7f));
    unit.setTimeSeconds (1.0f);

    VortaneVoiceState state;
    state.start (&unit);
    // About a quarter of a turn into the attack, so the release begins from an odd angle that
    // releasePathOffset has to make up for.
    state.advance (12345, 48000.0, 120.0, &unit);
    state.beginRelease (&unit);

    EXPECT_EQ (state.phase, VortaneVoiceState::releasePhase);
    EXPECT_TRUE (state.isRotationActive);
    EXPECT_EQ (state.cumulativeRotation, 0.0f);
    EXPECT_FALSE (state.isPathClosed);
    // Tap 0 now points at the release path's first point.
    float theta = state.rotationAngle + unit.getTap (0).angle + state.releasePathOffset;
    // The three angles can add up to more than a turn, so the sum is wrapped before it is compared
    // with the first point's angle of 2.
    vortane::wrapAngle (theta);
    EXPECT_NEAR (theta, 2.0f, 1e-4f);
    EXPECT_NEAR (VortaneData::tapRadiusForVoice (unit, state, 0), 0.7f, 2e-3f);

    state.advance (480, 48000.0, 120.0, &unit);
    const auto during = state.releaseRotation;
    EXPECT_GT (during, 0.0f);
    const float offset = state.releasePathOffset;
    state.beginRelease (&unit); // a running release is left alone
    // Starting the release again would set its rotation back to 0 and work out a new offset, which
    // would make a sounding voice jump.
    EXPECT_EQ (state.releaseRotation, during);
    EXPECT_EQ (state.releasePathOffset, offset);

    auto shortRelease = unitWith (circle (0.5f), { 0.0f });
    // One point makes no path to follow, so beginRelease leaves the voice in its attack phase.
    shortRelease.setReleasePath (pathOf ({ { 0.5f, 0.1f } }));
    VortaneVoiceState attack;
    attack.start (&shortRelease);
    attack.beginRelease (&shortRelease);
    EXPECT_EQ (attack.phase, VortaneVoiceState::attackPhase);

    // From the complete phase a new release may start.
    VortaneVoiceState completed;
    completed.start (&unit);
    // The phase is set by hand to get there without running a release. A completed voice reads as
    // 0, and as radius -1, although its unit still has paths.
    completed.phase = VortaneVoiceState::completePhase;
    EXPECT_EQ (VortaneData::evaluateTapForVoice (unit, completed, 0), 0.0f);
    EXPECT_EQ (VortaneData::tapRadiusForVoice (unit, completed, 0), -1.0f);
    completed.beginRelease (&unit);
    EXPECT_EQ (completed.phase, VortaneVoiceState::releasePhase);
}

TEST (VortaneRotation, ReleaseIsRescaledToWhereTheAttackWasLeft)
{
    auto unit = unitWith (circle (0.5f), { 0.0f });
    unit.setReleasePath (circle (normalisedToRadius (0.8f)));

    VortaneVoiceState state;
    state.start (&unit);
    state.beginRelease (&unit);
    EXPECT_NEAR (VortaneData::evaluateTapForVoice (unit, state, 0), 0.8f, 2e-3f);

    // Until this field is set, the release circle is read at its own 0.8. With it, the release is
    // scaled so that its first point lies at the given radius, and the reading becomes 0.4.
    state.releaseFirstPointRadius = normalisedToRadius (0.4f);
    EXPECT_NEAR (VortaneData::evaluateTapForVoice (unit, state, 0), 0.4f, 2e-3f);

    // The start radius goes through the unit's bend like the path does.
    unit.setBias (0.5f);
    const float bent = normalised (VortanePath::applyScaleAndBiasToRadius (normalisedToRadius (0.4f), 1.0f, 0.5f));
    EXPECT_NEAR (VortaneData::evaluateTapForVoice (unit, state, 0), bent, 2e-3f);
}

TEST (VortaneRotation, GlobalEvaluation)
{
    // The loop lies off centre, so the ray at angle 0 crosses it twice, at y 0.35 and y 0.15,
    // which are radii 0.3 and 0.7. The reading takes the farther crossing. The ray at pi misses
    // the loop and reads 0.
    auto unit = unitWith (loopBeside (0.5f, 0.25f, 0.1f, true), { 0.0f, pi });
    unit.scope = 1;

    const float far = normalised (0.7f);
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (unit, 0.0f, 0), far, 0.01f);
    EXPECT_EQ (VortaneData::evaluateTapGlobal (unit, pi, 0), 0.0f);
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (unit, pi, 1), far, 0.01f); // phase + tap angle wraps
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (unit, -vortane::twoPi, 0), far, 0.01f);

    VortaneGlobalPhase phase;
    EXPECT_EQ (unit.evaluateTapGlobal (phase, 0), VortaneData::evaluateTapGlobal (unit, 0.0f, 0));

    // Starts at a value no reading gives, to show that a miss writes 0 to the slot instead of
    // leaving it alone. Tap 1 points at pi, away from the loop.
    float slot = -1.0f;
    VortaneData::evaluateGlobalTap (slot, unit, 0.0f, 1);
    EXPECT_EQ (slot, 0.0f);

    // The ring reads 0.5, the middle of the range. A bias of 0.5 lifts that to 2/3, and with the
    // bias back at 0 a scale of 0 leaves it at 0.5.
    auto ring = unitWith (circle (normalisedToRadius (0.5f)), { 0.0f });
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (ring, 2.5f, 0), 0.5f, 2e-3f);
    ring.setBias (0.5f);
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (ring, 2.5f, 0), 2.0f / 3.0f, 2e-3f);
    ring.setBias (0.0f);
    ring.setScale (0.0f);
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (ring, 2.5f, 0), 0.5f, 2e-3f);

    // Readings follow every change of the path, also between taps of one unit.
    auto changing = unitWith (circle (normalisedToRadius (0.5f)), { 0.0f, 0.0f });
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (changing, 0.0f, 0), 0.5f, 2e-3f);
    auto edited = changing.attackPath;
    for (int i = 0; i < edited.getPointCount(); ++i)
        edited.setPoint (i, VortanePoint::fromPolar (normalisedToRadius (0.25f), VortanePoint::angle (edited.getPoint (i))));
    changing.setAttackPath (edited);
    // Tap 1 has the same angle as tap 0, so a result kept from the reading before the edit would
    // show up here as 0.5.
    EXPECT_NEAR (VortaneData::evaluateTapGlobal (changing, 0.0f, 1), 0.25f, 2e-3f);
    const auto copy = changing;
    EXPECT_EQ (VortaneData::evaluateTapGlobal (copy, 0.0f, 0), VortaneData::evaluateTapGlobal (changing, 0.0f, 1));

    // Eight taps fill indices 0 to 7. Index 8 and -1 must give the "nothing there" results, while
    // the last valid one still reads the circle.
    auto full = unitWith (circle (0.5f), { 0, 1, 2, 3, 4, 5, 6, 7 });
    VortaneVoiceState state;
    state.start (&full);
    EXPECT_EQ (VortaneData::evaluateTapGlobal (full, 0.0f, 8), 0.0f);
    EXPECT_EQ (VortaneData::evaluateTapForVoice (full, state, 8), 0.0f);
    EXPECT_EQ (VortaneData::tapRadiusForVoice (full, state, 8), -1.0f);
    EXPECT_EQ (VortaneData::tapRadiusForVoice (full, state, -1), -1.0f);
    EXPECT_GT (VortaneData::evaluateTapForVoice (full, state, 7), 0.0f);
}

TEST (VortaneRotation, VoiceReadsTheCurrentTurnOfASpiral)
{
    // 48 steps of pi/8 are 6 pi, three turns, so one ray crosses the spiral at several radii about
    // 0.22 apart. The voice has to pick the crossing that belongs to its current turn.
    auto unit = unitWith (polarPath (49, 0.0f, pi / 8.0f, 0.2f, 0.85f), { 0.0f });
    unit.setTimeSeconds (1.0f);
    VortaneVoiceState state;
    state.start (&unit);
    ASSERT_EQ (state.rotationAngle, 0.0f);

    auto expected = [] (float phi) { return 0.2f + 0.65f * phi / (6.0f * pi); };

    // At 1000 samples a turn, 1016 samples are 1.016 turns and the radius should be about 0.42.
    // The extra 16 samples keep the turn count clear of rounding at the boundary.
    state.advance (1016, 1000.0, 120.0, &unit); // just over one turn
    ASSERT_EQ (state.currentTurn(), 1);
    EXPECT_NEAR (VortaneData::tapRadiusForVoice (unit, state, 0), expected (state.cumulativeRotation), 0.01f);

    state.advance (1000, 1000.0, 120.0, &unit);
    ASSERT_EQ (state.currentTurn(), 2);
    EXPECT_NEAR (VortaneData::tapRadiusForVoice (unit, state, 0), expected (state.cumulativeRotation), 0.01f);
    EXPECT_NEAR (VortaneData::evaluateTapForVoice (unit, state, 0),
                 normalised (VortaneData::tapRadiusForVoice (unit, state, 0)), 1e-6f);
}
