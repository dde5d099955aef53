/*
 * Runs the standalone program from start to quit. Startup parses the arguments, then either runs
 * the audio device probe and quits, or stores the options and builds one plugin holder: inside the
 * main window when there is a display, on its own when there is none and automation was requested.
 * Both use the settings file that appProperties owns, so they are released before it. Quitting
 * saves the plugin state, clears modal dialogs, deletes the window and ends the message loop a
 * little later.
 */
#include "standalone/CustomStandaloneFilterApp.h"

#include "automation/InstanceTools.h"

#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include "common/StartupSettings.h"
#include "standalone/ConsoleOutput.h"
#include "standalone/OutputFormats.h"
#include "standalone/StandaloneSettingsFile.h"
#include "standalone/SurroundSettingsComponent.h"
#include "standalone/platform/AutomationErrorMode.h"
#include "standalone/platform/CommandLineArguments.h"
#include "standalone/platform/NativeWindowActions.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include <cstdio>

namespace juce
{

namespace
{
    void writeLine (const String& line)
    {
        const auto utf8 = (line + "\n").toStdString();
        std::fwrite (utf8.data(), 1, utf8.size(), stderr);
        std::fflush (stderr);
    }

    // Only the sample rate is preferred; the other fields keep JUCE's defaults, so no particular
    // device is asked for.
    AudioDeviceManager::AudioDeviceSetup preferredSetup()
    {
        AudioDeviceManager::AudioDeviceSetup setup;
        setup.sampleRate = 48000.0;
        return setup;
    }
}

CustomStandaloneFilterApp::CustomStandaloneFilterApp()
{
    // Has to come before the first getUserSettings call, which opens the file these options
    // describe.
    appProperties.setStorageParameters (makeStandaloneSettingsOptions());

    // JUCE also opens an all-users file as the user file's fallback. With the absolute
    // folder both are the same file on disk, so a value removed from the user file would
    // still be read from the other copy: the program uses the user file alone.
    appProperties.getUserSettings()->setFallbackPropertySet (nullptr);
    // This is a borrowed pointer to an object appProperties owns, which is why the destructor
    // clears it before the members go.
    startup::setStandaloneSettings (appProperties.getUserSettings());
}

CustomStandaloneFilterApp::~CustomStandaloneFilterApp()
{
    startup::setStandaloneSettings (nullptr);
    headlessHolder = nullptr;
    mainWindow = nullptr;
}

const String CustomStandaloneFilterApp::getApplicationName() { return standaloneinfo::displayName; }
const String CustomStandaloneFilterApp::getApplicationVersion() { return standaloneinfo::version; }
bool CustomStandaloneFilterApp::moreThanOneInstanceAllowed() { return true; }
// JUCE passes a second launch's command line here only when a single instance is allowed, so there
// is nothing to handle.
void CustomStandaloneFilterApp::anotherInstanceStarted (const String&) {}

PropertiesFile* CustomStandaloneFilterApp::getSettingsFile() { return appProperties.getUserSettings(); }

std::unique_ptr<StandalonePluginHolder> CustomStandaloneFilterApp::createPluginHolder()
{
    const auto setup = preferredSetup();
    // The first false leaves ownership of the settings file with appProperties; passing true would
    // have the file deleted twice.
    return std::make_unique<StandalonePluginHolder> (getSettingsFile(), false, String(), &setup,
                                                     Array<StandalonePluginHolder::PluginInOuts>(), false);
}

bool CustomStandaloneFilterApp::hasDisplay() const
{
    return ! Desktop::getInstance().getDisplays().displays.isEmpty();
}

void CustomStandaloneFilterApp::initialise (const String&)
{
    startup::resetStartupSettings();

    // The framework's command-line string is ignored: both parses read the same stored list.
    const auto options = parseCommandLine (getCommandLineArguments());
    printStartupWarnings (options);

    // The probe run returns before any option is stored or holder built, and its result becomes
    // the exit code of the process.
    if (options.audioDeviceProbe)
    {
        setApplicationReturnValue (runAudioDeviceProbeChild (getSettingsFile()));
        quit();
        return;
    }

    startNormally (options);
}

void CustomStandaloneFilterApp::startNormally (const ::StartupOptions& options)
{
    // Failure is assumed until finishQuit sets 0, so the exit for a missing display below ends
    // with code 1 without setting it there.
    setApplicationReturnValue (1);

    // The options are stored before anything else here runs, because the steps below and the
    // window code read them back through the startup functions.
    startup::setStartupAutomation (options.automation);
    startup::setStartupNoRestore (options.noRestore);
    startup::setStartupNotifyText (options.notify);
    startup::setStartupWindowTitle (options.title);
    startup::setStartupMinimised (options.minimised);

    if (startup::isStartupAutomation())
        enableAutomationErrorMode();

    // Done before either branch builds a holder, since the holder opens the audio device named in
    // the settings.
    discardUnusableSavedAudioDevice (getSettingsFile(), probeConfig);

    if (hasDisplay())
    {
        showMainWindow();
        return;
    }

    // Without a display only an automation run can go on; a user would otherwise be left with a
    // process they cannot see or close.
    if (! startup::isStartupAutomation())
    {
        writeLine ("error: no display is available. Start with --automation to run without a window.");
        quit();
        return;
    }

    headlessHolder = createPluginHolder();
    reportMissingAudioDevice (*headlessHolder);
}

void CustomStandaloneFilterApp::showMainWindow()
{
    const auto setup = preferredSetup();

    // JUCE 7's window builds its holder from these; it is the same holder createPluginHolder makes.
    mainWindow = std::make_unique<CustomStandaloneFilterWindow> (
        getApplicationName(),
        LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
        getSettingsFile(), false, String(), &setup, Array<StandalonePluginHolder::PluginInOuts>(), false);

    if (auto* holder = mainWindow->getPluginHolder())
    {
        // The layout is restored before the device check, so the warning reflects the device as it
        // stands afterwards.
        restoreOutputLayout (*holder, getSettingsFile());
        reportMissingAudioDevice (*holder);
    }

    {
        // The toolbar's "Audio/MIDI Options…" entry reaches the window's holder through this.
        Component::SafePointer<CustomStandaloneFilterWindow> window (mainWindow.get());
        auto* settings = getSettingsFile();
        // These callbacks are stored outside this object and can outlive the window. The safe
        // pointer turns null when the window is deleted, and each call fetches the holder again
        // instead of keeping it.
        CorvaneAudioProcessorEditor::audioMidiSettingsOpener() = [window, settings]
        {
            if (window != nullptr)
                if (auto* h = window->getPluginHolder())
                    corvane_standalone::showAudioSettingsDialog (*h, settings);
        };
        CorvaneAudioProcessorEditor::audioOutputQuery() = [window]
        {
            if (window != nullptr)
                if (auto* h = window->getPluginHolder())
                    if (auto* device = h->deviceManager.getCurrentAudioDevice())
                        return device->getActiveOutputChannels().countNumberOfSetBits() > 0;
            // Also the answer when the window, the holder or the device is gone, so "no output"
            // covers each of those cases.
            return false;
        };
        instancetools::outputFormatPickerState() = [] { return corvane_standalone::getOutputFormatPickerState(); };
    }

    if (const auto title = startup::getStartupWindowTitle(); title.isNotEmpty())
        mainWindow->setName (title);

    mainWindow->setVisible (true);
    setPreferredRenderingEngine (*mainWindow);

    if (startup::isStartupMinimised())
    {
        minimiseWithoutActivation (*mainWindow);
    }
    else
    {
        mainWindow->setMinimised (false);
        mainWindow->toFront (true);

        // Posted so that it runs once startup has returned to the message loop; the safe pointer
        // covers a window deleted before then.
        Component::SafePointer<Component> window (mainWindow.get());
        MessageManager::callAsync ([window] { bringWindowToFront (window.getComponent()); });
    }

    showAudioSettingsIfNoActiveOutputs();
}

void CustomStandaloneFilterApp::reportMissingAudioDevice (StandalonePluginHolder& holder)
{
    if (holder.deviceManager.getCurrentAudioDevice() == nullptr)
        writeLine ("warning: no audio device could be opened; running without audio output.");
}

void CustomStandaloneFilterApp::showAudioSettingsIfNoActiveOutputs()
{
    // Minimised and automation runs must not be interrupted by a dialog that nobody may be there
    // to close.
    if (mainWindow == nullptr || startup::isStartupMinimised() || startup::isStartupAutomation())
        return;

    auto* holder = mainWindow->getPluginHolder();

    if (holder == nullptr)
        return;

    auto* device = holder->deviceManager.getCurrentAudioDevice();

    // An open device is not enough: one with inputs only has 0 active output bits and still leads
    // to the dialog.
    if (device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0)
        return;

    Component::SafePointer<CustomStandaloneFilterWindow> window (mainWindow.get());
    auto* settings = getSettingsFile();

    // The window and holder are looked up again inside the callback, since either may have gone by
    // the time it runs.
    MessageManager::callAsync ([window, settings]
    {
        if (window != nullptr)
            if (auto* h = window->getPluginHolder())
                corvane_standalone::showAudioSettingsDialog (*h, settings);
    });
}

//==============================================================================
void CustomStandaloneFilterApp::systemRequestedQuit()
{
    // Saving comes first because the window's deletion below takes its holder with it. A retried
    // quit request passes here again and simply saves again.
    if (headlessHolder != nullptr)
        headlessHolder->savePluginState();

    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();

    // True means at least one dialog was open. It needs the message loop to close, so this request
    // ends and a new one follows 100 ms later; once no dialog is left, that one goes on to the
    // window.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    // Covers a headless run, which has no window to take down, and a second request arriving while
    // the deferred quit is still queued.
    if (mainWindow == nullptr || quitting)
    {
        finishQuit();
        return;
    }

    quitting = true;
    mainWindow->setVisible (false);
    mainWindow = nullptr;

    // Two passes of the message loop let whatever the window's deletion posted run first.
    MessageManager::callAsync ([]
    {
        MessageManager::callAsync ([]
        {
            if (auto* app = dynamic_cast<CustomStandaloneFilterApp*> (JUCEApplicationBase::getInstance()))
                app->finishQuit();
        });
    });
}

void CustomStandaloneFilterApp::finishQuit()
{
    // Replaces the 1 set at startup, so a requested quit reports success.
    setApplicationReturnValue (0);
    quit();
}

void CustomStandaloneFilterApp::shutdown()
{
    quitting = false;
    headlessHolder = nullptr;
    mainWindow = nullptr;
    // Saved after both holders are gone, so anything their teardown leaves in the settings is
    // written too.
    appProperties.saveIfNeeded();
}

JUCEApplicationBase* createStandaloneApplication()
{
    return new CustomStandaloneFilterApp();
}

} // namespace juce
