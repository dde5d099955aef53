/*
 * Exercises the preset browser tab against real preset files in a temporary folder: naming,
 * saving, loading, renaming, deleting, tagging and liking. The fixture writes three presets, opens
 * a tab over that folder and wires its callbacks into vectors. A test then drives the tab through
 * its methods, widgets or dialogs, and checks the outcome on disk, in the tag store and in what
 * the tab shows. The library has to be written before the tab is opened, or rescanned afterwards,
 * for its rows to exist. Failures are staged by replacing a preset with plain text or with a
 * non-empty folder.
 */
#include "PresetBrowserTestSupport.h"

#include "processor/PresetFileIO.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/presets/TagComponents.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/Widget.h"
#include "processor/ProcessorStateStore.h"

namespace presetbrowsertabactionstest
{
/** The developer log lines (standard error) written while it exists; read once. */
struct CapturedLog
{
    // Capture starts here, so an instance has to be created before the action whose log is
    // checked. GoogleTest allows one stderr capture at a time, so two instances must not overlap.
    CapturedLog() { testing::internal::CaptureStderr(); }
    ~CapturedLog()
    {
        // A capture that no count() call collected still has to be ended, or stderr stays
        // redirected for the tests that follow.
        if (! read)
            testing::internal::GetCapturedStderr();
    }
    // Returns how many captured lines contain the text; a line holding it twice still counts once.
    // The first call ends the capture, so anything logged after it is not seen, while later calls
    // search the stored lines again.
    int count (const juce::String& text)
    {
        if (! read)
        {
            // Collecting the text also stops the redirection and can be done once per capture,
            // which is why the lines are kept and the flag is set.
            lines = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStderr()));
            read = true;
        }
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }
    bool read = false;
    juce::StringArray lines;
};

/** Counts the scans of the tab's own scanner. */
struct ScanCounter : PresetDirectory::Listener
{
    // Empty because only completed list changes are counted, and the listener interface is
    // satisfied with both methods present.
    void presetFolderChanged() override {}
    void presetListChanged() override { ++scans; }
    int scans = 0;
};

// Loads the whole file so that two moments can be compared byte for byte, which also catches
// changes that the metadata reader would not report.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The tab with its real file actions, over Bass, Lead and Pad with real states. */
struct TabActions : presetbrowsertest::TabFixture
{
    TabActions()
    {
        // The real keyboard must not influence the tests, so the tab is told that Shift is up
        // whatever the machine's state is.
        processor.getStateStore().setShiftKeyReader ([] { return false; });
        processor.setToolbarPlayEnabled (false);
    }

    ~TabActions() override
    {
        // The tab goes first, then the message loop runs briefly so that callbacks it left queued
        // are delivered while the processor, model and wires of the base fixture still exist.
        actions.reset();
        testsupport::pumpMessagesFor (5);
    }

    // Saves the processor's current state under the given file name. The name inside the metadata
    // is independent of it: one test writes pad.cvp with the inner name "lower" to tell two files
    // apart.
    juce::File writeRealPreset (const juce::String& name, PresetMetadata metadata)
    {
        const auto file = folder.getChildFile (name + ".cvp");
        EXPECT_TRUE (savePresetFile (file, processor, metadata));
        return file;
    }

    // The tags overlap on purpose: Bass has bass and dark, Lead has dark and lead, Pad has only
    // warm and is the one liked preset. Filter counts, shared chips and sort positions in the
    // tests follow from this. Calling it again rewrites the three files, which the deletion test
    // uses to restore them.
    void writeLibrary()
    {
        auto bassData = presetbrowsertest::metadataNamed ("Bass", { "bass", "dark" });
        bassData.author = "Ann";
        // JUCE counts months from 0, so month 2 is March and the details panel is expected to show
        // "5 Mar 2026". Noon keeps the time well away from a change of day.
        bassData.created = juce::Time (2026, 2, 5, 12, 0).toMilliseconds();
        bassData.notes = "Low";
        bass = writeRealPreset ("Bass", bassData);
        auto leadData = presetbrowsertest::metadataNamed ("Lead", { "dark", "lead" });
        leadData.author = "Bob";
        lead = writeRealPreset ("Lead", leadData);
        auto padData = presetbrowsertest::metadataNamed ("Pad", { "warm" }, true);
        padData.author = "Cy";
        padData.notes = "Soft";
        padData.created = 1000;
        pad = writeRealPreset ("Pad", padData);
    }

