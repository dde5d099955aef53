#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace missingresourcestest
{
// The test programs sit below the source tree, whose Resources folder the search always
// reaches. To see an installation without resources, the program copies itself to a folder
// with nothing around it and runs this one case there.
constexpr const char* inIsolationVariable = "FELLMOOR_TEST_IN_ISOLATED_COPY";

TEST (MissingResources, ProcessorReportsTheFolderAndStillPlays)
{
    if (std::getenv (inIsolationVariable) == nullptr)
    {
        testsupport::TempFolder isolated;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto copy = isolated.get().getChildFile ("bin").getChildFile (self.getFileName());
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (self.copyFileTo (copy));
        ASSERT_TRUE (copy.setExecutePermission (true));

        // Skip quietly where the surroundings happen to hold a resource folder.
        for (auto folder = copy.getParentDirectory(); folder.getParentDirectory() != folder;
             folder = folder.getParentDirectory())
            if (folder.getChildFile ("Resources").exists())
                GTEST_SKIP() << "a Resources folder exists at " << folder.getFullPathName();

        testsupport::ScopedEnvironment marker (inIsolationVariable, "1");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { copy.getFullPathName(),
                                                      "--gtest_filter=MissingResources.*" }));
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    testsupport::ScopedUserDataFolder home;
    testsupport::StderrCapture capture;
    CorvaneAudioProcessor processor;
    const auto log = capture.finish();

    EXPECT_EQ (processor.getEditorSide().getResourceError(), "Resources directory not found at:\n\n\nPlease reinstall the plugin.");
    EXPECT_FALSE (processor.getEditorSide().areResourcesLoaded());
    EXPECT_EQ (processor.getEditorSide().getResourceManager(), nullptr);
    EXPECT_NE (log.find ("[Resources] ERROR: no resource directory found from "), std::string::npos) << log;

    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);
    processor.releaseResources();
}
} // namespace
