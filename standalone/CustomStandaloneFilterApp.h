#pragma once

#include "standalone/CustomStandaloneFilterWindow.h"
#include "standalone/SavedAudioDeviceCheck.h"
#include "standalone/StartupOptions.h"

namespace juce
{

/** The standalone program's application object: answers the probe child mode, checks the
    saved audio device, opens the main window (or, without a display in automation mode, a
    windowless holder), and quits once, in order. Message thread only. */
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    /** Sets the settings file's storage, opens it and publishes it as the standalone settings. */
    CustomStandaloneFilterApp();
    ~CustomStandaloneFilterApp() override;

    const String getApplicationName() override;
    const String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String& commandLine) override;
    void systemRequestedQuit() override;

    /** The per-user settings file, opened if it is not open yet. */
    PropertiesFile* getSettingsFile();

    /** A holder for the processor and the audio device at 48 kHz, using the settings file. */
    std::unique_ptr<StandalonePluginHolder> createPluginHolder();

    CustomStandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    StandalonePluginHolder* getHeadlessHolder() const noexcept { return headlessHolder.get(); }

    /** How the saved device is probed; tests shorten it. */
    void setAudioDeviceProbeConfig (AudioDeviceProbeConfig config) { probeConfig = std::move (config); }

protected:
    /** Sets the return value to 0 and ends the message loop. */
    virtual void finishQuit();
    /** Whether a window can be shown at all. */
    virtual bool hasDisplay() const;

private:
    void startNormally (const ::StartupOptions& options);
    void showMainWindow();
    void showAudioSettingsIfNoActiveOutputs();
    void reportMissingAudioDevice (StandalonePluginHolder& holder);

    ApplicationProperties appProperties;
    std::unique_ptr<CustomStandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> headlessHolder;
    bool quitting = false;
    AudioDeviceProbeConfig probeConfig;
};

/** The framework's application factory for the program. */
JUCEApplicationBase* createStandaloneApplication();

} // namespace juce
