/*
 * Drives the standalone program through its own window and checks that a choice from the toolbar
 * reaches the dialogs, the stored values and the drawn pixels. The fixture stores the command line
 * first; a test then calls start(), sends a menu result to the editor's toolbar, pumps messages
 * until the dialogs have come or gone, and ends with quit(). start() has to succeed before
 * processor() or quit() is called, since both go through the main window. The tests also write a
 * snapshot of the window as a PNG into the test binary folder.
 */
#include "StandaloneEditorSupport.h"
#include "StandaloneTestSupport.h"
#include "processor/CorvaneAudioProcessor.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/RunInResourceCopy.h"
#include "support/TestSupport.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/editor/TestUpdateChecker.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/resources/TintSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace standalonethemestest
{
using standalonetest::findEditor;
using standalonetest::firstRunOf;
using standalonetest::QuitCountingApp;

// Members are built before the constructor body and destroyed in reverse order, so the user data
// folder exists before the app and outlives it. The app object already exists when the command
// line is stored, but it is initialised only later, in start().
struct StandaloneThemes : testing::Test
{
    StandaloneThemes()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        // The close request is static state shared by the whole process. It is reset before and
        // after each test so that a request made in one cannot carry over into the next.
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    ~StandaloneThemes() override
    {
        storeCommandLineArguments (0, nullptr);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    juce::File pluginSettings() const
    {
        return home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings");
    }

    /** Starts the program and returns its editor; null when it has none. */
    CorvaneAudioProcessorEditor* start()
    {
        // The string passed here is empty, since the arguments were already stored by the
        // constructor.
        app.initialise ({});
        if (app.getMainWindow() == nullptr)
            return nullptr;
        // Gives work posted during startup 100 ms of message loop before the editor is looked up.
        standalonetest::pumpMessagesFor (100);
        return findEditor (*app.getMainWindow());
    }

    void quit()
    {
        app.getMainWindow()->closeButtonPressed();
        // An EXPECT, so that shutdown() below still runs when the quit never arrives.
        EXPECT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
        standalonetest::pumpMessagesFor (50);
        app.shutdown();
    }

    CorvaneAudioProcessor& processor()
    {
        // Needs a main window, so call it only after start() has returned an editor. The cast to a
        // reference throws if the processor is of another type, which fails the test.
        return dynamic_cast<CorvaneAudioProcessor&> (*app.getMainWindow()->getAudioProcessor());
    }

    void expectReconfiguringDialog (ProgressDialog* dialog)
    {
        // A fatal assertion leaves only this function, not the test that called it. Callers that
        // go on using the dialog therefore assert that it is not null themselves.
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_EQ (dialog->getTitleLabel().getText(), "Please Wait");
        EXPECT_EQ (dialog->getMessageLabel().getText(), "Reconfiguring UI");
    }

    testsupport::ScopedUserDataFolder home;
    editortest::ScopedPlainTabs tabs;
    QuitCountingApp app;
};

/** The share of pixels of the area that have the colour. */
float shareOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int matching = 0;
    // The right and bottom edges are exclusive, so an area of 10 by 4 checks 40 pixels. Colours
    // must match exactly, which leaves out the blended edges of text.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            matching += image.getPixelAt (x, y) == colour ? 1 : 0;
    // An empty area gives 0 instead of dividing zero by zero.
    return area.isEmpty() ? 0.0f : (float) matching / (float) (area.getWidth() * area.getHeight());
}

TEST_F (StandaloneThemes, AccessibleDarkFromTheThemeMenuRebuildsTheTabBarInItsColours)
{
    auto* editor = start();
    ASSERT_NE (editor, nullptr);
    auto& p = processor();
    auto resources = p.getEditorSide().getResourceManager();
    const auto ids = resources->getThemeIds();
    const auto index = ids.indexOf ("accessible-dark");
    ASSERT_GE (index, 0);
    // Kept from before the change, so the test can tell a recoloured band from one that already
    // had this colour.
    const auto bandBefore = editor->getTabBarBackgroundColour();

    // Chosen from the Theme menu as built for the click.
    bool listed = false;
    // The iterator is told to search submenus too. Theme items are numbered from 201 in the order
    // of getThemeIds(), so a theme at index 3 has the ID 204.
    const auto menu = editor->getToolbar()->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        listed = listed || (it.getItem().itemID == 201 + index && it.getItem().text == "accessible-dark");
    EXPECT_TRUE (listed);
    editor->getToolbar()->handleMenuResult (201 + index);
    // No messages are pumped after the menu result, so the dialog has to be up by the time
    // handleMenuResult() returns.
    auto* dialog = editor->getProgressDialog();
    ASSERT_NE (dialog, nullptr);
    expectReconfiguringDialog (dialog);
    EXPECT_EQ (dialog->getHost(), app.getMainWindow()) << "the editor itself is shown over its window";

    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return ! dialog->isVisible(); }, 5000));
    standalonetest::pumpMessagesFor (100);

    auto* theme = dynamic_cast<juce::AudioParameterChoice*> (p.getParameters().getParameter ("app_theme"));
    ASSERT_NE (theme, nullptr);
    // The parameter gives the display name, while the resource manager gives the ID used in the
    // menu. Both have to have moved to the new theme.
    EXPECT_EQ (theme->getCurrentValueAsText(), "Accessible Dark");
    EXPECT_EQ (resources->getCurrentThemeId(), "accessible-dark");

    auto* resolver = resources->getPropertyResolver();
    ASSERT_NE (resolver, nullptr);
    EXPECT_EQ (editor->getTabBarBackgroundColour(), resolver->resolveColour ("$semantics.background.tab_bar"));
    EXPECT_NE (editor->getTabBarBackgroundColour(), bandBefore);

    auto* window = app.getMainWindow();
    // At a scale of 1.0 one image pixel is one window unit, so component coordinates can be used
    // directly as pixel positions.
    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("standalone-theme-accessible-dark.png");
    ASSERT_TRUE (standalonetest::writePng (image, png));

    // The band behind the tab bar, below the 42-pixel toolbar, in the theme's colour.
    const auto& tint = p.getEditorSide().getTintState();
    // Drawn pixels carry the user's tint, so expected colours get it as well. The check of
    // getTabBarBackgroundColour() above compares with the untinted colour.
    const auto paint = [&] (const char* token)
    { return tintColour (resolver->resolveColour (token), juce::Colour (tint.colour), tint.amount); };
    const auto editorInWindow = window->getLocalArea (editor, editor->getLocalBounds());
    // Looks down one column, 40 pixels in from the right edge, starting just under the toolbar. A
    // start of 0 means the band follows the toolbar without a gap. Its 30 rows are 42 to 71 of the
    // editor, so the divider is expected in row 72.
    const auto run = firstRunOf (image, paint ("$semantics.background.tab_bar"), editorInWindow.getRight() - 40,
                                 editorInWindow.getY() + 42);
    EXPECT_EQ (run.getStart(), 0) << png.getFullPathName();
    // The accessible bar closes with its divider line in the band's last row.
    EXPECT_EQ (run.getLength(), 30);
    EXPECT_EQ (image.getPixelAt (editorInWindow.getRight() - 40, editorInWindow.getY() + 42 + 30),
               paint ("$semantics.tab.divider"));

    // The shown tab's button in the theme's active colour, the others in its inactive one.
    auto& bar = editor->getMainTabs()->getTabbedButtonBar();
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        auto* button = bar.getTabButton (i);
        // Trimming 3 pixels from each side keeps the button's edges out of the count. Half the
        // area is enough, because the label covers part of the background.
        const auto area = window->getLocalArea (button, button->getLocalBounds()).reduced (3);
        const bool front = i == bar.getCurrentTabIndex();
        EXPECT_GT (shareOf (image, area, paint (front ? "$semantics.tab.active.background"
                                                      : "$semantics.tab.inactive.background")),
                   0.5f)
            << i;
    }

    quit();
}

