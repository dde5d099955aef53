/*
 * Exercises the preset table from its plain functions up to a live tab: sorting, date text, name
 * filtering and match counts run on made-up values, while the fixture tests build tabs over real
 * files in a fresh folder. Those tests write files or stored header state first and call makeTab
 * after that, because the tab takes both in when it is made. makeTab destroys the tab before it,
 * so pointers and references into an earlier tab end there. Header saves and the end of a rename
 * arrive through the message queue, which is why the tests pump messages before they check them.
 */
#include "PresetBrowserTestSupport.h"

#include <algorithm>

using namespace presetbrowsertest;

namespace presettablemodeltest
{
// Derives two fields from the others, so that a row needs few arguments: modified is twice
// created, and the notes are the name in capitals. The date columns therefore sort alike, and an
// empty name also gives empty notes. The file is just a path and nothing is written to disk.
PresetEntry entry (const char* fileName, const char* name, juce::int64 created, const char* author, bool liked,
                   juce::StringArray tags = {})
{
    PresetEntry e;
    e.file = juce::File ("/presets").getChildFile (juce::String (fileName) + ".cvp");
    e.metadata.name = name;
    e.metadata.created = created;
    e.metadata.modified = created * 2;
    e.metadata.author = author;
    e.metadata.notes = juce::String (name).toUpperCase();
    e.metadata.tags = std::move (tags);
    e.metadata.liked = liked;
    return e;
}

/** A stored header layout without its widths, which the table's fit to its width changes. */
juce::String layoutWithoutWidths (const juce::String& stored)
{
    // Text that does not parse as XML gives an empty string instead of a shape.
    auto xml = juce::parseXML (stored);
    if (xml == nullptr)
        return {};
    // The first layout stored below becomes "4/0 1:1 2:1 3:1 4:1 5:1 6:1 7:1": sort column and
    // direction, then id and visibility in column order. A moved, hidden or re-sorted column
    // changes this text, a new width does not.
    juce::String shape = xml->getStringAttribute ("sortedCol") + "/" + xml->getStringAttribute ("sortForwards");
    for (auto* column : xml->getChildIterator())
        shape << " " << column->getStringAttribute ("id") << ":" << column->getStringAttribute ("visible");
    return shape;
}

// Names the rows by file, which stays distinct even for the row whose metadata name is empty.
juce::StringArray fileNamesOf (const std::vector<PresetEntry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.file.getFileNameWithoutExtension());
    return names;
}

TEST (PresetTableSort, EachColumnOrdersTheRowsAndBackwardsReversesThem)
{
    // The values are picked so that the columns give different orders. The authors mix cases:
    // "alice", "Bob", "carol" is the order without regard to case, while a plain character
    // comparison would put "Bob" first. The tags "A" and "b" against "x" and "z" put row c in
    // front.
    const std::vector<PresetEntry> rows = {
        entry ("b", "beta", 300, "carol", false, { "x" }),
        entry ("a", "Alpha", 0, "Bob", true, { "z" }),
        entry ("c", "", 100, "alice", true, { "A", "b" }),
    };

    const struct
    {
        int column;
        juce::StringArray forwards;
    } cases[] = {
        // An empty metadata name sorts by the file name.
        { presetcolumns::name, { "a", "b", "c" } },
        // No date (0) comes first.
        { presetcolumns::created, { "a", "c", "b" } },
        { presetcolumns::modified, { "a", "c", "b" } },
        { presetcolumns::author, { "c", "a", "b" } },
        { presetcolumns::notes, { "c", "a", "b" } },
        { presetcolumns::tags, { "c", "b", "a" } },
    };

    for (const auto& c : cases)
    {
        // Adds the column id to a failure message, since the cases share the same checks.
        SCOPED_TRACE (c.column);
        auto sorted = rows;
        sortPresetEntries (sorted, c.column, true);
        EXPECT_EQ (fileNamesOf (sorted), c.forwards);

        // Starts again from the unsorted rows, so the backwards result does not depend on the
        // forwards sort. No two rows tie in these columns, so an exact reversal can be expected.
        auto backwards = rows;
        sortPresetEntries (backwards, c.column, false);
        auto reversed = c.forwards;
        std::reverse (reversed.begin(), reversed.end());
        EXPECT_EQ (fileNamesOf (backwards), reversed);
    }

    // Two of the three rows are liked and tie, so the checks look at the flag and leave their
    // order to each other open. Forwards puts liked rows first, the opposite of false before true.
    auto liked = rows;
    sortPresetEntries (liked, presetcolumns::liked, true);
    EXPECT_TRUE (liked[0].metadata.liked && liked[1].metadata.liked);
    EXPECT_FALSE (liked[2].metadata.liked);
    sortPresetEntries (liked, presetcolumns::liked, false);
    EXPECT_FALSE (liked[0].metadata.liked);

    // Column id 0 stands for no sort column, and the rows must keep the order they came in.
    auto unchanged = rows;
    sortPresetEntries (unchanged, 0, true);
    EXPECT_EQ (fileNamesOf (unchanged), fileNamesOf (rows));
}

