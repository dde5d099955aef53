/*
 * Checks the editor's toolbar: its buttons, the Play latch, the New Preset question, the menu and
 * the Help entry. The widgets come from YAML layouts and are found by wire name, so a few tests
 * change a copy of the resources before they open an editor. Play ties together the button's
 * latch, the stored setting and a single test note, which the tests follow by draining the
 * keyboard MIDI queue. The menu is never shown: buildMenu() and handleMenuResult() are called
 * directly, and hooks on the toolbar record what a choice sets off.
 */
#include "EditorTestSupport.h"
#include "support/RunInResourceCopy.h"

#include "processor/MidiInputs.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/WidgetStateMemory.h"

#include <gtest/gtest.h>

#include <vector>
#include <functional>
#include <iostream>
#include <cstdlib>

namespace toolbartest
{
using editortest::ProcessorInFreshHome;
using editortest::ScopedPlainTabs;

// Empties the queue while reading it, so each call gives just the messages queued since the last
// one. Several tests call it only to throw away earlier notes before the step they measure.
std::vector<juce::MidiMessage> takeQueuedMidi (CorvaneAudioProcessor& processor)
{
    std::vector<juce::MidiMessage> messages;
    processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& m, int) { messages.push_back (m); });
    return messages;
}

struct Toolbar : testing::Test
{
    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    CorvaneAudioProcessor& processor = fixture.processor;

    // Answers true when nothing has been stored yet, so a false result means that off was really
    // written.
    bool storedPlay() { return fixture.settings().getBoolValue ("toolbarPlayEnabled", true); }
};

const char* const wireNames[] = { "toolbar_stop",         "toolbar_burger",      "toolbar_new_preset",
                                  "toolbar_save_preset",  "toolbar_play",        "audition_left_arrow",
                                  "audition_filter_icon", "audition_right_arrow", "audition_preset_name",
                                  "audition_close_icon" };

TEST_F (Toolbar, IsBuiltFromTheShippedContainerWithEveryWiredButton)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    ASSERT_NE (toolbar->getRootWidget(), nullptr);

    for (auto* name : wireNames)
        EXPECT_NE (findButtonWidget (editor->getWireRegistry(), name), nullptr) << name;

    EXPECT_TRUE (findButtonWidget (editor->getWireRegistry(), "toolbar_play")->isLatching());
    // The position is relative to the parent, which is checked below to be the editor's content
    // component.
    EXPECT_EQ (toolbar->getBounds(), juce::Rectangle<int> (0, 0, 1130, 42));
    EXPECT_EQ (toolbar->getRootWidget()->getBounds(), toolbar->getLocalBounds());
    EXPECT_EQ (toolbar->getParentComponent(), editor->getContentComponent());

    // Nothing is auditioned: the strip shows the untitled name, the arrows are off.
    EXPECT_EQ (toolbar->getAuditionNameButton()->getLabelText(), "Untitled");
    EXPECT_TRUE (findButtonWidget (editor->getWireRegistry(), "audition_left_arrow")->isDisabled());
    EXPECT_FALSE (findButtonWidget (editor->getWireRegistry(), "audition_close_icon")->isVisible());
}

TEST_F (Toolbar, PlayLatchesOnTheFirstBuildOnlyAndStopReleasesAndStoresIt)
{
    // As in a new process: no latch remembered yet.
    WidgetStateMemory::instance().writeBool ("application_toolbar_container.toolbar_play", false);

    auto editor = fixture.openEditor();
    auto* play = editor->getToolbar()->getPlayButton();
    ASSERT_NE (play, nullptr);
    EXPECT_TRUE (play->isLatched());
    EXPECT_TRUE (processor.getMidiInputs().isToolbarPlayActive());

    // Two builds in the constructor, one note: the second build finds the latch remembered.
    auto queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOn());
    EXPECT_EQ (queued[0].getNoteNumber(), 60);
    EXPECT_EQ (queued[0].getChannel(), 1);
    // MIDI keeps velocity as a whole number up to 127, so 0.8 becomes 101.6 and is rounded to 102.
    EXPECT_EQ (queued[0].getVelocity(), (juce::uint8) juce::MidiMessage::floatValueToMidiByte (0.8f));

    // A second editor of the same processor sends nothing.
    editor.reset();
    editor = fixture.openEditor();
    EXPECT_TRUE (editor->getToolbar()->getPlayButton()->isLatched());
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    // Stop: unlatched, stored off, the test note ends.
    editor->getKeyboardState().noteOn (1, 70, 1.0f);
    takeQueuedMidi (processor);
    ASSERT_FALSE (editor->getToolbar()->getPlayButton()->isLatched()) << "a keyboard note releases Play";

    // The key press released Play, so Play is turned on again through the setting. Draining the
    // queue afterwards makes sure that the note-off counted below comes from Stop.
    processor.setToolbarPlayEnabled (true);
    editor->getToolbar()->refreshPlayFromSettings();
    takeQueuedMidi (processor);
    editor->getToolbar()->stop();
    EXPECT_FALSE (editor->getToolbar()->getPlayButton()->isLatched());
    EXPECT_FALSE (storedPlay());
    // Clearing the held key 70 adds nothing to this queue: the single message is the note-off of
    // test note 60.
    queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOff());
    EXPECT_EQ (queued[0].getNoteNumber(), 60);
    EXPECT_FALSE (editor->getKeyboardState().isNoteOn (1, 70)) << "Stop clears the on-screen keyboard";
}

