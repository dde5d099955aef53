#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** How the saved device is tried out in a child process before the program opens it. The
    defaults are the program's; tests shorten the times and run another command. */
struct AudioDeviceProbeConfig
{
    /** Whether opening a device of this type may hang or crash the process, so that it is
        first opened by a child. */
    std::function<bool (const juce::String& deviceType)> deviceTypeNeedsProbe = defaultDeviceTypeNeedsProbe;
    /** Empty: the program itself with "--audio-device-probe". */
    juce::StringArray command;
    int timeoutMs = 5000;
    int killWaitMs = 1000;
    int pollMs = 2;

    /** True only for "ASIO", a driver type whose devices may hang when opened; Linux has none. */
    static bool defaultDeviceTypeNeedsProbe (const juce::String& deviceType);
};

/** The name of the saved device that no longer exists ("audioSetup" in the settings);
    no value when nothing is saved or the device is there. */
std::optional<juce::String> findMissingSavedAudioDevice (juce::PropertySet* settings);

/** Opens the saved device in a child process when its type needs it. Returns the saved
    device's name when that failed, timed out or could not start (possibly empty), no value
    when nothing was probed or the child succeeded. Blocks for at most timeoutMs + killWaitMs. */
std::optional<juce::String> probeSavedAudioDevice (juce::PropertySet* settings, const AudioDeviceProbeConfig& config);

/** The start-up check: drops "audioSetup" (and saves at once) when its device is gone or
    fails its probe. Returns whether it was dropped. The device name is not reported. */
bool discardUnusableSavedAudioDevice (juce::PropertiesFile* settings, const AudioDeviceProbeConfig& config);

/** The probe child's whole work: 0 when nothing is saved or the saved device opens, 3 when
    it fails. Writes nothing. */
int runAudioDeviceProbeChild (juce::PropertySet* settings);
