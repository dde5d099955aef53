/*
 * Drives PresetBrowserTabComponent through the shared TabFixture: a test writes preset files,
 * builds a tab with makeTab, calls its operations and then checks the listed names, the selection,
 * the marker file or the pixels of a snapshot. The marker file and the processor carry state from
 * one tab to the next within a test, so what is written before makeTab decides which preset the
 * new tab shows as loaded. Theme tests activate a theme before they build the tab and return to
 * the first theme at the end. The tests for broken or absent resources run their bodies in a copy
 * of the program, while the calling process returns early.
 */
#include "PresetBrowserTestSupport.h"

#include "support/RunInResourceCopy.h"
#include "ui/presets/PresetTableModel.h"
#include "ui/presets/TagComponents.h"
#include "ui/resources/ResourceManager.h"
#include "ui/widgets/Widget.h"

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace presetbrowsertest;

namespace presetbrowsertabtest
{
// Compares the marker as raw bytes, so that a changed line ending or encoding shows up. The name
// "Pad" followed by CR and LF gives "50 61 64 0d 0a"; a marker that cannot be read gives an empty
// string.
juce::String markerBytes()
{
    juce::MemoryBlock bytes;
    PresetBrowserTabComponent::getLoadedPresetMarkerFile().loadFileAsData (bytes);
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize());
}

// JUCE answers a point outside the image with a transparent colour, so a misplaced cell appears as
// a colour mismatch.
juce::Colour pixelAt (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

// Allows a difference of 3 in each channel to absorb rounding while drawing: 100 matches 103 but
// not 104. Alpha is not compared.
bool nearlyEqual (juce::Colour a, juce::Colour b)
{
    const auto close = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 3; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

/** The size a "Presets" tab gets in an editor of the default size. */
juce::Rectangle<int> tabAreaOfDefaultEditor()
{
    // Toolbar 42, gap 1, tab bar 30 of a 1130 x 683 editor.
    return { 0, 0, 1130, 683 - 42 - 1 - 30 };
}

/** The contrast ratio of two colours by their relative luminance (1 same, 21 black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    // Each channel is first turned from its gamma-coded value into linear light, then weighted.
    // The three weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const auto x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The added
    // 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** Within an area of a picture: the contrast of its strongest pixel against its commonest one,
    the text against what it is drawn on. */
double textContrastIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // The background is found by counting rather than by asking the theme. This holds as long as
    // the text covers fewer pixels of the area than the plain colour behind it.
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    // An empty area, such as a widget lying wholly outside the tab, gives 0.0 and so fails the
    // callers' minimum of 3.0 instead of passing unseen.
    if (counts.empty())
        return 0.0;

    const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b)
                                                            { return a.second < b.second; })->first);
    // 1.0 is the contrast of a colour with itself. An area of one plain colour, where no text was
    // drawn, stays at 1.0 and fails as well.
    double best = 1.0;
    for (const auto& [argb, count] : counts)
        best = std::max (best, contrast (juce::Colour (argb), background));
    return best;
}

