/*
 * Checks how a saved audio device is found unusable and dropped: by looking it up, by probing it
 * in a child process, and by the exit code of the probing child's own side. The tests write a
 * device setup into a settings file in a temporary folder and hand that file to the function under
 * test. Shell commands take the place of the probe program, so that success, an error code, a
 * crash, a hang and a failed start can each be produced on demand.
 */
#include "standalone/SavedAudioDeviceCheck.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace savedaudiodevicechecktest
{
// Uses the element and attribute names of the state that juce::AudioDeviceManager saves.
std::unique_ptr<juce::XmlElement> makeSetup (const char* type, const char* output, const char* input = "")
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", output);
    xml->setAttribute ("audioInputDeviceName", input);
    return xml;
}

struct SettingsFile
{
    // Declared before the file so that it is destroyed after it: a PropertiesFile may still save
    // in its destructor and needs its folder then.
    testsupport::TempFolder folder;
    juce::PropertiesFile file { folder["Fellmoor.settings"], [] {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return o;
    }() };

    void saveSetup (const juce::XmlElement& setup)
    {
        file.setValue ("audioSetup", &setup);
        // An unrelated setting, there to show that discarding the audio setup leaves the others
        // alone.
        file.setValue ("windowX", 12);
        file.saveIfNeeded();
    }
};

AudioDeviceProbeConfig probeWith (juce::StringArray command, int timeoutMs = 5000, int killWaitMs = 1000)
{
    AudioDeviceProbeConfig config;
    // Only the made-up type "Probed" runs the command, so a test picks probing or no probing by
    // the type it saves.
    config.deviceTypeNeedsProbe = [] (const juce::String& type) { return type == "Probed"; };
    config.command = std::move (command);
    config.timeoutMs = timeoutMs;
    config.killWaitMs = killWaitMs;
    return config;
}

TEST (FindMissingSavedAudioDevice, NamesTheDeviceOfAnUnknownTypeOrAbsentDevice)
{
    SettingsFile s;
    EXPECT_FALSE (findMissingSavedAudioDevice (&s.file).has_value()) << "nothing saved";
    EXPECT_FALSE (findMissingSavedAudioDevice (nullptr).has_value());

    s.saveSetup (*makeSetup ("", "Out"));
    EXPECT_FALSE (findMissingSavedAudioDevice (&s.file).has_value()) << "no type";

    s.saveSetup (*makeSetup ("NoSuchDriver", "", ""));
    EXPECT_FALSE (findMissingSavedAudioDevice (&s.file).has_value()) << "no names";

    s.saveSetup (*makeSetup ("NoSuchDriver", "", "Mic"));
    EXPECT_EQ (findMissingSavedAudioDevice (&s.file), std::optional<juce::String> ("Mic"));

    // With both names saved and the type unknown, the output is the one reported; the input is
    // named only when there is no output, as in the case above.
    s.saveSetup (*makeSetup ("NoSuchDriver", "Speakers", "Mic"));
    EXPECT_EQ (findMissingSavedAudioDevice (&s.file), std::optional<juce::String> ("Speakers"));

    // A type Linux always has, with a device it does not.
    s.saveSetup (*makeSetup ("ALSA", "Unplugged Card"));
    EXPECT_EQ (findMissingSavedAudioDevice (&s.file), std::optional<juce::String> ("Unplugged Card"));
}