    // Builds a fresh tab and returns a reference that stays valid until the next open() or the end
    // of the fixture. The recorded callbacks are not cleared here, so a test that needs an empty
    // list clears it itself.
    PresetBrowserTabComponent& open (int width = 1130, int height = 610)
    {
        // The old tab is destroyed before the new one is built, so two tabs never hold the same
        // wires at once.
        actions.reset();
        actions = std::make_unique<PresetBrowserTabComponent> (processor, model, wires);
        actions->setSize (width, height);
        actions->onPresetSaved = [this] (const juce::File& f) { saved.push_back (f); };
        actions->onAuditionRequested = [this] (const juce::File& f) { auditionRequests.push_back (f); };
        return *actions;
    }

    // Gives the row in the list as currently filtered and sorted, or -1 when the file is not
    // shown. Look it up again after a sort, filter, rename or rescan, since a remembered row may
    // then point to another preset.
    int rowOf (const juce::File& file) const
    {
        const auto& rows = actions->getFilteredEntries();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].file == file)
                return (int) i;
        return -1;
    }

    void select (std::initializer_list<juce::File> files)
    {
        auto* table = actions->getPresetTable();
        table->deselectAllRows();
        // The flags mean no scrolling and no deselecting of the others, so the rows add up to a
        // multiple selection. That is also why the table is cleared first.
        for (const auto& f : files)
            table->selectRow (rowOf (f), true, false);
    }

    juce::String textOf (const juce::String& wireName)
    {
        // What Widget::setText wrote: the first text shape.
        if (auto* widget = wires.find (wireName))
            for (const auto& named : widget->getShapes())
                if (auto* text = dynamic_cast<TextShape*> (named.second.get()))
                    return text->getText();
        return "<none>";
    }

    // Lists files and folders alike, directly in the preset folder, so a stray directory shows up
    // too. Sorting makes two listings comparable whatever order the file system returns.
    juce::StringArray presetFilesOnDisk() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<PresetBrowserTabComponent> actions;
    std::vector<juce::File> saved;
};

