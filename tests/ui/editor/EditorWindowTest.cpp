/*
 * Opens real editors on a processor with its own settings folder and checks the window as a whole:
 * tab choice, stored zoom and size, layout, notifications, display updates and what closing leaves
 * behind. Most tests put plain components in place of the tabs, so that the editor's own behaviour
 * is seen without the pages' contents. State passes from one editor to the next through the
 * settings file and the processor, which is why many tests close an editor and then look at one of
 * these or open another. Tests of posted calls need a shown window and a pumped message queue. The
 * last test uses the program's own tabs and compares drawn pixels.
 */
#include "EditorTestSupport.h"

#include "support/ProcessorResources.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/ValueDisplayOverlay.h"
#include "ui/widgets/ValueDisplayRegistry.h"

#include <gtest/gtest.h>

namespace editorwindowtest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

// The member order matters. The tabs are installed before the processor exists and removed after
// it has gone, and the reference can only be bound once the fixture is built. Editors are locals
// of the tests or members of a derived fixture, so they go before all three.
struct EditorWindow : testing::Test
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
};

TEST_F (EditorWindow, CreateEditorGivesTheEditorWithAllSixTabsInOrder)
{
    auto editor = fixture.openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor.activeEditor.load(), editor.get());

    auto* mainTabs = editor->getMainTabs();
    ASSERT_NE (mainTabs, nullptr);
    EXPECT_EQ (mainTabs->getTabNames(),
               juce::StringArray ({ "Dashboard", "Presets", "Editor", "Modulators", "Controllers", "Settings" }));

    // With all six tabs present the id and the tab index agree. They differ as soon as a tab is
    // missing, so code must go through findTabIndex.
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ (editor->findTabIndex (id), id);
    EXPECT_EQ (editor->findTabIndex (6), -1);
    EXPECT_EQ (editor->findTabIndex (-1), -1);

    EXPECT_EQ (editor->getWidth(), 1130);
    EXPECT_EQ (editor->getHeight(), 683);
    EXPECT_NE (editor->getNotificationOverlay(), nullptr);
    EXPECT_NE (editor->getPersistentNotification(), nullptr);
    EXPECT_FALSE (editor->getKeyboardComponent()->isVisible());

    editor.reset();
    EXPECT_EQ (processor.activeEditor.load(), nullptr);
}

TEST_F (EditorWindow, FirstTabFollowsTheStoredTabOrTheCleanStartRule)
{
    struct Case
    {
        const char* what;
        int stored; // -1: key absent
        bool cleanStart;
        unsigned tabMask;
        int expectedIndex;
    };

    // The setting holds a tab id, while the result is an index among the tabs that exist: without
    // the Dashboard, id 3 sits at index 2. A stored id wins over the clean start rule, and an id
    // with no tab falls back to the first tab.
    const Case cases[] = {
        { "no key, host state", -1, false, 0x3f, 2 },
        { "no key, clean start", -1, true, 0x3f, 0 },
        { "Modulators", 3, false, 0x3f, 3 },
        { "Settings", 5, true, 0x3f, 5 },
        { "first present", 6, false, 0x3f, 0 },
        { "9 reads as 6", 9, false, 0x3f, 0 },
        { "Editor missing", 2, false, 0x3f & ~(1u << 2), 0 },
        { "Modulators without Dashboard", 3, false, 0x3f & ~1u, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Replaces the fixture's tabs for one pass and puts them back at its end. It stands before
        // the editor so that the editor is destroyed first.
        ScopedPlainTabs caseTabs (c.tabMask);
        auto& settings = fixture.settings();

        // Closing the editor of the previous pass has stored its tab, so the key must be set or
        // removed afresh before each opening.
        if (c.stored < 0)
            settings.removeValue ("selectedMainTab");
        else
            settings.setValue ("selectedMainTab", c.stored);

        processor.setCleanStartPresetFile (c.cleanStart ? juce::File ("/presets/Clean.fellmoor") : juce::File());

        auto editor = fixture.openEditor();
        EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), c.expectedIndex);
    }
}

