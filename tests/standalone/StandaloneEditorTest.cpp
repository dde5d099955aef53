#include "standalone/CustomStandaloneFilterApp.h"

#include "RealXInput.h"
#include "StandaloneEditorSupport.h"
#include "StandaloneTestSupport.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "standalone/platform/CommandLineArguments.h"
#include "support/ComponentSearch.h"
#include "support/OwnDisplay.h"
#include "support/TestSupport.h"
#include "ui/editor/AboutDialog.h"
#include "ui/editor/ApplicationToolbarComponent.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/DisplayConsumerRegistry.h"
#include "ui/editor/LevelMeter.h"
#include "ui/editor/ProgressDialog.h"
#include "ui/resources/ColourTint.h"
#include "ui/resources/TintSettings.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/WidgetStateMemory.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace standaloneeditortest
{
using standalonetest::findEditor;
using standalonetest::firstRunOf;
using standalonetest::QuitCountingApp;
using standalonetest::startWithEditor;

struct StandaloneEditor : testing::Test
{
    StandaloneEditor()
    {
        const char* argv[] = { "fellmoor", "--automation" };
        storeCommandLineArguments (2, argv);
        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }

    ~StandaloneEditor() override { storeCommandLineArguments (0, nullptr); }

    juce::File pluginSettings() const
    {
        return home.get().getChildFile ("TarnwickPlugins/Fellmoor/System/CorvaneUserPaths.settings");
    }

    testsupport::ScopedUserDataFolder home;
    editortest::ScopedPlainTabs tabs;
};

TEST_F (StandaloneEditor, OpensAtItsDefaultSizeDrawsTheTabBandAndStoresTheWindowOnClose)
{
    struct Case
    {
        float zoom;
        int bandTop, bandRows;
        const char* png;
    };

    // The band starts one pixel above the tab bar under the 42-pixel toolbar and runs behind
    // the 30-pixel bar; the tab content below it covers the pixel under the bar. The search
    // starts below the toolbar, whose own background may have the band's colour.
    const Case cases[] = {
        { 1.0f, 42, 31, "standalone-editor.png" },
        { 1.5f, 63, 46, "standalone-editor-zoom-1.5.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);

        if (c.zoom != 1.0f)
        {
            juce::PropertiesFile settings (pluginSettings(), {});
            settings.setValue ("uiZoomFactor", c.zoom);
            ASSERT_TRUE (settings.saveIfNeeded());
        }

        QuitCountingApp app;
        app.initialise ({});
        auto* window = app.getMainWindow();
        ASSERT_NE (window, nullptr);
        standalonetest::pumpMessagesFor (100);

        auto* editor = findEditor (*window);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1130);
        EXPECT_EQ (editor->getHeight(), 683);
        EXPECT_FLOAT_EQ (editor->getZoomFactor(), c.zoom);

        const auto editorInWindow = window->getLocalArea (editor, editor->getLocalBounds());
        EXPECT_GE (editorInWindow.getY(), window->getTitleBarHeight()) << "below the title bar";

        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (c.png);
        png.deleteFile();
        {
            juce::FileOutputStream out (png);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());
        const auto& tint = processor.getEditorSide().getTintState();
        const auto band = tintColour (editor->getTabBarBackgroundColour(), juce::Colour (tint.colour), tint.amount);
        ASSERT_NE (band, juce::Colour (0xff555555)) << "the band must differ from the tab content";

        // A column right of the tab buttons, clear of the resize corner.
        const auto column = editorInWindow.getRight() - 40;
        const auto belowToolbar = editorInWindow.getY() + c.bandTop;
        const auto run = firstRunOf (image, band, column, belowToolbar);
        EXPECT_EQ (run.getStart(), 0) << png.getFullPathName();
        EXPECT_GE (run.getLength(), c.bandRows);
        EXPECT_LE (run.getLength(), c.bandRows + 2);

        // Fresh settings open the Editor tab; closing stores it with the window size.
        EXPECT_EQ (editor->getMainTabs()->getCurrentTabIndex(), editor->findTabIndex ((int) MainTabId::editor));

        window->closeButtonPressed();
        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
        standalonetest::pumpMessagesFor (50);
        app.shutdown();

        juce::PropertiesFile saved (pluginSettings(), {});
        EXPECT_EQ (saved.getIntValue ("windowWidth"), 1130);
        EXPECT_EQ (saved.getIntValue ("windowHeight"), 683);
        EXPECT_EQ (saved.getIntValue ("selectedMainTab", -1), (int) MainTabId::editor);

        juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
    }
}

TEST_F (StandaloneEditor, ShowsTheToolbarFromTheShippedLayoutLatchesPlayAndOffersTheAudioMidiEntry)
{
    // As in a new process: no Play latch remembered.
    WidgetStateMemory::instance().writeBool ("application_toolbar_container.toolbar_play", false);

    QuitCountingApp app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    standalonetest::pumpMessagesFor (100);

    auto* editor = findEditor (*window);
    ASSERT_NE (editor, nullptr);
    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (toolbar->getRootWidget(), nullptr);

    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());

    // Exactly one test note was queued by the first build.
    ASSERT_NE (toolbar->getPlayButton(), nullptr);
    EXPECT_TRUE (toolbar->getPlayButton()->isLatched());
    std::vector<juce::MidiMessage> queued;
    processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { queued.push_back (m); });
    // The audio device (when there is one) may already have taken it into a block.
    if (! queued.empty())
    {
        ASSERT_EQ (queued.size(), 1u);
        EXPECT_TRUE (queued[0].isNoteOn());
        EXPECT_EQ (queued[0].getNoteNumber(), 60);
        EXPECT_EQ (queued[0].getChannel(), 1);
        EXPECT_EQ (queued[0].getVelocity(), (juce::uint8) juce::MidiMessage::floatValueToMidiByte (0.8f));
    }
    EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());

    const auto editorInWindow = window->getLocalArea (editor, editor->getLocalBounds());
    const auto toolbarInWindow = window->getLocalArea (toolbar, toolbar->getLocalBounds());
    EXPECT_EQ (toolbarInWindow.getY(), editorInWindow.getY());
    EXPECT_EQ (toolbarInWindow.getX(), editorInWindow.getX());
    EXPECT_EQ (toolbarInWindow.getWidth(), editorInWindow.getWidth());

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("standalone-toolbar.png");
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // In the picture: the toolbar's background at its top and bottom rows at both ends of
    // the editor, and the buttons inside its 42 rows.
    const auto& tint = processor.getEditorSide().getTintState();
    const auto background = tintColour (toolbar->getBackgroundColour(), juce::Colour (tint.colour), tint.amount);
    EXPECT_EQ (toolbarInWindow.getHeight(), 42);
    for (auto x : { editorInWindow.getX() + 2, editorInWindow.getRight() - 3 })
        for (auto row : { 0, 41 })
            EXPECT_EQ (image.getPixelAt (x, editorInWindow.getY() + row), background) << x << ", " << row;

    // Something is drawn inside the strip: the Play button's latched fill.
    const auto play = window->getLocalArea (toolbar->getPlayButton(), toolbar->getPlayButton()->getLocalBounds());
    EXPECT_EQ (play.getHeight(), 30);
    EXPECT_GE (play.getY() - editorInWindow.getY(), 6);
    EXPECT_LE (play.getBottom() - editorInWindow.getY(), 36);
    EXPECT_EQ (image.getPixelAt (play.getX() + 3, play.getCentreY()), juce::Colour (0xff3b82f6))
        << "latched Play in the accent colour";

    // The standalone menu.
    juce::StringArray texts;
    const auto menu = toolbar->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? "-" : it.getItem().text);
    juce::StringArray expected;
    for (auto* t : { "Audio/MIDI Options\xe2\x80\xa6", "-", "Language", "Theme", "UI Zoom", "-", "Help\xe2\x80\xa6",
                     "Check For Updates\xe2\x80\xa6", "About\xe2\x80\xa6" })
        expected.add (juce::String::fromUTF8 (t));
    EXPECT_EQ (texts, expected) << texts.joinIntoString ("|");

    // Stop: unlatched, the setting stored off.
    toolbar->stop();
    EXPECT_FALSE (toolbar->getPlayButton()->isLatched());
    EXPECT_FALSE (processor.getMidiInputs().isToolbarPlayActive());

    window->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();

    juce::PropertiesFile saved (pluginSettings(), {});
    EXPECT_FALSE (saved.getBoolValue ("toolbarPlayEnabled", true));
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}

