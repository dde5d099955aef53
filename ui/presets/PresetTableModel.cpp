/*
 * Turns the preset list into table rows: it sorts the entries, paints cells and headers, reports
 * clicks to the tab and runs the inline rename of a name cell. The model works on a vector it only
 * references, so a sort here reorders the list for whoever else uses it, and a row number means an
 * entry only until the next change. A rename starts with two slow clicks on a name, or through
 * startRename; refreshComponentForCell then puts an editable label into the cell. When its editor
 * closes, a queued message calls commitRename, which hands the new name to the tab and clears the
 * rename state.
 */
#include "ui/presets/PresetTableModel.h"

#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/ResourceManager.h"

#include <algorithm>

namespace
{
// Three-way comparison of two entries: negative puts a first, positive puts b first. A column
// without a case gives 0, so all entries count as equal there.
int compareEntries (const PresetEntry& a, const PresetEntry& b, int columnId)
{
    const auto& ma = a.metadata;
    const auto& mb = b.metadata;
    // Compares instead of subtracting, because the difference of two 64-bit times need not fit the
    // int result.
    const auto numeric = [] (juce::int64 x, juce::int64 y) { return x < y ? -1 : (x > y ? 1 : 0); };

    switch (columnId)
    {
        case presetcolumns::name: return getPresetDisplayName (a).compareIgnoreCase (getPresetDisplayName (b));
        case presetcolumns::created: return numeric (ma.created, mb.created);
        case presetcolumns::modified: return numeric (ma.modified, mb.modified);
        case presetcolumns::author: return ma.author.compareIgnoreCase (mb.author);
        case presetcolumns::notes: return ma.notes.compareIgnoreCase (mb.notes);
        case presetcolumns::tags: return ma.tags.joinIntoString (", ").compareIgnoreCase (mb.tags.joinIntoString (", "));
        // Liked entries come first in forwards order, so one click on the heart column can bring
        // them to the top.
        case presetcolumns::liked: return ma.liked == mb.liked ? 0 : (ma.liked ? -1 : 1);
        default: return 0;
    }
}

// The counter is a double with fractions of a millisecond; the cast drops them. Being a running
// counter and not the wall clock, it does not jump when the system time is changed.
juce::int64 monotonicMilliseconds() { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); }

bool isForbiddenInPresetName (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
        default: return false;
    }
}
} // namespace

juce::String getPresetDisplayName (const PresetEntry& entry)
{
    return entry.metadata.name.isNotEmpty() ? entry.metadata.name : entry.file.getFileNameWithoutExtension();
}

juce::String formatPresetDate (juce::int64 millisecondsSince1970)
{
    if (millisecondsSince1970 <= 0)
        return {};

    // Built by hand: the month names must stay English whatever the system's locale.
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const juce::Time time (millisecondsSince1970);
    // getMonth counts from 0, so January is months[0]; the limit keeps the index inside the twelve
    // names. The day is not padded.
    return juce::String (time.getDayOfMonth()) + " " + months[juce::jlimit (0, 11, time.getMonth())] + " "
         + juce::String (time.getYear());
}

// Row numbers taken before this call may point at other entries after it. std::sort is not stable,
// so entries that compare equal can end up in any order among themselves.
void sortPresetEntries (std::vector<PresetEntry>& entries, int columnId, bool forwards)
{
    if (columnId == 0)
        return;

    std::sort (entries.begin(), entries.end(), [columnId, forwards] (const PresetEntry& a, const PresetEntry& b)
    {
        const auto order = compareEntries (a, b, columnId);
        // Backwards tests for order > 0 instead of negating the forwards test. A negation would be
        // true for equal entries in both directions, which breaks the strict ordering std::sort
        // requires.
        return forwards ? order < 0 : order > 0;
    });
}

