/*
 * Checks how a processor's parameter values are written as XML and applied again from a tree. The
 * fixture owns a processor, and its helpers build small trees, apply them and read the resulting
 * values back in the parameters' own units. The tests cover the order of the entries, the omission
 * of global parameters, the migration of old ids and input that cannot be used. The last one
 * carries random values from one processor to another through the written text.
 */
#include "processor/PersistedParameters.h"
#include "persistence/StateChunk.h"
#include "processor/CorvaneAudioProcessor.h"
#include "params/ParameterIdMigrations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
class PersistedParametersTest : public ::testing::Test
{
protected:
    // Converts the normalised value, 0 to 1, into the parameter's own units. The id must name an
    // existing parameter, since getParameter returns nullptr for others.
    float plain (const char* id)
    {
        auto* p = processor.getParameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A void var leaves the value property out altogether, which yields an entry with an id alone.
    // Repeated ids are kept, in the order given.
    static juce::ValueTree tree (std::initializer_list<std::pair<const char*, juce::var>> params)
    {
        juce::ValueTree t ("PersistedParameters");
        for (const auto& [id, value] : params)
        {
            juce::ValueTree p ("Param");
            p.setProperty ("id", id, nullptr);
            if (! value.isVoid())
                p.setProperty ("value", value, nullptr);
            t.appendChild (p, nullptr);
        }
        return t;
    }

    // The result tells whether at least one value was applied, not whether every entry was usable.
    bool apply (const juce::ValueTree& t, bool keepGlobals = false)
    {
        return applyPersistedParameters (processor.getParameters(), t, keepGlobals);
    }

    // Declared before the processor because members are built in this order and destroyed in
    // reverse: the scoped folder is in place before the processor is constructed and outlasts it.
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
};
} // namespace

TEST_F (PersistedParametersTest, TreeListsEveryParameterInOrderAndLeavesOutGlobalsForPresets)
{
    const auto all = xmlBytesToTree (writePersistedParameters (processor.getParameters(), false));
    const auto preset = xmlBytesToTree (writePersistedParameters (processor.getParameters(), true));
    const auto& parameters = processor.getParameters().processor.getParameters();

    ASSERT_EQ (all.getNumChildren(), parameters.size());
    // The number of global parameters. Adding or removing one changes this figure and the same 10
    // in the test of saving during an audition.
    EXPECT_EQ (all.getNumChildren() - preset.getNumChildren(), 10);

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const auto child = all.getChild (i);
        EXPECT_TRUE (child.hasType ("Param"));
        EXPECT_EQ (child["id"].toString(), ranged->paramID);
        EXPECT_FLOAT_EQ ((float) (double) child["value"], ranged->convertFrom0to1 (ranged->getValue()));
    }

    for (const auto& child : preset)
        EXPECT_FALSE (isGlobalParameterId (child["id"].toString()));
}