struct ProbeCase
{
    const char* name;
    juce::StringArray command;
    bool fails;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages.
void PrintTo (const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeSavedAudioDevice : public testing::TestWithParam<ProbeCase> {};

TEST_P (ProbeSavedAudioDevice, FailsUnlessTheChildExitsWithZero)
{
    SettingsFile s;
    s.saveSetup (*makeSetup ("Probed", "Interface"));

    const auto result = probeSavedAudioDevice (&s.file, probeWith (GetParam().command));

    EXPECT_EQ (result.has_value(), GetParam().fails);
    if (result.has_value())
        EXPECT_EQ (*result, juce::String ("Interface"));
}

// In the crash case the shell sends SIGSEGV to itself, so the child ends by a signal and not with
// an exit code, which must count as a failure too. The names become part of the test names, so
// they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (
    ChildOutcomes, ProbeSavedAudioDevice,
    testing::Values (ProbeCase { "Success", { "/bin/sh", "-c", "exit 0" }, false },
                     ProbeCase { "ExitThree", { "/bin/sh", "-c", "exit 3" }, true },
                     ProbeCase { "Crash", { "/bin/sh", "-c", "kill -SEGV $$" }, true },
                     ProbeCase { "CannotStart", { "/nonexistent/program" }, true }),
    [] (const testing::TestParamInfo<ProbeCase>& info) { return std::string (info.param.name); });

TEST (ProbeSavedAudioDeviceTimeout, KillsAHangingChildAndFails)
{
    SettingsFile s;
    s.saveSetup (*makeSetup ("Probed", "", "Input Only"));

    const auto start = juce::Time::getMillisecondCounter();
    // With exec, sleep replaces the shell and keeps its process id, so the kill reaches the
    // sleeping process itself and leaves no orphan.
    const auto result = probeSavedAudioDevice (&s.file, probeWith ({ "/bin/sh", "-c", "exec sleep 30" }, 300, 1000));
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_EQ (result, std::optional<juce::String> ("Input Only"));
    EXPECT_GE (elapsed, 300u);
    // The 300 ms timeout plus at most 1000 ms of waiting after the kill gives 1300 ms; the other
    // 500 ms are slack for a busy machine.
    EXPECT_LT (elapsed, 1300u + 500u) << "the wait after the kill is bounded";
}

TEST (ProbeSavedAudioDevice, OnlyProbesTypesThatNeedIt)
{
    SettingsFile s;
    s.saveSetup (*makeSetup ("ALSA", "Card"));
    // The command would fail if it ran, so an empty result shows that it was not used for this
    // type.
    EXPECT_FALSE (probeSavedAudioDevice (&s.file, probeWith ({ "/bin/sh", "-c", "exit 3" })).has_value());

    EXPECT_TRUE (AudioDeviceProbeConfig::defaultDeviceTypeNeedsProbe ("ASIO"));
    EXPECT_FALSE (AudioDeviceProbeConfig::defaultDeviceTypeNeedsProbe ("ALSA"));
}

TEST (DiscardUnusableSavedAudioDevice, DropsOnlyTheAudioSetupAndSavesAtOnce)
{
    SettingsFile s;
    const auto config = probeWith ({ "/bin/sh", "-c", "exit 0" });
    EXPECT_FALSE (discardUnusableSavedAudioDevice (&s.file, config)) << "nothing saved";
    EXPECT_FALSE (discardUnusableSavedAudioDevice (nullptr, config));

    s.saveSetup (*makeSetup ("NoSuchDriver", "Speakers"));
    // The config does not probe "NoSuchDriver" and its command would succeed anyway, so the setup
    // is dropped because the device is missing.
    EXPECT_TRUE (discardUnusableSavedAudioDevice (&s.file, config));
    EXPECT_FALSE (s.file.containsKey ("audioSetup"));

    // A second object on the same path sees only what is on disk. Nothing in the test saves after
    // the discard, so the missing key shows that the discard itself wrote the file.
    juce::PropertiesFile reread (s.file.getFile(), {});
    EXPECT_FALSE (reread.containsKey ("audioSetup"));
    EXPECT_EQ (reread.getIntValue ("windowX"), 12);
}

TEST (RunAudioDeviceProbeChild, ExitCodes)
{
    SettingsFile s;
    EXPECT_EQ (runAudioDeviceProbeChild (&s.file), 0) << "nothing saved";

    s.saveSetup (*makeSetup ("NoSuchDriver", "Speakers"));
    // A non-zero code is what makes the parent's side report the device, as the "ExitThree" case
    // above shows.
    EXPECT_EQ (runAudioDeviceProbeChild (&s.file), 3);
    EXPECT_TRUE (s.file.containsKey ("audioSetup")) << "the child writes nothing";
}
} // namespace
