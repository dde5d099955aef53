#include "EditorTestSupport.h"
#include "common/ProductFolders.h"
#include "persistence/MidiLearnMappingFile.h"
#include "ui/editor/MidiLearnMenus.h"
#include "ui/editor/PreferencesTabComponent.h"
#include "ui/editor/TintColourSelector.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/ControlTestSupport.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/widgets/ToggleWidget.h"
#include "processor/ThemeTint.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
using editortest::ProcessorInFreshHome;
using testsupport::pointerAt;

/** Answers file dialogs from a queue (an empty file cancels) and records what was asked. */
struct ScriptedFileDialogs
{
    // Keeps the launcher in force before the body replaces it. The new one captures this object,
    // so no dialog may be launched through it after the destructor has run.
    ScriptedFileDialogs() : previous (filedialogs::launcher())
    {
        filedialogs::launcher() = [this] (juce::FileChooser&, const filedialogs::Request& request,
                                          filedialogs::Completion done)
        {
            asked.push_back (request);
            // With nothing queued the answer is an empty file, so a test that expects a cancel
            // just leaves the queue empty.
            const auto answer = answers.empty() ? juce::File() : answers.front();
            if (! answers.empty())
                answers.pop_front();
            // The answer is posted, not given inside the launch call, so the caller returns first
            // and a test must pump messages to see the result. The lambda holds its own copies, so
            // the post does not depend on this object still existing.
            juce::MessageManager::callAsync ([done, answer] { done (answer); });
        };
    }

    ~ScriptedFileDialogs() { filedialogs::launcher() = previous; }

    filedialogs::Launcher previous;
    std::deque<juce::File> answers;
    std::vector<filedialogs::Request> asked;
};

/** Chooses an item of every MIDI-learn menu that opens, and keeps the menu's items. */
struct ScriptedMenus
{
    // The menu's result is handled inside the presenter call, without a trip through the message
    // queue, so the choice must be set before the menu is opened.
    ScriptedMenus() : previous (midiLearnMenuPresenter())
    {
        midiLearnMenuPresenter() = [this] (MidiLearnMenu built, juce::Component*)
        {
            // Holds the latest menu only, with separators left out.
            items.clear();
            for (juce::PopupMenu::MenuItemIterator it (built.menu); it.next();)
                if (! it.getItem().isSeparator)
                    items.add (it.getItem().text);
            ++shown;
            if (built.handleResult)
                built.handleResult (choice);
        };
    }

    ~ScriptedMenus() { midiLearnMenuPresenter() = previous; }

    MidiLearnMenuPresenter previous;
    // 0 is what a JUCE menu reports when it is dismissed without a choice.
    int choice = 0;
    int shown = 0;
    juce::StringArray items;
};

juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // Passing false keeps the component's own alpha in the picture.
    c.paintEntireComponent (g, false);
    return image;
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile (name);
    // A FileOutputStream on an existing file starts at its end, so without this a second run would
    // append to the old picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

struct SettingsTab : testing::Test
{
    /** The editor at its default size with "Settings" current. */
    PreferencesTabComponent& openSettings()
    {
        // Kept in the fixture, since the returned tab belongs to the editor and is valid only
        // while the editor lives.
        editor = fixture.openEditor();
        editor->setSize (1130, 683);
        // Gives the editor a native window, without which its children would not count as showing.
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* tabs = editor->getMainTabs();
        const auto index = editor->findTabIndex ((int) MainTabId::settings);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_GE (index, 0);
        tabs->setCurrentTabIndex (index);
        testsupport::pumpMessagesFor (50);
        auto* tab = dynamic_cast<PreferencesTabComponent*> (editor->getTab ((int) MainTabId::settings));
        EXPECT_NE (tab, nullptr);
        return *tab;
    }

