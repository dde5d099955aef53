/*
 * Checks the exact bytes logError writes to standard error, one parameter set per case. A context
 * that is not empty goes in front in brackets.
 */
#include "common/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace logtest
{
struct LogCase
{
    const char* message;
    const char* context;
    const char* expectedBytes;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it; it would
// otherwise dump the struct's bytes.
void PrintTo (const LogCase& c, std::ostream* os) { *os << "[" << c.context << "] " << c.message; }

class LogErrorBytes : public testing::TestWithParam<LogCase> {};

TEST_P (LogErrorBytes, WritesTheLineExactlyOnceToStandardError)
{
    const auto& c = GetParam();

    testsupport::StderrCapture capture;
    logError (juce::String::fromUTF8 (c.message), juce::String::fromUTF8 (c.context));
    // Comparing the whole capture also catches a line written twice.
    EXPECT_EQ (capture.finish(), std::string (c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P (Lines, LogErrorBytes,
    testing::Values (LogCase { "x", "Settings", "[Settings] ERROR: x\n" },
                     LogCase { "no brackets", "", "ERROR: no brackets\n" },
                     LogCase { "", "", "ERROR: \n" },
                     LogCase { "caf\xc3\xa9 \xe2\x86\x92 ok", "Resources",
                               "[Resources] ERROR: caf\xc3\xa9 \xe2\x86\x92 ok\n" }));
} // namespace