TEST_F (EditorWindow, ClosingStoresTheShownTab)
{
    {
        // The inner scope closes the editor, and it is the closing that writes the setting read
        // below.
        auto editor = fixture.openEditor();
        editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex (3));
    }
    EXPECT_EQ (fixture.settings().getIntValue ("selectedMainTab", -1), 3);

    // The next editor opens where the last one closed.
    auto editor = fixture.openEditor();
    EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), 3);
}

TEST_F (EditorWindow, ZoomAndWindowSizeComeFromTheSettingsWithinTheirRange)
{
    struct Case
    {
        double zoom;
        int width, height;
        float expectedZoom;
        int expectedWidth, expectedHeight;
    };

    // Zoom is accepted from 0.5 to 1.5, and a value outside becomes 1.0 rather than the nearest
    // limit. Width and height count only as a pair: if either is zero or negative, both go back to
    // 1130 x 683.
    const Case cases[] = {
        { 0.49, 900, 700, 1.0f, 900, 700 },
        { 1.51, 900, 700, 1.0f, 900, 700 },
        { 1.5, 1200, 800, 1.5f, 1200, 800 },
        { 1.0, 0, 700, 1.0f, 1130, 683 },
        { 1.0, 800, -3, 1.0f, 1130, 683 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + " " + juce::String (c.width) + "x" + juce::String (c.height));
        auto& settings = fixture.settings();
        // All three keys are written in each pass because an opened editor stores its own size
        // over the previous values.
        settings.setValue ("uiZoomFactor", c.zoom);
        settings.setValue ("windowWidth", c.width);
        settings.setValue ("windowHeight", c.height);

        auto editor = fixture.openEditor();
        EXPECT_FLOAT_EQ (editor->getZoomFactor(), c.expectedZoom);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);
    }
}