//==============================================================================
TEST (PresetNames, TheNextNameOfASeries)
{
    // Only digits after the last dash, with some text in front of it, count as a series number.
    // The width is kept and grows when needed: "Pad-099" gives "Pad-100" and "Pad-9" gives
    // "Pad-10". Otherwise "-01" is appended, as with "-5", which has nothing before its dash, and
    // "Pad 3", which has no dash.
    const std::pair<const char*, const char*> cases[] = {
        { "Pad", "Pad-01" },       { "Pad-01", "Pad-02" }, { "Pad-9", "Pad-10" },   { "Pad-099", "Pad-100" },
        { "Pad-", "Pad--01" },     { "-5", "-5-01" },      { "Pad-1a", "Pad-1a-01" }, { "Pad-99", "Pad-100" },
        { "Pad 3", "Pad 3-01" },
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ (suggestNextPresetName (name), next) << name;
}

TEST (PresetNames, OnlyPlainFileNamesAreAccepted)
{
    // Several of these sit just beside a reserved device name: "Conifer" only starts with CON,
    // COM10 has two digits and LPT has none. The explicit UTF-8 pointer is needed for the accented
    // name, since a plain char pointer is taken as ASCII.
    for (auto* good : { "Pad", "Warm Pad 2", "a.b", ".hidden", "Conifer", "COM10", "LPT", "Ünïcode" })
        EXPECT_TRUE (PresetBrowserTabComponent::isValidPresetName (juce::CharPointer_UTF8 (good))) << good;

    // Device names are refused in any letter case and also with an extension, as "Nul.txt" shows.
    // Trailing dots and spaces are refused because Windows drops them, so the file would end up
    // with a different name.
    for (auto* bad : { "", ".", "..", "../x", "a/b", "a\\b", "x.", "x ", "CON", "con", "Nul.txt", "COM1", "lpt9",
                       "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "tab\there" })
        EXPECT_FALSE (PresetBrowserTabComponent::isValidPresetName (bad)) << bad;
    EXPECT_FALSE (PresetBrowserTabComponent::isValidPresetName (juce::String::charToString (0x7f)));
}

//==============================================================================
TEST_F (TabActions, TheSaveButtonOffersToOverwriteTheLoadedPreset)
{
    writeLibrary();
    auto& t = open (1130, 610);
    // Marking Pad as loaded is what makes the save button ask about overwriting; with nothing
    // loaded, saving goes straight to the name dialog.
    t.markPresetLoaded (pad);

    auto* save = dynamic_cast<ButtonWidget*> (wires.find ("preset_save_btn"));
    ASSERT_NE (save, nullptr);
    save->onClick();

    auto* prompt = t.getConfirmationDialog();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getParentComponent(), &t) << "a tab without an editor holds its dialogs";
    EXPECT_TRUE (prompt->isVisible());
    // Lets pending layout and repaint messages run before the picture is taken.
    testsupport::pumpMessagesFor (20);
    {
        const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
        const auto png = juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("preset-browser-overwrite.png");
        // A JUCE file output stream continues at the end of an existing file, so an image from an
        // earlier run has to go first. The picture is for looking at; no check depends on it.
        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    EXPECT_EQ (prompt->getTitleLabel().getText(), "Overwrite Preset");
    EXPECT_EQ (prompt->getMessageLabel().getText(), "Overwrite \"Pad\"?");
    EXPECT_EQ (prompt->getConfirmButton().getButtonText(), "Overwrite");
    EXPECT_EQ (prompt->getExtraButton().getButtonText(), "Rename");
    EXPECT_TRUE (prompt->getExtraButton().isVisible());
    EXPECT_EQ (prompt->getCancelButton().getButtonText(), "Cancel");

    // "Rename" saves under the next free name of the series.
    prompt->getExtraButton().onClick();
    ASSERT_NE (t.getPresetNameDialog(), nullptr);
    EXPECT_EQ (t.getPresetNameDialog()->getNameEditor().getText(), "Pad-01");

    // With Pad-01 now taken on disk, the suggestion has to step on: Pad gives Pad-01, which
    // exists, so Pad-02 is offered.
    writeRealPreset ("Pad-01", presetbrowsertest::metadataNamed ("Pad-01"));
    save->onClick();
    t.getConfirmationDialog()->getExtraButton().onClick();
    EXPECT_EQ (t.getPresetNameDialog()->getNameEditor().getText(), "Pad-02");
    t.getPresetNameDialog()->getCancelButton().onClick();

    // Overwrite keeps the file's own details and gives it a new modified time.
    const auto before = readPresetMetadata (pad);
    save->onClick();
    t.getConfirmationDialog()->getConfirmButton().onClick();
    const auto after = readPresetMetadata (pad);
    EXPECT_EQ (after.name, "Pad");
    EXPECT_EQ (after.author, "Cy");
    EXPECT_EQ (after.created, before.created);
    EXPECT_EQ (after.tags, juce::StringArray ("warm"));
    EXPECT_EQ (after.notes, "Soft");
    EXPECT_TRUE (after.liked);
    // Not strictly greater, because both writes may fall into the same clock tick.
    EXPECT_GE (after.modified, before.modified);
    // Exactly one entry proves that the two visits to the rename dialog saved nothing.
    EXPECT_EQ (saved, std::vector<juce::File> ({ pad }));
    EXPECT_EQ (t.getLoadedPresetFile(), pad);
}

TEST_F (TabActions, SavingUnderANewNameCarriesTheEditedPresetsDetails)
{
    writeLibrary();
    auto& t = open();

    // Nothing loaded: the name dialog with an empty field, which refuses a blank name.
    t.savePresetWithPrompt();
    auto* dialog = t.getPresetNameDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getNameEditor().getText().isEmpty());
    // Spaces alone are not empty text, so this checks that the name is trimmed before it is
    // judged. The dialog stays open and the same pointer is used for the next attempt.
    dialog->getNameEditor().setText ("   ", true);
    dialog->getSaveButton().onClick();
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (saved.empty());

    // A new file needs no confirmation; an existing one asks first.
    dialog->getNameEditor().setText ("Fresh", true);
    dialog->getSaveButton().onClick();
    const auto fresh = folder.getChildFile ("Fresh.cvp");
    EXPECT_TRUE (isPresetFile (fresh));
    EXPECT_EQ (t.getLoadedPresetFile(), fresh);
    EXPECT_EQ (processor.getLastPresetDirectory(), folder);
    EXPECT_EQ (saved, std::vector<juce::File> ({ fresh }));
    EXPECT_GE (rowOf (fresh), 0) << "the list was scanned again";

    // The empty third argument means there is no source preset to take details from. The prompt is
    // left unanswered, so Lead is not written, and it has no Rename button, unlike the one from
    // the save button.
    t.savePresetAs (folder, "Lead", {});
    ASSERT_NE (t.getConfirmationDialog(), nullptr);
    EXPECT_EQ (t.getConfirmationDialog()->getMessageLabel().getText(), "Overwrite \"Lead\"?");
    EXPECT_FALSE (t.getConfirmationDialog()->getExtraButton().isVisible());

    // Save as from Pad: the new file carries Pad's details; Pad stays as it was.
    saved.clear();
    const auto padBytes = bytesOf (pad);
    // Pad-01 does not exist yet, so this saves at once without a prompt. The third argument names
    // the preset whose details are copied; only the name is replaced by the new one.
    t.savePresetAs (folder, "Pad-01", pad);
    const auto copy = readPresetMetadata (folder.getChildFile ("Pad-01.cvp"));
    const auto original = readPresetMetadata (pad);
    EXPECT_EQ (copy.name, "Pad-01");
    EXPECT_EQ (copy.author, "Cy");
    EXPECT_EQ (copy.created, original.created);
    EXPECT_EQ (copy.tags, original.tags);
    EXPECT_EQ (copy.notes, "Soft");
    EXPECT_TRUE (copy.liked);
    EXPECT_EQ (bytesOf (pad), padBytes);
    EXPECT_EQ (saved.size(), 1u);

    // Names that are no plain file name write nothing and say so.
    const auto filesBefore = presetFilesOnDisk();
    // The absolute path matters because JUCE's getChildFile returns an absolute path as it is,
    // ignoring the parent folder. Without the name check that entry would be written outside the
    // preset folder, just as "../x" would.
    for (const auto& name : { juce::String ("../x"), folder.getParentDirectory().getChildFile ("abs").getFullPathName(),
                              juce::String ("a/b"), juce::String ("CON"), juce::String ("x.") })
    {
        t.savePresetAs (folder, name, pad);
        ASSERT_NE (t.getMessageDialog(), nullptr) << name;
        EXPECT_EQ (t.getMessageDialog()->getMessageLabel().getText(), "Failed to save preset") << name;
        EXPECT_EQ (t.getMessageDialog()->getTitleLabel().getText(), "Error") << name;
        // Closing the dialog inside the loop makes the next pass prove that a new message
        // appeared, not that the old one was still there.
        t.getMessageDialog()->getButton().onClick();
        EXPECT_EQ (t.getMessageDialog(), nullptr) << "closing it deletes it";
    }
    EXPECT_EQ (presetFilesOnDisk(), filesBefore);
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("x.cvp").exists());
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("abs.cvp").exists());
    EXPECT_EQ (saved.size(), 1u);
}

