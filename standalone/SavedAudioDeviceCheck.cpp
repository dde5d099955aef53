/*
 * Decides whether the saved audio setup can still be used and removes it from the settings if not.
 * The device names are first looked up in this process; only if they are found may a child process
 * try to open the device, so that a hang or crash there does not take the program down. The child
 * reports through its exit code alone.
 */
#include "standalone/SavedAudioDeviceCheck.h"

#include "standalone/platform/ProbeChildProcess.h"

namespace
{
    constexpr const char* audioSetupKey = "audioSetup";

    std::unique_ptr<juce::XmlElement> readSavedSetup (juce::PropertySet* settings)
    {
        if (settings == nullptr)
            return {};

        // Parsed anew on each call and owned by the caller; null when the key is absent or its
        // text is not valid XML.
        return settings->getXmlValue (audioSetupKey);
    }

    juce::String savedDeviceName (const juce::XmlElement& setup)
    {
        const auto output = setup.getStringAttribute ("audioOutputDeviceName");
        return output.isNotEmpty() ? output : setup.getStringAttribute ("audioInputDeviceName");
    }

    bool waitForEnd (ProbeChildProcess& child, int timeoutMs, int pollMs)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! child.hasEnded())
        {
            // The unsigned difference survives the counter's wrap: from 4294967290 to 10 is 16 ms.
            if (juce::Time::getMillisecondCounter() - start >= (juce::uint32) timeoutMs)
                return false;

            juce::Thread::sleep (pollMs);
        }

        return true;
    }
}

bool AudioDeviceProbeConfig::defaultDeviceTypeNeedsProbe (const juce::String& deviceType)
{
    return deviceType == "ASIO";
}

std::optional<juce::String> findMissingSavedAudioDevice (juce::PropertySet* settings)
{
    const auto setup = readSavedSetup (settings);

    if (setup == nullptr)
        return std::nullopt;

    const auto typeName = setup->getStringAttribute ("deviceType");
    const auto inputName = setup->getStringAttribute ("audioInputDeviceName");
    const auto outputName = setup->getStringAttribute ("audioOutputDeviceName");

    if (typeName.isEmpty() || (inputName.isEmpty() && outputName.isEmpty()))
        return std::nullopt;

    // Owns the device types used below, so it must outlive `type`. No device is opened here.
    juce::AudioDeviceManager manager;
    juce::AudioIODeviceType* type = nullptr;

    for (auto* candidate : manager.getAvailableDeviceTypes())
        if (candidate->getTypeName() == typeName)
            type = candidate;

    // A whole type that is not available counts as a missing device.
    if (type == nullptr)
        return outputName.isNotEmpty() ? outputName : inputName;

    // JUCE needs a scan before a type can list its device names.
    type->scanForDevices();

    if (outputName.isNotEmpty() && ! type->getDeviceNames (false).contains (outputName))
        return outputName;

    if (inputName.isNotEmpty() && ! type->getDeviceNames (true).contains (inputName))
        return inputName;

    return std::nullopt;
}

std::optional<juce::String> probeSavedAudioDevice (juce::PropertySet* settings, const AudioDeviceProbeConfig& config)
{
    const auto setup = readSavedSetup (settings);

    // An empty function switches probing off; calling it would throw.
    if (setup == nullptr || config.deviceTypeNeedsProbe == nullptr
        || ! config.deviceTypeNeedsProbe (setup->getStringAttribute ("deviceType")))
        return std::nullopt;

    auto command = config.command;

    if (command.isEmpty())
        command = { getOwnExecutableFile().getFullPathName(), "--audio-device-probe" };

    ProbeChildProcess child;
    bool succeeded = false;

    // A child that cannot start leaves `succeeded` false, the same as a failed probe.
    if (child.start (command))
    {
        if (waitForEnd (child, config.timeoutMs, config.pollMs))
        {
            succeeded = child.getExitCode() == 0;
        }
        else
        {
            child.terminate();
            // The result does not matter, as the probe has failed already; this only gives the
            // child a limited time to go.
            waitForEnd (child, config.killWaitMs, config.pollMs);
        }
    }

    if (succeeded)
        return std::nullopt;

    return savedDeviceName (*setup);
}

bool discardUnusableSavedAudioDevice (juce::PropertiesFile* settings, const AudioDeviceProbeConfig& config)
{
    if (settings == nullptr)
        return false;

    auto unusable = findMissingSavedAudioDevice (settings);

    // A device known to be missing is not probed, which spares the wait for a child.
    if (! unusable.has_value())
        unusable = probeSavedAudioDevice (settings, config);

    // Tests for a value, not for a non-empty name, because a failed probe can return an empty one.
    if (! unusable.has_value())
        return false;

    settings->removeValue (audioSetupKey);
    // Saving now rather than after the file's delay keeps the next start from meeting the same
    // setup if this run ends early.
    settings->saveIfNeeded();
    return true;
}

int runAudioDeviceProbeChild (juce::PropertySet* settings)
{
    const auto setup = readSavedSetup (settings);

    if (setup == nullptr)
        return 0;

    juce::AudioDeviceManager manager;
    // The last argument forbids falling back to a default device, whose opening would hide the
    // saved one's failure.
    const auto error = manager.initialise (0, 2, setup.get(), false);
    // No error is not enough: JUCE can also return none with no device open.
    const bool opened = error.isEmpty() && manager.getCurrentAudioDevice() != nullptr;
    manager.closeAudioDevice();

    return opened ? 0 : 3;
}