//==============================================================================
TEST_F (TabFixture, ShowsTheLibraryTheLoadedPresetAndTheTagFilter)
{
    writeFixtureLibrary();
    auto& t = makeTab (tabAreaOfDefaultEditor().getWidth(), tabAreaOfDefaultEditor().getHeight());
    t.markPresetLoaded (pad);
    // Lets queued messages run before the layout is examined and the picture taken.
    testsupport::pumpMessagesFor (20);

    ASSERT_TRUE (t.isInterfaceBuilt());
    auto* table = t.getPresetTable();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Bass", "Lead", "Pad" }));
    EXPECT_EQ (table->getRowHeight(), 22);
    ASSERT_NE (t.getMatchCountLabel(), nullptr);
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "3 presets");

    // At scale 1.0 one picture pixel is one component pixel, so positions in the tab serve
    // directly as pixel positions below.
    auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
    // A JUCE file stream appends to an existing file, so an earlier picture has to go first. The
    // inner scope then closes the stream, which flushes the PNG to disk.
    juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("preset-browser-tab.png").deleteFile();
    {
        juce::FileOutputStream out (juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("preset-browser-tab.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    const auto tableOrigin = t.getLocalPoint (table, juce::Point<int>());
    // Gives a point in tab coordinates at half the cell's height. A dx of 0 or more counts from
    // the cell's left edge; the default of -1 takes the horizontal centre.
    const auto cellCentre = [&] (int columnId, int row, int dx = -1)
    {
        const auto cell = table->getCellPosition (columnId, row, true) + tableOrigin;
        return juce::Point<int> (dx >= 0 ? cell.getX() + dx : cell.getCentreX(), cell.getCentreY());
    };

    const auto& c = t.getColours();
    // Pad (row 2) is the loaded one: the dot sits at x 4..10 of its name cell; Bass has none.
    EXPECT_TRUE (nearlyEqual (pixelAt (image, cellCentre (presetcolumns::name, 2, 7)), t.tinted (c.loadedIndicator)));
    EXPECT_FALSE (nearlyEqual (pixelAt (image, cellCentre (presetcolumns::name, 1, 7)), t.tinted (c.loadedIndicator)));
    // The heart of the liked Pad is red; Lead's heart cell is empty row background.
    EXPECT_TRUE (nearlyEqual (pixelAt (image, cellCentre (presetcolumns::liked, 2)), t.tinted (c.heartLiked)));
    EXPECT_TRUE (nearlyEqual (pixelAt (image, cellCentre (presetcolumns::liked, 1)), t.tinted (c.itemBackground)));
    // 22-pixel rows: Lead's background starts 22 pixels below Bass's.
    EXPECT_EQ (table->getRowPosition (1, true).getY() - table->getRowPosition (0, true).getY(), 22);

    // Only Lead carries this tag. The filter therefore leaves one row, the count changes to its "1
    // of 3" form, and the first chip stands at the left margin of 4.
    t.toggleFilterTag ("warm");
    ASSERT_EQ (t.getFilterChips().size(), 1u);
    EXPECT_EQ (t.getFilterChips()[0]->getX(), 4);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Lead" }));
    EXPECT_EQ (t.getMatchCountLabel()->getText(), "1 of 3 presets");
    // The button of a tag in use still exists but is hidden, since its chip now stands for it.
    ASSERT_NE (t.findTagButton ("warm"), nullptr);
    EXPECT_FALSE (t.findTagButton ("warm")->isVisible());

    auto filtered = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream out (juce::File (FELLMOOR_TEST_BINARY_DIR).getChildFile ("preset-browser-tab-warm.png"));
    // Does the same job as the deletion before the first picture: the stream opens at the end of
    // an existing file, so it is moved to the start and the old contents are cut off.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (filtered, out);
}

// The details of the selected preset stay readable in every theme: the name, a date and the
// author each stand out from the pane they are drawn on.
TEST_F (TabFixture, TheDetailsPaneIsReadableInEveryTheme)
{
    auto metadata = metadataNamed ("Keys");
    metadata.author = "Ann Weir";
    // JUCE counts months from 0, so month 4 is May. Both times are set so that neither date is
    // left blank.
    metadata.created = metadata.modified = juce::Time (2026, 4, 14, 16, 30).toMilliseconds();
    const auto keys = writePreset (folder, "Keys", metadata);
    auto& resources = *processor.getEditorSide().getResourceManager();
    const auto themes = resources.getThemeIds();
    // Guards the loop below, which would pass without checking anything if the list of themes were
    // empty.
    ASSERT_GE (themes.size(), 4);

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.toStdString());
        // The theme is activated first, so that the tab made next is built with its colours.
        ASSERT_TRUE (resources.activateTheme (theme));
        auto& t = makeTab (tabAreaOfDefaultEditor().getWidth(), tabAreaOfDefaultEditor().getHeight());
        t.selectPresetFile (keys);
        t.updateDetailsPane();
        testsupport::pumpMessagesFor (20);
        const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);

        for (const auto* wire : { "preset_selected_name", "preset_created_value", "preset_author_edit" })
        {
            // Looked up anew for each theme, because each pass builds a new tab with its own
            // widgets.
            auto* widget = wires.find (wire);
            ASSERT_NE (widget, nullptr) << wire;
            // The widget's area is converted to tab coordinates to match the snapshot, and clipped
            // so that no pixel outside the picture is counted.
            const auto area = t.getLocalArea (widget, widget->getLocalBounds()).getIntersection (t.getLocalBounds());
            EXPECT_GE (textContrastIn (image, area), 3.0) << wire;
        }
    }
    resources.activateTheme (themes[0]);
}