TEST_F (PersistedParametersTest, OldIdsAreMigratedWhileApplying)
{
    // Two of the three entries take effect under their new ids, which is enough for a true result
    // although "Tune_4" is dropped.
    EXPECT_TRUE (apply (tree ({ { "tune_3", 7.0 }, { "global_surr_width_y", 0.5 }, { "Tune_4", 9.0 } })));

    EXPECT_NEAR (plain ("coarse_tune_3"), 7.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (plain ("master_panner_extent_y"), 0.5f);
    EXPECT_NEAR (plain ("coarse_tune_4"), 0.0f, 1.0e-3f); // differing case: no migration, no parameter

    auto* division = processor.getParameters().getParameter ("delay_b_sync_division");
    ASSERT_NE (division, nullptr);
    // The top of the range in the parameter's own units. Applied under the old id, it must arrive
    // as normalised 1, whatever the number of divisions.
    const auto target = division->convertFrom0to1 (1.0f);
    EXPECT_TRUE (apply (tree ({ { "delay_b_note_value", (double) target } })));
    EXPECT_EQ (division->getValue(), 1.0f);
}

TEST_F (PersistedParametersTest, KeepGlobalsSkipsTheGlobalIdsAfterMigration)
{
    const auto before = plain ("master_tune");
    // master_tune is passed over and level_1 is applied, so the result is true. With master_tune
    // alone, below, nothing is applied and the result is false.
    EXPECT_TRUE (apply (tree ({ { "master_tune", 1.5 }, { "level_1", 20.0 } }), true));
    EXPECT_NEAR (plain ("master_tune"), before, 1.0e-3f);
    EXPECT_NEAR (plain ("level_1"), 20.0f, 1.0e-3f);

    EXPECT_FALSE (apply (tree ({ { "master_tune", 1.5 } }), true));
}

TEST_F (PersistedParametersTest, ApplyTable)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        bool result;
        float level1;
    };

    juce::ValueTree onlySchema ("PersistedParameters");
    onlySchema.setProperty ("schemaGeneration", 103, nullptr);

    // Neither the root, the group nor the leaf has the usual type names. The leaf is still found
    // two levels down, because its id and value count, not its type or depth.
    juce::ValueTree otherTypes ("Anything");
    juce::ValueTree deep ("Group");
    juce::ValueTree leaf ("Leaf");
    leaf.setProperty ("id", "level_1", nullptr);
    leaf.setProperty ("value", 30.0, nullptr);
    deep.appendChild (leaf, nullptr);
    otherTypes.appendChild (deep, nullptr);

    juce::ValueTree rootCarries ("Param");
    rootCarries.setProperty ("id", "level_1", nullptr);
    rootCarries.setProperty ("value", 35.0, nullptr);

    const float unchanged = plain ("level_1");
    // The rows run in this order on one processor, and each starts from what the row before left
    // behind. The first four apply nothing, so level_1 keeps its initial value. The text row then
    // brings it to 0, and the NaN row expects that same 0 as a sign that nothing changed. A row
    // inserted between them can break the later ones.
    const Case cases[] = {
        { "invalid tree", juce::ValueTree(), false, unchanged },
        { "only schemaGeneration", onlySchema, false, unchanged },
        { "Param without value", tree ({ { "level_1", juce::var() } }), false, unchanged },
        { "unknown id", tree ({ { "no_such_parameter", 1.0 } }), false, unchanged },
        { "element of another type at depth", otherTypes, true, 30.0f },
        { "the root itself carries id and value", rootCarries, true, 35.0f },
        { "second of two wins", tree ({ { "level_1", 10.0 }, { "level_1", 15.0 } }), true, 15.0f },
        { "beyond the range clamps", tree ({ { "level_1", 1.0e9 } }), true, plain ("level_1") },
        { "text value reads as 0", tree ({ { "level_1", "loud" } }), true, 0.0f },
        { "NaN is skipped", tree ({ { "level_1", std::nan ("") } }), false, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (apply (c.tree), c.result) << c.name;
        // The level1 field of this row was filled before the loop ran and says nothing about the
        // outcome. The upper end of the range is checked as normalised 1 instead.
        if (std::string (c.name) == "beyond the range clamps")
        {
            auto* p = processor.getParameters().getParameter ("level_1");
            EXPECT_EQ (p->getValue(), 1.0f) << c.name;
        }
        else
            EXPECT_FLOAT_EQ (plain ("level_1"), c.level1) << c.name;
    }
}

TEST_F (PersistedParametersTest, WriteAndApplyRoundTripsEveryValue)
{
    // A fixed seed gives the same values on each run.
    juce::Random random (1234);
    for (auto* parameter : processor.getParameters().processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    // Read back in a second pass, so the list holds what the writer is going to see rather than
    // the random inputs.
    std::vector<float> written;
    for (auto* parameter : processor.getParameters().processor.getParameters())
        written.push_back (parameter->getValue());

    const auto text = writePersistedParameters (processor.getParameters(), false);

    testsupport::ScopedUserDataFolder otherHome;
    CorvaneAudioProcessor other;
    EXPECT_TRUE (applyPersistedParameters (other.getParameters(), xmlBytesToTree (text), false));

    const auto& parameters = other.getParameters().processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // The text holds values in the parameters' own units, so the original takes the same way
        // there and back. In a range of 0 to 3 with steps of 1, for example, 0.4 means 1.2, snaps
        // to 1 and returns as 0.333.
        const auto expected = ranged->convertTo0to1 (ranged->convertFrom0to1 (written[(size_t) i]));
        EXPECT_NEAR (ranged->getValue(), expected, 1.0e-6f) << ranged->paramID;
    }
}