TEST (PresetTableCells, DatesAreEnglishDayMonthYear)
{
    // juce::Time counts months from 0, so 0 is January and 11 is December, while days count from
    // 1. Noon keeps the local date well away from midnight.
    const auto time = juce::Time (2025, 0, 7, 12, 0).toMilliseconds();
    EXPECT_EQ (formatPresetDate (time), "7 Jan 2025");
    EXPECT_EQ (formatPresetDate (juce::Time (2026, 11, 25, 12, 0).toMilliseconds()), "25 Dec 2026");
    // Zero means no date and shows as an empty cell, and so does a negative time.
    EXPECT_EQ (formatPresetDate (0), "");
    EXPECT_EQ (formatPresetDate (-5), "");
}

TEST (PresetNameInput, TheNineCharactersNoFileNameMayHoldAreKeptOut)
{
    juce::TextEditor editor;
    PresetNameInputFilter filter;
    // One forbidden character stands between each pair of neighbouring letters, so a character
    // that slips through shows up in the result.
    EXPECT_EQ (filter.filterNewText (editor, "a\"b*c/d:e<f>g?h\\i|j"), "abcdefghij");
    // Tabs, accented letters, dots and brackets pass unchanged. The text goes through fromUTF8
    // because the two escaped bytes form one character.
    EXPECT_EQ (filter.filterNewText (editor, juce::String::fromUTF8 ("Pad\t\xc3\xa9 2.0 (v1)")),
               juce::String::fromUTF8 ("Pad\t\xc3\xa9 2.0 (v1)"));
}

TEST (PresetMatchCount, UserFormatsTakeOnlyTheirNumbers)
{
    // A user's format is used if it asks for as many whole numbers as the built-in one, and
    // otherwise the built-in text takes its place. "%i of %i" matches the two of "%d of %d
    // presets" and gives "3 of 12", while "%d" alone falls back to "3 of 12 presets". "%%" prints
    // a percent sign and takes no number; other conversions, a width as in "%5d" and a lone "%"
    // fall back too.
    const struct
    {
        const char* format;
        const char* builtIn;
        const char* expected;
    } cases[] = {
        { "%d presets", "%d presets", "3 presets" },
        { "%i of %i", "%d of %d presets", "3 of 12" },
        { "%d%% shown", "%d presets", "3% shown" },
        { "%s presets", "%d presets", "3 presets" },
        { "%n", "%d presets", "3 presets" },
        { "%d %d %d", "%d of %d presets", "3 of 12 presets" },
        { "%d", "%d of %d presets", "3 of 12 presets" },
        { "%d of %d", "%d presets", "3 presets" },
        { "%5d", "%d presets", "3 presets" },
        { "%", "%d presets", "3 presets" },
        { "$locales.preset_browser.matches_all", "%d presets", "3 presets" },
    };

    // Passes 3 shown and 12 in total; a format with one number gets the 3.
    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowserTabComponent::formatMatchCount (c.format, c.builtIn, 3, 12), c.expected) << c.format;
}

//==============================================================================
TEST_F (TabFixture, TheMatchCountNamesShownAndTotalPresets)
{
    auto& empty = makeTab();
    EXPECT_EQ (empty.getMatchCountLabel()->getText(), "0 presets");

    // The file is written behind the open tab's back, so a new tab is made to count it. That ends
    // the tab which the reference above points to.
    writePreset (folder, "Only", metadataNamed ("Only"));
    makeTab();
    EXPECT_EQ (tab->getMatchCountLabel()->getText(), "1 preset");

    // Adds P02 to P12, eleven files beside "Only", which makes 12. Numbers 2, 3 and 4 carry the
    // tag, hence the 3 expected at the end.
    for (int i = 2; i <= 12; ++i)
        writePreset (folder, "P" + juce::String (i).paddedLeft ('0', 2),
                     metadataNamed ("P" + juce::String (i).paddedLeft ('0', 2), i <= 4 ? juce::StringArray { "three" }
                                                                                       : juce::StringArray {}));
    auto& t = makeTab();
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "12 presets");
    t.setSearchText ("Only");
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "1 of 12 presets");
    // Clears the search before the tag is set, so that the tag alone decides the count.
    t.setSearchText ({});
    t.toggleFilterTag ("three");
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "3 of 12 presets");
}

