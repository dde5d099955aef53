/*
 * Tests startup values that are set and read through free functions and cleared by
 * resetStartupSettings. The window title also yields a pipe name suffix, in which some characters
 * are replaced, while the title itself keeps its text. The values outlive a single call, so each
 * test that sets one also resets it.
 */
#include "common/StartupSettings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace startupsettingstest
{
TEST (StartupSettings, TitleKeepsItsTextAndGetsASafeSocketSuffix)
{
    const auto title = juce::String::fromUTF8 (" My/Session: \xc3\xbc ");
    startup::setStartupWindowTitle (title);
    EXPECT_EQ (startup::getStartupWindowTitle(), title);
    // The slash and the colon each become an underscore, the outer spaces go, and the inner space
    // and the non-ASCII letter stay.
    EXPECT_EQ (startup::getStartupPipeNameSuffix(), juce::String::fromUTF8 ("My_Session_ \xc3\xbc"));

    startup::resetStartupSettings();
    EXPECT_TRUE (startup::getStartupWindowTitle().isEmpty());
    EXPECT_TRUE (startup::getStartupPipeNameSuffix().isEmpty());
}

TEST (StartupSettings, PipeSuffixCannotLeaveItsFolderOrOverflowASocketPath)
{
    const struct { const char* title; const char* suffix; } cases[] = {
        // The suffix always follows "corvane-", so dots cannot name another folder.
        { "../../etc/passwd", ".._.._etc_passwd" },
        { "..", ".." },
        { "a...b", "a...b" },
        { "tab\there", "tab_here" },
        { "a*b\"c<d>e|f", "a_b_c_d_e_f" },
        { "ok-name_1.2", "ok-name_1.2" },
    };

    for (auto& c : cases)
        EXPECT_EQ (startup::sanitisePipeNameSuffix (c.title), juce::String (c.suffix)) << c.title;

    // The limit counts UTF-8 bytes; these characters take one byte each, so the cut lands exactly
    // on it.
    const auto longSuffix = startup::sanitisePipeNameSuffix (juce::String::repeatedString ("x", 500));
    EXPECT_EQ (longSuffix.getNumBytesAsUTF8(), (size_t) startup::maxPipeNameSuffixBytes);

    const auto nul = juce::String::fromUTF8 ("a\0b", 3);
    EXPECT_FALSE (startup::sanitisePipeNameSuffix (nul).containsChar (0));
}

TEST (StartupSettings, ResetClearsEveryValue)
{
    // Each value is first moved away from its cleared state, so one that the reset misses fails
    // below.
    startup::setStartupNotifyText ("hello");
    startup::setStartupNoRestore (true);
    startup::setStartupMinimised (true);
    startup::setStartupAutomation (true);

    startup::resetStartupSettings();

    EXPECT_TRUE (startup::getStartupNotifyText().isEmpty());
    EXPECT_FALSE (startup::isStartupNoRestore());
    EXPECT_FALSE (startup::isStartupMinimised());
    EXPECT_FALSE (startup::isStartupAutomation());
}
} // namespace