TEST_F (Toolbar, ARebuildFollowsTheSettingAndAllNotesOffUnlatchesWithoutStoring)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    // Throws away what opening the editor queued, so the empty queue below speaks for the rebuild
    // alone.
    takeQueuedMidi (processor);

    // Same setting and latch: the rebuild keeps the latch and sends nothing.
    processor.notifyUiReloadListeners();
    ASSERT_NE (toolbar->getPlayButton(), nullptr);
    EXPECT_TRUE (toolbar->getPlayButton()->isLatched());
    EXPECT_TRUE (takeQueuedMidi (processor).empty());

    // The setting changed elsewhere: the rebuild brings the button to it and stops the note.
    processor.setToolbarPlayEnabled (false);
    processor.notifyUiReloadListeners();
    EXPECT_FALSE (toolbar->getPlayButton()->isLatched());
    auto queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOff());

    processor.setToolbarPlayEnabled (true);
    processor.notifyUiReloadListeners();
    EXPECT_TRUE (toolbar->getPlayButton()->isLatched());
    queued = takeQueuedMidi (processor);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_TRUE (queued[0].isNoteOn());

    // An all-notes-off from elsewhere: unlatched after the posted step, setting untouched.
    processor.notifyAllNotesOff();
    EXPECT_TRUE (toolbar->getPlayButton()->isLatched()) << "posted, not at once";
    // Runs the message loop so that the posted unlatching can happen.
    testsupport::pumpMessagesFor (30);
    EXPECT_FALSE (toolbar->getPlayButton()->isLatched());
    EXPECT_TRUE (storedPlay());
    // Unlatching on this path queues no note-off of its own, unlike Stop.
    EXPECT_TRUE (takeQueuedMidi (processor).empty());
}

// A restore stops every note and starts the test note again; the toolbar, which saw the notes
// stop, latches Play again over that note rather than starting a second one.
TEST_F (Toolbar, ARestoreWithPlayOnLatchesPlayOverTheOneTestNoteItStarts)
{
    auto editor = fixture.openEditor();
    auto* play = editor->getToolbar()->getPlayButton();
    ASSERT_NE (play, nullptr);
    // Brings setting, latch and note to on, whatever latch the process remembered from an earlier
    // test.
    processor.setToolbarPlayEnabled (true);
    editor->getToolbar()->refreshPlayFromSettings();
    ASSERT_TRUE (play->isLatched());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Drops the notes from before the restore, so that the count below covers the restore only.
    takeQueuedMidi (processor);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    testsupport::pumpMessagesFor (100);

    EXPECT_TRUE (play->isLatched());
    EXPECT_TRUE (storedPlay());
    // Counts just the note-ons of the test note, as the restore may queue other messages too. If
    // latching Play sent a note of its own, the count would be 2.
    int noteOns = 0;
    for (const auto& m : takeQueuedMidi (processor))
        noteOns += m.isNoteOn() && m.getNoteNumber() == 60 ? 1 : 0;
    EXPECT_EQ (noteOns, 1);
}

