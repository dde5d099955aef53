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
    EXPECT_EQ (startup::getStartupPipeNameSuffix(), juce::String ("My_Session___"));

    startup::resetStartupSettings();
    EXPECT_TRUE (startup::getStartupWindowTitle().isEmpty());
    EXPECT_TRUE (startup::getStartupPipeNameSuffix().isEmpty());
}

TEST (StartupSettings, PipeSuffixCannotLeaveItsFolderOrOverflowASocketPath)
{
    const struct { const char* title; const char* suffix; } cases[] = {
        { "../../etc/passwd", "_.__._etc_passwd" },
        { "..", "_." },
        { "a...b", "a__.b" },
        { "tab\there", "tab_here" },
        { "ok-name_1.2", "ok-name_1.2" },
    };

    for (auto& c : cases)
        EXPECT_EQ (startup::sanitisePipeNameSuffix (c.title), juce::String (c.suffix)) << c.title;

    const auto longSuffix = startup::sanitisePipeNameSuffix (juce::String::repeatedString ("x", 500));
    EXPECT_EQ (longSuffix.getNumBytesAsUTF8(), (size_t) startup::maxPipeNameSuffixBytes);

    const auto nul = juce::String::fromUTF8 ("a\0b", 3);
    EXPECT_FALSE (startup::sanitisePipeNameSuffix (nul).containsChar (0));
}

TEST (StartupSettings, ResetClearsEveryValue)
{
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
