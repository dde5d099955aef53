/*
 * Drives the preset table's row menu in the running standalone program with real X pointer and key
 * events, once to rename a preset and once to check where the menu opens. The fixture writes a
 * preset file before the app starts, so the table has one row to wait for. Each test then waits
 * for a focused window, switches to the presets tab and sends its clicks, pumping the message loop
 * between an input and its check because the test thread is also the message thread. Both end by
 * closing the window, waiting for the quit count and calling shutdown.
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
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/PresetTableModel.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace standalonepresetrenametest
{
using standalonetest::pumpMessagesUntil;

/** The program's Presets tab, with the library holding one preset, "Lead". */
struct StandalonePresetRename : testing::Test
{
    StandalonePresetRename()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();

        folder.createDirectory();
        // The stream is a local, so it is flushed and closed when the constructor ends, before a
        // test body can start the app that reads the file.
        juce::FileOutputStream out (folder.getChildFile ("Lead.cvp"));
        PresetMetadata metadata;
        metadata.name = "Lead";
        // A fatal assertion can't be used in a constructor, so the outcome is kept for the tests
        // to assert. The chain stops at the first step that fails.
        written = out.openedOk() && presetfile::writeHeaderAndMetadata (out, metadata)
                  && presetfile::writeState (out, juce::MemoryBlock());
    }

    ~StandalonePresetRename() override
    {
        // The arguments and the close request are held outside the fixture, so they would carry
        // over into the next test if they stayed set.
        storeCommandLineArguments (0, nullptr);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    // Must stay declared before folder: members are built in this order, and folder's initialiser
    // looks up the default preset folder while home already exists.
    testsupport::ScopedUserDataFolder home;
    juce::File folder = PresetDirectory::getDefaultPresetFolder();
    bool written = false;
};

// The row menu's Rename opens the name's editor with the name selected: the key typed right
// then replaces it, and Return renames the file. The menu's window had the pointer a moment
// ago, and the focus the program's window gets back as the menu closes must not take the keys
// from the editor. Clicks and keys go through the X server.
TEST_F (StandalonePresetRename, RenameChosenFromTheRowMenuTakesTheKeysAtOnce)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    ASSERT_TRUE (written);
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    standalonetest::QuitCountingApp app;
    auto* editor = standalonetest::startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    // isShowing() comes first because a top-level window that shows has a peer, which makes the
    // getPeer() call after it valid to dereference.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer()->isFocused(); }));

    editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::presets);
    auto* tab = editor->getPresetBrowserTab();
    ASSERT_NE (tab, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return tab->isShowing() && tab->getPresetTable() != nullptr && tab->getPresetTable()->getNumRows() == 1;
    }));
    auto* table = tab->getPresetTable();
    auto* model = tab->getTableModel();
    ASSERT_NE (model, nullptr);

    // Moves the pointer and lets the program notice before pressing, so the press lands on what is
    // under the new position. The result of the wait is ignored: after a timeout the button is
    // pressed anyway.
    const auto click = [&] (juce::Point<int> at, unsigned int button)
    {
        input.movePointer (at);
        pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == at; });
        input.pressButton (button);
        input.releaseButton (button);
    };

    // Passing true gives the cell relative to the table's own top left, which is what
    // localPointToGlobal() on the table expects.
    const auto nameCell = table->getCellPosition (presetcolumns::name, 0, true);
    click (table->localPointToGlobal (nameCell.getCentre()), 3);

    // A popup menu is a desktop window of its own, so the first showing desktop component other
    // than the main window is taken as the menu.
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents() && menu == nullptr; ++i)
            if (auto* c = desktop.getComponent (i); c != window && c->isShowing())
                menu = c;
        return menu != nullptr;
    }));
    // Read once the menu has been seen showing, so the 300 ms wait below leaves about 50 ms over
    // the framework's 250.
    const auto shownAt = juce::Time::getMillisecondCounter();

    std::vector<juce::Component*> items;
    for (auto* item : menu->getChildren())
        if (item->isVisible())
            items.push_back (item);
    // Sorting by height on screen makes the index the visual order: items[0] is the upper entry
    // and items[1] the lower one, Rename.
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    ASSERT_EQ (items.size(), 2u) << "Delete preset, Rename";

    // The framework's menu takes no release in its first 250 ms as a choice.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; }));
    click (items[1]->getScreenBounds().getCentre(), 1);

    // Looked up afresh on each call, since the label's text editor exists only while the name is
    // being edited. Null means that there is no label or no editor yet.
    const auto nameEditor = [&]() -> juce::TextEditor*
    {
        auto* label = dynamic_cast<juce::Label*> (table->getCellComponent (presetcolumns::name, 0));
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    };
    // All these conditions must hold together before a key is sent: the editor can be up while the
    // window still waits to get the focus back from the closing menu.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        auto* e = nameEditor();
        return model->getRenamingRow() == 0 && e != nullptr && e->isShowing() && window->getPeer()->isFocused();
    }));

    // With "Lead" fully selected, z replaces it and the file becomes z.cvp. Had the selection been
    // lost, the letter would join the old name and the wait below would time out.
    input.pressKey (XK_z);
    input.pressKey (XK_Return);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return folder.getChildFile ("z.cvp").existsAsFile(); }))
        << "the keys right after the name's editor appears";
    EXPECT_EQ (model->getRenamingRow(), -1);

    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
}