    WidgetWireRegistry& wires() { return editor->getWireRegistry(); }
    float parameter (const char* id) { return processor.getParameters().getParameter (id)->getValue(); }
    juce::File settingsFile() { return fixture.settings().getFile(); }

    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;
    // Declared last so that it is destroyed first: an editor must go before its processor.
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (SettingsTab, TogglesShowTheStoredPreferencesAndBuildingWritesNone)
{
    // Stored values that differ from the toggles' own defaults; allpass left absent.
    fixture.settings().setValue ("autoMonitorEnabled", true);
    fixture.settings().setValue ("recordLatchingEnabled", false);
    // Puts the two values on disk now, so the later look at the file's text does not depend on a
    // delayed save.
    fixture.settings().saveIfNeeded();

    auto& tab = openSettings();
    ASSERT_NE (tab.getRootWidget(), nullptr);


    auto* autoMonitor = findToggleWidget (wires(), "pref_auto_monitor_toggle");
    auto* latching = findToggleWidget (wires(), "pref_record_latching_toggle");
    auto* allpass = findToggleWidget (wires(), "pref_allpass_toggle");
    ASSERT_NE (autoMonitor, nullptr);
    ASSERT_NE (latching, nullptr);
    ASSERT_NE (allpass, nullptr);
    EXPECT_TRUE (autoMonitor->getToggleState());
    EXPECT_FALSE (latching->getToggleState());
    EXPECT_FALSE (allpass->getToggleState());

    for (auto* wire : { "pref_tint_enable_btn" })
        EXPECT_NE (findButtonWidget (wires(), wire), nullptr) << wire;
    for (auto* wire : { "pref_master_transpose_dial", "pref_master_fine_tune_dial", "pref_master_vol_dial" })
        EXPECT_NE (findDialWidget (wires(), wire), nullptr) << wire;
    EXPECT_NE (tab.getColourPicker(), nullptr);
    EXPECT_TRUE (wires().find ("pref_surround_standard_control")->isVisible());

    // The toggle shows "off" for a missing key, yet the key has to stay missing: setting up the
    // toggle must not count as a user's choice.
    EXPECT_FALSE (fixture.settings().containsKey ("allpassEnabled")) << "building wrote the allpass preference";
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("autoMonitorEnabled"));
    // The fallback is true, so false can only come from the stored value.
    EXPECT_EQ (fixture.settings().getBoolValue ("recordLatchingEnabled", true), false);

    // A click writes its key and saves the file at once; allpass also reaches the engine.
    allpass->mouseDown (pointerAt (*allpass, 2, 7));
    // A click is a press and a release at the same spot; the state is checked after both.
    allpass->mouseUp (pointerAt (*allpass, 2, 7));
    EXPECT_TRUE (allpass->getToggleState());
    EXPECT_TRUE (processor.isAllpassEnabled());
    // A new PropertiesFile reads the file from disk, so this passes only if the click saved it and
    // did not merely change the settings in memory.
    EXPECT_TRUE (juce::PropertiesFile (settingsFile(), juce::PropertiesFile::Options()).getBoolValue ("allpassEnabled", false));

    latching->mouseDown (pointerAt (*latching, 2, 7));
    latching->mouseUp (pointerAt (*latching, 2, 7));
    EXPECT_TRUE (juce::PropertiesFile (settingsFile(), juce::PropertiesFile::Options()).getBoolValue ("recordLatchingEnabled", false));
}

TEST_F (SettingsTab, TheSurroundStandardToggleChangesTheParameterForTheHost)
{
    auto& tab = openSettings();
    auto* toggle = tab.getSurroundStandardToggle();
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getBoundParameterId(), "surround_standard");

    // Stands in for the host and records each parameter change the processor announces, as index
    // and normalised value.
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> heard;
    } host;
    processor.addListener (&host);

    auto* parameter = processor.getParameters().getParameter ("surround_standard");
    const auto startedOn = parameter->getValue() >= 0.5f;
    EXPECT_EQ (toggle->getToggleState(), startedOn);

    // Clicks the side that is not selected: x = 2 when the second option is on, x = 40 when the
    // first is. If the parameter starts at 0, the click at 40 takes it to 1, which reads "SMPTE".
    toggle->mouseDown (pointerAt (*toggle, startedOn ? 2.0f : 40.0f, 7));
    toggle->mouseUp (pointerAt (*toggle, startedOn ? 2.0f : 40.0f, 7));
    EXPECT_EQ (parameter->getValue() >= 0.5f, ! startedOn);
    EXPECT_EQ (parameter->getCurrentValueAsText(), startedOn ? "ITU" : "SMPTE");
    // Removed before the next ASSERT, which could leave the test early and destroy the listener
    // while it was still registered.
    processor.removeListener (&host);
    ASSERT_FALSE (host.heard.empty());
    EXPECT_EQ (host.heard.back().first, parameter->getParameterIndex());

    // And the host's change comes back to the toggle.
    parameter->setValueNotifyingHost (startedOn ? 1.0f : 0.0f);
    testsupport::pumpMessagesFor (100);
    EXPECT_EQ (toggle->getToggleState(), startedOn);
}