// The table's rows stay readable in every theme, the selected one and the others: a row's name,
// date and author each stand out from the row they are drawn on.
TEST_F (TabFixture, TheTableRowsAreReadableInEveryTheme)
{
    // Two presets are needed so that one row can be selected while the other is not.
    for (const auto* name : { "Keys", "Strings" })
    {
        auto metadata = metadataNamed (name);
        metadata.author = "Ann Weir";
        metadata.created = metadata.modified = juce::Time (2026, 4, 14, 16, 30).toMilliseconds();
        writePreset (folder, name, metadata);
    }
    auto& resources = *processor.getEditorSide().getResourceManager();
    const auto themes = resources.getThemeIds();
    ASSERT_GE (themes.size(), 4);

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.toStdString());
        ASSERT_TRUE (resources.activateTheme (theme));
        auto& t = makeTab (tabAreaOfDefaultEditor().getWidth(), tabAreaOfDefaultEditor().getHeight());
        // Keys sorts before Strings, so row 0 is the selected row and row 1 the plain one.
        t.selectPresetFile (folder.getChildFile ("Keys.cvp"));
        testsupport::pumpMessagesFor (20);
        auto* table = t.getPresetTable();
        ASSERT_NE (table, nullptr);
        ASSERT_EQ (table->getNumRows(), 2);
        const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);

        for (int row = 0; row < 2; ++row)
            for (const int column : { (int) presetcolumns::name, (int) presetcolumns::created, (int) presetcolumns::author })
            {
                // The cell position is relative to the table, while the picture covers the whole
                // tab, hence the conversion.
                const auto cell = t.getLocalArea (table, table->getCellPosition (column, row, true));
                EXPECT_GE (textContrastIn (image, cell.getIntersection (t.getLocalBounds())), 3.0)
                    << "row " << row << (table->isRowSelected (row) ? " (selected)" : "") << ", column " << column;
            }
    }
    resources.activateTheme (themes[0]);
}

TEST_F (TabFixture, TheMarkerHoldsTheNameAndANewTabSelectsItsRowWithoutAnAudition)
{
    writeFixtureLibrary();
    std::vector<juce::String> names;
    // The callback is set before the preset is marked, so it records that one change. It belongs
    // to the first tab only; the second tab made below does not add to the list.
    makeTab().onLoadedPresetNameChanged = [&] (const juce::String& n) { names.push_back (n); };
    tab->markPresetLoaded (pad);

    EXPECT_EQ (markerBytes(), "50 61 64 0d 0a");
    EXPECT_EQ (names, std::vector<juce::String> ({ "Pad" }));
    // Nothing but the marker is left in its folder.
    EXPECT_EQ (PresetBrowserTabComponent::getLoadedPresetMarkerFile().getParentDirectory()
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               PresetBrowserTabComponent::getLoadedPresetMarkerFile().getParentDirectory()
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));

    // Cleared here so that a request seen afterwards can only come from building the second tab.
    auditionRequests.clear();
    auto& second = makeTab();
    testsupport::pumpMessagesFor (50);

    EXPECT_EQ (second.getLoadedPresetFile(), pad);
    // Row 2 is Pad, after Bass and Lead. The new tab has learned this from the marker alone, as
    // nothing else told it which preset was loaded.
    EXPECT_EQ (second.getSelectedRow(), 2);
    EXPECT_TRUE (auditionRequests.empty());
    EXPECT_EQ (markerBytes(), "50 61 64 0d 0a");
}