// A right-click on a row opens its menu at the pointer, over the row, wherever the row lies in
// the tab: the first row, and a click near the right end of the table.
TEST_F (StandalonePresetRename, TheRowMenuOpensWhereTheRowWasClicked)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    ASSERT_TRUE (written);
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    standalonetest::QuitCountingApp app;
    auto* editor = standalonetest::startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer()->isFocused(); }));

    editor->getMainTabs()->setCurrentTabIndex ((int) MainTabId::presets);
    auto* tab = editor->getPresetBrowserTab();
    ASSERT_NE (tab, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return tab->isShowing() && tab->getPresetTable() != nullptr && tab->getPresetTable()->getNumRows() == 1;
    }));
    auto* table = tab->getPresetTable();

    // Keeps no result between calls, so the same search serves to wait for a menu to appear and
    // for it to go. The cast gives both returns one type.
    const auto shownMenu = [&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != window && c->isShowing())
                return c;
        return (juce::Component*) nullptr;
    };

    const auto nameCell = table->getCellPosition (presetcolumns::name, 0, true);
    const auto rowArea = table->getRowPosition (0, true);
    // The second point lies 40 pixels inside the row's right edge: for a row ending at x = 600 the
    // click is at x = 560.
    for (const auto local : { nameCell.getCentre(), juce::Point<int> (rowArea.getRight() - 40, rowArea.getCentreY()) })
    {
        const auto at = table->localPointToGlobal (local);
        SCOPED_TRACE (at.toString());
        input.movePointer (at);
        pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == at; });
        input.pressButton (3);
        input.releaseButton (3);

        juce::Component* menu = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (menu = shownMenu()) != nullptr; }));
        const auto bounds = menu->getScreenBounds();
        // Allows a gap of a few pixels between pointer and menu. For a click at x = 500, a menu
        // starting at 503 passes, as its expanded left edge is 499; one starting at 505 fails.
        EXPECT_TRUE (bounds.expanded (4).contains (at))
            << "the menu at " << bounds.toString() << ", the tab at " << tab->getScreenBounds().toString();

        // The old menu must be gone before the next click, or the search would find it again and
        // check it against the new point.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return shownMenu() == nullptr; }));
    }
    // Opening and dismissing the menu must leave the preset as it was, neither renamed nor
    // deleted.
    EXPECT_TRUE (folder.getChildFile ("Lead.cvp").existsAsFile());

    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
}
} // namespace standalonepresetrenametest
