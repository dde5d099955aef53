/*
 * Runs the standalone application inside the test program and checks how it starts, closes and
 * restores its settings. The fixture supplies a temporary user folder and a stored command line,
 * then each test builds a TestApp, calls initialise, acts on the window and ends with shutdown.
 * Closing finishes through the message queue, so the tests pump messages until the counter in
 * TestApp shows that the quit arrived. Saved values are checked by opening the settings file
 * afresh.
 */
#include "standalone/CustomStandaloneFilterApp.h"

#include "StandaloneTestSupport.h"
#include "common/StartupSettings.h"
#include "standalone/SurroundSettingsComponent.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace customstandalonefilterapptest
{
// Marks the test program as a standalone application before JUCE starts, as the program's
// own main does: JUCE then installs its X error handlers instead of Xlib's, which end the
// process on the first protocol error.
const bool markedAsStandaloneApp = []
{
    // JUCE takes a program for a standalone application when this pointer is not null. The
    // initialiser of a namespace constant sets it before main runs.
    juce::JUCEApplicationBase::createInstance = &juce::createStandaloneApplication;
    return true;
}();

// The real application, except that its final quit is counted instead of ending the
// test program's message loop.
class TestApp : public juce::CustomStandaloneFilterApp
{
public:
    // A counter rather than a flag, so that a quit that runs twice can be told from one that runs
    // once.
    int quits = 0;

protected:
    void finishQuit() override
    {
        setApplicationReturnValue (0);
        ++quits;
    }
};

// The folder member is built before the constructor body and destroyed after the destructor body.
// An application local to a test therefore lives and dies while the temporary folder is in place.
struct StandaloneAppTest : testing::Test
{
    StandaloneAppTest()
    {
        // --automation keeps the automatic settings dialog away; the tests open it themselves.
        const char* argv[] = { "fellmoor", "--automation", "--title", "Session A" };
        // The count of 4 includes the program name. The title is one argument although it holds a
        // space.
        storeCommandLineArguments (4, argv);
        // The close request is static and outlives a window, so one left by an earlier test must
        // be cleared before the next application starts.
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    ~StandaloneAppTest() override { storeCommandLineArguments (0, nullptr); }

    testsupport::ScopedUserDataFolder home;
};

TEST_F (StandaloneAppTest, StartsTheWindowWithTheTitleAndPublishesTheSettings)
{
    TestApp app;
    app.initialise ({});

    ASSERT_NE (app.getMainWindow(), nullptr);
    EXPECT_EQ (app.getMainWindow()->getName(), juce::String ("Session A"));
    // The value reads 1 while the application runs; finishQuit sets it to 0, so a process that
    // ends without a proper quit can be told apart.
    EXPECT_EQ (juce::JUCEApplicationBase::getInstance()->getApplicationReturnValue(), 1);
    EXPECT_EQ (startup::getStartupPipeNameSuffix(), juce::String ("Session A"));
    EXPECT_EQ (startup::getStandaloneSettings(), app.getSettingsFile());
    EXPECT_EQ (app.getSettingsFile()->getFile(),
               home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/Fellmoor.settings"));

    for (auto* child : app.getMainWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            EXPECT_FALSE (button->isVisible()) << "the Options button is hidden";

    app.shutdown();
}

TEST_F (StandaloneAppTest, PressingCloseTwiceQuitsOnceWithZero)
{
    TestApp app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    window->closeButtonPressed();
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());

    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    // The wait above stops at the first quit. Pumping on gives a second one, caused by the second
    // press, time to arrive before the count is checked.
    standalonetest::pumpMessagesFor (200);

    EXPECT_EQ (app.quits, 1);
    EXPECT_EQ (app.getMainWindow(), nullptr);
    EXPECT_EQ (app.getApplicationReturnValue(), 0);

    app.shutdown();
    // A new PropertiesFile reads from disk, so these checks cover what was really saved and not
    // values held in the application's memory.
    juce::PropertiesFile saved (app.getSettingsFile()->getFile(), {});
    EXPECT_TRUE (saved.containsKey ("filterState"));
    EXPECT_TRUE (saved.containsKey ("windowX"));
    EXPECT_TRUE (saved.containsKey ("shouldMuteInput"));
}

TEST_F (StandaloneAppTest, CloseWithTheSettingsDialogOpenDismissesItThenQuits)
{
    TestApp app;
    app.initialise ({});
    ASSERT_NE (app.getMainWindow(), nullptr);

    juce::corvane_standalone::showAudioSettingsDialog (*app.getMainWindow()->getPluginHolder(), app.getSettingsFile());
    // The dialog becomes modal only once messages are dispatched. Without this wait the close
    // could come before there is a dialog to dismiss.
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));

    app.getMainWindow()->closeButtonPressed();

    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    EXPECT_EQ (app.quits, 1);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE ((bool) juce::corvane_standalone::getOutputFormatPickerState()["open"]);

    app.shutdown();
}

TEST_F (StandaloneAppTest, AskingForTheSettingsAgainBringsTheOpenDialogForward)
{
    TestApp app;
    app.initialise ({});
    ASSERT_NE (app.getMainWindow(), nullptr);
    auto& opener = CorvaneAudioProcessorEditor::audioMidiSettingsOpener();
    ASSERT_TRUE ((bool) opener);

    // Counts dialog windows among the desktop's top-level components, which would also reveal a
    // second dialog that is not modal.
    const auto dialogsOnScreen = []
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)) != nullptr ? 1 : 0;
        return count;
    };

    opener();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return dialogsOnScreen() == 1; }));
    for (int i = 0; i < 3; ++i)
        opener();
    // A second dialog would also need messages to appear, so the count is taken only after the
    // repeated requests have had time to act.
    standalonetest::pumpMessagesFor (50);
    EXPECT_EQ (dialogsOnScreen(), 1);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    app.getMainWindow()->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    EXPECT_EQ (dialogsOnScreen(), 0);
    app.shutdown();
}

