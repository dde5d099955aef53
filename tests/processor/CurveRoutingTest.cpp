/*
 * Tests how curve settings become the routing that the audio side reads, and how that routing
 * behaves when threads read and write it at once. A curve configuration goes in through the
 * processor as a value tree and comes out of the modulation hub as routes, plus lists of the slots
 * that drive each target. The helpers build configurations and compare or copy whole routings,
 * which the threaded tests use to recognise a mixed state. Further tests cover the default curves,
 * out-of-range arguments, the Vortane defaults and voice records, and the layer content flag.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"
#include "processor/ModulationHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace curveroutingtest
{
// A curve configuration whose four outputs drive the rates of four consecutive Vortane units.
juce::ValueTree rateRoutingConfig (int source, int firstUnit, float amount)
{
    auto config = makeSourceOnlyCurveConfigTree (source);

    for (int q = 0; q < 4; ++q)
    {
        FixedOutputSettings output;
        // Unit numbers in parameter ids start at 1, so firstUnit 4 gives vortane_5_beats to
        // vortane_8_beats.
        output.outputParameterId = "vortane_" + juce::String (firstUnit + q + 1) + "_beats";
        output.amount = amount;
        // The mode alternates 0, 1, 0, 1, so neighbouring outputs differ in more than their
        // target.
        output.outputMode = q % 2;
        config.getChild (q).copyPropertiesFrom (output.toValueTree (q), nullptr);
    }

    return config;
}

// The count is checked against the array size before any slot is compared, so a damaged count
// cannot lead the comparison past the end. Slots beyond the count are ignored.
bool sameList (const CurveTargetList& a, const CurveTargetList& b) noexcept
{
    if (a.count != b.count || a.count < 0 || a.count > CurveTargetList::maxSlots)
        return false;
    return std::equal (a.slots, a.slots + a.count, b.slots);
}

// Amounts are compared exactly, because both sides are copies of stored values and nothing is
// recalculated in between.
bool sameRouting (const CurveRoutingState& a, const CurveRoutingState& b) noexcept
{
    for (int c = 0; c < CurveRoutingState::numCurves; ++c)
    {
        if (a.inputSourceTypes[c] != b.inputSourceTypes[c])
            return false;

        for (int q = 0; q < 4; ++q)
        {
            const auto& x = a.routes[c][q];
            const auto& y = b.routes[c][q];
            if (x.targetKind != y.targetKind || x.targetIndex != y.targetIndex || x.outputMode != y.outputMode
                || x.extraInputSource != y.extraInputSource || x.amount != y.amount || x.fineAmount != y.fineAmount)
                return false;
        }
    }

    for (int k = 0; k < parameterids::numModulationIndices; ++k)
        if (! sameList (a.byIndex[k], b.byIndex[k]))
            return false;

    for (int u = 0; u < parameterids::numVortaneUnits; ++u)
        if (! sameList (a.byUnit[u], b.byUnit[u]))
            return false;

    return true;
}

// Reads in the audio thread's order: the target lists first, then the routes they name.
void copyInReadingOrder (const CurveRoutingState& r, CurveRoutingState& out)
{
    std::copy (std::begin (r.byUnit), std::end (r.byUnit), out.byUnit);
    std::copy (std::begin (r.byIndex), std::end (r.byIndex), out.byIndex);
    // Treats the two-dimensional routes as one run of four entries per curve.
    std::copy (&r.routes[0][0], &r.routes[0][0] + 4 * CurveRoutingState::numCurves, &out.routes[0][0]);
    std::copy (std::begin (r.inputSourceTypes), std::end (r.inputSourceTypes), out.inputSourceTypes);
}

struct ProcessorModulation : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
};

TEST_F (ProcessorModulation, DefaultCurves)
{
    auto& p = *processor;
    // Curves 0 to 4 have a source by default. Source 0 means none, and such a curve has no
    // configuration tree either.
    const int sources[] = { 1, 5, 2, 3, 7, 0, 0, 0, 0 };

    for (int c = 0; c < 9; ++c)
    {
        EXPECT_EQ (p.getCurveInputSourceType (c), sources[c]) << c;
        EXPECT_EQ (p.getCurveConfigTree (c).isValid(), sources[c] != 0) << c;
        // Only curve 4 comes with an editor tree and a table of its own. The others have an
        // invalid table, whose lookup returns its input unchanged, so 0.3 stays 0.3.
        EXPECT_EQ (p.getCurveEditorTree (c).isValid(), c == 4) << c;
        EXPECT_EQ (p.getCurveTable (c).isValid(), c == 4) << c;
        if (c != 4)
            EXPECT_NEAR (p.getCurveTable (c).lookup (0.3f), 0.3f, 1.0e-6f) << c;
    }

    const auto config = p.getCurveConfigTree (0);
    EXPECT_FALSE (config.hasProperty ("inputSourceMenuIndex"));
    ASSERT_EQ (config.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((int) config.getChild (i).getProperty ("index"), i);

    // Curve 5: the note through a straight line to voice_tune, offset mode, amount 1.
    EXPECT_NEAR (p.getCurveTable (4).lookup (0.0f), 0.1875f, 1.0e-6f);
    EXPECT_NEAR (p.getCurveTable (4).lookup (1.0f), 0.8489583f, 1.0e-6f);

    const auto editor = p.getCurveEditorTree (4);
    EXPECT_EQ ((int) editor.getProperty ("interpolationMode"), 0);
    ASSERT_EQ (editor.getNumChildren(), 2);
    // The property is a double that holds a float's value. Comparing with 0.8489583 written as a
    // double would fail; the next line spells out the widened value.
    EXPECT_EQ ((double) editor.getChild (1).getProperty ("y"), (double) 0.8489583f);
    EXPECT_EQ ((double) editor.getChild (1).getProperty ("y"), 0.8489583134651184);
    EXPECT_TRUE ((bool) editor.getChild (0).getProperty ("isFixed"));

    const auto out = p.getCurveConfigTree (4).getChild (0);
    EXPECT_EQ (out.getProperty ("outputParameterId").toString(), "voice_tune");
    EXPECT_EQ ((int) out.getProperty ("inputSourceMenuIndex"), 0);
    EXPECT_EQ ((int) out.getProperty ("index"), 0);

    for (int k = 8; k < 16; ++k)
    {
        ASSERT_EQ (p.getCurveSlotCountForIndex (k), 1) << k;
        // Slots count four outputs per curve, so output 0 of curve 4 is 4 * 4 + 0 = 16.
        EXPECT_EQ (p.getCurveSlotForIndex (k, 0), 16);
    }
    EXPECT_EQ (p.getCurveSlotCountForIndex (0), 0);

    // With no note at processor level, the note curve reads its left end, bipolar.
    EXPECT_NEAR (p.applyModulationToValue (8, 1.0f, 0.0f, 1.0f), 1.0f + (2.0f * 0.1875f - 1.0f), 1.0e-5f);
}

TEST_F (ProcessorModulation, SetTreesAppliesAndOutOfRangeIsHarmless)
{
    auto& p = *processor;

    // This configuration has no children; its output settings sit on the root, and they must
    // arrive as output 0.
    juce::ValueTree config ("CurveConfig");
    config.setProperty ("inputSource", 101, nullptr);
    config.setProperty ("fixedOutputAmount", 0.5, nullptr);
    config.setProperty ("fixedOutputFineAmount", 0.75, nullptr);
    config.setProperty ("outputParameterId", "vortane_3_beats", nullptr);
    config.setProperty ("outputMode", 1, nullptr);
    const juce::ValueTree editor ("CurveEditor");

    p.setCurveTrees (6, editor, config);
    EXPECT_EQ (p.getCurveInputSourceType (6), 101);
    // Comparing value trees tests whether both refer to the same underlying tree, so this shows
    // that the processor keeps the tree it was given and not a copy.
    EXPECT_EQ (p.getCurveConfigTree (6), config);
    EXPECT_EQ (p.getCurveEditorTree (6), editor);
    EXPECT_EQ (p.getCurveOutputAmount (6, 0), 1.0f);
    EXPECT_EQ (p.getCurveOutputMode (6, 0), 1);
    EXPECT_EQ (p.getModulationHub().readCurveRouting()->routes[6][0].targetKind, CurveTargetKind::vortaneRate);
    // vortane_3_beats is unit index 2, and exactly one slot must now drive it.
    EXPECT_EQ (p.getModulationHub().readCurveRouting()->byUnit[2].count, 1);

    // A tree of another type clears the curve's source and outputs.
    p.applyCurveConfig (6, juce::ValueTree ("Other"));
    EXPECT_EQ (p.getCurveInputSourceType (6), 0);
    EXPECT_EQ (p.getModulationHub().readCurveRouting()->byUnit[2].count, 0);

    // Valid curves are 0 to 8, so 9 and -1 are the nearest indices outside. The setters must
    // ignore them.
    p.setCurveTrees (9, editor, config);
    p.setCurveTrees (-1, editor, config);
    p.setCurveInputSourceType (9, 3);
    p.uploadCurveTable (9, nullptr);
    // An index outside the range reads as source 1, unlike a cleared curve, which reads as 0.
    EXPECT_EQ (p.getCurveInputSourceType (9), 1);
    EXPECT_EQ (p.getCurveInputSourceType (-1), 1);
    EXPECT_FALSE (p.getCurveConfigTree (9).isValid());
    EXPECT_FALSE (p.getCurveEditorTree (-1).isValid());
    EXPECT_EQ (p.getCurveSlotForIndex (524, 0), -1);
    // Modulation index 8 has a single slot at position 0, so position 1 gives -1.
    EXPECT_EQ (p.getCurveSlotForIndex (8, 1), -1);
    EXPECT_EQ (p.getCurveSlotCountForIndex (-1), 0);
    EXPECT_EQ (p.getCurveOutputAmount (9, 0), 1.0f);
    EXPECT_EQ (p.getCurveOutputExtraSource (0, 4), 0);
    const auto app = p.getCurveOutputApplication (-1, 0);
    EXPECT_EQ (app.extraSource, 0);
    EXPECT_EQ (app.mode, 0);
    EXPECT_EQ (app.amount, 1.0f);

    // A constant table tells an upload apart from the pass-through: lookup of 0.9 gives 0.625 only
    // if these samples are used.
    float samples[257];
    std::fill (std::begin (samples), std::end (samples), 0.625f);
    p.uploadCurveTable (2, samples);
    EXPECT_TRUE (p.getCurveTable (2).isValid());
    EXPECT_EQ (p.getCurveTable (2).lookup (0.9f), 0.625f);
    // Table access clamps the index instead of falling back to a fixed answer: -4 becomes curve 0
    // and 40 becomes curve 8.
    EXPECT_EQ (&p.getCurveTable (-4), &p.getCurveTable (0));
    EXPECT_EQ (&p.getCurveTable (40), &p.getCurveTable (8));

    // Rebuilding the defaults must also drop the table uploaded to curve 2 and the editor tree
    // given to curve 6.
    p.buildDefaultCurveTrees();
    EXPECT_FALSE (p.getCurveTable (2).isValid());
    EXPECT_FALSE (p.getCurveEditorTree (6).isValid());
}

TEST_F (ProcessorModulation, VortaneDefaultsCarryTheVoiceLevelTap)
{
    auto& p = *processor;
    auto& unit = p.getModulationHub().getVortaneDefinitions()[0];

    ASSERT_EQ (unit.getNumTaps(), 1);
    EXPECT_EQ (unit.getTap (0).destinationHandle, "dest:2");
    EXPECT_EQ (unit.getTap (0).mode, 1);
    EXPECT_EQ (unit.getTap (0).depth, 1.0f);
    EXPECT_EQ (unit.getTap (0).angle, 0.0f);
    EXPECT_EQ (unit.attackPath.getPointCount(), 3);

    // Disturbs two units in different ways, so the reset has to restore both the tap of unit 0 and
    // the 16 beats of unit 5.
    unit.clearTaps();
    p.getModulationHub().getVortaneDefinitions()[5].setBeats (2.0f);
    p.resetModulationToDefaults();
    EXPECT_EQ (p.getModulationHub().getVortaneDefinitions()[0].getNumTaps(), 1);
    EXPECT_EQ (p.getModulationHub().getVortaneDefinitions()[5].beats, 16.0f);

    VortaneVoiceRecord record;
    // No voice has started yet, so there is no record to return.
    EXPECT_FALSE (p.getLastVoiceVortaneState (0, record));
    VortaneVoiceState states[9];
    states[3].rotationAngle = 1.25f;
    p.setLastStartedVoice (states);
    // The editor's copy is what the audio thread published at its last block.
    EXPECT_FALSE (p.getLastVoiceVortaneState (3, record));
    // Stands in for the audio block: the exchange publishes the states, and only after that can
    // the record be read.
    p.getModulationHub().getVortaneVoiceExchange().service (states);
    ASSERT_TRUE (p.getLastVoiceVortaneState (3, record));
    EXPECT_EQ (record.rotationAngle, 1.25f);
    EXPECT_FALSE (p.getLastVoiceVortaneState (9, record));
    // The published record is still there, but with this scope the unit no longer reports a voice
    // state.
    p.getModulationHub().getVortaneDefinitions()[3].scope = 1;
    EXPECT_FALSE (p.getLastVoiceVortaneState (3, record));
    p.setLastStartedVoice (nullptr);
}

TEST_F (ProcessorModulation, ReaderAlwaysSeesOneWholeCurveRouting)
{
    auto& p = *processor;
    // The two configurations differ in source, target units and amount. Units 0 to 3 belong to the
    // first and 4 to 7 to the second, so a blend of both matches neither.
    const juce::ValueTree configs[] = { rateRoutingConfig (101, 0, 0.5f), rateRoutingConfig (102, 4, -0.25f) };
    const auto published = std::make_unique<CurveRoutingState[]> (2);

    // Records each complete routing while no other thread is running; the reader later accepts
    // these two states and nothing else.
    for (int i = 0; i < 2; ++i)
    {
        p.applyCurveConfig (6, configs[i]);
        copyInReadingOrder (*p.getModulationHub().readCurveRouting(), published[i]);
    }
    // If the two references were equal, mixing them could not be detected.
    ASSERT_FALSE (sameRouting (published[0], published[1]));
    ASSERT_EQ (published[1].byUnit[5].count, 1);

    // Changes follow each other faster than a read of the whole routing, so without reader
    // tracking a read overlaps the rewrite of the copy it holds. Like a block, the reader
    // holds the routing back to back; the writer must still get through.
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, mixed { 0 };

    std::thread audio ([&]
    {
        const auto seen = std::make_unique<CurveRoutingState>();

        while (! done.load())
        {
            // Keeping the result in a named variable holds this routing for the whole loop body,
            // including the copy and the comparisons.
            const auto reading = p.getModulationHub().readCurveRouting();
            copyInReadingOrder (*reading, *seen);
            if (! sameRouting (*seen, published[0]) && ! sameRouting (*seen, published[1]))
                mixed.fetch_add (1);
            reads.fetch_add (1);
        }
    });

    // Runs for at least 3000 changes and continues until 50 reads are done, so a slow start of the
    // reader cannot leave the test without overlap.
    for (int i = 0; i < 3000 || reads.load() < 50; ++i)
        p.applyCurveConfig (6, configs[i % 2]);

    done = true;
    audio.join();
    EXPECT_EQ (mixed.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F (ProcessorModulation, ConcurrentCurveRoutingWritersLoseNothing)
{
    // The message thread and a host thread restoring state may change curves at once; each
    // writer must find its own change published once its call returns.
    auto& p = *processor;
    const juce::ValueTree configs[] = { rateRoutingConfig (101, 0, 0.5f), rateRoutingConfig (102, 4, -0.25f) };
    // Reads the published routing afresh on every call, so it shows what any reader would get at
    // that moment.
    const auto sourceOf = [&p] (int curve) { return p.getModulationHub().readCurveRouting()->inputSourceTypes[curve]; };
    std::atomic<int> lost { 0 };

    std::thread host ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            // Only this thread writes curve 7 and only the test thread writes curve 6. A wrong
            // value right after the call therefore means that the other writer published a state
            // without this change. The value differs on every pass, so a stale one is noticed.
            p.setCurveInputSourceType (7, 100 + i % 128);
            if (sourceOf (7) != 100 + i % 128)
                lost.fetch_add (1);
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        p.applyCurveConfig (6, configs[i % 2]);
        // Even passes apply source 101 and odd passes 102.
        if (sourceOf (6) != 101 + i % 2)
            lost.fetch_add (1);
    }

    host.join();
    EXPECT_EQ (lost.load(), 0);
    // The last pass is i = 1999, which is odd, so curve 6 ends at 102. For curve 7, 1999 % 128 is
    // 79, which gives 179.
    EXPECT_EQ (sourceOf (6), 102);
    EXPECT_EQ (sourceOf (7), 100 + 1999 % 128);
}

// The flag follows the parameter: layer_has_content_3 belongs to layer index 2. Indices outside
// the layers, such as 8 and -1, read as empty.
TEST_F (ProcessorModulation, LayerHasContent)
{
    auto& p = *processor;
    EXPECT_FALSE (p.layerHasContent (0));
    EXPECT_FALSE (p.layerHasContent (8));
    EXPECT_FALSE (p.layerHasContent (-1));

    auto* param = p.getParameters().getParameter ("layer_has_content_3");
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (p.layerHasContent (2));
}
} // namespace