TEST_F (StandaloneEditor, ShowsTheLevelMeterAndTheMidiLightWhichANoteOnLights)
{
    QuitCountingApp app;
    testsupport::StderrCapture capture;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    standalonetest::pumpMessagesFor (100);
    const auto written = capture.finish();
    EXPECT_EQ (written.find ("Failed to create component"), std::string::npos) << written;

    auto* editor = findEditor (*window);
    ASSERT_NE (editor, nullptr);
    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());

    // Without an audio device (as in CI) nothing runs blocks, so the test runs them as the
    // device would. The first block may announce the output layout, which rebuilds the toolbar.
    auto& deviceManager = window->getPluginHolder()->deviceManager;
    const bool deviceRuns = deviceManager.getCurrentAudioDevice() != nullptr
                            && deviceManager.getCurrentAudioDevice()->isPlaying();
    const auto runBlock = [&]
    {
        if (deviceRuns)
            return;
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    };
    if (! deviceRuns)
        processor.prepareToPlay (48000.0, 256);
    runBlock();
    standalonetest::pumpMessagesFor (100);

    auto* meter = testsupport::findChild<LevelMeter> (*toolbar);
    auto* light = testsupport::findChild<MidiActivityIndicator> (*toolbar);
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (light, nullptr);
    // The latched Play's test note may have flashed it already: let that fade first.
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return light->getAcceptedLevel() == 0.0f; }, 2000));

    // Stereo out: two bars.
    const auto meterInWindow = window->getLocalArea (meter, meter->getLocalBounds());
    const auto lightInWindow = window->getLocalArea (light, light->getLocalBounds());
    EXPECT_EQ (meter->getChannelCount(), 2);
    EXPECT_EQ (meterInWindow.getWidth(), 18);
    EXPECT_EQ (meterInWindow.getHeight(), 24);
    EXPECT_EQ (lightInWindow.getWidth(), 20);
    EXPECT_EQ (lightInWindow.getHeight(), 20);
    EXPECT_TRUE (light->isShowing());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // A note-on on channel 1 through the program's own keyboard queue.
    processor.queueMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    runBlock();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return light->getAcceptedLevel() > 0.0f; }, 1000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LE (elapsed, 100.0) << "lit within 100 ms";

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("standalone-toolbar-displays.png");
    ASSERT_TRUE (standalonetest::writePng (image, png)) << png.getFullPathName();

    // The light's centre in the accepted green; the gap between the meter's bars black.
    const auto centre = image.getPixelAt (lightInWindow.getCentreX(), lightInWindow.getCentreY());
    EXPECT_GT ((int) centre.getGreen(), (int) centre.getRed() + 40) << centre.toDisplayString (true);
    EXPECT_EQ (image.getPixelAt (meterInWindow.getX() + 8, meterInWindow.getY() + 1), meter->getBarBackgroundColour());

    processor.queueMidiMessage (juce::MidiMessage::noteOff (1, 64));
    runBlock();

    window->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}
} // namespace