TEST_F (SettingsTab, WithTheTintOffThePickerIsDisabledAtThirtyPercentAndIgnoresTheMouse)
{
    // Done before the editor opens, so the checks below show that building the tab picks up an
    // existing tint.
    processor.applyTintPreset (juce::Colour::fromHSV (0.6f, 0.8f, 0.7f, 1.0f));
    processor.setTintEnabled (true);
    auto& tab = openSettings();
    auto* picker = tab.getColourPicker();
    ASSERT_NE (picker, nullptr);
    auto* tintButton = findButtonWidget (wires(), "pref_tint_enable_btn");
    ASSERT_NE (tintButton, nullptr);
    EXPECT_TRUE (tintButton->isLatched());
    EXPECT_TRUE (picker->isEnabled());
    EXPECT_EQ (picker->getCurrentColour(), processor.getThemeTint().getDerivedColour());

    // The renders cover the whole editor, so the picker's area is needed in editor coordinates.
    const auto area = editor->getLocalArea (picker, picker->getLocalBounds());

    tintButton->mouseDown (pointerAt (*tintButton, 5, 5));
    tintButton->mouseUp (pointerAt (*tintButton, 5, 5));
    testsupport::pumpMessagesFor (50);
    EXPECT_FALSE (processor.getThemeTint().isEnabled());
    EXPECT_LT (parameter ("tint_enabled"), 0.5f);

    EXPECT_FALSE (picker->isEnabled());
    EXPECT_NEAR (picker->getAlpha(), 0.3f, 0.01f);
    // Both start as true, so the false values below must come from the picker.
    bool clicksSelf = true, clicksChildren = true;
    picker->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);

    // Taken first, while the picker still has its dimmed alpha; the two reference renders below
    // change the picker's visibility and alpha.
    const auto dimmed = render (*editor);
    savePng (dimmed, "settings-tab-tint-off.png");

    // Where the picker draws, the dimmed pixel is 30 % of the way from what lies under it to the
    // picker drawn opaque (both in the tint-off colours).
    const auto dimAlpha = picker->getAlpha();
    // Hiding the picker exposes what lies under it.
    picker->setVisible (false);
    const auto under = render (*editor);
    picker->setVisible (true);
    picker->setAlpha (1.0f);
    const auto opaque = render (*editor);
    // Back to the dimmed alpha, so the later check for 1.0 proves that the button restored it.
    picker->setAlpha (dimAlpha);
    int checked = 0;
    for (int y = area.getY() + 2; y < area.getBottom() - 2; y += 7)
        for (int x = area.getX() + 2; x < area.getRight() - 2; x += 7)
        {
            const auto full = opaque.getPixelAt (x, y);
            const auto background = under.getPixelAt (x, y);
            // Skips pixels where picker and background are too alike to tell. With a summed
            // difference below 40, 30 % of it is under 12, the tolerance below, so such a pixel
            // would pass even if no picker were drawn.
            if (std::abs (full.getRed() - background.getRed()) + std::abs (full.getGreen() - background.getGreen())
                    + std::abs (full.getBlue() - background.getBlue()) < 40)
                continue;
            const auto seen = dimmed.getPixelAt (x, y);
            // For example, a channel at 40 below and 240 in the opaque picker should be seen at 40
            // + 0.3 * 200 = 100.
            const auto expected = background.interpolatedWith (full, 0.3f);
            EXPECT_NEAR (seen.getRed(), expected.getRed(), 12) << x << "," << y;
            EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 12) << x << "," << y;
            EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 12) << x << "," << y;
            ++checked;
        }
    // Keeps the loop from passing by skipping nearly everything.
    EXPECT_GT (checked, 20);

    // Switching it on restores the picker and loads the processor's tint colour into it.
    picker->setCurrentColour (juce::Colours::red, juce::dontSendNotification);
    tintButton->mouseDown (pointerAt (*tintButton, 5, 5));
    tintButton->mouseUp (pointerAt (*tintButton, 5, 5));
    EXPECT_TRUE (picker->isEnabled());
    EXPECT_FLOAT_EQ (picker->getAlpha(), 1.0f);
    picker->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_TRUE (clicksSelf && clicksChildren);
    EXPECT_EQ (picker->getCurrentColour(), processor.getThemeTint().getDerivedColour());
}