TEST_F (TabFixture, TheProcessorsCurrentPresetWinsOverTheMarker)
{
    writeFixtureLibrary();
    // The two sources disagree on purpose: the marker names Pad and the processor names Lead.
    PresetBrowserTabComponent::writeLoadedPresetMarker ("Pad");
    processor.setCurrentPreset ("Lead", lead, false);

    auto& t = makeTab();

    EXPECT_EQ (t.getLoadedPresetFile(), lead);
    EXPECT_EQ (t.getSelectedRow(), 1);
    // Building the tab also brings the marker into line with the processor, so the old name Pad is
    // gone from it.
    EXPECT_EQ (PresetBrowserTabComponent::readLoadedPresetMarker(), "Lead");
}

TEST_F (TabFixture, AMarkerRestoresThePresetItNames)
{
    const auto warmPad = writePreset (folder, "Warm Pad", metadataNamed ("Warm Pad"));
    const auto sub = folder.getChildFile ("sub");
    // The file name and the name in the metadata differ here: this file is "x" but is named
    // Target, while the next is the file "Target" named Zed. The marker text "Target" must find
    // the first, by its metadata name.
    const auto titled = writePreset (folder, "x", metadataNamed ("Target"));
    const auto laterByFileName = writePreset (sub, "Target", metadataNamed ("Zed"));
    writePreset (folder.getChildFile ("a"), "Twin", metadataNamed ("Twin"));
    writePreset (folder.getChildFile ("b"), "Twin", metadataNamed ("Twin"));
    // Of two presets of one name, the first in the scanner's order.
    juce::File firstTwin;
    // A separate scan, made after the files are written, supplies the expected order of the twins
    // instead of assuming that folder "a" comes before "b".
    const PresetDirectory scan;
    for (const auto& e : scan.getPresets())
        if (e.metadata.name == "Twin" && firstTwin == juce::File())
            firstTwin = e.file;

    const struct
    {
        // The raw text of the marker file. Windows and Unix paths, an extension in either case,
        // surrounding spaces, a line ending and a different case in the name still lead to Warm
        // Pad; blank or unknown text leads to no preset.
        const char* marker;
        juce::File expected;
    } cases[] = {
        { "C:\\Presets\\Warm Pad.cvp", warmPad },
        { "Warm Pad.cvp", warmPad },
        { "/home/someone/Presets/Warm Pad.CVP", warmPad },
        { "  Warm Pad  \r\n", warmPad },
        { "warm PAD", warmPad },
        { "   ", juce::File() },
        { "Nothing Like It", juce::File() },
        { "Twin", firstTwin },
        { "Target", titled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.marker);
        auto marker = PresetBrowserTabComponent::getLoadedPresetMarkerFile();
        marker.getParentDirectory().createDirectory();
        // The null line-ending argument makes JUCE write the text unchanged, so the case with CR
        // and LF reaches the disk as given.
        ASSERT_TRUE (marker.replaceWithText (c.marker, false, false, nullptr));

        // Built only once the marker is in place, because the marker is taken up while the tab is
        // being set up.
        auto& t = makeTab();
        EXPECT_EQ (t.getLoadedPresetFile(), c.expected);
        if (c.expected != juce::File())
        {
            // Stops the test before a row of -1 is cast to an unsigned index and reads far outside
            // the entries.
            ASSERT_GE (t.getSelectedRow(), 0);
            EXPECT_EQ (t.getFilteredEntries()[(size_t) t.getSelectedRow()].file, c.expected);
        }
    }
    (void) laterByFileName;
}

