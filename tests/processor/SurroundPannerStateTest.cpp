/*
 * Checks how saved panner state reaches the processor's live scene. Each test builds "Input" and
 * "ZOrder" trees in memory, hands them to the processor and then compares the twelve live slots,
 * the z-order tree or the restored flags. Slots 0 to 7 belong to channels and 8 to 11 to delays,
 * so a kind and a key together choose the slot. The fixture builds and prepares a new processor
 * for each test, so nothing applied in one test carries over to the next.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/SurroundScene.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace surroundpannerstatetest
{
juce::ValueTree input (const juce::NamedValueSet& properties)
{
    juce::ValueTree tree ("Input");
    for (const auto& p : properties)
        tree.setProperty (p.name, p.value, nullptr);
    return tree;
}

class SurroundPannerState : public ::testing::Test
{
protected:
    // Preparation comes before the test body, so every state is applied to a processor that
    // already has a sample rate and block size.
    SurroundPannerState() { processor.prepareToPlay (48000.0, 256); }

    // Looks the inputs up through the scene on each call, so an expectation made after an apply
    // reads the current values.
    const sablor::PannerInputSet& live()
    {
        return processor.getSurroundScene().getPanner()->getLiveInputs (processor.getSurroundScene().getScene());
    }

    // Declared before the processor, so it is constructed first and destroyed last; the
    // processor's whole life falls inside it.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};

TEST_F (SurroundPannerState, InputsFindTheirSlotsByKindAndKey)
{
    struct Case { juce::var kind; juce::var key; int slot; };
    // A delay key is offset by 8, so key 3 gives slot 11 and key 4 would run past the end. The
    // match is case-sensitive: "Delay" and a missing kind both count as channels. A missing key is
    // rejected, not read as 0.
    const Case cases[] = {
        { "delay", 3, 11 },   { "delay", 0, 8 },    { "delay", 4, -1 },   { "channel", 7, 7 },
        { "channel", 8, -1 }, { "channel", -2, -1 }, { "channel", {}, -1 }, { "Delay", 2, 2 },
        { {}, 5, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind.toString() + " " + c.key.toString());
        auto child = input ({ { "x", 0.3 } });
        // A void value leaves the property off the tree, so these cases cover absent properties.
        if (! c.kind.isVoid())
            child.setProperty ("kind", c.kind, nullptr);
        if (! c.key.isVoid())
            child.setProperty ("key", c.key, nullptr);

        // Stays -1 when the record takes nothing, which is how the rejected cases are expressed.
        int slot = -1;
        CorvaneAudioProcessor::PannerSceneRecord::Input entry;
        juce::ValueTree state ("SurroundPannerState");
        state.appendChild (child, nullptr);
        CorvaneAudioProcessor::PannerSceneRecord record;
        const bool any = record.readFrom (state);
        for (int s = 0; s < 12; ++s)
            if (record.inputs[s].present)
                slot = s, entry = record.inputs[s];

        EXPECT_EQ (slot, c.slot);
        EXPECT_EQ (any, c.slot >= 0);
        // The single-input path must accept and reject the same inputs as the record does.
        EXPECT_EQ (processor.applyPannerInput (child), c.slot >= 0);
        if (c.slot >= 0)
            EXPECT_EQ (entry.kind, c.slot >= 8 ? 2 : 1);
    }
}

TEST_F (SurroundPannerState, APositionNoFloatHoldsReadsAsTheCentre)
{
    juce::ValueTree state ("SurroundPannerState");
    // 1.0e300 is finite as a double but overflows a float, so the check has to hold after
    // narrowing too.
    state.appendChild (input ({ { "kind", "channel" }, { "key", 1 }, { "x", "nan" }, { "y", 1.0e300 }, { "z", "-inf" } }),
                       nullptr);
    ASSERT_TRUE (processor.applySurroundPannerState (state));

    EXPECT_EQ (live().inputs[1].x, 0.0f);
    EXPECT_EQ (live().inputs[1].y, 0.0f);
    EXPECT_EQ (live().inputs[1].z, 0.0f);
}

TEST_F (SurroundPannerState, AppliedInputsReplaceOnlyTheirSlots)
{
    juce::ValueTree state ("SurroundPannerState");
    state.appendChild (input ({ { "kind", "channel" }, { "key", 2 }, { "y", 0.5 } }), nullptr);
    state.appendChild (input ({ { "kind", "channel" }, { "key", 4 }, { "x", 0.1 } }), nullptr);
    state.appendChild (input ({ { "kind", "channel" }, { "key", 4 }, { "x", 0.9 }, { "enabled", 0 } }), nullptr);

    ASSERT_TRUE (processor.applySurroundPannerState (state));

    EXPECT_EQ (live().inputs[2].x, 0.0f); // a missing x is 0
    EXPECT_EQ (live().inputs[2].y, 0.5f);
    EXPECT_TRUE (live().inputs[2].enabled); // a missing enable is on
    EXPECT_EQ (live().inputs[4].x, 0.9f);   // the later of two wins
    EXPECT_FALSE (live().inputs[4].enabled);
    // Slot 3 has no input in the state and keeps its default: 3/7 * 1.4 - 0.7, about -0.1.
    EXPECT_FLOAT_EQ (live().inputs[3].x, 3.0f / 7.0f * 1.4f - 0.7f);
    EXPECT_TRUE (processor.getSurroundScene().isRestoredFlagSet (0));
    EXPECT_TRUE (processor.getSurroundScene().isRestoredFlagSet (1));
}

TEST_F (SurroundPannerState, AStateWithoutInputsStillReplacesTheZOrder)
{
    processor.getSurroundScene().getZOrderTree().appendChild (juce::ValueTree ("Item"), nullptr);

    juce::ValueTree state ("SurroundPannerState");
    // False means no input was applied, not that nothing changed: the item added above is gone.
    EXPECT_FALSE (processor.applySurroundPannerState (state));
    EXPECT_TRUE (processor.getSurroundScene().getZOrderTree().hasType ("ZOrder"));
    EXPECT_EQ (processor.getSurroundScene().getZOrderTree().getNumChildren(), 0);
    EXPECT_FALSE (processor.getSurroundScene().isRestoredFlagSet (0));

    juce::ValueTree order ("ZOrder");
    order.appendChild (juce::ValueTree ("Item", { { "kind", "speaker" }, { "key", 2 } }), nullptr);
    // The state shares this node with the local handle, so the later edit through order also
    // changes the state.
    state.appendChild (order, nullptr);
    EXPECT_FALSE (processor.applySurroundPannerState (state));
    ASSERT_EQ (processor.getSurroundScene().getZOrderTree().getNumChildren(), 1);
    EXPECT_EQ ((int) processor.getSurroundScene().getZOrderTree().getChild (0)["key"], 2);

    // A deep copy: changing the state later leaves the processor's tree alone.
    order.getChild (0).setProperty ("key", 5, nullptr);
    EXPECT_EQ ((int) processor.getSurroundScene().getZOrderTree().getChild (0)["key"], 2);

    // Other trees change nothing.
    EXPECT_FALSE (processor.applySurroundPannerState (juce::ValueTree ("Other")));
    EXPECT_FALSE (processor.applySurroundPannerState ({}));
    EXPECT_EQ (processor.getSurroundScene().getZOrderTree().getNumChildren(), 1);
}

TEST_F (SurroundPannerState, AWrittenLiveSceneComesBackUnchanged)
{
    // The form a state writer gives the live scene.
    const auto& scene = live();
    juce::ValueTree state ("SurroundPannerState");
    for (int i = 0; i < 12; ++i)
        state.appendChild (input ({ { "kind", scene.identities[i].kind == 2 ? "delay" : "channel" },
                                    { "key", scene.identities[i].key },
                                    { "x", scene.inputs[i].x + 0.125f },
                                    { "y", scene.inputs[i].y },
                                    { "z", 0.25f },
                                    { "enabled", i % 3 != 0 ? 1 : 0 } }),
                           nullptr);

    // A copy, because scene is a reference and the expectations need the values from before the
    // apply.
    sablor::PannerInputSet expected = scene;
    ASSERT_TRUE (processor.applySurroundPannerState (state));

    for (int i = 0; i < 12; ++i)
    {
        // Exact comparison works because a float survives the trip through a double property
        // unchanged.
        EXPECT_EQ (live().inputs[i].x, expected.inputs[i].x + 0.125f);
        EXPECT_EQ (live().inputs[i].y, expected.inputs[i].y);
        EXPECT_EQ (live().inputs[i].z, 0.25f);
        // Slots 0, 3, 6 and 9 come back disabled, which covers both kinds.
        EXPECT_EQ (live().inputs[i].enabled, i % 3 != 0);
        EXPECT_EQ (live().identities[i], expected.identities[i]);
        EXPECT_EQ (live().sourceChannels[i], i);
    }
}
} // namespace