//==============================================================================
TEST_F (TabFixture, TheHeaderLayoutIsRestoredAsStoredAndSavedOnlyOnChanges)
{
    writeFixtureLibrary();

    const juce::String layouts[] = {
        // The heart column moved to the end.
        "<TABLELAYOUT sortedCol=\"4\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"210\"/>"
        "<COLUMN id=\"2\" visible=\"1\" width=\"100\"/><COLUMN id=\"3\" visible=\"1\" width=\"100\"/>"
        "<COLUMN id=\"4\" visible=\"1\" width=\"80\"/><COLUMN id=\"5\" visible=\"1\" width=\"100\"/>"
        "<COLUMN id=\"6\" visible=\"1\" width=\"120\"/><COLUMN id=\"7\" visible=\"1\" width=\"32\"/></TABLELAYOUT>",
        // The heart column hidden.
        "<TABLELAYOUT sortedCol=\"7\" sortForwards=\"1\"><COLUMN id=\"7\" visible=\"0\" width=\"32\"/>"
        "<COLUMN id=\"1\" visible=\"1\" width=\"200\"/><COLUMN id=\"2\" visible=\"1\" width=\"100\"/>"
        "<COLUMN id=\"3\" visible=\"1\" width=\"100\"/><COLUMN id=\"4\" visible=\"1\" width=\"80\"/>"
        "<COLUMN id=\"5\" visible=\"1\" width=\"100\"/><COLUMN id=\"6\" visible=\"1\" width=\"120\"/></TABLELAYOUT>",
    };

    for (const auto& stored : layouts)
    {
        // The state has to be in the processor before the tab is made, as the header is restored
        // from there.
        processor.setPresetTableHeaderState (stored);
        auto& t = makeTab();
        // Gives delayed header notifications time to arrive. A save set off by the restore itself
        // would then show as a changed string in the processor.
        testsupport::pumpMessagesFor (30);

        auto& header = t.getPresetTable()->getHeader();
        EXPECT_EQ (layoutWithoutWidths (header.toString()), layoutWithoutWidths (stored));
        // Compares the whole string, widths included: fitting the columns to the table must not
        // write anything back.
        EXPECT_EQ (processor.getPresetTableHeaderState(), stored);
        // The table model keeps its own sort column and direction, which must follow the restored
        // header or the rows and the arrow would disagree.
        EXPECT_EQ (t.getTableModel()->getSortColumnId(), header.getSortColumnId());
        EXPECT_EQ (t.getTableModel()->isSortedForwards(), header.isSortedForwards());
    }

    // Works on the tab left by the second layout, sorted by column 7, so sorting by author is a
    // real change and has to be saved.
    auto& header = tab->getPresetTable()->getHeader();
    header.setSortColumnId (presetcolumns::author, true);
    testsupport::pumpMessagesFor (30);
    EXPECT_TRUE (processor.getPresetTableHeaderState().contains ("sortedCol=\"4\" sortForwards=\"1\""));

    // Nothing stored: sorted by name, forwards, heart column first and fixed at 32.
    processor.setPresetTableHeaderState ({});
    auto& fresh = makeTab();
    auto& h = fresh.getPresetTable()->getHeader();
    EXPECT_EQ (h.getSortColumnId(), presetcolumns::name);
    EXPECT_TRUE (h.isSortedForwards());
    // The false counts hidden columns as well, so this is the true first place in the header.
    EXPECT_EQ (h.getColumnIdOfIndex (0, false), presetcolumns::liked);
    EXPECT_EQ (h.getColumnWidth (presetcolumns::liked), 32);
    // The heart column has a fixed width, so asking for 60 leaves it at 32.
    h.setColumnWidth (presetcolumns::liked, 60);
    EXPECT_EQ (h.getColumnWidth (presetcolumns::liked), 32);
}