TEST_F (TabFixture, TheMarkFollowsTheFolderAndAMissingFileClearsTheMarker)
{
    // A and B each hold a preset named Pad, while C holds only Lead. Moving through them shows the
    // mark first following the name and then being dropped.
    const auto a = home.get().getChildFile ("A");
    const auto b = home.get().getChildFile ("B");
    const auto c = home.get().getChildFile ("C");
    const auto padInA = writePreset (a, "Pad", metadataNamed ("Pad"));
    const auto padInB = writePreset (b, "Pad", metadataNamed ("Pad"));
    writePreset (c, "Lead", metadataNamed ("Lead"));

    auto& t = makeTab();
    t.getPresetDirectory().setPresetFolder (a);
    t.markPresetLoaded (padInA);

    t.getPresetDirectory().setPresetFolder (b);
    // The mark moves to the file of the same name in the new folder. The marker's bytes stay the
    // same because it holds the name, not the path.
    EXPECT_EQ (t.getLoadedPresetFile(), padInB);
    EXPECT_EQ (markerBytes(), "50 61 64 0d 0a");

    t.getPresetDirectory().setPresetFolder (c);
    // With no Pad in this folder the mark is cleared, and the marker file is deleted rather than
    // left empty.
    EXPECT_EQ (t.getLoadedPresetFile(), juce::File());
    EXPECT_FALSE (PresetBrowserTabComponent::getLoadedPresetMarkerFile().exists());

    std::vector<juce::String> names;
    // Attached only now, so the changes caused by the folder switches above are not in the list.
    t.onLoadedPresetNameChanged = [&] (const juce::String& n) { names.push_back (n); };
    t.markPresetLoaded (padInA);
    ASSERT_TRUE (PresetBrowserTabComponent::getLoadedPresetMarkerFile().exists());
    const auto gone = a.getChildFile ("Gone.cvp");
    // This file was not written. The tab still returns its path as the loaded file, but reports an
    // empty name and removes the marker, which gives the sequence "Pad", "".
    t.markPresetLoaded (gone);
    EXPECT_EQ (t.getLoadedPresetFile(), gone);
    EXPECT_FALSE (PresetBrowserTabComponent::getLoadedPresetMarkerFile().exists());
    EXPECT_EQ (names, std::vector<juce::String> ({ "Pad", "" }));
}

//==============================================================================
TEST_F (TabFixture, FiltersBySearchTextInTheNameOnlyAndByEveryTag)
{
    writePreset (folder, "warm-pad-file", metadataNamed ("Warm Pad", { "Warm", "soft" }));
    // Here "pad" is in the file name only, and for Keys below it is in the notes and the author
    // only. Neither may match a search, which looks at the preset's name.
    writePreset (folder, "pad-by-name", metadataNamed ("Strings", { "warm" }));
    auto notes = metadataNamed ("Keys", { "warm", "soft" });
    notes.notes = "pad";
    notes.author = "Pad Author";
    writePreset (folder, "keys", notes);
    writePreset (folder, "bright-pad", metadataNamed ("Bright Pad", { "bright" }));

    auto& t = makeTab();
    t.setSearchText ("PAD");
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Bright Pad", "Warm Pad" }));

    // The tag was written as "Warm" in the file and still matches. Text and tag must both hold, so
    // Bright Pad drops out.
    t.toggleFilterTag ("warm");
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Warm Pad" }));

    t.setSearchText ({});
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Keys", "Strings", "Warm Pad" }));
    // Further tags narrow the list: Strings has "warm" but not "soft", so it goes.
    t.toggleFilterTag ("soft");
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Keys", "Warm Pad" }));

    std::vector<std::string> lastTags;
    t.onFilterChanged = [&] (const std::vector<std::string>& tags, const juce::String&) { lastTags = tags; };
    // Resets the search text and the tags together, which brings back all four presets.
    t.clearFilters();
    EXPECT_TRUE (lastTags.empty());
    EXPECT_EQ (shownNames().size(), 4);
}