TEST_F (StandaloneThemes, CheckForUpdatesWithAFailingCheckEndsInTheFailedDialog)
{
    // Has to be in place before the menu item asks for a check. Its counter shows at the end that
    // exactly one checker was created.
    updatetest::ScopedTestUpdateChecker checker ({ 2, {} }, true);
    auto* editor = start();
    ASSERT_NE (editor, nullptr);

    editor->getToolbar()->handleMenuResult (ApplicationToolbarComponent::checkForUpdatesId);
    ASSERT_NE (editor->getProgressDialog(), nullptr);
    EXPECT_EQ (editor->getProgressDialog()->getTitleLabel().getText(),
               juce::String::fromUTF8 ("Checking for updates\xe2\x80\xa6"));

    // The result comes through the message loop, so the message dialog is awaited for up to 3
    // seconds. By then the progress dialog has to be gone.
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return editor->getMessageDialog() != nullptr; }, 3000));
    auto* dialog = editor->getMessageDialog();
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_EQ (dialog->getTitleLabel().getText(), juce::String::fromUTF8 ("Couldn\xe2\x80\x99t check for updates"));
    EXPECT_EQ (dialog->getMessageLabel().getText(), "Please check your internet connection and try again.");
    EXPECT_EQ (dialog->getButton().getButtonText(), "Close");
    EXPECT_EQ (editor->getProgressDialog(), nullptr);
    EXPECT_EQ (checker.control->created.load(), 1);

    standalonetest::pumpMessagesFor (50);
    auto* window = app.getMainWindow();
    ASSERT_TRUE (standalonetest::writePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                           juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("standalone-update-check-failed.png")));

    // Calls the handler directly, so the dialog is closed by the next line without pumping
    // messages. The dialog pointer is not used after this.
    dialog->getButton().onClick();
    EXPECT_EQ (editor->getMessageDialog(), nullptr);

    quit();
}

