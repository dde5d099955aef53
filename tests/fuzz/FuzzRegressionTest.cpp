// Replays every seed and every input a fuzz run once found through the same entries the fuzz
// targets use, so a fixed finding stays fixed in a build without clang.

#include "fuzz/FuzzEntries.h"

#include "automation/CommandInterface.h"

#include <gtest/gtest.h>

namespace fuzzregressiontest
{
juce::File fuzzFolder()
{
    return juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("fuzz");
}

juce::Array<juce::File> inputsOf (const juce::String& target, const char* kind)
{
    return fuzzFolder().getChildFile (kind).getChildFile (target).findChildFiles (juce::File::findFiles, false);
}

class FuzzInputs : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FuzzInputs, EveryStoredInputIsAnsweredSoundly)
{
    const auto entry = fuzzentries::findEntry (GetParam());
    ASSERT_NE (entry, nullptr);

    const auto seeds = inputsOf (GetParam(), "corpus");
    EXPECT_FALSE (seeds.isEmpty()) << "no seed corpus for " << GetParam();

    auto inputs = seeds;
    inputs.addArray (inputsOf (GetParam(), "regressions"));

    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto problem = entry (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        EXPECT_TRUE (problem.isEmpty()) << file.getFullPathName() << ": " << problem;
    }
}

// A renamed or removed command would leave its tool target feeding nothing but refusals.
TEST (FuzzToolTargets, PickOnlyCommandsOfTheTable)
{
    int tools = 0;
    for (const auto& target : fuzzentries::allTargets())
    {
        if (! juce::String (target.name).startsWith ("tool_"))
            continue;
        ++tools;
        const auto& commands = fuzzentries::toolCommands (target.name);
        EXPECT_FALSE (commands.isEmpty()) << target.name;
        for (const auto& command : commands)
            EXPECT_TRUE (CommandInterface::isKnownCommand (command)) << target.name << ": " << command;
    }
    EXPECT_GT (tools, 0);
}

// The tools read a number as its text, so a numeric path would name a file in the working folder.
TEST (FuzzToolTargets, APathArgumentStaysInTheScratchFolder)
{
    const auto index = fuzzentries::toolCommands ("tool_midi").indexOf ("midi_learn_save_all");
    ASSERT_GE (index, 0);

    // A number is a path too; a name that begins with '~' is a home folder to the framework,
    // and one with no such user falls back to the working folder.
    const struct
    {
        const char* argument;
        const char* nameOutside;
        const char* nameInScratch;
    } cases[] = {
        { "660066", "660066.midimap", "tool/660066.midimap" },
        { "\"~fuzzscratch\"", "~fuzzscratch.midimap", "tool/_~fuzzscratch.midimap" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        const auto input = juce::String::charToString ((juce::juce_wchar) index) + "{\"file\": " + c.argument + "}";
        const auto written = juce::File::getCurrentWorkingDirectory().getChildFile (c.nameOutside);
        written.deleteFile();

        const auto problem = fuzzentries::findEntry ("tool_midi") (reinterpret_cast<const uint8_t*> (input.toRawUTF8()),
                                                                  input.getNumBytesAsUTF8());
        EXPECT_TRUE (problem.isEmpty()) << problem;
        EXPECT_FALSE (written.existsAsFile());
        written.deleteFile();
        EXPECT_TRUE (fuzzentries::scratchFolder().getChildFile (c.nameInScratch).existsAsFile());
    }
}

std::vector<const char*> targetNames()
{
    std::vector<const char*> names;
    for (const auto& target : fuzzentries::allTargets())
        names.push_back (target.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzInputs, ::testing::ValuesIn (targetNames()),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