//==============================================================================
void drawHeart (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, bool filled)
{
    const auto cx = (float) (area.getX() + area.getWidth() / 2);
    const auto cy = (float) (area.getY() + area.getHeight() / 2);
    // Sizes follow the shorter side, so the heart keeps its proportions in a wide cell. For 20 by
    // 20, s is 9, d about 4.3 and r about 4.7: the shape is about 9.4 wide and its tip lies 4.3
    // below the centre.
    const auto s = (float) juce::jmin (area.getWidth(), area.getHeight()) * 0.45f;
    const auto d = s * 0.48f;
    const auto r = s * 0.52f;

    juce::Path heart;
    // Starts at the bottom tip, goes up the left side, over the left lobe to the notch at the top,
    // then mirrors both curves on the right back to the tip.
    heart.startNewSubPath (cx, cy + d);
    heart.cubicTo (cx - 0.1f * r, cy + 0.6f * d, cx - r, cy + 0.1f * d, cx - r, cy - 0.2f * d);
    heart.cubicTo (cx - r, cy - 0.85f * d, cx - 0.4f * r, cy - d, cx, cy - 0.5f * d);
    heart.cubicTo (cx + 0.4f * r, cy - d, cx + r, cy - 0.85f * d, cx + r, cy - 0.2f * d);
    heart.cubicTo (cx + r, cy + 0.1f * d, cx + 0.1f * r, cy + 0.6f * d, cx, cy + d);
    heart.closeSubPath();

    g.setColour (colour);

    if (filled)
    {
        g.fillPath (heart);
        return;
    }

    // Clipped to the shape, half of a 2-pixel stroke is a 1-pixel outline inside it.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (heart);
    g.strokePath (heart, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Runs on text about to be inserted, typed or pasted, and drops single characters instead of
// refusing the whole input: pasting "a/b:c" inserts "abc".
juce::String PresetNameInputFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    juce::String kept;
    for (auto p = newInput.getCharPointer(); ! p.isEmpty();)
    {
        // getAndAdvance also moves the pointer on, which is why the loop header has no step of its
        // own.
        const auto c = p.getAndAdvance();
        if (! isForbiddenInPresetName (c))
            kept += juce::String::charToString (c);
    }
    return kept;
}

void PresetTableHeaderLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                          const juce::String& columnName, int columnId, int width,
                                                          int height, bool isMouseOver, bool isMouseDown, int)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);

    // Pressed is tested first because the mouse is normally over the column as well while it is
    // held down.
    if (isMouseDown)
        g.fillAll (highlight);
    else if (isMouseOver)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    const auto textColour = header.findColour (juce::TableHeaderComponent::textColourId);

    // The heart replaces both title and sort triangle, so this column shows no mark when the table
    // is sorted by it.
    if (columnId == presetcolumns::liked)
    {
        drawHeart (g, { 1, 1, juce::jmax (width - 2, 0), juce::jmax (height - 2, 0) }, textColour, true);
        return;
    }

    juce::Rectangle<int> area (width, height);
    area.reduce (4, 0);

    g.setColour (textColour);

    if (header.getSortColumnId() == columnId)
    {
        // Cutting the arrow off the area first keeps the title from running under it. With a
        // height of 24 and a width of 100, the area spans x 4 to 96, the arrow takes 84 to 96, and
        // the reduction leaves 8 by 20 for the triangle.
        const auto arrowArea = area.removeFromRight (juce::jmin (height / 2, area.getWidth())).reduced (2);
        const bool forwards = header.isSortedForwards();

        juce::Path triangle;
        // Y grows downwards, so -0.8 points the tip up for a forwards sort and 0.8 points it down.
        // The transform then scales this unit shape into the arrow area with its proportions kept.
        triangle.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.fillPath (triangle, triangle.getTransformToScaleToFit (arrowArea.toFloat(), true));
    }

    g.setFont (makeApplicationFont ((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

//==============================================================================
PresetTableModel::PresetTableModel (PresetBrowserTabComponent& tabToUse, std::vector<PresetEntry>& rows,
                                    std::shared_ptr<ResourceManager> resourcesToUse, const juce::String& loaded)
    : clock (monotonicMilliseconds), tab (tabToUse), entries (rows), resources (std::move (resourcesToUse)),
      loadedPath (loaded)
{
}

PresetTableModel::~PresetTableModel()
{
    *alive = false;
}

int PresetTableModel::getNumRows() { return (int) entries.size(); }

// The range test comes first, so the vector is indexed only with a valid row. An empty loaded path
// marks no row at all.
bool PresetTableModel::isLoadedRow (int row) const
{
    // The platform's file identity: case-sensitive here.
    return juce::isPositiveAndBelow (row, (int) entries.size()) && loadedPath.isNotEmpty()
        && entries[(size_t) row].file == juce::File (loadedPath);
}

void PresetTableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    const auto& c = tab.getColours();
    g.fillAll (tab.tinted (selected ? c.itemSelected : c.itemBackground));
}

void PresetTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    // The table may ask for a row that the shared vector no longer holds, so the row is checked
    // before it is used as an index.
    if (! juce::isPositiveAndBelow (row, (int) entries.size()) || columnId < 1 || columnId > 7)
        return;

    const auto& c = tab.getColours();
    const auto& entry = entries[(size_t) row];
    const auto nameColour = tab.tinted (selected ? c.itemSelectedText : c.itemText);
    const auto otherColour = tab.tinted (selected ? c.itemSelectedText : c.secondaryText);

    // Draws one line of text over the full cell height, shortened with an ellipsis if needed. A
    // column narrower than its margins would give a negative width, such as 6 - 8 = -2, which
    // becomes 0.
    const auto drawText = [&] (const juce::String& text, int x, int w, juce::Colour colour, float size)
    {
        g.setColour (colour);
        g.setFont (makeApplicationFont (size * getFontScale(), juce::Font::plain));
        g.drawText (text, x, 0, juce::jmax (0, w), height, juce::Justification::centredLeft, true);
    };

    switch (columnId)
    {
        case presetcolumns::name:
        {
            // The rename label has a transparent background, so the old name would show through
            // behind the editor.
            if (row == renamingRow)
                return;

            // The loaded dot covers x 4 to 10 and moves the text to 14. In a cell 200 wide that
            // leaves 200 - 4 - 14 = 182 for the name. The rename label's border repeats these
            // margins, so change them together.
            int x = 4;
            if (isLoadedRow (row))
            {
                g.setColour (tab.tinted (c.loadedIndicator));
                g.fillEllipse (4.0f, (float) (height - 6) / 2.0f, 6.0f, 6.0f);
                x = 14;
            }
            drawText (getPresetDisplayName (entry), x, width - 4 - x, nameColour, 13.0f);
            return;
        }
        case presetcolumns::created:
        case presetcolumns::modified:
        {
            const auto time = columnId == presetcolumns::created ? entry.metadata.created : entry.metadata.modified;
            if (time > 0)
                drawText (formatPresetDate (time), 4, width - 8, otherColour, 11.0f);
            return;
        }
        case presetcolumns::author: drawText (entry.metadata.author, 4, width - 8, otherColour, 11.0f); return;
        case presetcolumns::notes: drawText (entry.metadata.notes, 4, width - 8, otherColour, 11.0f); return;
        case presetcolumns::tags: drawText (entry.metadata.tags.joinIntoString (", "), 4, width - 8, otherColour, 11.0f); return;
        case presetcolumns::liked:
        {
            if (! entry.metadata.liked)
                return;
            auto colour = tab.tinted (c.heartLiked);
            // On a selected row the heart takes the selected text colour only while the tinted
            // unliked colour is fully opaque; otherwise it keeps the liked colour.
            if (selected && tab.tinted (c.heartUnliked).isOpaque())
                colour = tab.tinted (c.itemSelectedText);
            drawHeart (g, { 1, 1, juce::jmax (width - 2, 0), juce::jmax (height - 2, 0) }, colour, true);
            return;
        }
        default: return;
    }
}

// The table calls this for its visible cells when its content is updated. It hands over the cell's
// current component and takes ownership of the one returned; null means the cell is only painted.
// Only the name cell of renamingRow gets a label.
juce::Component* PresetTableModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    auto* label = dynamic_cast<juce::Label*> (existing);

    if (columnId != presetcolumns::name || row != renamingRow || renamingRow < 0)
    {
        if (label != nullptr)
        {
            // The callbacks go before the editor is hidden. Otherwise hiding it would store a
            // pending name and queue a commit, and that commit could end a rename begun meanwhile
            // on another row.
            label->onTextChange = nullptr;
            label->onEditorShow = nullptr;
            label->onEditorHide = nullptr;
            label->hideEditor (false);
            label->setText ({}, juce::dontSendNotification);
        }
        // A component handed in and not given back is ours to free.
        delete existing;
        return nullptr;
    }

    if (label == nullptr)
    {
        delete existing;
        label = new juce::Label();
        // Only a double click opens the editor by itself, and the last false means that losing the
        // focus keeps the typed text, so clicking elsewhere applies the rename.
        label->setEditable (false, true, false);
        // The label lets clicks through to the row below it, while its child, the text editor,
        // still receives them.
        label->setInterceptsMouseClicks (false, true);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setFont (makeApplicationFont (13.0f * getFontScale(), juce::Font::plain));

        auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
        const auto text = resolver != nullptr ? resolver->resolveColour ("$semantics.preset_browser.list.item_text")
                                              : juce::Colour (0xFFFFFFFF);
        label->setColour (juce::Label::textColourId, text);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::textWhenEditingColourId, text);
        label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
        label->setColour (juce::TextEditor::textColourId, text);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8) 76));
        label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        label->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    }

    // Set on every refresh because a reused label may now serve a different row. This fires only
    // when an edit changed the text, so a cancelled or unchanged edit leaves pendingName empty.
    label->onTextChange = [this, label] { pendingName = label->getText(); };
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            // The true hands the filter over to the editor, which deletes it.
            editor->setInputFilter (new PresetNameInputFilter(), true);
            editor->selectAll();
        }
    };
    // The label reports the hiding before it reports the changed text, so committing at once would
    // read an old pendingName. The queued message runs after both, and outside the label's own
    // callback, where the commit may have the label deleted. The model is looked up again through
    // the weak tab reference, since either may be gone by then.
    label->onEditorHide = [weakTab = juce::WeakReference<PresetBrowserTabComponent> (&tab), row]
    {
        juce::MessageManager::callAsync ([weakTab, row]
        {
            if (auto* t = weakTab.get())
                if (auto* m = t->getTableModel())
                    m->commitRename (row);
        });
    };

    if (juce::isPositiveAndBelow (row, (int) entries.size()))
    {
        // The left margin is the one paintCell uses, 14 with the loaded dot and 4 without, so the
        // text does not jump when the editor opens.
        const juce::BorderSize<int> border (0, isLoadedRow (row) ? 14 : 4, 0, 4);
        if (label->getBorderSize() != border)
        {
            label->setBorderSize (border);
            label->repaint();
        }

        // Must come before showEditor, which starts from the label's text. Without a notification,
        // pendingName is not filled by this.
        label->setText (getPresetDisplayName (entries[(size_t) row]), juce::dontSendNotification);

        if (! label->isBeingEdited())
        {
            label->showEditor();
            // The table owns the label and may delete it before the message runs, hence the safe
            // pointer.
            juce::Component::SafePointer<juce::Label> weakLabel (label);
            // A new label joins the table only after this method returns, and a component that is
            // not on screen cannot take the keyboard focus, so the focus has to wait for the
            // message.
            juce::MessageManager::callAsync ([weakLabel]
            {
                if (auto* l = weakLabel.getComponent())
                    if (auto* editor = l->getCurrentTextEditor())
                    {
                        editor->grabKeyboardFocus();

                        // The row menu's window had the X focus a moment ago: the focus-in on
                        // its way back to the window puts back the component remembered from
                        // losing it (the table), without telling the editor, in the same pass
                        // as a key typed right then. Losing the focus once more makes the
                        // editor the one remembered; the label hears of that loss later, when
                        // the editor has the focus again, and keeps editing.
                        if (auto* peer = editor->getPeer(); peer != nullptr && editor->hasKeyboardFocus (false))
                        {
                            peer->handleFocusLoss();
                            editor->grabKeyboardFocus();
                        }
                        // Selects everything again after the focus changes, so that the first key
                        // typed replaces the old name.
                        editor->selectAll();
                    }
            });
        }
    }

    return label;
}