TEST_F (SettingsTab, PickerChangesWriteOnlyWhatTheUserMoved)
{
    processor.setTintEnabled (true);
    auto& tab = openSettings();
    auto* picker = tab.getColourPicker();
    ASSERT_NE (picker, nullptr);

    // Sets the three tint parameters in normalised form, as a host would, then lets the posted
    // updates arrive.
    auto setTint = [&] (float h, float s, float b)
    {
        for (auto [id, v] : { std::pair { "tint_hue", h }, { "tint_saturation", s }, { "tint_brightness", b } })
            processor.getParameters().getParameter (id)->setValueNotifyingHost (v);
        testsupport::pumpMessagesFor (100);
    };

    // Tint changes from elsewhere sync the picker; the change it then announces applies
    // nothing (applying would rewrite the parameters from the picker's 8-bit colour).
    setTint (0.9f, 0.1f, 0.2f);
    tab.syncPickerFromProcessor();
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (picker->getCurrentColour(), processor.getThemeTint().getDerivedColour());
    // One step of an 8-bit channel is about 0.004, far more than this comparison allows, so a
    // write-back from the picker's colour would normally show.
    EXPECT_FLOAT_EQ (parameter ("tint_hue"), 0.9f);
    EXPECT_FLOAT_EQ (parameter ("tint_saturation"), 0.1f);
    EXPECT_FLOAT_EQ (parameter ("tint_brightness"), 0.2f);

    struct Case
    {
        const char* what;
        juce::Colour from, to;
        // Which of the three parameters this move is expected to write.
        bool hue, saturation, brightness;
    };

    // The second row goes from hue 0 to 0.6 but must write saturation alone, because the colour it
    // leaves is grey and has no real hue. In the fourth row the hue jumps by 0.6 while saturation
    // only goes from 0.005 to 0.008, and nothing at all may be written.
    const Case cases[] = {
        { "grey to grey", juce::Colour::fromHSV (0.0f, 0.0f, 0.3f, 1.0f), juce::Colour::fromHSV (0.0f, 0.0f, 0.7f, 1.0f), false, false, true },
        { "grey to colour", juce::Colour::fromHSV (0.0f, 0.0f, 0.5f, 1.0f), juce::Colour::fromHSV (0.6f, 0.8f, 0.5f, 1.0f), false, true, false },
        { "hue only", juce::Colour::fromHSV (0.2f, 0.6f, 0.5f, 1.0f), juce::Colour::fromHSV (0.7f, 0.6f, 0.5f, 1.0f), true, false, false },
        { "tiny saturation moves no hue", juce::Colour::fromHSV (0.2f, 0.005f, 0.5f, 1.0f), juce::Colour::fromHSV (0.8f, 0.008f, 0.5f, 1.0f), false, false, false },
        { "brightness only", juce::Colour::fromHSV (0.4f, 0.5f, 0.3f, 1.0f), juce::Colour::fromHSV (0.4f, 0.5f, 0.8f, 1.0f), false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Start values that the moves do not aim at, so any write shows up as a difference below.
        setTint (0.123f, 0.456f, 0.789f);
        // Both the remembered and the shown colour are put at the start of the move, so that
        // nothing carries over from the row before. The silent set keeps this preparation from
        // writing parameters.
        picker->lastColour = c.from;
        picker->setCurrentColour (c.from, juce::dontSendNotification);

        // The user's drag: the picker's own change message.
        picker->setCurrentColour (c.to, juce::sendNotificationSync);
        testsupport::pumpMessagesFor (20);

        // Read back from the picker and not taken from the table, since the picker's own rounding
        // may shift the colour slightly.
        const auto to = picker->getCurrentColour();
        // Exact comparison on purpose: a parameter that was not moved must keep its value to the
        // last bit.
        EXPECT_EQ (parameter ("tint_hue") != 0.123f, c.hue);
        EXPECT_EQ (parameter ("tint_saturation") != 0.456f, c.saturation);
        EXPECT_EQ (parameter ("tint_brightness") != 0.789f, c.brightness);
        if (c.brightness)
            EXPECT_NEAR (parameter ("tint_brightness"), to.getBrightness(), 1e-6f);
    }
}

TEST_F (SettingsTab, AReloadWhileHiddenRebuildsWhenShownAndThePickerShowsTheTintAgain)
{
    auto& tab = openSettings();
    auto* firstPicker = tab.getColourPicker();
    ASSERT_NE (firstPicker, nullptr);

    // As when another tab is current.
    tab.setVisible (false);
    processor.notifyUiReloadListeners();
    testsupport::pumpMessagesFor (20);
    EXPECT_TRUE (tab.isRebuildPending());
    EXPECT_EQ (tab.getColourPicker(), firstPicker) << "nothing rebuilt while hidden";

    // Changes the tint between the reload request and the rebuild, so the new picker has to read
    // the present tint and not the one from the time of the request.
    processor.applyTintPreset (juce::Colour::fromHSV (0.55f, 0.7f, 0.6f, 1.0f));
    // The rebuild happens inside this call, as no messages are pumped before the checks. The first
    // picker's pointer must not be used from here on, so the tab is asked again.
    tab.setVisible (true);
    EXPECT_FALSE (tab.isRebuildPending());
    ASSERT_NE (tab.getColourPicker(), nullptr);
    EXPECT_EQ (tab.getColourPicker()->getCurrentColour(), processor.getThemeTint().getDerivedColour());
    EXPECT_NE (findToggleWidget (wires(), "pref_allpass_toggle"), nullptr) << "rewired after the rebuild";
}

//==============================================================================
TEST_F (SettingsTab, SaveAllWritesTheMappingFileUnderItsOwnExtension)
{
    testsupport::TempFolder folder;
    ScriptedFileDialogs dialogs;
    ScriptedMenus menus;
    auto& tab = openSettings();

    auto& learn = processor.getMidiInputs().getMidiLearnManager();
    // Arming waits for the next controller, so the CC 7 message on the next line makes the
    // mapping.
    learn.armParameter ("master_volume");
    learn.handleControllerChange (7, 0.25f);
    testsupport::pumpMessagesFor (20);
    ASSERT_EQ (learn.getControllerForParameter ("master_volume"), 7);

    auto* dial = findDialWidget (wires(), "pref_master_vol_dial");
    ASSERT_NE (dial, nullptr);
    ASSERT_TRUE (dial->onRightClick);

    // "Save All" from the dial's own menu, answered with setup.json.
    dialogs.answers.push_back (folder.get().getChildFile ("setup.json"));
    // Item 4 is "Save All"; "Load All", used further down, is item 5.
    menus.choice = 4;
    dial->onRightClick (pointerAt (*dial, 10, 10, juce::ModifierKeys::rightButtonModifier));
    testsupport::pumpMessagesFor (50);

    EXPECT_TRUE (menus.items.contains ("Save All"));
    EXPECT_TRUE (menus.items.contains ("Load All"));
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Save MIDI Learn Mappings");
    EXPECT_EQ (dialogs.asked[0].patterns, "*.midimap");
    // Nothing has been saved or loaded in this fresh home, so the dialog opens in the default
    // folder.
    EXPECT_EQ (dialogs.asked[0].startFolder, getDefaultMidiLearnMappingsDirectory());
    EXPECT_NE (dialogs.asked[0].flags & juce::FileBrowserComponent::saveMode, 0);
    // The chooser must not warn about overwriting, because the name it sees is not the one
    // written: "setup.json" becomes "setup.midimap". The tab asks for itself once the final name
    // is known.
    EXPECT_EQ (dialogs.asked[0].flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_NE (tab.getMidiLearnFileChooser(), nullptr);

    const auto written = folder.get().getChildFile ("setup.midimap");
    EXPECT_FALSE (folder.get().getChildFile ("setup.json").exists());
    // Compared character for character, which fixes key order and spacing as well as content.
    EXPECT_EQ (written.loadFileAsString(), R"({"mappings": [{"param_id": "master_volume", "cc": 7}], "version": 1})");
    EXPECT_EQ (processor.getLastMidiLearnDirectory(), folder.get());

    // Loading it into a fresh instance maps CC 7 and leaves master volume's value alone.
    {
        // A second instance with its own home. The block ends its life before the first one is
        // used again, and the editor, declared later, goes before the processor.
        ProcessorInFreshHome other;
        auto otherEditor = other.openEditor();
        auto* otherTab = dynamic_cast<PreferencesTabComponent*> (otherEditor->getTab ((int) MainTabId::settings));
        ASSERT_NE (otherTab, nullptr);
        auto* volume = other.processor.getParameters().getParameter ("master_volume");
        // Set before loading and away from the 0.25 sent with CC 7 earlier, so a load that also
        // applied a controller value would be noticed.
        volume->setValueNotifyingHost (0.8f);
        otherTab->loadMidiLearnMappingsFrom (written);
        testsupport::pumpMessagesFor (50);
        EXPECT_EQ (other.processor.getMidiInputs().getMidiLearnManager().getControllerForParameter ("master_volume"), 7);
        EXPECT_FLOAT_EQ (volume->getValue(), 0.8f);
        EXPECT_EQ (otherTab->getMessageDialog(), nullptr);
    }

    // A rename onto an existing file is asked about first; "Cancel" keeps that file.
    const auto existing = folder.get().getChildFile ("keep.midimap");
    ASSERT_TRUE (existing.replaceWithText ("mine"));
    // "keep.txt" turns into "keep.midimap", which exists, so the question is about a file the
    // caller did not name.
    tab.saveMidiLearnMappingsTo (folder.get().getChildFile ("keep.txt"));
    ASSERT_NE (tab.getReplaceDialog(), nullptr);
    tab.getReplaceDialog()->getCancelButton().onClick();
    EXPECT_EQ (existing.loadFileAsString(), "mine");
    // Asked again after the cancel: the earlier answer is not remembered.
    tab.saveMidiLearnMappingsTo (folder.get().getChildFile ("keep.txt"));
    tab.getReplaceDialog()->getConfirmButton().onClick();
    EXPECT_TRUE (existing.loadFileAsString().contains ("\"cc\": 7"));

    // A failed save shows its dialog and keeps the remembered folder.
    const auto blocked = folder.get().getChildFile ("blocked.midimap");
    ASSERT_TRUE (blocked.createDirectory());
    // A folder with something in it sits at the target path, so no file can take its place and the
    // save has to fail.
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("x"));
    // The earlier saves remembered the test folder, which is also the parent of the blocked
    // target. Starting from the default folder makes a wrong update visible.
    processor.setLastMidiLearnDirectory (getDefaultMidiLearnMappingsDirectory());
    tab.saveMidiLearnMappingsTo (blocked);
    ASSERT_NE (tab.getMessageDialog(), nullptr);
    EXPECT_EQ (tab.getMessageDialog()->getTitleLabel().getText(), "Save Failed");
    EXPECT_EQ (tab.getMessageDialog()->getMessageLabel().getText(), "Could not save MIDI Learn mappings to file.");
    EXPECT_EQ (processor.getLastMidiLearnDirectory(), getDefaultMidiLearnMappingsDirectory());

    // Cancelling the dialog does nothing; the other menu items open no dialog.
    dialogs.asked.clear();
    menus.choice = 5;
    dial->onRightClick (pointerAt (*dial, 10, 10, juce::ModifierKeys::rightButtonModifier));
    testsupport::pumpMessagesFor (50);
    EXPECT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Load MIDI Learn Mappings");
    EXPECT_EQ (learn.getControllerForParameter ("master_volume"), 7);

    for (const int item : { 1, 2, 3 })
    {
        menus.choice = item;
        dial->onRightClick (pointerAt (*dial, 10, 10, juce::ModifierKeys::rightButtonModifier));
    }
    testsupport::pumpMessagesFor (20);
    // Still the one "Load All" request from before the loop.
    EXPECT_EQ (dialogs.asked.size(), 1u);
}

// Runs a table of files through one tab. A file that can't be read as a mapping object leaves
// mappings and remembered folder as they were; one that can replaces all the mappings, even with
// none.
TEST_F (SettingsTab, LoadAllReplacesTheMappingsAndAFailedLoadKeepsThemAndTheFolder)
{
    testsupport::TempFolder folder;
    auto& tab = openSettings();
    auto& learn = processor.getMidiInputs().getMidiLearnManager();
    learn.loadMappings ({ { "master_transpose", 20 } });
    // The baseline for the folder checks, different from the folder the files are in.
    processor.setLastMidiLearnDirectory (getDefaultMidiLearnMappingsDirectory());

    struct Case
    {
        const char* name;
        const char* content; // null: no such file
        const char* message; // null: loads
        std::vector<midimap::Mapping> after;
    };

    const std::vector<midimap::Mapping> kept { { "master_transpose", 20 } };
    // In the last row "nope" is no parameter and 300 is above the highest controller number, 127,
    // so both entries are dropped. CC 9 then goes to the fine tune and after it to the volume; a
    // controller drives one parameter and the later entry wins, which leaves the volume alone. An
    // object without "mappings" loads as an empty set.
    const Case cases[] = {
        { "missing.midimap", nullptr, "File does not exist.", kept },
        { "array.midimap", R"([{"param_id": "master_volume", "cc": 7}])", "Could not parse MIDI Learn mappings file.", kept },
        { "broken.midimap", "{\"mappings\": [", "Could not parse MIDI Learn mappings file.", kept },
        { "none.midimap", R"({"version": 1})", nullptr, {} },
        { "mixed.midimap",
          R"({"mappings": [{"param_id": "nope", "cc": 3}, {"param_id": "master_volume", "cc": 300},
             {"param_id": "master_fine_tune", "cc": 9}, {"param_id": "master_volume", "cc": 9}], "version": 1})",
          nullptr, { { "master_volume", 9 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row starts from the same mapping, as an earlier successful load will have replaced
        // it.
        learn.loadMappings (kept);
        const auto file = folder.get().getChildFile (c.name);
        if (c.content != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.content));

        tab.loadMidiLearnMappingsFrom (file);
        EXPECT_EQ (learn.getMappings(), c.after);

        if (c.message != nullptr)
        {
            ASSERT_NE (tab.getMessageDialog(), nullptr);
            EXPECT_EQ (tab.getMessageDialog()->getTitleLabel().getText(), "Load Failed");
            EXPECT_EQ (tab.getMessageDialog()->getMessageLabel().getText(), c.message);
            EXPECT_EQ (processor.getLastMidiLearnDirectory(), getDefaultMidiLearnMappingsDirectory());
            // Closed before the next row, so that a dialog left over from this one can't satisfy
            // its check.
            tab.getMessageDialog()->dismissAndNotify();
        }
        else
        {
            EXPECT_EQ (processor.getLastMidiLearnDirectory(), folder.get());
            // Back to the baseline, which a successful load has just moved.
            processor.setLastMidiLearnDirectory (getDefaultMidiLearnMappingsDirectory());
        }
    }

    // A folder is not a mapping file.
    tab.loadMidiLearnMappingsFrom (folder.get());
    ASSERT_NE (tab.getMessageDialog(), nullptr);
    EXPECT_EQ (tab.getMessageDialog()->getMessageLabel().getText(), "File does not exist.");
}

TEST_F (SettingsTab, AClosedTabIgnoresItsDialogsLateAnswer)
{
    testsupport::TempFolder folder;
    // Declared outside the block, so it is still installed when the editor has gone.
    ScriptedFileDialogs dialogs;
    {
        auto& tab = openSettings();
        dialogs.answers.push_back (folder.get().getChildFile ("late.midimap"));
        tab.saveMidiLearnMappings();
        // Destroys the tab between its request and the answer; the reference above is dead from
        // here, and the block keeps it from being used later.
        editor.reset(); // the answer is still posted
    }
    // Delivers the late answer to the completion of a tab that no longer exists. It must neither
    // touch the tab nor write the file.
    testsupport::pumpMessagesFor (50);
    EXPECT_FALSE (folder.get().getChildFile ("late.midimap").exists());
}