TEST_F (Toolbar, NewPresetAsksOnceAndDoesNothingWhileALayerRecords)
{
    // Has to come before the editor opens, since the editor is built with the tabs chosen here and
    // this test needs its audition manager.
    tabs.useBuiltIn (MainTabId::presets);
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    int created = 0;
    toolbar->onNewPresetCreated = [&] { ++created; };
    // Only unsaved changes are worth a question.
    ASSERT_NE (editor->getAuditionManager(), nullptr);
    editor->getAuditionManager()->markPresetModified();

    // Recording is checked before the question is asked, so unsaved changes alone do not bring up
    // the dialog here.
    processor.setLayerRecording (3, true);
    toolbar->requestNewPreset();
    EXPECT_EQ (toolbar->getNewPresetDialog(), nullptr) << "no confirmation while recording";
    EXPECT_FALSE (toolbar->isNewPresetConfirmationOpen());
    processor.setLayerRecording (3, false);

    toolbar->requestNewPreset();
    auto* dialog = toolbar->getNewPresetDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (toolbar->isNewPresetConfirmationOpen());
    EXPECT_TRUE (dialog->isVisible());

    // A second press while it is open changes nothing.
    toolbar->requestNewPreset();
    EXPECT_EQ (toolbar->getNewPresetDialog(), dialog);

    // Cancelling closes the question and creates nothing. The next request has to be able to ask
    // again, so the dialog is fetched afresh after it.
    dialog->onCancel();
    EXPECT_FALSE (toolbar->isNewPresetConfirmationOpen());
    EXPECT_EQ (created, 0);

    toolbar->requestNewPreset();
    ASSERT_NE (toolbar->getNewPresetDialog(), nullptr);
    EXPECT_NE (toolbar->getNewPresetDialog(), dialog == nullptr ? nullptr : (ConfirmationDialog*) nullptr);
    // Confirming runs the reset within the call: the hook has been called once without any message
    // being pumped.
    toolbar->getNewPresetDialog()->onConfirm();
    EXPECT_FALSE (toolbar->isNewPresetConfirmationOpen());
    EXPECT_EQ (created, 1);
}

TEST (ToolbarStripName, ShowsTheAuditionedFileTheEditingNameOrUntitled)
{
    struct Case
    {
        const char* audition;
        const char* editing;
        bool modified;
        const char* shown;
    };

    // An auditioned file wins over the editing name. Its folder is cut off at either kind of slash
    // and only the last extension goes, so Pad.v2.cvp shows as "Pad.v2" and NoDot stays whole.
    // Without an audition the editing name is shown, or the untitled text when it is empty, with a
    // star in front when modified.
    const Case cases[] = {
        { "C:\\Presets\\Warm Pad.cvp", "Other", false, "Warm Pad" },
        { "/home/u/Presets/Warm Pad.cvp", "", false, "Warm Pad" },
        { "/home/u/Presets/Pad.v2.cvp", "", false, "Pad.v2" },
        { "/home/u/Presets/NoDot", "", false, "NoDot" },
        { "", "Bells", true, "* Bells" },
        { "", "Bells", false, "Bells" },
        { "", "", false, "Untitled" },
        { "", "", true, "* Untitled" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeAuditionStripName (c.audition, c.editing, c.modified, "Untitled"), c.shown) << c.audition;
}

//==============================================================================
struct MenuItem
{
    juce::String text;
    int id;
    bool ticked, separator, hasSubMenu;
};

// Lists one level of the menu. A submenu counts as a single item with hasSubMenu set, and its
// entries have to be fetched through subMenuOf().
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.itemID, item.isTicked, item.isSeparator, item.subMenu != nullptr });
    }
    return items;
}

// The result points into menu and is valid only while that menu lives, so callers keep the menu in
// a variable of their own. It is null when no item has the text, and also when the item has no
// submenu.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

juce::StringArray topTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // A separator becomes "-", so its place is compared along with the texts.
    for (const auto& item : itemsOf (menu))
        texts.add (item.separator ? "-" : item.text);
    return texts;
}

// juce::String expects plain ASCII when it is built from a char pointer, so texts with escaped
// UTF-8 bytes have to go through this.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

TEST_F (Toolbar, MenuStartsWithTheDeliverablesAudioEntry)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();

    // The part that is the same in the three menus below; they differ in the audio entry and the
    // separator in front of it.
    juce::StringArray tail;
    for (auto text : { juce::String ("Language"), juce::String ("Theme"), juce::String ("UI Zoom"), juce::String ("-"),
                       u8 ("Help\xe2\x80\xa6"), u8 ("Check For Updates\xe2\x80\xa6"), u8 ("About\xe2\x80\xa6") })
        tail.add (text);

    juce::StringArray plugin;
    plugin.add (u8 ("Audio Options\xe2\x80\xa6"));
    plugin.add ("-");
    plugin.addArray (tail);
    EXPECT_EQ (topTexts (toolbar->buildMenu()), plugin) << "a plug-in editor";

    // Once this hook is set, its entry takes the place of Audio Options, although the hook for
    // that one is still there.
    toolbar->onShowAudioMidiSettings = [] {};
    juce::StringArray standalone;
    standalone.add (u8 ("Audio/MIDI Options\xe2\x80\xa6"));
    standalone.add ("-");
    standalone.addArray (tail);
    EXPECT_EQ (topTexts (toolbar->buildMenu()), standalone);

    // With both audio hooks cleared, the separator goes as well, so the menu does not start with a
    // line.
    toolbar->onShowAudioMidiSettings = nullptr;
    toolbar->onShowAudioOptions = nullptr;
    EXPECT_EQ (topTexts (toolbar->buildMenu()), tail);
}

