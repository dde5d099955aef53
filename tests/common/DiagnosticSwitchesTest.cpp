/*
 * Tests how environment variables become flags. readEnvironmentFlag judges one variable, while
 * readDiagnosticSwitches returns a struct whose flags are reached through the member pointers in
 * diagnosticSwitchDefinitions. Two of the tests walk that table, so a new row is covered without a
 * new check.
 */
#include "common/DiagnosticSwitches.h"
#include "common/EnvironmentFlag.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace diagnosticswitchestest
{
constexpr const char* probe = "FELLMOOR_TEST_ENVIRONMENT_FLAG";

TEST (EnvironmentFlag, OnlyTheFiveTruthWordsCountAsSet)
{
    struct Case { const char* value; bool expected; };
    // The match is exact in case and spacing: "TRUE" counts but "True" does not, and neither does
    // "yes " with its space.
    const Case cases[] = { { "1", true },     { "true", true },   { "TRUE", true },   { "yes", true },
                           { "YES", true },   { "True", false },  { "Yes", false },   { "yes ", false },
                           { " 1", false },   { "0", false },     { "", false },      { "on", false },
                           { "11", false },   { "false", false } };

    for (const auto& c : cases)
    {
        testsupport::ScopedEnvironment env (probe, c.value);
        EXPECT_EQ (readEnvironmentFlag (probe), c.expected) << '"' << c.value << '"';
    }

    ::unsetenv (probe);
    EXPECT_FALSE (readEnvironmentFlag (probe));
    EXPECT_FALSE (readEnvironmentFlag (nullptr));
}

TEST (DiagnosticSwitches, EachVariableSetsItsOwnFlagOnly)
{
    // A switch already set in the surrounding environment would upset the checks below, so the
    // test stops here.
    for (const auto& d : diagnosticSwitchDefinitions)
        ASSERT_EQ (std::getenv (d.variable), nullptr) << d.variable;

    const auto none = readDiagnosticSwitches();
    for (const auto& d : diagnosticSwitchDefinitions)
        EXPECT_FALSE (none.*d.flag) << d.variable;

    for (const auto& set : diagnosticSwitchDefinitions)
    {
        testsupport::ScopedEnvironment env (set.variable, "yes");
        const auto switches = readDiagnosticSwitches();
        // Both references point into the same table, so the addresses agree for one row only. A
        // variable wired to another row's flag fails.
        for (const auto& d : diagnosticSwitchDefinitions)
            EXPECT_EQ (switches.*d.flag, &d == &set) << set.variable << " / " << d.variable;
    }

    testsupport::ScopedEnvironment capital ("CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_TIMING", "True");
    EXPECT_FALSE (readDiagnosticSwitches().disableSampleAccurateDelayTiming);
}

TEST (DiagnosticSwitches, TableNamesEveryVariableOfTheTwoFamiliesOnce)
{
    juce::StringArray names;
    for (const auto& d : diagnosticSwitchDefinitions)
    {
        const juce::String name (d.variable);
        EXPECT_TRUE (name.startsWith ("CORVANE_DISABLE_SAMPLE_ACCURATE_") || name.startsWith ("CORVANE_COMPARE_SAMPLE_ACCURATE_"))
            << name;
        names.addIfNotAlreadyThere (name);
    }
    EXPECT_EQ (names.size(), numDiagnosticSwitches);
    // Pinned by index, so a row inserted ahead of this one shows up here.
    EXPECT_EQ (juce::String (diagnosticSwitchDefinitions[11].variable), "CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER");
}
} // namespace
