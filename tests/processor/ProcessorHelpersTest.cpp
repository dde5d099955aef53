/*
 * Tests free helper functions of the processor: default positions for panner inputs, the combining
 * of a value with its modulation, and copying or resetting parameters by id. The first two are
 * pure calculations checked against tables. The last works on a real processor's parameter tree
 * with a host listener attached, so that both the new values and the number of notifications can
 * be checked.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ProcessorHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace processorhelperstest
{
using sablor::PannerInputIdentity;

TEST (ProcessorHelpers, DefaultSourcePositionsForLayersAndDelaysOnly)
{
    struct Case
    {
        PannerInputIdentity source;
        bool valid;
        float x, y;
    };
    const Case cases[] = {
        { { PannerInputIdentity::layer, 0 }, true, -0.7f, -0.32f },
        { { PannerInputIdentity::layer, 7 }, true, 0.7f, -0.32f },
        { { PannerInputIdentity::layer, 3 }, true, 3.0f / 7.0f * 1.4f - 0.7f, -0.32f },
        { { PannerInputIdentity::delay, 0 }, true, -0.39f, -0.6f },
        { { PannerInputIdentity::delay, 3 }, true, 0.39f, -0.6f },
        { { PannerInputIdentity::layer, 8 }, false, 0, 0 },
        { { PannerInputIdentity::layer, -1 }, false, 0, 0 },
        { { PannerInputIdentity::delay, 4 }, false, 0, 0 },
        { { PannerInputIdentity::none, 0 }, false, 0, 0 },
        { { 3, 0 }, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (int) c.source.kind << "/" << c.source.key);
        const auto p = defaultSourcePosition (c.source);
        EXPECT_EQ (p.valid, c.valid);
        if (c.valid)
        {
            EXPECT_NEAR (p.x, c.x, 1.0e-6f);
            EXPECT_FLOAT_EQ (p.y, c.y);
        }
    }
}

TEST (ProcessorHelpers, ModulationScalesInModeOneAndOffsetsOtherwiseWithinTheRange)
{
    struct Case
    {
        float value, modulation;
        int mode;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.5f, 0.5f, 1, 0.75f }, { 0.5f, -1.0f, 1, 0.0f }, { 0.8f, 1.0f, 1, 1.0f },
        { 0.5f, 0.25f, 0, 0.75f }, { 0.5f, -0.75f, 2, 0.0f }, { 0.9f, 0.5f, 0, 1.0f },
        { nan, 0.5f, 0, 0.0f },   { 0.5f, nan, 1, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (combineModulationValue (c.value, c.modulation, c.mode), c.expected)
            << c.value << " " << c.modulation << " mode " << c.mode;
}

TEST (ProcessorHelpers, ParameterResetAndCopiesNotifyTheHostAndSkipUnknownIds)
{
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto& tree = dynamic_cast<CorvaneAudioProcessor&> (*created).getParameters();

    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } host;
    created->addListener (&host);

    auto& gain = *tree.getParameter ("fine_tune_1");
    gain.setValueNotifyingHost (0.2f);
    tree.getParameter ("fine_tune_3")->setValueNotifyingHost (0.9f);
    tree.getParameter ("fine_tune_2")->setValueNotifyingHost (0.6f);
    // The set-up calls above notify as well, so counting starts here.
    host.changes = 0;

    copyParameterValue (tree, "fine_tune_3", "fine_tune_1");
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);
    // Prefix and index form the ids: this copies fine_tune_2 to fine_tune_1, source first.
    copyIndexedParameterValue (tree, "fine_tune_", "2", "1", {});
    EXPECT_FLOAT_EQ (gain.getValue(), 0.6f);
    resetParameterToDefault (tree, "fine_tune_1");
    EXPECT_FLOAT_EQ (gain.getValue(), gain.getDefaultValue());
    EXPECT_EQ (host.changes, 3);

    copyParameterValue (tree, "no_such_id", "fine_tune_1");
    copyParameterValue (tree, "fine_tune_3", "no_such_id");
    copyIndexedParameterValue (tree, "fine_tune_", "3", "9", {});
    resetParameterToDefault (tree, "no_such_id");
    // An unknown source, an unknown target or an unknown index sends no notification and leaves
    // the value alone.
    EXPECT_EQ (host.changes, 3);
    EXPECT_FLOAT_EQ (gain.getValue(), gain.getDefaultValue());

    // host is destroyed before created, so it has to leave the listener list first.
    created->removeListener (&host);
}
} // namespace
