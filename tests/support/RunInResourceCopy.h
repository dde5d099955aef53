#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace testsupport
{
inline constexpr const char* inResourceCopyVariable = "FELLMOOR_TEST_IN_RESOURCE_COPY";

/** Runs the current test again in a copy of this program next to an edited copy of the
    shipped resource folder. Returns false when already running in such a copy: the caller
    then goes on with the test body; true means the copy ran it and the caller returns. */
inline bool ranInCopyWithResources (const std::function<void (const juce::File& resources)>& edit)
{
    if (std::getenv (inResourceCopyVariable) != nullptr)
        return false;

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    TempFolder copyRoot;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto program = copyRoot.get().getChildFile ("bin").getChildFile (self.getFileName());
    EXPECT_TRUE (program.getParentDirectory().createDirectory());
    EXPECT_TRUE (self.copyFileTo (program));
    EXPECT_TRUE (program.setExecutePermission (true));

    const auto resources = copyRoot.get().getChildFile ("Resources");
    EXPECT_TRUE (juce::File (FELLMOOR_SOURCE_DIR).getChildFile ("Resources").copyDirectoryTo (resources));
    edit (resources);

    ScopedEnvironment marker (inResourceCopyVariable, "1");
    juce::ChildProcess child;
    EXPECT_TRUE (child.start (juce::StringArray { program.getFullPathName(), filter }));
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
}
} // namespace testsupport