TEST_F (TabActions, AFailedOverwriteIsReportedAndAnAuditionedPresetIsTheOneSaved)
{
    writeLibrary();
    auto& t = open();
    t.markPresetLoaded (pad);
    // The auditioned preset takes precedence over the loaded one: Pad is marked as loaded, yet
    // Lead becomes the current preset and the one the overwrite prompt names.
    t.getAuditionedPresetFile = [this] { return lead; };
    EXPECT_EQ (t.getCurrentPresetFile(), lead);

    t.savePresetWithPrompt();
    EXPECT_EQ (t.getConfirmationDialog()->getMessageLabel().getText(), "Overwrite \"Lead\"?");

    // A file that is no preset is never offered for overwriting.
    ASSERT_TRUE (lead.replaceWithText ("not a preset"));
    t.savePresetWithPrompt();
    EXPECT_NE (t.getPresetNameDialog(), nullptr);

    // The write fails (the target became a folder): logged and shown, nothing reported saved.
    CapturedLog log;
    // Pad's path becomes a folder with a file inside, which cannot be replaced by a preset file,
    // so the write is bound to fail. Calling the overwrite directly skips the prompt.
    ASSERT_TRUE (pad.deleteFile());
    ASSERT_TRUE (pad.createDirectory());
    ASSERT_TRUE (pad.getChildFile ("inside").replaceWithText ("x"));
    t.overwriteCurrentPreset (pad);
    EXPECT_EQ (log.count ("Failed to save preset: " + pad.getFullPathName()), 1);
    ASSERT_NE (t.getMessageDialog(), nullptr);
    EXPECT_TRUE (saved.empty());
}

