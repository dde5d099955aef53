#include "standalone/CustomStandaloneFilterApp.h"

#include "RealXInput.h"
#include "StandaloneEditorSupport.h"
#include "StandaloneTestSupport.h"
#include "processor/CorvaneAudioProcessor.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/surround/SharedSurroundTabComponent.h"
#include "ui/surround/SurroundUIController.h"
#include "ui/widgets/TextEditWidget.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>

namespace standalonewindowkeystest
{
using standalonetest::pumpMessagesUntil;

struct StandaloneWindowKeys : testing::Test
{
    StandaloneWindowKeys()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    ~StandaloneWindowKeys() override
    {
        storeCommandLineArguments (0, nullptr);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    testsupport::ScopedUserDataFolder home;
};

// The computer keys reach the editor whenever its window has the keys, with nothing clicked
// since: right after the start, after the layer's file chooser (a window of its own) closes and
// the window manager gives the window the focus back, and after the search field gives its
// focus away. Clicks and keys go through the X server.
TEST_F (StandaloneWindowKeys, TheKeysReachTheEditorWithoutAClickFirst)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    standalonetest::QuitCountingApp app;
    auto* editor = standalonetest::startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer()->isFocused(); }));
    const auto windowId = (unsigned long) (juce::pointer_sized_int) window->getPeer()->getNativeHandle();

    // Without an audio device (as in CI) the pad has no dots for the keys to select.
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());
    auto& deviceManager = window->getPluginHolder()->deviceManager;
    if (deviceManager.getCurrentAudioDevice() == nullptr || ! deviceManager.getCurrentAudioDevice()->isPlaying())
        processor.prepareToPlay (48000.0, 256);

    editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::editor);
    auto* tab = editor->getSurroundTab();
    ASSERT_NE (tab, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->isShowing() && ! tab->getMainController()->getRowState (0).dots.empty(); }));

    // Not isShowing(): asking the server whether a window is minimised reads its events into
    // Xlib's queue, where the message loop, waiting on the connection, does not see them.
    const auto otherWindow = [&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != window && c->isVisible() && c->getPeer() != nullptr)
                return c;
        return (juce::Component*) nullptr;
    };
    const auto clickOn = [&] (juce::Component& target)
    {
        input.movePointer (target.getScreenBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return target.isMouseOver (true); }));
        input.pressButton();
        input.releaseButton();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.isMouseButtonDown (true); }));
    };
    // The pointer rests away from the window, so no key lands by being under it.
    const auto pointerAway = [&] { input.movePointer (window->getScreenBounds().getBottomRight() + juce::Point<int> (20, 20)); };

    struct Case
    {
        const char* when;
        std::function<void()> before;
        unsigned long key;
        int layer;
    };
    const Case cases[] = {
        { "after the start", [] {}, XK_1, 0 },
        { "after the file chooser closed",
          [&]
          {
              tab->selectSurroundDot (false, 0); // the shared Load needs a layer
              auto* load = editor->getWireRegistry().find ("ss_layer_editor_load_btn");
              ASSERT_NE (load, nullptr);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return load->isEnabled(); }));
              clickOn (*load);
              juce::Component* chooser = nullptr;
              ASSERT_TRUE (pumpMessagesUntil ([&] { return (chooser = otherWindow()) != nullptr; }, 5000));
              ASSERT_TRUE (pumpMessagesUntil ([&] { return input.focusedWindow() != windowId; }));
              pointerAway();
              input.pressKey (XK_Escape);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return otherWindow() == nullptr; }));
              // What the window manager does as the chooser goes.
              input.focusWindow (windowId);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return window->getPeer()->isFocused(); }));
          },
          XK_2, 1 },
        { "after the search field gave its focus away",
          [&]
          {
              editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::presets);
              auto* search = editor->getPresetBrowserTab()->getSearchField();
              ASSERT_NE (search, nullptr);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return search->isShowing(); }));
              clickOn (*search);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return search->isEditing(); }));
              pointerAway();
              input.pressKey (XK_Escape);
              ASSERT_TRUE (pumpMessagesUntil ([&] { return ! search->isEditing(); }));
              editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::editor);
          },
          XK_3, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        c.before();
        ASSERT_FALSE (HasFatalFailure());
        pumpMessagesUntil ([&] { return tab->isShowing(); });
        standalonetest::pumpMessagesFor (100);
        input.pressKey (c.key);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return tab->getSelectedLayer() == c.layer; }))
            << "the key selected layer " << tab->getSelectedLayer() + 1;
    }

    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
}
} // namespace standalonewindowkeystest
