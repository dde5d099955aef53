#include "automation/StandaloneSession.h"

#include <gtest/gtest.h>

namespace standalonesessiontest
{
TEST (StandaloneSession, TheProgramServesItsSocketAndQuitsWithExitCodeZero)
{
    standalonesession::StandaloneSession program;
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();

    const auto help = program.request ("help");
    ASSERT_TRUE (help["success"]) << program.lastError;
    EXPECT_TRUE (help["commands"].hasProperty ("get_instance_info"));

    const auto quit = program.request ("quit");
    EXPECT_EQ (quit["message"].toString(), "Quitting");
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace standalonesessiontest