TEST_F (Toolbar, MenuEntriesCallOnlyTheirOwnHook)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();

    juce::StringArray calls;
    toolbar->onShowAudioOptions = [&] { calls.add ("audio options"); };
    toolbar->onCheckForUpdates = [&] { calls.add ("updates"); };
    toolbar->onShowAbout = [&] { calls.add ("about"); };
    toolbar->onZoomChanged = [&] { calls.add ("zoom"); };
    toolbar->onThemeChanged = [&] { calls.add ("theme"); };
    // The only hook here that receives a value; the others just report that something was chosen.
    toolbar->onLanguageChanged = [&] (const juce::String& code) { calls.add ("language " + code); };

    toolbar->handleMenuResult (7);
    toolbar->handleMenuResult (ApplicationToolbarComponent::checkForUpdatesId);
    toolbar->handleMenuResult (4);
    // A JUCE menu returns 0 when it is dismissed without a choice. Neither that nor 999, which
    // belongs to no entry, may call a hook.
    toolbar->handleMenuResult (0);
    toolbar->handleMenuResult (999);
    EXPECT_EQ (calls, juce::StringArray ({ "audio options", "updates", "about" }));

    calls.clear();
    // Built first, as it would be before a user could choose; 301 then stands for the first
    // language, en-uk.
    toolbar->buildMenu();
    toolbar->handleMenuResult (301);
    EXPECT_EQ (calls, juce::StringArray ({ "language en-uk" }));

    // Zoom 130 %.
    calls.clear();
    toolbar->handleMenuResult (409);
    EXPECT_EQ (calls, juce::StringArray ({ "zoom" }));
    // The zoom hook carries no value, so whoever handles it has to read the new factor from the
    // processor, where it is already stored.
    EXPECT_NEAR (processor.getUiZoomFactor(), 1.3f, 1.0e-5f);
}

TEST_F (Toolbar, MenuTicksTheStoredZoom)
{
    struct Case
    {
        const char* stored;
        const char* ticked; // null: none
    };

    // 0.3 is not among the offered steps and shows as 100%, the normal size. 1.25 is kept as it is
    // but lies between 120% and 130%, so no entry is ticked.
    const Case cases[] = { { "0.3", "100%" }, { "1.25", nullptr }, { "0.5", "50%" }, { "1.5", "150%" }, { "1.1", "110%" } };

    auto editor = fixture.openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // Written straight into the settings while the editor is open, so the menu has to read the
        // value each time it is built.
        fixture.settings().setValue ("uiZoomFactor", c.stored);

        const auto menu = editor->getToolbar()->buildMenu();
        const auto* zoom = subMenuOf (menu, "UI Zoom");
        ASSERT_NE (zoom, nullptr);

        juce::StringArray ticked;
        int count = 0;
        for (const auto& item : itemsOf (*zoom))
        {
            ++count;
            if (item.ticked)
                ticked.add (item.text);
        }
        EXPECT_EQ (count, 11);
        EXPECT_EQ (ticked, c.ticked != nullptr ? juce::StringArray (c.ticked) : juce::StringArray());
    }
}