TEST_F (TabActions, LoadingARowAndAFailedLoad)
{
    writeLibrary();
    auto& t = open();
    // One shared vector records the three callbacks, so the comparison checks their order as well
    // as their number.
    std::vector<juce::String> calls;
    t.onBeforePresetLoad = [&] { calls.push_back ("before"); };
    t.onPresetLoaded = [&] (const juce::File& f) { calls.push_back ("loaded " + f.getFileName()); };
    t.onPresetLoadFailed = [&] { calls.push_back ("failed"); };

    t.loadPresetAtRow (rowOf (lead));
    EXPECT_EQ (calls, std::vector<juce::String> ({ "before", "loaded Lead.cvp" }));
    EXPECT_EQ (t.getLoadedPresetFile(), lead);

    calls.clear();
    ASSERT_TRUE (bass.replaceWithText ("broken"));
    t.loadPresetAtRow (rowOf (bass));
    EXPECT_EQ (calls, std::vector<juce::String> ({ "before", "failed" }));
    // A failed load leaves the mark on the preset loaded before, because Lead is still the last
    // one that succeeded.
    EXPECT_EQ (t.getLoadedPresetFile(), lead);

    calls.clear();
    // A row beyond the list is ignored before anything starts, so not even the "before" callback
    // fires.
    t.loadPresetAtRow (99);
    EXPECT_TRUE (calls.empty());
}

TEST_F (TabActions, RenamingKeepsEveryOtherFileAndMovesTheMark)
{
    writeLibrary();
    auto& t = open();
    t.markPresetLoaded (pad);

    // A taken name changes nothing.
    t.renamePreset (rowOf (pad), "Lead");
    EXPECT_TRUE (isPresetFile (pad));
    EXPECT_EQ (readPresetMetadata (lead).name, "Lead");

    // A distinct pad.cvp is never the target of Pad's rename.
    const auto lower = writeRealPreset ("pad", presetbrowsertest::metadataNamed ("lower"));
    t.renamePreset (rowOf (pad), "pad");
    EXPECT_TRUE (isPresetFile (pad));
    EXPECT_EQ (readPresetMetadata (lower).name, "lower");

    // Refused names (the pipe passes outside text) leave everything.
    const auto before = presetFilesOnDisk();
    for (auto* name : { "../Out", "a/b", "CON", "x." })
        t.renamePreset (rowOf (pad), name);
    EXPECT_EQ (presetFilesOnDisk(), before);

    // Only the case changes; the mark follows.
    t.renamePreset (rowOf (pad), "PAD");
    const auto renamed = folder.getChildFile ("PAD.cvp");
    EXPECT_TRUE (isPresetFile (renamed));
    EXPECT_FALSE (pad.exists());
    EXPECT_EQ (readPresetMetadata (renamed).name, "PAD");
    EXPECT_EQ (t.getLoadedPresetFile(), renamed);
    EXPECT_GE (rowOf (renamed), 0);
    EXPECT_EQ (readPresetMetadata (renamed).tags, juce::StringArray ("warm"));
}

TEST_F (TabActions, DeletingAsksOnceAndGoesOnPastAFileThatStays)
{
    writeLibrary();
    auto& t = open();
    t.markPresetLoaded (lead);
    select ({ bass, lead, pad });

    ASSERT_TRUE (t.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), t.getPresetTable()));
    auto* prompt = t.getConfirmationDialog();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTitleLabel().getText(), "Delete Presets");
    EXPECT_EQ (prompt->getMessageLabel().getText(),
               "Are you sure you want to delete the selected presets? This cannot be undone.");
    EXPECT_EQ (prompt->getConfirmButton().getButtonText(), "Delete");

    // Bass cannot go: a folder that is not empty stands in its place.
    ASSERT_TRUE (bass.deleteFile());
    ASSERT_TRUE (bass.createDirectory());
    ASSERT_TRUE (bass.getChildFile ("kept").replaceWithText ("x"));

    CapturedLog log;
    ScanCounter scans;
    // Added just before the confirmation so that only scans caused by the deletion are counted,
    // and removed again because the counter lives on the stack.
    t.getPresetDirectory().addListener (&scans);
    prompt->getConfirmButton().onClick();
    t.getPresetDirectory().removeListener (&scans);

    // The two counts together say that one failure was logged in total and that it was for Bass; a
    // wrongly reported Lead or Pad would raise the first count.
    EXPECT_EQ (log.count ("ERROR: Failed to delete preset: "), 1);
    EXPECT_EQ (log.count ("ERROR: Failed to delete preset: Bass"), 1);
    EXPECT_FALSE (lead.exists());
    EXPECT_FALSE (pad.exists());
    EXPECT_EQ (scans.scans, 1) << "one refresh";
    EXPECT_EQ (t.getLoadedPresetFile(), juce::File()) << "the loaded preset is gone";

    // The keys that are not the plain Delete key, or nothing selected, are not used.
    ASSERT_TRUE (bass.deleteRecursively());
    writeLibrary();
    t.refreshPresetList();
    // With Pad selected, the first two refusals can only be due to the key. After the selection is
    // cleared, the right key is refused because there is nothing to delete.
    select ({ pad });
    EXPECT_FALSE (t.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), nullptr));
    EXPECT_FALSE (t.keyPressed (juce::KeyPress ('a'), nullptr));
    t.getPresetTable()->deselectAllRows();
    EXPECT_FALSE (t.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), nullptr));
}