// The order of the tests matters: a popup click on the heart opens the menu and does not toggle
// it, and the heart still works while another row is being renamed.
void PresetTableModel::cellClicked (int row, int columnId, const juce::MouseEvent& e)
{
    const bool inList = juce::isPositiveAndBelow (row, (int) entries.size());

    if (e.mods.isPopupMenu())
    {
        if (inList)
            tab.showRowContextMenu (row, e);
        return;
    }

    if (columnId == presetcolumns::liked)
    {
        if (inList)
            tab.toggleLiked (row);
        return;
    }

    // During a rename, a click neither auditions a preset nor counts towards the next rename.
    if (renamingRow != -1)
        return;

    tab.auditionPresetAtRow (row);

    if (columnId == presetcolumns::name && ! tab.hasMultipleSelection())
        nameCellClicked (row, clock());
}

// Starts a rename on the second of two slow clicks on the same row, 801 to 2499 ms apart, both
// included. Clicks at 1000 and 2000 rename; clicks at 1000 and 1300 do not, which leaves fast
// pairs to the double click that loads. A third click at 2300 would rename, as it is 1000 ms after
// the second.
void PresetTableModel::nameCellClicked (int row, juce::int64 now)
{
    const auto elapsed = now - lastClickTime;

    if (row == lastClickRow && elapsed >= renameWindowStartMs && elapsed <= renameWindowEndMs)
        startRename (row);

    // Every click becomes the new reference, whether or not it was in time.
    lastClickRow = row;
    lastClickTime = now;
}

