/*
 * Starts the whole standalone program on a small preset library and clicks its next arrow through
 * the X server, expecting one preset further per click. The fixture prepares the command line, the
 * user data folder and the preset files before the application starts, and clears the shared
 * command line and close request afterwards. Between an input and its check the test pumps
 * messages, because a click reaches the editor only through the message loop.
 */
#include "standalone/CustomStandaloneFilterApp.h"

#include "RealXInput.h"
#include "StandaloneEditorSupport.h"
#include "StandaloneTestSupport.h"
#include "persistence/PresetDirectory.h"
#include "persistence/PresetFile.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/presets/PresetAuditionManager.h"
#include "ui/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

namespace standaloneauditiontest
{
using standalonetest::pumpMessagesUntil;

/** The program with three presets in its library: "Bass", "Keys" and "Pad". */
struct StandaloneAudition : testing::Test
{
    StandaloneAudition()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();

        folder.createDirectory();
        for (const auto* name : { "Bass", "Keys", "Pad" })
        {
            juce::FileOutputStream out (folder.getChildFile (juce::String (name) + ".cvp"));
            PresetMetadata metadata;
            metadata.name = name;
            // ASSERT macros cannot be used in a constructor, so failures collect in a flag that
            // the test asserts first. Once one write fails, the flag stays false and the remaining
            // presets are not written.
            written = written && out.openedOk() && presetfile::writeHeaderAndMetadata (out, metadata)
                      && presetfile::writeState (out, juce::MemoryBlock());
        }
    }

    ~StandaloneAudition() override
    {
        storeCommandLineArguments (0, nullptr);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    // Must stay the first member: the next one asks for the default preset folder while it is
    // being initialised, and the user data folder has to be replaced by then.
    testsupport::ScopedUserDataFolder home;
    juce::File folder = PresetDirectory::getDefaultPresetFolder();
    bool written = true;
};

// A musician steps through the library with the toolbar's next arrow, clicking it again and
// again without moving the mouse: every click auditions the next preset. The audition's close
// button, appearing with the first audition, must not come up under the pointer. Clicks go
// through the X server.
TEST_F (StandaloneAudition, ClicksOnTheNextArrowStepThroughThePresets)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    ASSERT_TRUE (written);
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    standalonetest::QuitCountingApp app;
    auto* editor = standalonetest::startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing(); }));

    auto* next = dynamic_cast<ButtonWidget*> (editor->getWireRegistry().find ("audition_right_arrow"));
    auto* audition = editor->getAuditionManager();
    ASSERT_NE (next, nullptr);
    ASSERT_NE (audition, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return next->isShowing() && next->isEnabled(); }));
    ASSERT_FALSE (audition->isAuditioning());

    // Taken once, before any audition, and reused for all clicks. If the toolbar shifted when the
    // close button appears, the second click would miss the arrow and the checks would show it.
    const auto at = next->getScreenBounds().getCentre();
    const auto auditioned = [&] { return audition->getCurrentAuditionFile().getFileNameWithoutExtension(); };
    for (const auto* expected : { "Bass", "Keys", "Pad" })
    {
        SCOPED_TRACE (expected);
        const auto before = auditioned();
        input.movePointer (at);
        pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == at; });
        input.pressButton (1);
        input.releaseButton (1);
        // Also ends when no audition is running, so a click that stopped the audition is reported
        // by the checks below and not as a timeout.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return auditioned() != before || ! audition->isAuditioning(); }));
        // Before the first click nothing is auditioned, so the wait above can end before that
        // click has been handled; this gives it time to take effect.
        standalonetest::pumpMessagesFor (100);
        EXPECT_TRUE (audition->isAuditioning());
        EXPECT_EQ (auditioned(), juce::String (expected));
    }

    window->closeButtonPressed();
    // QuitCountingApp only counts the quit and does not end the process, so the test has to call
    // shutdown() itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
}
} // namespace standaloneauditiontest