TEST_F (TabFixture, SynonymExpansionListsPresetsCarryingAnotherMemberOfTheGroup)
{
    writePreset (folder, "a", metadataNamed ("Airy", { "airy" }));
    writePreset (folder, "b", metadataNamed ("Breathy", { "breathy" }));
    writePreset (folder, "c", metadataNamed ("Crisp", { "crisp" }));
    model.addTagToSynonymGroup ("soft sounds", "airy");
    model.addTagToSynonymGroup ("soft sounds", "breathy");

    auto& t = makeTab();
    t.toggleFilterTag ("airy");
    // Being in a group changes nothing by itself; until expansion is switched on, only the tag
    // itself matches.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Airy" }));

    t.setSynonymExpansion (true);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Airy", "Breathy" }));
    EXPECT_TRUE (t.tagHasSynonyms ("airy"));
    EXPECT_FALSE (t.tagHasSynonyms ("crisp"));
    EXPECT_EQ (t.findSynonymGroupOfTag ("breathy"), "soft sounds");
    // The group lookup compares the tag exactly as given, unlike the filter by name, so a capital
    // letter finds no group.
    EXPECT_EQ (t.findSynonymGroupOfTag ("Breathy"), "");

    t.setSynonymExpansion (false);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Airy" }));
}

TEST_F (TabFixture, ARefreshSelectsTheFirstRowOrDropsASelectionBeyondTheList)
{
    writeFixtureLibrary();
    auto& t = makeTab();
    auto* table = t.getPresetTable();
    ASSERT_NE (table, nullptr);

    // Nothing is selected after the construction's own refresh only when the list was empty;
    // here row 0 is. A refresh with no selection selects it without asking for an audition:
    // only a user or a command starts one.
    table->deselectAllRows();
    // Cleared after the deselection, so that only requests made by the refresh are counted.
    auditionRequests.clear();
    t.refreshPresetList();
    EXPECT_EQ (t.getSelectedRow(), 0);
    EXPECT_TRUE (auditionRequests.empty());

    // The preset being auditioned is not asked for again.
    t.getAuditionedPresetFile = [this] { return lead; };
    auditionRequests.clear();
    // Row 1 is Lead, the preset already being auditioned, so it asks for nothing. Row 2 is Pad and
    // gives the single request expected.
    table->selectRow (1);
    table->selectRow (2);
    EXPECT_EQ (auditionRequests, std::vector<juce::File> ({ pad }));

    auditionRequests.clear();
    t.setSearchText ("a"); // Bass, Lead, Pad all hold an a: the selection stays
    EXPECT_EQ (t.getSelectedRow(), 2);
    // One row is left, so the selected index 2 lies beyond the list. The selection is dropped, not
    // moved to row 0, and no audition starts.
    t.setSearchText ("Bass");
    EXPECT_EQ (table->getNumSelectedRows(), 0);
    EXPECT_TRUE (auditionRequests.empty());
}

//==============================================================================
TEST_F (TabFixture, TheFilterChipsStandInARowOfTheirOwn)
{
    writePreset (folder, "all", metadataNamed ("All", { "one", "two", "three" }));
    auto& t = makeTab();
    // Added out of alphabetical order to show that the chips keep the order in which the tags were
    // chosen.
    for (auto* tag : { "three", "one", "two" })
        t.toggleFilterTag (tag);

    const auto& chips = t.getFilterChips();
    ASSERT_EQ (chips.size(), 3u);
    // Follows the layout from the left margin of 4: each chip is 22 high at y 2, with a gap of 6
    // after it. The content height of 26 is 2 + 22 + 2.
    int x = 4;
    for (size_t i = 0; i < chips.size(); ++i)
    {
        EXPECT_EQ (chips[i]->getBounds(), juce::Rectangle<int> (x, 2, chips[i]->getWidth(), 22)) << i;
        x += chips[i]->getWidth() + 6;
    }
    EXPECT_EQ (chips[0]->getTag(), "three");
    EXPECT_EQ (t.getFilterChipContent()->getHeight(), 26);
    // The gap after the last chip counts too. Chips of widths 40, 30 and 30 would give 4 + 46 + 36
    // + 36 = 122.
    EXPECT_EQ (t.getFilterChipContent()->getWidth(), x);

    t.removeFilterTag ("one");
    EXPECT_EQ (t.getFilterChips().size(), 2u);
    EXPECT_EQ (t.getSelectedTags(), std::vector<std::string> ({ "three", "two" }));
}

