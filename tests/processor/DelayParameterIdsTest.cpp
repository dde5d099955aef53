/*
 * Walks the shared list of delay parameter ids, checks that the processor has a parameter for
 * each, and counts distinct names, so a duplicate lowers the total and shifts the fixed positions.
 */
#include "common/DelayParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace delayparameteridstest
{
TEST (DelayParameterIds, NameThirtyTwoDistinctParametersKindByKind)
{
    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;

    juce::StringArray seen;
    for (const auto* id : delayParameterIds)
    {
        EXPECT_NE (processor.getParameters().getParameter (id), nullptr) << id;
        seen.addIfNotAlreadyThere (id);
    }

    EXPECT_EQ (seen.size(), 32);
    EXPECT_EQ (seen[0], "delay_a_sync");
    EXPECT_EQ (seen[3], "delay_d_sync");
    EXPECT_EQ (seen[31], "delay_d_note_triplet");
}
} // namespace