//==============================================================================
using testsupport::ranInCopyWithResources;

TEST_F (StandaloneThemes, ASecondLanguageFromTheMenuIsStoredAtOnceAndRetitlesTheTabs)
{
    // The new locale file has to be there before the program starts and lists its languages. When
    // this call returns true, the rest of the body is skipped in this process.
    if (ranInCopyWithResources ([] (const juce::File& resources)
        {
            const auto english = resources.getChildFile ("locales/en-uk.yaml").loadFileAsString();
            // The literal is split because a hex escape takes in every hex digit after it, and the
            // b and e that follow would count as such. A label that is not found stays English and
            // then fails the comparison of tab names below.
            const auto german = english.replace ("overview: \"Dashboard\"", "overview: \"\xc3\x9c" "bersicht\"")
                                    .replace ("presets: \"Presets\"", "presets: \"Klangfarben\"")
                                    .replace ("surround: \"Editor\"", "surround: \"Bearbeiten\"")
                                    .replace ("vortane: \"Modulators\"", "vortane: \"Modulatoren\"")
                                    .replace ("controllers: \"Controllers\"", "controllers: \"Regler\"")
                                    .replace ("preferences: \"Settings\"", "preferences: \"Einstellungen\"");
            EXPECT_TRUE (resources.getChildFile ("locales/de-de.yaml").replaceWithText (german));
        }))
        return;

    auto* editor = start();
    ASSERT_NE (editor, nullptr);
    auto* toolbar = editor->getToolbar();
    EXPECT_EQ (editor->getMainTabs()->getTabNames()[0], "Dashboard");

    const auto& codes = toolbar->getAvailableLocales();
    const auto at = std::find (codes.begin(), codes.end(), juce::String ("de-de"));
    ASSERT_NE (at, codes.end());

    // The language menu lists it under its built-in name.
    bool listed = false;
    const auto menu = toolbar->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        listed = listed || (it.getItem().itemID == 301 + (int) (at - codes.begin()) && it.getItem().text == "Deutsch");
    EXPECT_TRUE (listed);

    toolbar->handleMenuResult (301 + (int) (at - codes.begin()));
    // A new PropertiesFile reads the file itself, not the values the program holds in memory. With
    // no messages pumped in between, the choice must have been saved inside handleMenuResult().
    EXPECT_EQ (juce::PropertiesFile (pluginSettings(), {}).getValue ("selectedLocale"), "de-de") << "on disk at once";
    auto* dialog = editor->getProgressDialog();
    ASSERT_NE (dialog, nullptr);
    expectReconfiguringDialog (dialog);

    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return ! dialog->isVisible(); }, 5000));
    EXPECT_EQ (processor().getEditorSide().getResourceManager()->getCurrentLocale(), "de-de");
    juce::StringArray german { "Klangfarben", "Bearbeiten", "Modulatoren", "Regler", "Einstellungen" };
    german.insert (0, juce::String::fromUTF8 ("\xc3\x9c" "bersicht"));
    // Comparing whole arrays checks the number and order of the tabs as well as their titles.
    EXPECT_EQ (editor->getMainTabs()->getTabNames(), german);

    auto* window = app.getMainWindow();
    ASSERT_TRUE (standalonetest::writePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                           juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("standalone-locale-de-de.png")));
    quit();
}
} // namespace
