/*
 * Checks that resetting or copying a layer's parameters changes the intended ones and nothing
 * else. The tests first scatter values over the whole parameter set, take a snapshot, run the
 * operation, and then compare each parameter with its default or with the snapshot. The expected
 * ids are spelled out per test, so a parameter added to or dropped from either operation shows up
 * as a failure. Reset takes the layer as the text used in the ids, while copy takes indices from
 * 0.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/LayerParameters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <vector>

namespace layerparameterstest
{
class LayerParameters : public testing::Test
{
protected:
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created { createPluginFilter() };
    // Refers into the processor created above, so it must stay declared after it; the reference
    // cast throws if the plug-in is of another type.
    juce::AudioProcessorValueTreeState& tree = dynamic_cast<CorvaneAudioProcessor&> (*created).getParameters();

    std::vector<juce::RangedAudioParameter*> all() const
    {
        std::vector<juce::RangedAudioParameter*> list;
        for (auto* p : created->getParameters())
            list.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
        return list;
    }

    // Every parameter away from its default, each at a value of its own (as far as its
    // steps allow), so a copy from the wrong parameter shows.
    void scatterValues()
    {
        int i = 0;
        for (auto* p : all())
        {
            // The floor of 2 keeps the divisor below from being zero, and the cap of 1000 gives
            // near-continuous parameters a manageable grid.
            const float steps = (float) juce::jmax (2, juce::jmin (p->getNumSteps(), 1000));
            // Walks through the range and wraps at 1: the first parameter gets 0.37, the next
            // 0.3837. With 5 steps, 0.37 x 4 = 1.48 rounds to 1 and gives 0.25.
            float v = std::fmod (0.37f + 0.0137f * (float) i++, 1.0f);
            v = std::round (v * (steps - 1.0f)) / (steps - 1.0f);
            // Compares after the parameter's own rounding, then moves to the end farther from the
            // default: a default of 0.2 gives 1, one of 0.5 gives 0.
            if (std::abs (p->convertTo0to1 (p->convertFrom0to1 (v)) - p->getDefaultValue()) < 1.0e-6f)
                v = p->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
            p->setValueNotifyingHost (v);
        }
    }

    std::map<juce::String, float> snapshot() const
    {
        std::map<juce::String, float> values;
        for (auto* p : all())
            values[p->getParameterID()] = p->getValue();
        return values;
    }

    // Builds the full ids for one layer number. Sends add eight more, two for each of four delays,
    // such as delay_a_layer_6_post_filter.
    static std::set<juce::String> idsOf (std::initializer_list<const char*> families, int layer,
                                         bool withSends = true)
    {
        std::set<juce::String> ids;
        for (auto* f : families)
            ids.insert (f + juce::String (layer));
        if (withSends)
            for (auto* d : { "a", "b", "c", "d" })
                for (auto* suffix : { "_send", "_post_filter" })
                    ids.insert ("delay_" + juce::String (d) + "_layer_" + juce::String (layer) + suffix);
        return ids;
    }
};

TEST_F (LayerParameters, ResetTouchesExactlyTheResetFamiliesAndSendsOfThatLayer)
{
    scatterValues();
    const auto before = snapshot();

    resetLayerParameters (tree, "3");

    const auto reset = idsOf ({ "blur_trim_", "coarse_tune_", "fine_tune_", "transpose_", "filter_enabled_",
                                "filter_mode_", "filter_cutoff_", "filter_resonance_" },
                              3);

    for (auto* p : all())
    {
        const auto id = p->getParameterID();
        // Parameters outside the set are compared exactly, because they must not have been written
        // at all.
        if (reset.count (id) != 0)
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id;
        else
            EXPECT_EQ (p->getValue(), before.at (id)) << id;
    }

    // A layer number that names no layer changes nothing.
    const auto after = snapshot();
    resetLayerParameters (tree, "9");
    resetLayerParameters (tree, {});
    EXPECT_EQ (snapshot(), after);
}

TEST_F (LayerParameters, CopyTransfersExactlyTheCopyFamiliesAndSendsOntoTheDestination)
{
    const auto copied = idsOf ({ "level_", "blur_trim_", "coarse_tune_", "fine_tune_", "transpose_", "length_",
                                 "content_mode_", "blur_start_position_", "impact_start_position_", "midi_note_",
                                 "filter_enabled_", "filter_mode_", "filter_cutoff_", "filter_resonance_" },
                               6);

    scatterValues();
    for (const auto& id : copied)
    {
        // Two-valued parameters may have landed on the same value on both layers.
        auto* source = tree.getParameter (id.replace ("_6", "_2"));
        auto* destination = tree.getParameter (id);
        // Forces the two layers apart: a shared value of 0.3 sends the destination to 1, one of
        // 0.7 sends it to 0. The snapshot has to be taken after this.
        if (destination->getValue() == source->getValue())
            destination->setValueNotifyingHost (source->getValue() < 0.5f ? 1.0f : 0.0f);
    }

    const auto before = snapshot();

    copyLayerParameters (tree, 1, 5); // layer 2 onto layer 6

    for (auto* p : all())
    {
        const auto id = p->getParameterID();
        if (copied.count (id) != 0)
        {
            // The number 6 occurs in these ids only as the layer, so replacing it names the
            // matching source parameter.
            const auto source = id.replace ("_6", "_2");
            EXPECT_FLOAT_EQ (p->getValue(), before.at (source)) << id;
            EXPECT_NE (before.at (id), before.at (source)) << id << " (the test would not see a copy)";
        }
        else
        {
            EXPECT_EQ (p->getValue(), before.at (id)) << id;
        }
    }

    const auto after = snapshot();
    // Index 8 as destination and -1 as source both lie outside the eight layers, so neither call
    // may change a value.
    copyLayerParameters (tree, 0, 8);
    copyLayerParameters (tree, -1, 0);
    EXPECT_EQ (snapshot(), after);
}
} // namespace