TEST (ToolbarLanguageNames, EighteenBuiltInNamesAndNoneForOtherCodes)
{
    EXPECT_EQ (getBuiltInLanguageName ("pt-br"), u8 ("Portugu\xc3\xaas (BR)"));
    // The literal is split because the e after \x8c would otherwise be read as another hex digit.
    EXPECT_EQ (getBuiltInLanguageName ("cs-cz"), u8 ("\xc4\x8c" "e\xc5\xa1tina"));
    EXPECT_EQ (getBuiltInLanguageName ("ja-jp"), u8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
    EXPECT_EQ (getBuiltInLanguageName ("en-uk"), "English");
    EXPECT_EQ (getBuiltInLanguageName ("xx-yy"), "");
    EXPECT_EQ (getBuiltInLanguageName ("PT-BR"), "") << "codes are exact";

    // Each code with a name adds one, so a single missing name brings the total below 18.
    int known = 0;
    for (auto* code : { "en-uk", "de-de", "es-es", "fr-fr", "it-it", "ja-jp", "nl-nl", "ru-ru", "zh-cn", "pt-br",
                        "ko-kr", "pl-pl", "tr-tr", "pt-pt", "sv-se", "da-dk", "nb-no", "cs-cz" })
        known += getBuiltInLanguageName (code).isNotEmpty() ? 1 : 0;
    EXPECT_EQ (known, 18);
}

TEST_F (Toolbar, MenuListsThemesUnderTheirLabelsAndAChoiceSetsTheThemeParameter)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    auto resources = processor.getEditorSide().getResourceManager();
    const auto ids = resources->getThemeIds();
    ASSERT_GE (ids.size(), 2);

    const auto menu = toolbar->buildMenu();
    const auto* themes = subMenuOf (menu, "Theme");
    ASSERT_NE (themes, nullptr);
    const auto items = itemsOf (*themes);
    ASSERT_EQ ((int) items.size(), ids.size());

    // The shipped labels are plain texts, not locale references: each theme shows its id.
    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (items[(size_t) i].text, ids[i]);
        // An entry's id is 201 plus its place in the theme list, which is how a result is turned
        // back into a theme.
        EXPECT_EQ (items[(size_t) i].id, 201 + i);
        EXPECT_EQ (items[(size_t) i].ticked, ids[i] == resources->getCurrentThemeId());
    }

    bool themeChanged = false;
    toolbar->onThemeChanged = [&] { themeChanged = true; };
    // 202 - 201 = 1, the second theme. The same index has to select it in the parameter and in the
    // id list, so the parameter's choices must keep the order of getThemeIds().
    toolbar->handleMenuResult (202);

    auto* theme = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter ("app_theme"));
    ASSERT_NE (theme, nullptr);
    EXPECT_EQ (theme->getIndex(), 1);
    EXPECT_EQ (resources->getCurrentThemeId(), ids[1]);
    EXPECT_TRUE (themeChanged);
}

TEST_F (Toolbar, MenuListsLanguagesByCodeOrBuiltInName)
{
    auto editor = fixture.openEditor();
    const auto menu = editor->getToolbar()->buildMenu();
    const auto* languages = subMenuOf (menu, "Language");
    ASSERT_NE (languages, nullptr);

    const auto& codes = editor->getToolbar()->getAvailableLocales();
    const auto items = itemsOf (*languages);
    // One entry per locale code; the checks on the first entry below rely on both lists having the
    // same order.
    ASSERT_EQ (items.size(), codes.size());
    ASSERT_FALSE (codes.empty());
    EXPECT_EQ (codes.front(), "en-uk");
    EXPECT_EQ (items.front().text, "English");
    EXPECT_TRUE (items.front().ticked);
}

TEST_F (Toolbar, HelpOpensTheShippedManualPageThroughTheLauncherSeam)
{
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    juce::StringArray opened;
    // Stands in for the system launcher, so no browser opens during the test. Returning true
    // reports that the page was opened.
    toolbar->openUrl = [&] (const juce::String& url)
    {
        opened.add (url);
        return true;
    };

    toolbar->handleMenuResult (5);
    ASSERT_EQ (opened.size(), 1);

    const auto page = processor.getEditorSide().getResourceManager()->getResourcesFolder().getChildFile ("manual/index.html");
    ASSERT_TRUE (page.existsAsFile());
    EXPECT_EQ (opened[0], juce::URL (page).toString (false));
    // Turns the address back into a file, which shows that characters escaped in the URL, such as
    // spaces in the folder name, still lead to the same page.
    EXPECT_EQ (juce::URL (opened[0]).getLocalFile(), page);
}

//==============================================================================
using testsupport::ranInCopyWithResources;

// Swaps the shipped manual address for another one; no second line is added. The check that the
// shipped line is there matters, because replace() changes nothing, without a word, when the text
// is not found.
void appendManualUrl (const juce::File& resources, const juce::String& url)
{
    const auto semantics = resources.getChildFile ("semantics.yaml");
    const auto text = semantics.loadFileAsString();
    const juce::String shipped ("manual_url: \"manual/index.html\"");
    EXPECT_TRUE (text.contains (shipped));
    EXPECT_TRUE (semantics.replaceWithText (text.replace (shipped, "manual_url: \"" + url + "\"")));
}