namespace standaloneeditortest
{
TEST_F (StandaloneEditor, AStartWithTheShippedResourcesResolvesEveryReference)
{
    QuitCountingApp app;
    testsupport::StderrCapture capture;
    app.initialise ({});
    ASSERT_NE (app.getMainWindow(), nullptr);
    standalonetest::pumpMessagesFor (100);
    auto* editor = findEditor (*app.getMainWindow());
    ASSERT_NE (editor, nullptr);
    // The read-out defaults are read on first use, not at the start.
    editor->getToolbar()->getRootWidget()->showValueDisplay ("check", {});
    const auto written = capture.finish();
    EXPECT_EQ (written.find ("Failed to resolve reference"), std::string::npos) << written;

    app.getMainWindow()->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}

TEST_F (StandaloneEditor, PanelsTakeTheKeysAsSoonAsTheyAppearAndGiveThemBack)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();

    QuitCountingApp app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    standalonetest::pumpMessagesFor (100);
    auto* editor = findEditor (*window);
    ASSERT_NE (editor, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& processor = dynamic_cast<CorvaneAudioProcessor&> (*window->getAudioProcessor());

    // A key goes where the user would type it: to the focused component, through the window.
    const auto press = [&] (int code) { peer->handleKeyPress (juce::KeyPress (code)); };

    juce::TextEditor field;
    field.setBounds (0, 0, 50, 20);
    editor->addAndMakeVisible (field);

    // The window gets the X focus asynchronously after it is shown or the editor hidden.
    const auto focusField = [&]
    {
        return standalonetest::pumpMessagesUntil ([&]
        {
            if (! field.hasKeyboardFocus (false))
                field.grabKeyboardFocus();

            return field.hasKeyboardFocus (false);
        }, 10000);
    };

    ASSERT_TRUE (focusField());

    editor->showAbout();
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (editor->getAboutDialog()->isVisible()) << "Escape right after the About panel appears";
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the focus goes back where it was";

    // A panel shown while the editor is not on screen takes the keys once it is.
    editor->setVisible (false);
    editor->showResourceError ("Failed to load UI resources.");
    editor->setVisible (true);
    press (juce::KeyPress::returnKey);
    EXPECT_FALSE (editor->getMessageDialog()->isVisible()) << "Return closes the resource-error panel";

    // Hiding the editor took the focus away.
    ASSERT_TRUE (focusField());

    int cancels = 0;
    ProgressDialog cancellable (processor, "Please Wait", "Working");
    cancellable.setCancelButton ("Cancel", [&] { ++cancels; cancellable.dismiss(); });
    cancellable.show (editor);
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (cancels, 1) << "Escape cancels a cancellable progress panel";
    EXPECT_TRUE (field.hasKeyboardFocus (false));

    ProgressDialog plain (processor, "Please Wait", "Working");
    plain.show (editor);
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "a panel without keys leaves the focus alone";
    plain.dismiss();

    editor->removeChildComponent (&field);
    window->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}

/** A left click through a window's peer, at a point of that window. */
void clickThrough (juce::Component& window, juce::Point<int> at)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto p = at.toFloat();
    const auto t = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, t);
    peer->handleMouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, t + 1);
    peer->handleMouseEvent (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, t + 5);
}