TEST_F (TabActions, EachPresetIsOneEntryInTheTagStoreThroughDeleteAndRename)
{
    writeLibrary(); // Bass and Lead carry "dark"
    auto& t = open();
    // The tag store identifies a preset by its full path, so presets with equal names in different
    // folders stay apart and a moved or renamed file gets a new id.
    const auto key = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const auto dark = [this] { return model.filterPresets ({ "dark" }, false); };

    EXPECT_EQ (dark(), std::set<std::string> ({ key (bass), key (lead) }));
    EXPECT_TRUE (model.getPresetTags ("Bass").empty()) << "no second id from the file's name";
    EXPECT_EQ (model.getPresetTags (key (bass)), std::set<std::string> ({ "bass", "dark" }));

    // The filter stays on for the rest of the test, so later counts are taken under it: deleting
    // Bass changes "2 of 3" to "1 of 2", as Pad never matches.
    t.toggleFilterTag ("dark");
    EXPECT_EQ (t.getFilteredEntries().size(), 2u);
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "2 of 3 presets");

    // A rescan files them under the same ids again.
    t.getPresetDirectory().rescan();
    EXPECT_EQ (dark(), std::set<std::string> ({ key (bass), key (lead) }));

    t.deletePresetFiles ({ bass });
    EXPECT_EQ (dark(), std::set<std::string> ({ key (lead) }));
    EXPECT_EQ (t.getFilteredEntries().size(), 1u);
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "1 of 2 presets");

    // The tags follow a renamed file before any rescan.
    ASSERT_TRUE (t.renamePreset (rowOf (lead), "Solo"));
    const auto solo = folder.getChildFile ("Solo.cvp");
    EXPECT_EQ (dark(), std::set<std::string> ({ key (solo) }));
    EXPECT_EQ (model.getPresetTags (key (solo)), std::set<std::string> ({ "dark", "lead" }));
    EXPECT_TRUE (model.getPresetTags (key (lead)).empty());

    // A file moved into a subfolder from outside is found under its new path on the next rescan.
    const auto sub = folder.getChildFile ("Sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto moved = sub.getChildFile ("Solo.cvp");
    ASSERT_TRUE (solo.moveFileTo (moved));
    t.getPresetDirectory().rescan();
    // One id in the result also proves that the path directly in the preset folder was dropped,
    // and that the scan goes into subfolders.
    EXPECT_EQ (dark(), std::set<std::string> ({ key (moved) }));
}

TEST_F (TabActions, TheRowMenuNamesOneOrSeveralPresets)
{
    writeLibrary();
    auto& t = open();

    // Pairs a selection with the menu it should produce: deleting works for one or several
    // presets, renaming only for one.
    struct Case
    {
        std::vector<juce::File> rows;
        const char* deleteText;
        bool renameEnabled;
    };
    for (const auto& c : { Case { { pad }, "Delete preset", true }, Case { { bass, pad }, "Delete presets", false } })
    {
        t.getPresetTable()->deselectAllRows();
        for (const auto& f : c.rows)
            t.getPresetTable()->selectRow (rowOf (f), true, false);

        const auto menu = t.buildRowContextMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        // The iterator starts before the first item, so next() has to succeed before getItem() may
        // be read.
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 1);
        EXPECT_EQ (items.getItem().text, c.deleteText);
        EXPECT_TRUE (items.getItem().isEnabled);
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 2);
        EXPECT_EQ (items.getItem().text, "Rename");
        EXPECT_EQ (items.getItem().isEnabled, c.renameEnabled);
    }
}