TEST_F (EditorWindow, ContentIsLaidOutUnzoomedAndScaled)
{
    auto editor = fixture.openEditor();
    auto* content = editor->getContentComponent();
    auto* keyboard = editor->getKeyboardComponent();
    auto* mainTabs = editor->getMainTabs();

    struct Case
    {
        const char* what;
        float zoom;
        int width, height;
        bool keyboardVisible;
        juce::Rectangle<int> expectedContent, expectedTabs;
        int expectedKeyboardHeight;
    };

    // The content is the window size divided by the zoom, so 700 x 500 at 0.5 is laid out as 1400
    // x 1000. The tabs start at row 43 and the keyboard takes its height from the bottom: 400 - 43
    // - 60 = 297. A window only 30 high is used up by the toolbar, and the tabs get a height of 0
    // rather than a negative one.
    const Case cases[] = {
        { "zoom 0.5", 0.5f, 700, 500, false, { 0, 0, 1400, 1000 }, { 0, 43, 1400, 957 }, 0 },
        { "keyboard hidden", 1.0f, 1000, 600, false, { 0, 0, 1000, 600 }, { 0, 43, 1000, 557 }, 0 },
        { "small keyboard", 1.0f, 1000, 400, true, { 0, 0, 1000, 400 }, { 0, 43, 1000, 297 }, 60 },
        { "keyboard share", 1.0f, 1000, 800, true, { 0, 0, 1000, 800 }, { 0, 43, 1000, 657 }, 100 },
        { "only a toolbar", 1.0f, 1000, 30, false, { 0, 0, 1000, 30 }, { 0, 30, 1000, 0 }, 0 },
        { "zoom 1.5", 1.5f, 1500, 900, false, { 0, 0, 1000, 600 }, { 0, 43, 1000, 557 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        keyboard->setVisible (c.keyboardVisible);
        editor->setUiZoom (c.zoom);
        // The size is set last, when visibility and zoom already have their new values. setSize
        // does not apply the size limits, which is how a height of 30 can be reached.
        editor->setSize (c.width, c.height);

        EXPECT_EQ (content->getBounds(), c.expectedContent);
        EXPECT_EQ (content->getTransform().mat00, c.zoom);
        EXPECT_EQ (content->getTransform().mat11, c.zoom);
        EXPECT_EQ (mainTabs->getBounds(), c.expectedTabs);
        EXPECT_EQ (keyboard->getHeight(), c.expectedKeyboardHeight);
        EXPECT_EQ (keyboard->getBottom(), c.expectedContent.getHeight());

        // The overlays cover the editor itself, unscaled.
        EXPECT_EQ (editor->getValueDisplayOverlay()->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->getNotificationOverlay()->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->getPersistentNotification()->getBounds(), editor->getLocalBounds());
    }
}

TEST_F (EditorWindow, SizeLimitsFollowTheZoomAndTheKeyboard)
{
    auto editor = fixture.openEditor();
    auto* keyboard = editor->getKeyboardComponent();

    struct Case
    {
        float zoom;
        bool keyboardVisible;
        int minWidth, maxWidth, minHeight, maxHeight;
    };

    // The limits are cut to whole pixels after the zoom is applied: 685 x 1.5 = 1027.5 gives 1027.
    // The greatest height fits 2.5 times the default 683, which is 1707.5, and 1707.5 x 1.5 =
    // 2561.25 gives 2561, where starting from 1707 would give 2560. Showing the keyboard leaves
    // the limits as they are.
    const Case cases[] = {
        { 1.0f, false, 685, 2825, 354, 1707 },
        { 1.5f, false, 1027, 4237, 531, 2561 },
        { 0.5f, false, 342, 1412, 177, 853 },
        { 1.0f, true, 685, 2825, 354, 1707 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom) + (c.keyboardVisible ? " with keyboard" : ""));
        keyboard->setVisible (c.keyboardVisible);
        editor->setUiZoom (c.zoom);

        auto* limits = editor->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), c.minWidth);
        EXPECT_EQ (limits->getMaximumWidth(), c.maxWidth);
        EXPECT_EQ (limits->getMinimumHeight(), c.minHeight);
        EXPECT_EQ (limits->getMaximumHeight(), c.maxHeight);
        EXPECT_TRUE (editor->isResizable());
    }

    // The stored zoom, as the toolbar's zoom menu leaves it.
    processor.setUiZoomFactor (1.5f);
    // The editor still has the zoom 1.0 of the last case, so 1.5 can only come from the stored
    // value.
    editor->applyZoomFromSettings();
    EXPECT_FLOAT_EQ (editor->getZoomFactor(), 1.5f);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 1027);
}

TEST_F (EditorWindow, EveryResizeIsWrittenToTheSettings)
{
    auto editor = fixture.openEditor();
    // Opening already counts as a resize: the default size is stored before anything else happens.
    EXPECT_EQ (fixture.settings().getIntValue ("windowWidth"), 1130);
    EXPECT_EQ (fixture.settings().getIntValue ("windowHeight"), 683);

    for (auto size : { juce::Point<int> (900, 600), juce::Point<int> (1400, 1000) })
    {
        editor->setSize (size.x, size.y);
        EXPECT_EQ (fixture.settings().getIntValue ("windowWidth"), size.x);
        EXPECT_EQ (fixture.settings().getIntValue ("windowHeight"), size.y);

        // On disk, not only in memory.
        juce::PropertiesFile::Options options;
        // A second PropertiesFile reads the file when constructed, so it sees only what has really
        // been saved.
        juce::PropertiesFile reread (fixture.settings().getFile(), options);
        EXPECT_EQ (reread.getIntValue ("windowWidth"), size.x);
    }
}

