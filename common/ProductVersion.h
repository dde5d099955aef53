#pragma once

/** The release's version, the one definition that the console, the About dialog and the
    update check read. Both deliverables share major.minor.patch; each carries its own build. */
namespace productversion
{
    inline constexpr const char* standaloneBuild = "4109";
    inline constexpr const char* pluginBuild = "4110";

    /** major.minor.patch.build of each deliverable. */
    inline constexpr const char* standaloneVersion = "1.0.9.4109";
    inline constexpr const char* pluginVersion = "1.0.9.4110";

    enum class Deliverable
    {
        standaloneProgram,
        pluginModule
    };

    constexpr const char* fullVersion (Deliverable d) noexcept
    {
        return d == Deliverable::pluginModule ? pluginVersion : standaloneVersion;
    }
} // namespace productversion