//==============================================================================
TEST_F (TabFixture, AReloadWhileHiddenRebuildsOnceWhenShown)
{
    writeFixtureLibrary();
    juce::Component window;
    window.setSize (1130, 610);
    // A component counts as showing only when its top-level parent is visible on the desktop, and
    // the rebuild depends on that state.
    window.addToDesktop (0);
    window.setVisible (true);

    auto& t = makeTab();
    t.setVisible (false);
    // Unlike addAndMakeVisible, this leaves the tab hidden.
    window.addChildComponent (t);
    // A rebuilt table is a new one, marked by none of this.
    const auto isRebuilt = [&] { return t.getPresetTable() != nullptr && t.getPresetTable()->getComponentID().isEmpty(); };
    ASSERT_NE (t.getPresetTable(), nullptr);
    t.getPresetTable()->setComponentID ("before");

    // While the tab is hidden a reload only leaves a note that a rebuild is due; the old table
    // with its "before" mark stays.
    processor.notifyUiReloadListeners();
    EXPECT_TRUE (t.isRebuildPending());
    EXPECT_FALSE (isRebuilt());

    t.setVisible (true);
    ASSERT_TRUE (t.isShowing());
    EXPECT_FALSE (t.isRebuildPending());
    EXPECT_TRUE (isRebuilt());
    EXPECT_EQ (shownNames().size(), 3);

    // Marks the new table, then hides and shows the tab with no reload in between. The mark must
    // survive, since the pending rebuild was used up the first time.
    t.getPresetTable()->setComponentID ("shown");
    t.setVisible (false);
    t.setVisible (true);
    EXPECT_EQ (t.getPresetTable()->getComponentID(), "shown");

    // Shown, a reload rebuilds at once.
    processor.notifyUiReloadListeners();
    EXPECT_FALSE (t.isRebuildPending());
    EXPECT_TRUE (isRebuilt());

    // The fixture owns the tab and the window is local to this test, so the tab is detached before
    // the window is destroyed.
    window.removeChildComponent (&t);
}

//==============================================================================
namespace
{
// One way to spoil the resources, with the exact error text the tab must then show.
struct BuildFailure
{
    // Becomes the suffix of the generated test name, where googletest accepts only letters, digits
    // and underscores.
    const char* name;
    const char* message;
    // Changes the resource folder passed to it, which belongs to a copy, so the original resources
    // stay intact for other tests.
    std::function<void (const juce::File&)> edit;
};

// The first case deletes a whole file; the second keeps its file but leaves a bracket open, so
// that it is no longer valid YAML.
const BuildFailure buildFailures[] = {
    { "NoContainer", "preset_browser_container not found in components",
      [] (const juce::File& r) { r.getChildFile ("preset_browser.yaml").deleteFile(); } },
    { "BrokenTables", "PropertyResolver not available",
      [] (const juce::File& r) { r.getChildFile ("tokens.yaml").replaceWithText ("colors: [unclosed\n"); } },
};

// TabFixture is already a test fixture, so only the parameter interface is added to make it usable
// with TEST_P.
class PresetBrowserBuildFailure : public TabFixture, public testing::WithParamInterface<BuildFailure>
{
};
} // namespace

TEST_P (PresetBrowserBuildFailure, ShowsTheErrorAndBuildsNoInterface)
{
    // True means the test has been run in a copy and there is nothing left to do here. In the
    // copy, with the edited resources, the rest of the body runs.
    if (testsupport::ranInCopyWithResources (GetParam().edit))
        return;

    writeFixtureLibrary();
    auto& t = makeTab();

    EXPECT_FALSE (t.isInterfaceBuilt());
    ASSERT_NE (t.getErrorLabel(), nullptr);
    EXPECT_EQ (t.getErrorLabel()->getText(), GetParam().message);
    EXPECT_EQ (t.getErrorLabel()->getBounds(), t.getLocalBounds());
    // The list is still kept and counted without a table.
    EXPECT_EQ (shownNames().size(), 3);
}