TEST_F (EditorWindow, TabsAreTitledFromTheLocaleTable)
{
    auto editor = fixture.openEditor();
    auto resources = processor.getEditorSide().getResourceManager();
    ASSERT_NE (resources, nullptr);

    for (int i = 0; i < editor->getMainTabs()->getNumTabs(); ++i)
    {
        // The keys stand in tab order, and the words in them need not match the tab's name: the
        // third, tabs.surround, titles the Editor tab.
        const char* keys[] = { "$locales.tabs.overview", "$locales.tabs.presets", "$locales.tabs.surround",
                               "$locales.tabs.vortane", "$locales.tabs.controllers", "$locales.tabs.preferences" };
        const auto fallback = juce::StringArray ({ "Dashboard", "Presets", "Editor", "Modulators", "Controllers",
                                                   "Settings" })[i];
        EXPECT_EQ (editor->getMainTabs()->getTabNames()[i], editor->localise (keys[i], fallback));
    }

    // A key that is not in the table gives the fallback, and with no fallback the key itself, so a
    // missing text stays visible as its key.
    EXPECT_EQ (editor->localise ("$locales.no.such.key", "Fallback"), "Fallback");
    EXPECT_EQ (editor->localise ("$locales.no.such.key", {}), "$locales.no.such.key");
}

TEST_F (EditorWindow, TheTabBarBandTakesTheThemeColour)
{
    auto editor = fixture.openEditor();
    auto* resolver = testsupport::resourcesOf (processor).getPropertyResolver();
    ASSERT_NE (resolver, nullptr);
    EXPECT_EQ (editor->getTabBarBackgroundColour(), resolver->resolveColour ("$semantics.background.tab_bar"));
}

TEST_F (EditorWindow, APersistentTextReplacesTheOneShown)
{
    auto editor = fixture.openEditor();
    auto& overlay = *editor->getPersistentNotification();
    EXPECT_FALSE (overlay.hitTest (10, 10)) << "idle: clicks pass through";

    editor->showPersistentNotification ("First notice");
    const auto firstShown = overlay.showTimeMs;
    // Lets the millisecond clock move on, so that the second show time can be strictly greater
    // than the first.
    juce::Thread::sleep (5);
    overlay.alpha = 0.7f; // part-way faded in

    editor->showPersistentNotification ("Second notice\nwith a body");
    EXPECT_EQ (overlay.text, "Second notice\nwith a body");
    EXPECT_EQ (overlay.getLines(), juce::StringArray ({ "Second notice", "with a body" }));
    EXPECT_TRUE (overlay.active);
    EXPECT_TRUE (overlay.isVisible());
    // The message queue is not pumped here, so no timer tick can have raised the value again
    // before this exact comparison.
    EXPECT_EQ (overlay.alpha, 0.0f) << "the fade starts again";
    EXPECT_GT (overlay.showTimeMs, firstShown);
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_TRUE (overlay.hitTest (1, 1)) << "shown: every click is swallowed";

    const auto panel = overlay.getPanelBounds();
    EXPECT_EQ (panel.getCentreX(), editor->getWidth() / 2);
    // The close box is 24 square and lies 8 in from the top and right edges of the panel, hence
    // its left edge at right - 32.
    EXPECT_EQ (overlay.getCloseBounds(), juce::Rectangle<int> (panel.getRight() - 32, panel.getY() + 8, 24, 24));

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.active);
    EXPECT_FALSE (overlay.isVisible());
}

// An editor that is really on the desktop, for tests whose calls depend on isShowing(). The
// constructor waits up to two seconds for that, lets the calls posted by the first showing run,
// and only then clears the counters, so each test starts counting from zero.
struct ShownEditor : EditorWindow
{
    ShownEditor()
    {
        editor = fixture.openEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        testsupport::pumpMessagesUntil ([this] { return editor->isShowing(); }, 2000);
        testsupport::pumpMessagesFor (20);
        tabs.resumed = {};
    }