/** The window on the screen that is none of the given ones (a menu, a dialog), or null. */
juce::Component* otherWindow (std::initializer_list<const juce::Component*> known)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->isShowing() && std::find (known.begin(), known.end(), c) == known.end())
            return c;
    return nullptr;
}

TEST_F (StandaloneEditor, TheAboutPanelChosenFromTheMenuTakesTheKeysAtOnce)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();

    QuitCountingApp app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    standalonetest::pumpMessagesFor (100);
    auto* editor = findEditor (*window);
    ASSERT_NE (editor, nullptr);
    auto* burger = editor->getToolbar() != nullptr ? editor->getToolbar()->getBurgerButton() : nullptr;
    ASSERT_NE (burger, nullptr);

    clickThrough (*window, window->getLocalArea (burger, burger->getLocalBounds()).getCentre());
    juce::Component* menu = nullptr;
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return (menu = otherWindow ({ window })) != nullptr; }));
    // "About…" is the menu's last item: up from nothing, then Return, typed into the window.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&]
    {
        return editor->getAboutDialog() != nullptr && editor->getAboutDialog()->isShowing();
    }));

    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (editor->getAboutDialog()->isVisible()) << "Return right after the About panel appears";

    window->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}

// The X server had its input focus elsewhere (on a dialog that has closed, another program's
// window). The click on the menu button gives it back to the window, the click on the menu
// item gives it to the menu's window, and it comes back as the panel shows: the window then
// puts back the focus it remembers, which must not take the keys from the panel. Clicks and
// keys go through the X server.
TEST_F (StandaloneEditor, ThePanelChosenWithTheMouseKeepsTheKeysWhenTheWindowGetsTheXFocusBack)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();
    realxinput::Input input;
    ASSERT_TRUE (input.isOpen()) << "no X display with XTest";

    QuitCountingApp app;
    auto* editor = startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    auto* burger = editor->getToolbar() != nullptr ? editor->getToolbar()->getBurgerButton() : nullptr;
    ASSERT_NE (burger, nullptr);
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return window->isShowing() && window->getPeer()->isFocused(); }));

    const auto clickOn = [&] (juce::Component& target)
    {
        input.movePointer (target.getScreenBounds().getCentre());
        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return target.isMouseOver (true); }));
        input.pressButton();
        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return target.isMouseButtonDown (true); }));
        input.releaseButton();
        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return ! target.isMouseButtonDown (true); }));
    };

    auto* newPreset = editor->getToolbar()->getNewPresetButton();
    ASSERT_NE (newPreset, nullptr);

    struct Case
    {
        const char* item;
        int fromTheEnd; // the menu's items, counted up from its last; below 0: no menu
        unsigned long key;
        std::function<juce::Component*()> panel;
    };

    const Case cases[] = {
        { "About", 0, XK_Return, [&] { return static_cast<juce::Component*> (editor->getAboutDialog()); } },
        // The update check shows its progress panel first, then its result.
        { "Check For Updates", 1, XK_Escape, [&] { return static_cast<juce::Component*> (editor->getMessageDialog()); } },
        // New Preset asks first when something changed; only the click on it moves the X focus.
        { "New Preset", -1, XK_Escape, [&] { return static_cast<juce::Component*> (editor->getToolbar()->getNewPresetDialog()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        input.focusRoot();
        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return ! window->getPeer()->isFocused(); }));

        if (c.fromTheEnd < 0)
        {
            if (auto* presets = editor->getAuditionManager()) // none without the presets tab: it always asks
                presets->markPresetModified();
            clickOn (*newPreset);
        }
        else
        {
            clickOn (*burger);
            juce::Component* menu = nullptr;
            ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return (menu = otherWindow ({ window })) != nullptr; }));
            const auto shownAt = juce::Time::getMillisecondCounter();

            std::vector<juce::Component*> items;
            for (auto* item : menu->getChildren())
                if (item->isVisible())
                    items.push_back (item);
            std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() > b->getY(); });
            ASSERT_GT ((int) items.size(), c.fromTheEnd);

            // The framework's menu takes no release in its first 250 ms as a choice.
            ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; }));
            clickOn (*items[(size_t) c.fromTheEnd]);
        }

        ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&]
        {
            return c.panel() != nullptr && c.panel()->isShowing() && otherWindow ({ window }) == nullptr
                && window->getPeer()->isFocused();
        }));
        // The server queues the window's focus-in before this key: both reach it in one pass.
        input.pressKey (c.key);
        EXPECT_TRUE (standalonetest::pumpMessagesUntil ([&] { return c.panel() == nullptr || ! c.panel()->isVisible(); }))
            << "the key right after the panel appears";
    }

    window->closeButtonPressed();
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return app.quits > 0; }));
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();
}

