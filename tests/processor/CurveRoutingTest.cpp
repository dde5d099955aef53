#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ProcessorModulation : ::testing::Test
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<CorvaneAudioProcessor> processor { static_cast<CorvaneAudioProcessor*> (createPluginFilter()) };
};

TEST_F (ProcessorModulation, DefaultCurves)
{
    auto& p = *processor;
    const int sources[] = { 1, 5, 2, 3, 7, 0, 0, 0, 0 };

    for (int c = 0; c < 9; ++c)
    {
        EXPECT_EQ (p.getCurveInputSourceType (c), sources[c]) << c;
        EXPECT_EQ (p.getCurveConfigTree (c).isValid(), sources[c] != 0) << c;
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
        EXPECT_EQ (p.getCurveSlotForIndex (k, 0), 16);
    }
    EXPECT_EQ (p.getCurveSlotCountForIndex (0), 0);

    // With no note at processor level, the note curve reads its left end, bipolar.
    EXPECT_NEAR (p.applyModulationToValue (8, 1.0f, 0.0f, 1.0f), 1.0f + (2.0f * 0.1875f - 1.0f), 1.0e-5f);
}

TEST_F (ProcessorModulation, SetTreesAppliesAndOutOfRangeIsHarmless)
{
    auto& p = *processor;

    juce::ValueTree config ("CurveConfig");
    config.setProperty ("inputSource", 101, nullptr);
    config.setProperty ("fixedOutputAmount", 0.5, nullptr);
    config.setProperty ("fixedOutputFineAmount", 0.75, nullptr);
    config.setProperty ("outputParameterId", "vortane_3_beats", nullptr);
    config.setProperty ("outputMode", 1, nullptr);
    const juce::ValueTree editor ("CurveEditor");

    p.setCurveTrees (6, editor, config);
    EXPECT_EQ (p.getCurveInputSourceType (6), 101);
    EXPECT_EQ (p.getCurveConfigTree (6), config);
    EXPECT_EQ (p.getCurveEditorTree (6), editor);
    EXPECT_EQ (p.getCurveOutputAmount (6, 0), 1.0f);
    EXPECT_EQ (p.getCurveOutputMode (6, 0), 1);
    EXPECT_EQ (p.getCurveRouting().routes[6][0].targetKind, CurveTargetKind::vortaneRate);
    EXPECT_EQ (p.getCurveRouting().byUnit[2].count, 1);

    // A tree of another type clears the curve's source and outputs.
    p.applyCurveConfig (6, juce::ValueTree ("Other"));
    EXPECT_EQ (p.getCurveInputSourceType (6), 0);
    EXPECT_EQ (p.getCurveRouting().byUnit[2].count, 0);

    p.setCurveTrees (9, editor, config);
    p.setCurveTrees (-1, editor, config);
    p.setCurveInputSourceType (9, 3);
    p.uploadCurveTable (9, nullptr);
    EXPECT_EQ (p.getCurveInputSourceType (9), 1);
    EXPECT_EQ (p.getCurveInputSourceType (-1), 1);
    EXPECT_FALSE (p.getCurveConfigTree (9).isValid());
    EXPECT_FALSE (p.getCurveEditorTree (-1).isValid());
    EXPECT_EQ (p.getCurveSlotForIndex (524, 0), -1);
    EXPECT_EQ (p.getCurveSlotForIndex (8, 1), -1);
    EXPECT_EQ (p.getCurveSlotCountForIndex (-1), 0);
    EXPECT_EQ (p.getCurveOutputAmount (9, 0), 1.0f);
    EXPECT_EQ (p.getCurveOutputExtraSource (0, 4), 0);
    const auto app = p.getCurveOutputApplication (-1, 0);
    EXPECT_EQ (app.extraSource, 0);
    EXPECT_EQ (app.mode, 0);
    EXPECT_EQ (app.amount, 1.0f);

    float samples[257];
    std::fill (std::begin (samples), std::end (samples), 0.625f);
    p.uploadCurveTable (2, samples);
    EXPECT_TRUE (p.getCurveTable (2).isValid());
    EXPECT_EQ (p.getCurveTable (2).lookup (0.9f), 0.625f);
    EXPECT_EQ (&p.getCurveTable (-4), &p.getCurveTable (0));
    EXPECT_EQ (&p.getCurveTable (40), &p.getCurveTable (8));

    p.buildDefaultCurveTrees();
    EXPECT_FALSE (p.getCurveTable (2).isValid());
    EXPECT_FALSE (p.getCurveEditorTree (6).isValid());
}

TEST_F (ProcessorModulation, VortaneDefaultsCarryTheVoiceLevelTap)
{
    auto& p = *processor;
    auto& unit = p.getVortaneDefinitions()[0];

    ASSERT_EQ (unit.getNumTaps(), 1);
    EXPECT_EQ (unit.getTap (0).destinationHandle, "dest:2");
    EXPECT_EQ (unit.getTap (0).mode, 1);
    EXPECT_EQ (unit.getTap (0).depth, 1.0f);
    EXPECT_EQ (unit.getTap (0).angle, 0.0f);
    EXPECT_EQ (unit.attackPath.getPointCount(), 3);

    unit.clearTaps();
    p.getVortaneDefinitions()[5].setBeats (2.0f);
    p.resetModulationToDefaults();
    EXPECT_EQ (p.getVortaneDefinitions()[0].getNumTaps(), 1);
    EXPECT_EQ (p.getVortaneDefinitions()[5].beats, 16.0f);

    EXPECT_EQ (p.getLastVoiceVortaneState (0), nullptr);
    VortaneVoiceState states[9];
    p.setLastStartedVoice (states);
    EXPECT_EQ (p.getLastVoiceVortaneState (3), states + 3);
    EXPECT_EQ (p.getLastVoiceVortaneState (9), nullptr);
    p.getVortaneDefinitions()[3].scope = 1;
    EXPECT_EQ (p.getLastVoiceVortaneState (3), nullptr);
    p.setLastStartedVoice (nullptr);
}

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