    ~ShownEditor() override
    {
        // A test may already have destroyed the editor, so the pointer can be null here.
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

TEST_F (ShownEditor, OnlyTheFourRefreshingTabsResumeWhenShown)
{
    ASSERT_TRUE (editor->isShowing());

    // Without a window manager nothing restores the window: the test posts the call itself.
    for (int id = 0; id < 6; ++id)
    {
        SCOPED_TRACE (id);
        tabs.resumed = {};
        editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex (id));
        // Called directly, so the count can be read at once. Switching the tab must not add a
        // resume of its own, or the count would be 2.
        editor->notifyCurrentTabShown();

        for (int other = 0; other < 6; ++other)
        {
            // The plain tabs offer a resume callback for all six ids, so it is the editor that
            // leaves out Presets (1) and Settings (5).
            const bool refreshes = id == 0 || id == 2 || id == 3 || id == 4;
            EXPECT_EQ (tabs.resumed[(size_t) other], other == id && refreshes ? 1 : 0) << other;
        }
    }
}

TEST_F (ShownEditor, BecomingVisiblePostsOneResumeAndAHiddenEditorNone)
{
    editor->getMainTabs()->setCurrentTabIndex (editor->findTabIndex (3));
    editor->setVisible (false);
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (tabs.resumed[3], 0);

    // The callback is posted to the message queue, so it can only arrive while messages are
    // pumped.
    editor->setVisible (true);
    EXPECT_EQ (tabs.resumed[3], 0) << "posted, not called at once";
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (tabs.resumed[3], 1);

    // A post still waiting when the editor goes does nothing later.
    editor->setVisible (false);
    editor->setVisible (true);
    editor->removeFromDesktop();
    // Destroyed between the post and its delivery. The counters belong to the base fixture and are
    // still there to show a late call.
    editor.reset();
    testsupport::pumpMessagesFor (30);
    EXPECT_EQ (tabs.resumed[3], 1);
}

TEST_F (EditorWindow, TheDisplayKernelRunsWhileAnEditorIsAttached)
{
    auto& registry = processor.getEditorSide().getDisplayConsumerRegistry();
    // The kernel belongs to the processor's side and exists without an editor. Attaching one
    // starts its timer, and destroying that editor must stop it and clear the pointer.
    EXPECT_FALSE (registry.getKernel().isRunning());

    {
        auto editor = fixture.openEditor();
        EXPECT_EQ (registry.getAttachedEditor(), editor.get());
        EXPECT_TRUE (registry.getKernel().isRunning());
        EXPECT_EQ (registry.getKernel().getTimerPeriodMs(), 16);
    }

    EXPECT_EQ (registry.getAttachedEditor(), nullptr);
    EXPECT_FALSE (registry.getKernel().isRunning());
}

TEST_F (EditorWindow, ClosingOneEditorLeavesTheReadOutsOfAnother)
{
    // A second processor is needed to have two editors open together. Both use the one
    // ValueDisplayRegistry, so closing one must remove its own overlay and no other.
    ProcessorInFreshHome second;
    auto closing = fixture.openEditor();
    auto staying = second.openEditor();
    ASSERT_NE (staying->getValueDisplayOverlay(), nullptr);

    // The last argument is the component the read-out belongs to, and it decides which editor's
    // overlay receives the entry.
    ValueDisplayRegistry::instance().show ("kept", "0.50", { 10, 10 }, {}, {}, {}, 0, staying.get());
    ValueDisplayRegistry::instance().show ("gone", "0.25", { 10, 10 }, {}, {}, {}, 0, closing.get());
    ASSERT_EQ (closing->getValueDisplayOverlay()->getEntries().count ("gone"), 1u);

    closing.reset();
    EXPECT_EQ (staying->getValueDisplayOverlay()->getEntries().count ("kept"), 1u);
    EXPECT_EQ (ValueDisplayRegistry::instance().findOverlayFor (staying.get()), staying->getValueDisplayOverlay());
    // With no component given, the lookup falls back to an overlay that is still registered, and
    // only the staying editor has one left.
    EXPECT_EQ (ValueDisplayRegistry::instance().findOverlayFor (nullptr), staying->getValueDisplayOverlay());
}

TEST_F (EditorWindow, AReopenedEditorKeepsTheResourcesTheProcessorHolds)
{
    auto resources = processor.getEditorSide().getResourceManager();
    ASSERT_NE (resources, nullptr);
    // Opens and closes one editor first, so that the resolver noted below is the one left after a
    // complete editor lifetime.
    fixture.openEditor().reset();
    auto* resolver = resources->getPropertyResolver();
    ASSERT_NE (resolver, nullptr);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto editor = fixture.openEditor();
    EXPECT_EQ (resources->getPropertyResolver(), resolver) << "nothing was loaded again";
    // The time is recorded in the test report only and has no limit. The check is that the
    // resolver pointer stays the same.
    RecordProperty ("reopen_ms", juce::String (juce::Time::getMillisecondCounterHiRes() - start, 1).toStdString());
}

TEST_F (EditorWindow, TheEditorAnswersTheProcessorsMessagesAndStopsWhenGone)
{
    auto editor = fixture.openEditor();
    ASSERT_TRUE (processor.fileLoadMessageCallback);

    processor.fileLoadMessageCallback ("Load Failed", "The file is not audio.");
    auto* dialog = editor->getMessageDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Load Failed");
    EXPECT_EQ (dialog->getMessageLabel().getText(), "The file is not audio.");

    editor.reset();
    // The callback must be emptied when the editor goes, because the processor lives on and could
    // otherwise call into a destroyed window.
    EXPECT_FALSE (processor.fileLoadMessageCallback);
}

TEST_F (EditorWindow, KeyboardNotesComeFromTheLayerNoteParameters)
{
    auto set = [this] (int layer, int note)
    {
        auto* p = processor.getParameters().getParameter ("midi_note_" + juce::String (layer));
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) note));
    };

    // The values are set before the editor is opened, so the editor has to read the parameters
    // while it is being built. Layers count from 1 and the list from 0, so layer 3 is notes[2]. A
    // note of -1 is passed through unchanged, and 0 is a note like any other.
    set (1, 72);
    set (3, -1);
    set (8, 0);

    auto editor = fixture.openEditor();
    const auto& notes = editor->getKeyboardNotes();
    ASSERT_EQ (notes.size(), 8u);
    EXPECT_EQ (notes[0], 72);
    EXPECT_EQ (notes[2], -1);
    EXPECT_EQ (notes[7], 0);
}
} // namespace