// Without an audio output the program opens its settings dialog by itself, over the start-up
// notice: Escape closes that dialog first, and the notice has the keys once it has gone.
TEST (StandaloneStartupNotification, TheNoticeHasTheKeysOnceTheSettingsDialogInFrontOfItCloses)
{
    FELLMOOR_SKIP_UNLESS_OWN_DISPLAY();

    testsupport::ScopedUserDataFolder home;
    editortest::ScopedPlainTabs tabs;
    const char* argv[] = { "fellmoor", "--notify", "Tuning check\nSecond line" };
    storeCommandLineArguments (3, argv);
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();

    QuitCountingApp app;
    auto* editor = startWithEditor (app);
    ASSERT_NE (editor, nullptr);
    auto* window = app.getMainWindow();
    auto& notice = *editor->getPersistentNotification();

    juce::Component* dialog = nullptr;
    if (! standalonetest::pumpMessagesUntil ([&] { return notice.active && (dialog = otherWindow ({ window })) != nullptr; }, 5000))
    {
        app.systemRequestedQuit();
        standalonetest::pumpMessagesFor (50);
        app.shutdown();
        storeCommandLineArguments (0, nullptr);
        GTEST_SKIP() << "an audio output is open here: the settings dialog does not open by itself";
    }

    dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return otherWindow ({ window }) == nullptr; }));
    EXPECT_TRUE (standalonetest::pumpMessagesUntil ([&] { return notice.hasKeyboardFocus (false); }, 3000))
        << "the notice takes the keys back";

    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (notice.active) << "Escape dismisses the notice";

    // Clicks reach the tabs again.
    auto& bar = editor->getMainTabs()->getTabbedButtonBar();
    const auto other = bar.getCurrentTabIndex() == 0 ? 1 : 0;
    auto* button = bar.getTabButton (other);
    clickThrough (*window, window->getLocalArea (button, button->getLocalBounds()).getCentre());
    EXPECT_EQ (bar.getCurrentTabIndex(), other);

    app.systemRequestedQuit();
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    storeCommandLineArguments (0, nullptr);
}

TEST (StandaloneStartupNotification, TheNotifyTextIsShownOnceTheEditorExists)
{
    testsupport::ScopedUserDataFolder home;
    const char* argv[] = { "fellmoor", "--automation", "--notify", "Render finished\nAll layers saved" };
    storeCommandLineArguments (4, argv);
    juce::CustomStandaloneFilterWindow::resetCloseRequestForTests();

    QuitCountingApp app;
    auto* editor = startWithEditor (app);
    ASSERT_NE (editor, nullptr);

    auto& overlay = *editor->getPersistentNotification();
    EXPECT_FALSE (overlay.active) << "posted, not shown from the constructor";

    ASSERT_TRUE (standalonetest::pumpMessagesUntil ([&] { return overlay.active; }, 2000));
    EXPECT_EQ (overlay.text, "Render finished\nAll layers saved");
    EXPECT_EQ (overlay.getLines().size(), 2);

    app.systemRequestedQuit();
    standalonetest::pumpMessagesFor (50);
    app.shutdown();
    storeCommandLineArguments (0, nullptr);
}
} // namespace