TEST_F (TabActions, LikedTwiceLeavesTheFileAsItWasAndASortedRowStaysSelected)
{
    writeLibrary();
    auto& t = open();

    const auto bytes = bytesOf (bass);
    t.toggleLiked (rowOf (bass));
    EXPECT_TRUE (readPresetMetadata (bass).liked);
    t.toggleLiked (rowOf (bass));
    // Comparing whole files shows that switching the flag on and off again leaves no trace
    // anywhere in the preset.
    EXPECT_EQ (bytesOf (bass), bytes);

    // Liked first: Pad leads; liking Bass moves it up beside Pad, still selected.
    t.getPresetTable()->getHeader().setSortColumnId (presetcolumns::liked, true);
    // The table header reports a new sort column asynchronously, so the rows are not in the new
    // order until messages have been pumped.
    testsupport::pumpMessagesFor (20);
    // Lead is the row selected and liked from here on. Pad and Lead are then the two liked
    // presets, so Lead must land in row 0 or 1, and the selection has to follow the file and not
    // the old row number.
    t.getPresetTable()->selectRow (rowOf (lead));
    EXPECT_EQ (rowOf (pad), 0);
    t.toggleLiked (rowOf (lead));
    EXPECT_LE (rowOf (lead), 1);
    EXPECT_EQ (t.getSelectedRow(), rowOf (lead));
    EXPECT_TRUE (readPresetMetadata (lead).liked);

    // A write that fails shows the flag the file keeps.
    ASSERT_TRUE (bass.replaceWithText ("broken"));
    // Bass ended up not liked after the two toggles above, so the row must still show that once
    // the write has failed.
    t.toggleLiked (rowOf (bass));
    EXPECT_FALSE (t.getFilteredEntries()[(size_t) rowOf (bass)].metadata.liked);
}

TEST_F (TabActions, TheDetailsShowNoneOneOrSeveralPresets)
{
    writeLibrary();
    auto& t = open();
    auto* author = dynamic_cast<TextEditWidget*> (wires.find ("preset_author_edit"));
    auto* notes = dynamic_cast<TextAreaWidget*> (wires.find ("preset_notes_edit"));
    ASSERT_NE (author, nullptr);
    ASSERT_NE (notes, nullptr);
    // Kept so the single selection below can be checked against the normal hint, which a multiple
    // selection replaces with "<multiple>".
    const auto authorPlaceholder = author->getPlaceholder();

    t.getPresetTable()->deselectAllRows();
    EXPECT_EQ (textOf ("preset_selected_name"), "No preset selected");
    EXPECT_EQ (textOf ("preset_created_value"), "-");
    EXPECT_EQ (textOf ("preset_modified_value"), "-");
    EXPECT_TRUE (author->getText().isEmpty());
    EXPECT_EQ (t.getDetailHeart(), nullptr);
    EXPECT_TRUE (t.getDetailChips().empty());

    select ({ bass });
    EXPECT_EQ (textOf ("preset_selected_name"), "Bass");
    EXPECT_EQ (textOf ("preset_created_value"), "5 Mar 2026");
    EXPECT_EQ (author->getText(), "Ann");
    EXPECT_EQ (author->getPlaceholder(), authorPlaceholder);
    EXPECT_EQ (notes->getText(), "Low");
    ASSERT_NE (t.getDetailHeart(), nullptr);
    EXPECT_FALSE (t.getDetailHeart()->liked);

    // Two presets: the several-selected text, and only the tags they share.
    select ({ bass, lead });
    EXPECT_EQ (textOf ("preset_selected_name"), "<multiple>");
    EXPECT_EQ (textOf ("preset_created_value"), "<multiple>");
    EXPECT_TRUE (author->getText().isEmpty());
    EXPECT_EQ (author->getPlaceholder(), "<multiple>");
    EXPECT_EQ (t.getDetailHeart(), nullptr);
    // Bass has bass and dark, Lead has dark and lead, so dark is the only tag in both and gives
    // the only chip.
    ASSERT_EQ (t.getDetailChips().size(), 1u);
    EXPECT_EQ (t.getDetailChips()[0]->getTag(), "dark");

    // Notes typed now go into both files; the authors stay their own.
    notes->setText ("Shared");
    EXPECT_EQ (readPresetMetadata (bass).notes, "Shared");
    EXPECT_EQ (readPresetMetadata (lead).notes, "Shared");
    EXPECT_EQ (readPresetMetadata (bass).author, "Ann");
    EXPECT_EQ (readPresetMetadata (lead).author, "Bob");

    // Removing the shared chip takes the tag out of both files.
    t.removeTagFromSelectedPresets ("dark");
    EXPECT_EQ (readPresetMetadata (bass).tags, juce::StringArray ("bass"));
    EXPECT_EQ (readPresetMetadata (lead).tags, juce::StringArray ("lead"));
}