INSTANTIATE_TEST_SUITE_P (Resources, PresetBrowserBuildFailure, testing::ValuesIn (buildFailures),
                          [] (const testing::TestParamInfo<BuildFailure>& info) { return std::string (info.param.name); });

namespace
{
// Set for the child process only, so that the copy recognises itself.
constexpr const char* presetTabIsolationVariable = "FELLMOOR_TEST_PRESET_TAB_ISOLATED";

/** Runs the test again in a copy of this program with no resource folder around it; false
    when the copy would still find one, or when this already is the copy. */
bool ranWithoutResources (bool& skipped)
{
    skipped = false;
    // Ends the recursion: without this check each copy would start another copy of itself.
    if (std::getenv (presetTabIsolationVariable) != nullptr)
        return false;

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    testsupport::TempFolder isolated;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto copy = isolated.get().getChildFile ("bin").getChildFile (self.getFileName());
    EXPECT_TRUE (copy.getParentDirectory().createDirectory());
    EXPECT_TRUE (self.copyFileTo (copy));
    EXPECT_TRUE (copy.setExecutePermission (true));

    // Walks up from the copy's folder through its parents. A Resources folder in any of those
    // visited could be found by the copy and spoil the test, so it is skipped. The loop ends at
    // the root, which is its own parent.
    for (auto f = copy.getParentDirectory(); f.getParentDirectory() != f; f = f.getParentDirectory())
        if (f.getChildFile ("Resources").exists())
        {
            skipped = true;
            return true;
        }

    // Has to be set before the child starts, because the child inherits the environment at that
    // moment. It is taken back when the function returns.
    testsupport::ScopedEnvironment marker (presetTabIsolationVariable, "1");
    juce::ChildProcess child;
    EXPECT_TRUE (child.start (juce::StringArray { copy.getFullPathName(),
                                                  juce::String ("--gtest_filter=") + test->test_suite_name() + "."
                                                      + test->name() }));
    // Reading to the end waits for the child to close its output, so the exit code is asked for
    // only after that.
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // The exit code alone is not enough: googletest also returns 0 when the filter matches no
    // test. This line proves that the one test ran and passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
}
} // namespace

TEST_F (TabFixture, WithoutAResourceManagerOnlyTheErrorShowsAndNothingIsRegistered)
{
    bool skipped = false;
    if (ranWithoutResources (skipped))
    {
        if (skipped)
            GTEST_SKIP() << "a Resources folder surrounds the temporary folder";
        return;
    }

    // Confirms the precondition in the copy: without it the checks below would be about a tab that
    // has its resources.
    ASSERT_EQ (processor.getEditorSide().getResourceManager(), nullptr);
    writeFixtureLibrary();
    auto& t = makeTab (400, 300);

    ASSERT_NE (t.getErrorLabel(), nullptr);
    EXPECT_EQ (t.getErrorLabel()->getText(), "Resource manager not initialized");
    EXPECT_EQ (t.getErrorLabel()->findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    EXPECT_EQ (t.getErrorLabel()->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (t.getErrorLabel()->getBounds(), t.getLocalBounds());
    // An id of 0 stands for no registration, here and for the tint listener.
    EXPECT_EQ (t.getUiReloadListenerId(), 0);
    EXPECT_EQ (t.getTintListenerId(), 0);
    EXPECT_FALSE (t.isInterfaceBuilt());

    // The browse operations still work on the lists.
    t.refreshPresetList();
    EXPECT_EQ (t.getAllEntries().size(), 3u);
    // The tab is destroyed before the listeners are notified. A registration left behind would
    // make the processor call into the destroyed tab.
    tab.reset();
    processor.notifyUiReloadListeners();
}

} // namespace presetbrowsertabtest
