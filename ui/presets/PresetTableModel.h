#pragma once

#include "persistence/PresetDirectory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PresetBrowserTabComponent;
class ResourceManager;

/** One scanned preset: its file and the metadata read from it. */
using PresetEntry = PresetFileEntry;

/** The preset heart: four cubic segments around the rectangle's centre. Unfilled, a 1-pixel
    outline is drawn inside the shape. */
void drawHeart (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, bool filled);

/** The table's column ids. The heart column comes first from the left. */
namespace presetcolumns
{
    enum : int
    {
        name = 1,
        created = 2,
        modified = 3,
        author = 4,
        notes = 5,
        tags = 6,
        liked = 7
    };
}

/** The metadata name, else the file name without extension. */
juce::String getPresetDisplayName (const PresetEntry& entry);

/** "7 Jan 2025" in local time; empty for a time of 0 or less. */
juce::String formatPresetDate (juce::int64 millisecondsSince1970);

/** Orders the entries in place by one column; column 0 changes nothing. */
void sortPresetEntries (std::vector<PresetEntry>& entries, int columnId, bool forwards);

/** Keeps out of a preset name the characters no file name may hold: " * / : < > ? \ | */
class PresetNameInputFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
};

/** The header look: sort triangle, bold titles, and a heart for the liked column. */
class PresetTableHeaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
};

/** Draws and handles the rows of the tab's filtered list, and the inline rename of a name
    cell. Made anew with every build of the tab's interface. Message thread only. */
class PresetTableModel : public juce::TableListBoxModel
{
public:
    PresetTableModel (PresetBrowserTabComponent& tab, std::vector<PresetEntry>& rows,
                      std::shared_ptr<ResourceManager> resources, const juce::String& loadedPath);
    ~PresetTableModel() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected,
                                              juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void startRename (int row);
    void endRename();
    /** Applies the rename text of the row once its editor has closed. */
    void commitRename (int row);

    /** A left click on a name cell outside a rename, as the table reports it. */
    void nameCellClicked (int row, juce::int64 nowMs);

    void setLoadedPath (const juce::String& path) { loadedPath = path; }
    const juce::String& getLoadedPath() const noexcept { return loadedPath; }
    int getSortColumnId() const noexcept { return sortColumnId; }
    bool isSortedForwards() const noexcept { return sortForwards; }
    int getRenamingRow() const noexcept { return renamingRow; }
    const juce::String& getPendingName() const noexcept { return pendingName; }
    /** Drops a rename in progress without renaming. */
    void dropRename() { renamingRow = -1; pendingName.clear(); }

    /** Milliseconds of a monotonic clock; the rename's click window is measured with it. */
    std::function<juce::int64()> clock;

    static constexpr juce::int64 renameWindowStartMs = 801, renameWindowEndMs = 2499;

private:
    bool isLoadedRow (int row) const;
    void reselectSingleRow();

    PresetBrowserTabComponent& tab;
    std::vector<PresetEntry>& entries;
    std::shared_ptr<ResourceManager> resources;
    juce::String loadedPath;
    int sortColumnId = presetcolumns::name;
    bool sortForwards = true;
    int lastClickRow = -1;
    juce::int64 lastClickTime = 0;
    int renamingRow = -1;
    juce::String pendingName;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