namespace editorwindowtest
{
/** The program's own tabs: the band right of the last tab is drawn as the user sees it, over
    whichever page is shown. */
TEST (EditorBand, RightOfTheLastTabTheBandIsThirtyTwoRowsOfOneColourAtEveryZoom)
{
    for (const auto zoom : { 1.0f, 1.5f })
    for (const bool tinted : { false, true })
    {
        ProcessorInFreshHome fixture;
        if (tinted)
        {
            // The tint is set before the editor opens, so the first picture is already drawn with
            // it.
            fixture.processor.applyTintPreset (juce::Colour (0xffcc3344));
            fixture.processor.setTintEnabled (true);
        }
        auto editor = fixture.openEditor();
        editor->setUiZoom (zoom);
        auto& tabs = *editor->getMainTabs();
        for (int index = 0; index < tabs.getNumTabs(); ++index)
        {
            SCOPED_TRACE ("zoom " + juce::String (zoom) + (tinted ? ", tinted" : "") + ", tab " + tabs.getTabNames()[index]);
            tabs.setCurrentTabIndex (index);
            auto& bar = tabs.getTabbedButtonBar();
            auto* last = bar.getTabButton (bar.getNumTabs() - 1);
            ASSERT_NE (last, nullptr);
            // getLocalArea includes the zoom, so x is in window pixels, ten to the right of the
            // last tab. The check below makes sure that this column still lies inside the window.
            const auto x = editor->getLocalArea (last, last->getLocalBounds()).getRight() + 10;
            ASSERT_LT (x, editor->getWidth());

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto band = editor->tabBarBandColour();
            // The band starts directly below the 42 rows of the toolbar and is 32 rows high, both
            // multiplied by the zoom: rows 42 to 73 at 1.0, and 63 to 110 at 1.5.
            const auto top = juce::roundToInt (42.0f * zoom), rows = juce::roundToInt (32.0f * zoom);
            for (int y = top; y < top + rows; ++y)
                ASSERT_EQ (image.getPixelAt (x, y), band) << "row " << y - top << " of the band is "
                                                          << image.getPixelAt (x, y).toDisplayString (true) << ", not "
                                                          << band.toDisplayString (true);
        }
    }
}
} // namespace editorwindowtest