//==============================================================================
TEST_F (TabFixture, ASlowSecondClickOnTheNameStartsTheRename)
{
    writeFixtureLibrary();
    auto& t = makeTab();
    auto* m = t.getTableModel();
    ASSERT_NE (m, nullptr);

    // The second click must come more than 800 ms and less than 2500 ms after the first: 801 and
    // 2499 start a rename, 800 and 2500 do not.
    const struct
    {
        juce::int64 gapMs;
        bool starts;
    } cases[] = { { 1000, true }, { 500, false }, { 3000, false }, { 800, false }, { 801, true }, { 2499, true }, { 2500, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        m->endRename();
        // Clicks carry made-up times, so no real waiting is needed. Going back to 10000 lies
        // before the last click of the previous case, and that negative gap cannot start a rename
        // by itself.
        m->nameCellClicked (1, 10000);
        m->nameCellClicked (1, 10000 + c.gapMs);
        EXPECT_EQ (m->getRenamingRow(), c.starts ? 1 : -1);
    }

    // A click on another row between the two starts nothing.
    m->endRename();
    // The two clicks on row 1 are 1500 ms apart, inside the allowed gap, so it is the click on row
    // 2 that breaks the pair.
    m->nameCellClicked (1, 10000);
    m->nameCellClicked (2, 10500);
    m->nameCellClicked (1, 11500);
    EXPECT_EQ (m->getRenamingRow(), -1);
}

TEST_F (TabFixture, ReturnRenamesTheFileAndEscapeKeepsIt)
{
    writeFixtureLibrary();
    // The tab is put in a visible desktop window so that the cell's text editor can open and take
    // keys as in use.
    juce::Component window;
    window.setSize (1130, 610);
    window.addToDesktop (0);
    window.setVisible (true);
    auto& t = makeTab();
    window.addAndMakeVisible (t);
    auto* table = t.getPresetTable();
    auto* m = t.getTableModel();

    // Looks the editor up afresh for each rename, because a label deletes its editor when editing
    // ends. The result is null while the row is not being edited.
    const auto editorOfRow = [&] (int row) -> juce::TextEditor*
    {
        auto* label = dynamic_cast<juce::Label*> (table->getCellComponent (presetcolumns::name, row));
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    };

    // Escape throws the typed name away.
    m->startRename (1);
    auto* editor = editorOfRow (1);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "Lead");
    editor->setText ("Lead Two", false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The key press ends the rename through the message queue, so this waits up to a second for
    // it; the further 20 ms would let a late rename call show up.
    testsupport::pumpMessagesUntil ([&] { return m->getRenamingRow() == -1; }, 1000);
    EXPECT_EQ (m->getRenamingRow(), -1);
    testsupport::pumpMessagesFor (20);
    EXPECT_TRUE (t.renames.empty());

    // Typed characters no file name may hold never arrive; Return renames.
    m->startRename (1);
    editor = editorOfRow (1);
    ASSERT_NE (editor, nullptr);
    // Selects the old name so that the new text replaces it. insertTextAtCaret runs the input
    // filter as typing does, which setText would not, so "Lead: 2?" arrives as "Lead 2".
    editor->selectAll();
    editor->insertTextAtCaret ("Lead: 2?");
    EXPECT_EQ (editor->getText(), "Lead 2");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    testsupport::pumpMessagesUntil ([&] { return m->getRenamingRow() == -1; }, 1000);
    testsupport::pumpMessagesFor (20);
    ASSERT_EQ (t.renames.size(), 1u);
    // RecordingTab notes the call and leaves the file alone, so the rows stay Bass, Lead, Pad for
    // the steps that follow.
    EXPECT_EQ (t.renames[0], std::make_pair (1, juce::String ("Lead 2")));

    // The same name again renames nothing.
    m->startRename (2);
    editor = editorOfRow (2);
    ASSERT_NE (editor, nullptr);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    testsupport::pumpMessagesUntil ([&] { return m->getRenamingRow() == -1; }, 1000);
    EXPECT_EQ (t.renames.size(), 1u);

    // A refresh drops a rename in progress without renaming.
    m->startRename (0);
    // The refresh drops the rename at once, before any messages are pumped. The count is checked
    // after pumping, so a delayed commit would be noticed.
    t.refreshPresetList();
    EXPECT_EQ (m->getRenamingRow(), -1);
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (t.renames.size(), 1u);
    // The window is a local and goes before the fixture's tab does, so the tab is taken out of it
    // first.
    window.removeChildComponent (&t);
}

} // namespace presettablemodeltest
