/*
 * Checks curve tables and the arithmetic that applies them to modulation. A ControlCurveTable is
 * an array of samples with a valid flag; PublishedCurveTable passes whole tables from a writing
 * thread, through publish, to a reading one, through read or lookup. The modulation tests then use
 * a published identity curve together with controller values held in MidiControllerState. In that
 * part the order of lines matters, because later checks depend on the pitch bend stored last.
 */
#include "engine/ControlCurveTable.h"
#include "engine/ControlModulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace controlcurvetabletest
{
// Leaves the valid flag alone, so a test that needs a valid table must set it after this call.
ControlCurveTable ramp()
{
    ControlCurveTable t;
    for (int i = 0; i < ControlCurveTable::numSamples; ++i)
        t.samples[i] = (float) i; // sample i reads i, so lookups show where they read
    return t;
}

TEST (ControlCurveTable, Lookup)
{
    const auto t = ramp();

    struct Case
    {
        float x, expected;
    };
    // An input x reads at position x * 256, so 1.5 / 256 falls halfway between samples 1 and 2 and
    // gives 1.5. Inputs outside 0 to 1 read the nearest end, and NaN reads sample 0.
    const Case cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 256.0f },
        { 5.0f, 256.0f },
        { -3.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 0.999f, 0.999f * 256.0f },
        { 0.5f, 128.0f },
        { 1.5f / 256.0f, 1.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lookupCurveTable (t.samples, c.x), c.expected, 1.0e-3f) << c.x;

    const auto identity = ControlCurveTable::identity();
    // The identity curve is marked as not valid and still works in lookups, so the flag does not
    // say whether a table can be read.
    EXPECT_FALSE (identity.valid);
    EXPECT_NEAR (lookupBipolarCurveTable (identity.samples, -1.0f), -1.0f, 1.0e-6f);
    EXPECT_NEAR (lookupBipolarCurveTable (identity.samples, 0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (lookupBipolarCurveTable (identity.samples, 1.0f), 1.0f, 1.0e-6f);
}

TEST (ControlCurveTable, PublishedTableStartsAsIdentityAndTakesUploads)
{
    PublishedCurveTable table;
    EXPECT_FALSE (table.isValid());
    EXPECT_NEAR (table.lookup (0.25f), 0.25f, 1.0e-6f);

    auto t = ramp();
    t.valid = true;
    table.publish (t);
    EXPECT_TRUE (table.isValid());
    EXPECT_NEAR (table.lookup (0.5f), 128.0f, 1.0e-4f);
    EXPECT_EQ (table.read().samples[200], 200.0f);
}

// A reader racing a writer sees whole tables only: every table written is constant, so a
// mix of two would show two different samples.
TEST (ControlCurveTable, ReaderNeverSeesAHalfWrittenTable)
{
    auto table = std::make_unique<PublishedCurveTable>();
    // The initial identity table is whole but not constant: replace it before the reader starts,
    // or a reader that runs ahead of the writer counts it as torn.
    ControlCurveTable t;
    // Zero samples go with a false flag, which is the pairing the reader checks, so this first
    // table is not counted as torn.
    std::fill (std::begin (t.samples), std::end (t.samples), 0.0f);
    t.valid = false;
    table->publish (t);

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    std::thread reader ([&] {
        while (! stop.load())
        {
            // This t is the reader's own copy and hides the outer t, which the writer keeps
            // changing. Without the declaration the lambda would read the writer's table directly
            // and race with it.
            const auto t = table->read();
            for (int i = 1; i < ControlCurveTable::numSamples; ++i)
            {
                // Catches samples from two tables, and also a flag that belongs to another table
                // than the samples do. The break limits the count to one per table read.
                if (t.samples[i] != t.samples[0] || t.valid != (t.samples[0] > 0.0f))
                {
                    torn.fetch_add (1);
                    break;
                }
            }
        }
    });

    for (int n = 1; n <= 20000; ++n)
    {
        // Values cycle through 0 to 6, so two tables published in a row always differ and a mix of
        // them shows. Every seventh table is zero with a false flag, which makes the flag change
        // too.
        std::fill (std::begin (t.samples), std::end (t.samples), (float) (n % 7));
        t.valid = n % 7 > 0;
        table->publish (t);
    }

    // The reader loops until it sees this flag, so it must be set before join, or join would never
    // return. Joining first also makes the count final before it is checked.
    stop.store (true);
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}

TEST (ControlModulation, SkewedRate)
{
    // A neutral tap changes nothing.
    for (float v : { 0.125f, 1.0f, 16.0f, 77.0f, 128.0f })
        EXPECT_NEAR (modulateSkewedRateValue (v, 0.5f, 1.0f, true), v, v * 1.0e-5f) << v;
    for (float v : { 0.01f, 8.0f, 300.0f })
        EXPECT_NEAR (modulateSkewedRateValue (v, 0.5f, 1.0f, false), v, v * 1.0e-5f) << v;

    // Full depth at the extremes reaches the range ends.
    for (float v : { 0.125f, 16.0f, 128.0f })
    {
        // A tap of 1 at full depth ends at the low limit from any of these starting values, and a
        // tap of 0 at the high one.
        EXPECT_NEAR (modulateSkewedRateValue (v, 1.0f, 1.0f, true), 0.125f, 1.0e-5f);
        EXPECT_NEAR (modulateSkewedRateValue (v, 0.0f, 1.0f, true), 128.0f, 1.0e-3f);
    }
    EXPECT_NEAR (modulateSkewedRateValue (300.0f, 1.0f, 1.0f, false), 0.01f, 1.0e-6f);

    // 16 beats sits at the middle: a quarter-range push up from there lands where a
    // quarter-range push down from the top does.
    const auto up = modulateSkewedRateValue (16.0f, 0.25f, 0.5f, true);   // +0.25
    // At depth 0.5 a tap a quarter away from neutral moves the value by a quarter of the range:
    // 0.5 + 0.25 and 1 - 0.25 both give 0.75.
    const auto down = modulateSkewedRateValue (128.0f, 0.75f, 0.5f, true); // -0.25
    EXPECT_NEAR (up, down, 1.0e-3f);
    EXPECT_GT (up, 16.0f);

    // Above 0.5 shortens the cycle, below lengthens it.
    EXPECT_LT (modulateSkewedRateValue (8.0f, 0.6f, 0.5f, false), 8.0f);
    EXPECT_GT (modulateSkewedRateValue (8.0f, 0.4f, 0.5f, false), 8.0f);
}

TEST (ControlModulation, GlobalSources)
{
    auto state = std::make_unique<MidiControllerState>();
    state->controllers[1].store (0.25f);
    state->controllers[7].store (0.75f);
    state->channelPressure.store (0.5f);
    state->pitchBend.store (1.0f);

    EXPECT_EQ (getGlobalModulationSourceValue (*state, 1), 0.25f);
    EXPECT_EQ (getGlobalModulationSourceValue (*state, 3), 0.5f);
    EXPECT_EQ (getGlobalModulationSourceValue (*state, 5), 1.0f);
    EXPECT_EQ (getGlobalModulationSourceValue (*state, 107), 0.75f);
    // Everything here must read as 0. Type 7 is not controller 7, which is reached as 100 + 7, and
    // 228 would be controller 128, one past the last MIDI controller.
    for (int type : { 0, 2, 4, 6, 7, 99, 228, -1 })
        EXPECT_EQ (getGlobalModulationSourceValue (*state, type), 0.0f) << type;

    PublishedCurveTable identity;
    // The source runs from 0 to 1 and the curve output from -1 to 1, so a centred pitch bend of
    // 0.5 gives 0.
    EXPECT_NEAR (readCurveAtGlobalSource (identity, 5, *state), 1.0f, 1.0e-6f);
    state->pitchBend.store (0.0f);
    EXPECT_NEAR (readCurveAtGlobalSource (identity, 5, *state), -1.0f, 1.0e-6f);
    state->pitchBend.store (0.5f);
    EXPECT_NEAR (readCurveAtGlobalSource (identity, 5, *state), 0.0f, 1.0e-6f);
    // Types 7 and 2 both read as 0 above but part here: 7 gives the low end of the curve, -1, and
    // 2 gives a neutral 0.
    EXPECT_NEAR (readCurveAtGlobalSource (identity, 7, *state), -1.0f, 1.0e-6f);
    EXPECT_NEAR (readCurveAtGlobalSource (identity, 2, *state), 0.0f, 1.0e-6f);

    struct ExtraCase
    {
        int source;
        float expected;
    };
    // Source 0 leaves the amount as it is and the controllers scale it, 0.5 * 0.25 = 0.125 for
    // source 1. Pitch bend still holds the 0.5 stored above, which counts as a centre of 0 and
    // silences the amount. Source 7 multiplies by -1.
    const ExtraCase extras[] = { { 0, 0.5f }, { 1, 0.125f }, { 3, 0.25f }, { 5, 0.0f }, { 7, -0.5f }, { 107, 0.375f }, { 2, 0.0f } };
    for (const auto& e : extras)
        EXPECT_NEAR (applyExtraCurveSource (0.5f, e.source, *state), e.expected, 1.0e-6f) << e.source;

    // The two amounts are added before the limit applies: -0.5 - 0.7 = -1.2, which becomes -1.
    EXPECT_EQ (clampedCurveOutputAmount (2.0f, 0.0f), 1.0f);
    EXPECT_EQ (clampedCurveOutputAmount (-0.5f, -0.7f), -1.0f);
}
} // namespace