TEST_F (TabActions, TagsTypedInAreSingleWordsAddedToEverySelectedPreset)
{
    writeLibrary();
    auto& t = open();
    auto* input = dynamic_cast<TextEditWidget*> (wires.find ("preset_tag_input"));
    ASSERT_NE (input, nullptr);

    select ({ bass, pad });
    // Spaces, commas, slashes and semicolons separate tags, so this input holds no word. The text
    // is left in the field, while a successful add clears it.
    input->setText (" ,/ ;");
    t.addTagsToSelectedPresets();
    EXPECT_EQ (input->getText(), " ,/ ;") << "only separators: nothing to add";

    // Splits into warm, pad and dark, in lower case. Tags a preset already has are skipped and new
    // ones go to the end: Bass with bass, dark gains warm and pad, while Pad with warm gains pad
    // and dark.
    input->setText ("warm, Pad/ dark");
    t.addTagsToSelectedPresets();
    EXPECT_TRUE (input->getText().isEmpty());
    EXPECT_EQ (readPresetMetadata (bass).tags, juce::StringArray ({ "bass", "dark", "warm", "pad" }));
    EXPECT_EQ (readPresetMetadata (pad).tags, juce::StringArray ({ "warm", "pad", "dark" }));
    EXPECT_EQ (readPresetMetadata (lead).tags, juce::StringArray ({ "dark", "lead" }));
    EXPECT_NE (t.findTagButton ("pad"), nullptr);

    // A file that is no preset any more is never written over.
    select ({ lead });
    ASSERT_TRUE (lead.replaceWithText ("unreadable"));
    input->setText ("new");
    t.addTagsToSelectedPresets();
    auto* authorField = dynamic_cast<TextEditWidget*> (wires.find ("preset_author_edit"));
    // The author field writes through a different path than the tag input, so both are tried
    // against the same unreadable file.
    authorField->setText ("Someone");
    EXPECT_EQ (lead.loadFileAsString(), "unreadable");
}

TEST_F (TabActions, ChoosingALibraryFolderMakesItsFiveFolders)
{
    writeLibrary();
    auto& t = open();
    const testsupport::TempFolder chosen;
    // One of the five folders exists beforehand, so the run also covers accepting a folder that is
    // already there.
    ASSERT_TRUE (chosen.get().getChildFile ("Layer Presets").createDirectory());

    filedialogs::Request asked;
    const auto previous = filedialogs::launcher();
    filedialogs::launcher() = [&] (juce::FileChooser&, const filedialogs::Request& request, filedialogs::Completion done)
    {
        asked = request;
        done (chosen.get());
    };
    t.chooseLibraryFolder();
    filedialogs::launcher() = previous;

    EXPECT_EQ (asked.title, "Select Preset Folder");
    EXPECT_NE (asked.flags & juce::FileBrowserComponent::canSelectDirectories, 0);

    for (auto* name : { "Plugin Presets", "Layer Presets", "MIDI Learn Mappings", "Vortane Presets", "Control Curve Presets" })
        EXPECT_TRUE (chosen.get().getChildFile (name).isDirectory()) << name;
    EXPECT_EQ (t.getSaveFolder(), chosen.get().getChildFile ("Plugin Presets"));

    // The settings file on disk holds the root and the five last folders together.
    const auto xml = juce::XmlDocument::parse (processor.getUiSettings().getUserFile()->getFile());
    ASSERT_NE (xml, nullptr);
    // JUCE stores a property as an element with "name" and "val" attributes. A key that is not
    // found gives an empty string, which cannot equal the expected paths.
    const auto valueOf = [&] (const char* key)
    {
        for (auto* e : xml->getChildIterator())
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");
        return juce::String();
    };
    EXPECT_EQ (valueOf ("presetLibraryRootDirectory"), chosen.get().getFullPathName());
    EXPECT_EQ (valueOf ("lastPresetDirectory"), chosen.get().getChildFile ("Plugin Presets").getFullPathName());
    EXPECT_EQ (valueOf ("lastLoadDirectory"), chosen.get().getChildFile ("Layer Presets").getFullPathName());
    EXPECT_EQ (valueOf ("lastMidiLearnDirectory"), chosen.get().getChildFile ("MIDI Learn Mappings").getFullPathName());
    EXPECT_EQ (valueOf ("lastVortaneDirectory"), chosen.get().getChildFile ("Vortane Presets").getFullPathName());
    EXPECT_EQ (valueOf ("lastCurveDirectory"), chosen.get().getChildFile ("Control Curve Presets").getFullPathName());

    // A cancelled chooser changes nothing.
    filedialogs::launcher() = [&] (juce::FileChooser&, const filedialogs::Request&, filedialogs::Completion done) { done ({}); };
    t.chooseLibraryFolder();
    filedialogs::launcher() = previous;
    EXPECT_EQ (t.getSaveFolder(), chosen.get().getChildFile ("Plugin Presets"));
}

} // namespace presetbrowsertabactionstest
