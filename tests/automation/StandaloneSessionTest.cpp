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
// A script reaches an instance by the title it started it with: a second program started with
// a title already served must not answer under a varied name instead.
TEST (StandaloneSession, ASecondProgramWithATakenTitleServesNoSocket)
{
    standalonesession::StandaloneSession first ({ "--title", "twin" });
    ASSERT_TRUE (first.isServing()) << first.lastError << "\n" << first.log();

    const auto runtime = first.runtimeFolder().getFullPathName();
    standalonesession::StandaloneSession second ({ "--title", "twin" }, { { "XDG_RUNTIME_DIR", runtime } }, 0);
    const auto expected = "ERROR: CommandInterface: no free command pipe (last tried " + first.socketPath() + ")";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! second.log().contains (expected) && second.isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (second.log().contains (expected)) << second.log();

    const auto folder = first.runtimeFolder().getChildFile ("corvane");
    for (const auto* name : { "corvane-twin-2", "corvane" })
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    // The first still answers under its title.
    EXPECT_TRUE (first.request ("help")["success"]) << first.lastError;
}
} // namespace standalonesessiontest