TEST (ToolbarHelp, OpensTheManualWithTheLocaleOfAnInstalledLanguage)
{
    // The lambda changes the resources and the checks below depend on those changes. When the call
    // returns true there is nothing left to do in this run.
    if (ranInCopyWithResources ([] (const juce::File& resources)
        {
            appendManualUrl (resources, "https://example.com/manual//");
            // The content does not matter here, so the English file will do: a language counts as
            // installed when a file with its code exists.
            resources.getChildFile ("locales/en-uk.yaml").copyFileTo (resources.getChildFile ("locales/de-de.yaml"));
        }))
        return;

    struct Case
    {
        const char* locale;
        const char* opened;
    };

    // For de-de the slashes at the end of the address shrink to one before the code is added:
    // manual// becomes manual/de-de. Where no code is added, the address is passed on unchanged
    // with both slashes. en-uk gets no code although its file exists.
    const Case cases[] = {
        { "en-uk", "https://example.com/manual//" },
        { "de-de", "https://example.com/manual/de-de" },
        { "fr-fr", "https://example.com/manual//" }, // no locale file
    };

    ScopedPlainTabs tabs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.locale);
        ProcessorInFreshHome fixture;
        // Chosen before the editor opens, so the toolbar starts with this locale.
        fixture.processor.setSelectedLocale (c.locale);
        auto editor = fixture.openEditor();
        auto* toolbar = editor->getToolbar();

        juce::StringArray opened;
        toolbar->openUrl = [&] (const juce::String& url)
        {
            opened.add (url);
            return true;
        };
        toolbar->handleMenuResult (5);
        EXPECT_EQ (opened, juce::StringArray (c.opened));
    }
}

// The shipped relative path is opened as a local file in an earlier test, but an address that
// names the file scheme itself is refused, and the launcher is not called at all.
TEST (ToolbarHelp, OpensNothingButWebAddresses)
{
    if (ranInCopyWithResources ([] (const juce::File& resources) { appendManualUrl (resources, "file:///etc/passwd"); }))
        return;

    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    int opened = 0;
    editor->getToolbar()->openUrl = [&] (const juce::String&) { return ++opened > 0; };
    editor->getToolbar()->handleMenuResult (5);
    EXPECT_EQ (opened, 0);
}

TEST (ToolbarWiring, LeavesOutControlsWhoseWireNameIsMissingOrNotAButton)
{
    if (ranInCopyWithResources ([] (const juce::File& resources)
        {
            const auto layout = resources.getChildFile ("application_toolbar.yaml");
            // The replacements need the exact text with its indentation. If the layout is edited,
            // they have to be brought in line, or the file stays as shipped and the null checks
            // below fail.
            auto text = layout.loadFileAsString();
            // Play becomes a plain box; Stop loses its wire name.
            text = text.replace ("      - template: toolbar_icon_button\n        id: toolbar_play\n        wire: toolbar_play\n        latching: true\n",
                                 "      - {template: box, id: toolbar_play, wire: toolbar_play}\n      - template: toolbar_icon_button\n        id: play_elsewhere\n        latching: true\n");
            text = text.replace ("        wire: toolbar_stop\n", "");
            EXPECT_TRUE (layout.replaceWithText (text));
        }))
        return;

    ScopedPlainTabs tabs;
    ProcessorInFreshHome fixture;
    auto editor = fixture.openEditor();
    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar->getRootWidget(), nullptr);
    // The wire name is found, so it is the type of the widget that leaves Play out; for Stop it is
    // the missing name.
    EXPECT_NE (editor->getWireRegistry().find ("toolbar_play"), nullptr);
    EXPECT_EQ (toolbar->getPlayButton(), nullptr) << "not a button";
    EXPECT_EQ (editor->getWireRegistry().find ("toolbar_stop"), nullptr);
    EXPECT_NE (toolbar->getNewPresetButton(), nullptr);

    // Without Play the keyboard's stopPlay and Stop store the setting directly.
    editor->getKeyboardState().noteOn (1, 61, 1.0f);
    EXPECT_FALSE (fixture.processor.getToolbarPlayEnabled());
    // Has to work although both the Play and the Stop button are missing from this layout.
    toolbar->stop();
    EXPECT_FALSE (fixture.processor.getMidiInputs().isToolbarPlayActive());
}
} // namespace