// Loads whichever column was hit. With several rows selected it does nothing.
void PresetTableModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (! tab.hasMultipleSelection())
        tab.loadPresetAtRow (row);
}

void PresetTableModel::sortOrderChanged (int columnId, bool forwards)
{
    // Column 0 stands for no sort column; the entries and the remembered order then stay as they
    // were.
    if (columnId == 0)
        return;

    sortColumnId = columnId;
    sortForwards = forwards;
    sortPresetEntries (entries, columnId, forwards);
}

void PresetTableModel::selectedRowsChanged (int)
{
    tab.updateDetailsPane();

    // The details pane follows every selection change, but the preset is auditioned only if the
    // tab has not flagged the change as its own.
    if (! tab.selectingProgrammatically)
        tab.auditionPresetAtRow (tab.getSelectedRow());
}

// Updating the content makes the table ask refreshComponentForCell again, and that is what puts
// the rename label in or takes it out. The selected row is then selected alone, without scrolling
// to it.
void PresetTableModel::reselectSingleRow()
{
    if (auto* table = tab.getPresetTable())
    {
        table->updateContent();
        const auto row = tab.getSelectedRow();
        if (row >= 0)
            table->selectRow (row, true, true);
    }
}

void PresetTableModel::startRename (int row)
{
    // Set before the refresh, because refreshComponentForCell compares each row with it.
    renamingRow = row;
    reselectSingleRow();
}

void PresetTableModel::endRename()
{
    // The row is kept aside and the state cleared before the refresh, which removes the label only
    // once renamingRow is -1. Forgetting the last click as well means a new rename needs two fresh
    // clicks.
    const auto row = renamingRow;
    renamingRow = -1;
    pendingName.clear();
    lastClickRow = -1;
    lastClickTime = 0;

    if (row >= 0)
        reselectSingleRow();
}

void PresetTableModel::commitRename (int row)
{
    // The commit arrives as a queued message, so the rename may already have been ended or
    // dropped; there is nothing to apply then.
    if (renamingRow == -1)
        return;

    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
    {
        endRename();
        return;
    }

    const auto current = getPresetDisplayName (entries[(size_t) row]);
    // A copy, so the name stays intact if pendingName is cleared while the tab is renaming.
    const auto name = pendingName;

    // Empty means that nothing was edited or that the name was deleted; both keep the old name.
    // The comparison is case-sensitive, so changing "Bass" to "bass" does rename.
    if (name.isNotEmpty() && name != current)
        tab.renamePreset (row, name);

    endRename();
}