// The first request removes the window at once but posts its quit, so the counter is still 0. The
// second finds no window and quits directly, making it 1; pumping then delivers the posted quit,
// making it 2.
TEST_F (StandaloneAppTest, SecondQuitRequestAfterTheWindowWentQuitsAtOnce)
{
    TestApp app;
    app.initialise ({});

    app.systemRequestedQuit();
    EXPECT_EQ (app.getMainWindow(), nullptr);
    EXPECT_EQ (app.quits, 0);

    app.systemRequestedQuit();
    EXPECT_EQ (app.quits, 1);

    standalonetest::pumpMessagesFor (100);
    EXPECT_EQ (app.quits, 2) << "the posted quit of the first request still runs";
    app.shutdown();
}

TEST_F (StandaloneAppTest, SavedSetupOfAMissingDeviceIsDroppedBeforeTheWindowOpens)
{
    {
        // This application is never initialised and only lends its settings file, so the values
        // land where the next one looks. Its scope must end first because JUCE allows one
        // application instance at a time.
        TestApp first;
        auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        setup->setAttribute ("deviceType", "NoSuchDriver");
        setup->setAttribute ("audioOutputDeviceName", "Unplugged");
        first.getSettingsFile()->setValue ("audioSetup", setup.get());
        first.getSettingsFile()->setValue ("corvaneOutputLayout", "Quad");
        // The next application has its own settings object and sees these values only if they are
        // on disk.
        first.getSettingsFile()->saveIfNeeded();
    }

    TestApp app;
    app.initialise ({});
    ASSERT_NE (app.getMainWindow(), nullptr);

    juce::PropertiesFile saved (app.getSettingsFile()->getFile(), {});
    EXPECT_FALSE (saved.containsKey ("audioSetup"));
    EXPECT_FALSE (app.getSettingsFile()->getValue ("audioSetup").contains ("Unplugged"))
        << "no other copy of the file still answers with the dropped set-up";
    // JUCE returns null here when no device set-up was chosen explicitly, which also shows that
    // the missing device is gone.
    auto state = app.getMainWindow()->getDeviceManager().createStateXml();
    EXPECT_TRUE (state == nullptr || state->getStringAttribute ("audioOutputDeviceName") != "Unplugged");
    EXPECT_EQ (app.getMainWindow()->getAudioProcessor()->getChannelLayoutOfBus (false, 0),
               juce::AudioChannelSet::quadraphonic()) << "the output format is restored";
    app.shutdown();
}
} // namespace
