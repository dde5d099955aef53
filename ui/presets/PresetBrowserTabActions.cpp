// The details pane and the file actions behind the tab's buttons, menus and keys.

#include "ui/presets/PresetBrowserTabComponent.h"

#include "common/Log.h"
#include "common/ProductFolders.h"
#include "persistence/PresetFile.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/ConfirmationDialog.h"
#include "ui/editor/EditorUtilities.h"
#include "ui/editor/MessageDialog.h"
#include "ui/editor/PresetNameDialog.h"
#include "ui/presets/TagComponents.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/FileDialogLauncher.h"
#include "ui/widgets/NotificationOverlay.h"
#include "ui/widgets/PopupMenuOptions.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/Widget.h"

#include <algorithm>
#include <set>

namespace
{
const char* const actionsLogContext = "PresetBrowser";

/** The category folders of a preset library, in the order they are made. */
struct LibraryCategory
{
    // Made as a direct child of the library root, so it holds one plain folder name and no path.
    const char* folderName;
    // Setter that tells the processor where this category now lives. It is held as a member
    // pointer so that setPresetLibraryRoot can treat all categories in one loop.
    void (CorvaneAudioProcessor::*store) (const juce::File&);
};

// Adding a category takes one row here: setPresetLibraryRoot creates the folder under the root and
// passes it to the setter of the same row.
const LibraryCategory libraryCategories[] = {
    { "Plugin Presets", &CorvaneAudioProcessor::setLastPresetDirectory },
    { "Layer Presets", &CorvaneAudioProcessor::setLastLoadDirectory },
    { "MIDI Learn Mappings", &CorvaneAudioProcessor::setLastMidiLearnDirectory },
    { "Vortane Presets", &CorvaneAudioProcessor::setLastVortaneDirectory },
    { "Control Curve Presets", &CorvaneAudioProcessor::setLastCurveDirectory },
};

/** The details pane sizes one box of its own layout, as the containers size their children. */
struct DetailsBoxConstraints : Widget
{
    // Hands out the constraints of any widget, not just of this type. The struct is never
    // instantiated; it exists for the access rights it has as a subclass of Widget.
    static WidgetSizeConstraints& of (Widget& widget)
    {
        // Naming the member through the derived class satisfies the access check, while the
        // pointer still applies to a plain Widget. That is why no cast of the widget is needed.
        const auto edit = &DetailsBoxConstraints::editConstraints;
        return (widget.*edit)();
    }
};

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }
} // namespace

//==============================================================================
juce::String suggestNextPresetName (const juce::String& name)
{
    // Counts up a trailing "-digits" group and otherwise starts one: "Pad" gives "Pad-01",
    // "Pad-07" gives "Pad-08" and "Pad-99" gives "Pad-100". "Lo-Fi" has no digits after its dash,
    // so it becomes "Lo-Fi-01". A dash at the very start does not count as a separator, so "-5"
    // becomes "-5-01".
    const auto dash = name.lastIndexOfChar ('-');
    if (dash > 0)
    {
        // The number is parsed and padded again to at least two digits, so wider zero padding is
        // not kept: "Pad-007" gives "Pad-08".
        const auto digits = name.substring (dash + 1);
        if (digits.isNotEmpty() && digits.containsOnly ("0123456789"))
            return name.substring (0, dash) + "-" + juce::String (digits.getLargeIntValue() + 1).paddedLeft ('0', 2);
    }
    return name + "-01";
}

// Judges the name without its preset extension, which the callers append. The rules of Windows
// apply on every platform, so a preset saved on one system can be copied to another. Both
// savePresetAs and renamePreset depend on this before a typed name becomes a path.
bool PresetBrowserTabComponent::isValidPresetName (const juce::String& name)
{
    // The two dot names mean the folder itself and its parent, and an empty name would leave a
    // file made of the extension alone.
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        // Walks whole characters rather than bytes, so accented letters and other scripts pass.
        // Control characters are refused along with the path separators, wildcards and other
        // characters that Windows reserves.
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f || juce::String ("\"*/:<>?\\|").containsChar (c))
            return false;
    }

    // Windows drops trailing dots and spaces from file names, so such a name could end up meaning
    // a different file.
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    // Windows keeps these names for devices, with any extension.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    // The part before the first dot decides, in upper case, so "con" and "Aux.old" are both
    // refused while "Console" passes.
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return false;
    // Exactly three letters and one digit: "COM1" and "lpt9" are refused, "COM10" and "Comb" are
    // fine.
    if (base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT"))
        && juce::CharacterFunctions::isDigit (base[3]))
        return false;

    return true;
}

//==============================================================================
DetailPaneHeartComponent::DetailPaneHeartComponent (PresetBrowserTabComponent& owner, std::shared_ptr<ResourceManager> r)
    : tab (owner), resources (std::move (r))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DetailPaneHeartComponent::mouseDown (const juce::MouseEvent&)
{
    // The toggle rebuilds the pane and deletes this heart: run a copy and touch nothing after.
    if (auto click = onClick)
        click();
}

void DetailPaneHeartComponent::paint (juce::Graphics& g)
{
    // A liked heart uses its own colour. An unliked one falls back to the primary text colour
    // unless the tinted theme colour is fully opaque, so it stays visible when the theme gives a
    // see-through colour.
    const auto& c = tab.getColours();
    const auto unliked = tab.tinted (c.heartUnliked);
    const auto colour = liked ? tab.tinted (c.heartLiked) : (unliked.isOpaque() ? unliked : tab.tinted (c.primaryText));
    drawHeart (g, getLocalBounds(), colour, liked);
}

//==============================================================================
int PresetBrowserTabComponent::findRowOfFile (const juce::File& file) const
{
    // Rows are positions in the filtered list and change with each sort or filter, so code that
    // must find a preset again keeps its file and asks here. The result is -1 when the current
    // filter hides the file or it is gone.
    for (size_t i = 0; i < filteredEntries.size(); ++i)
        if (filteredEntries[i].file == file)
            return (int) i;
    return -1;
}

void PresetBrowserTabComponent::setDetailText (const juce::String& wireName, const juce::String& text)
{
    // A layout without this widget is accepted; the text is then dropped.
    if (auto* widget = findWidget (wireName))
        widget->setText (text);
}

// Refills the pane from the current selection in one of three forms: nothing selected, one preset,
// or several with "<multiple>" standing in where values differ. It also recreates the heart and
// the tag chips, so callers must not hold on to either across this call.
void PresetBrowserTabComponent::updateDetailsPane()
{
    if (! isInterfaceBuilt())
        return;

    {
        // While this is set, commitDetailsEdits returns at once. Without it, filling the fields
        // from code could be taken for typing and written back into the preset files. The guard
        // restores the old value at the end of the block.
        const juce::ScopedValueSetter<bool> updating (updatingDetails, true);
        // Fresh contents count as unedited. With several presets selected, these flags decide
        // which fields a later commit may write.
        authorEdited = notesEdited = false;

        // These pointers reach into filteredEntries and are good only as long as that list is not
        // rebuilt or resized, so they stay local to this call.
        std::vector<const PresetEntry*> rows;
        // The selection can briefly name rows beyond a list that has just become shorter; those
        // are skipped.
        for (auto row : getSelectedRowIndices())
            if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
                rows.push_back (&filteredEntries[(size_t) row]);

        const auto multiple = localised ("$locales.preset_browser.multiple", "<multiple>");
        // A time of zero or less means that no date is known and shows as a dash.
        const auto dateOf = [] (juce::int64 time) { return time > 0 ? formatPresetDate (time) : juce::String ("-"); };

        if (rows.empty())
        {
            setDetailText ("preset_selected_name", localised ("$locales.preset_browser.no_preset_selected", "No preset selected"));
            setDetailText ("preset_created_value", "-");
            setDetailText ("preset_modified_value", "-");
            if (authorField != nullptr)
            {
                authorField->setText ({});
                // The normal hint has to be put back, because a selection of several presets may
                // have left "<multiple>" there.
                authorField->setPlaceholder (authorPlaceholder);
            }
            if (notesField != nullptr)
            {
                notesField->setText ({});
                notesField->setPlaceholder (notesPlaceholder);
            }
        }
        else if (rows.size() == 1)
        {
            const auto& entry = *rows.front();
            setDetailText ("preset_selected_name", getPresetDisplayName (entry));
            setDetailText ("preset_created_value", dateOf (entry.metadata.created));
            setDetailText ("preset_modified_value", dateOf (entry.metadata.modified));
            if (authorField != nullptr)
            {
                authorField->setText (entry.metadata.author);
                authorField->setPlaceholder (authorPlaceholder);
            }
            if (notesField != nullptr)
            {
                notesField->setText (entry.metadata.notes);
                notesField->setPlaceholder (notesPlaceholder);
            }
        }
        else
        {
            setDetailText ("preset_selected_name", multiple);
            setDetailText ("preset_created_value", multiple);
            setDetailText ("preset_modified_value", multiple);

            // Compares every selected preset with the first one, which is enough to prove them all
            // equal. The field to compare is passed in as a small function, so author and notes
            // share this test.
            const auto allSame = [&rows] (auto field)
            {
                return std::all_of (rows.begin(), rows.end(),
                                    [&] (const PresetEntry* e) { return field (*e) == field (*rows.front()); });
            };
            const auto author = [] (const PresetEntry& e) { return e.metadata.author; };
            const auto notes = [] (const PresetEntry& e) { return e.metadata.notes; };

            if (authorField != nullptr)
            {
                if (allSame (author))
                {
                    authorField->setText (rows.front()->metadata.author);
                }
                else
                {
                    // The field is left empty and the hint says "<multiple>", so the word is never
                    // real text that could be saved. commitDetailsEdits leaves the differing
                    // authors alone unless the user types here.
                    authorField->setText ({});
                    authorField->setPlaceholder (multiple);
                }
            }
            if (notesField != nullptr)
            {
                if (allSame (notes))
                {
                    notesField->setText (rows.front()->metadata.notes);
                }
                else
                {
                    notesField->setText ({});
                    notesField->setPlaceholder (multiple);
                }
            }
        }

        // The old heart goes first in every case, so with no preset or several selected the pane
        // has none.
        detailHeart.reset();
        if (rows.size() == 1)
        {
            if (auto* section = findWidget ("preset_name_section"))
            {
                detailHeart = std::make_unique<DetailPaneHeartComponent> (*this, resources);
                detailHeart->liked = rows.front()->metadata.liked;
                // The file is captured by value because the entry pointers above do not outlive
                // this call.
                detailHeart->onClick = [this, file = rows.front()->file]
                {
                    // Looked up at click time: the rows may have moved since.
                    const auto row = findRowOfFile (file);
                    // A preset that the filter has hidden in the meantime has no row, and the
                    // click then does nothing.
                    if (row >= 0)
                        toggleLiked (row);
                };
                section->addAndMakeVisible (*detailHeart);
                positionDetailHeart();
            }
        }
    }

    // Runs after the guard has ended and collects the selection anew, since the chips depend on
    // the tags shared by all selected presets.
    rebuildDetailTagChips();
}

void PresetBrowserTabComponent::positionDetailHeart()
{
    auto* section = findWidget ("preset_name_section");
    if (detailHeart == nullptr || section == nullptr)
        return;

    // Before the first layout the section has no height, so 24 stands in. The heart is slightly
    // larger than its row: a height of 24 gives min(31, 32) = 31, a height of 40 gives min(52, 48)
    // = 48.
    const auto h = section->getHeight() > 0 ? section->getHeight() : 24;
    const auto side = juce::jmin ((int) (h * 1.3), h + 8);
    // Sits 4 pixels from the right edge and is centred vertically. Since the side is larger than
    // the row, y comes out negative: (24 - 31) / 2 is -3.
    detailHeart->setBounds (section->getWidth() - side - 4, (h - side) / 2, side, side);
}

// Shows the tags that all selected presets have in common, because removing a chip removes that
// tag from each of them. The chips are built anew each time and then placed by
// layoutDetailTagChips.
void PresetBrowserTabComponent::rebuildDetailTagChips()
{
    // The viewport and its content are made once and reused. Passing false leaves ownership of the
    // content with the tab, so the viewport does not delete it as well.
    if (detailChipsContent == nullptr)
    {
        detailChipsContent = std::make_unique<juce::Component>();
        detailChipsViewport = std::make_unique<juce::Viewport>();
        detailChipsViewport->setViewedComponent (detailChipsContent.get(), false);
        detailChipsViewport->setScrollBarsShown (true, false, false, false);
        detailChipsViewport->setScrollBarThickness (6);
    }

    // The content component only refers to its children, and detailChips owns them, so they are
    // detached before the owning list is cleared.
    detailChipsContent->removeAllChildren();
    detailChips.clear();

    std::vector<const PresetEntry*> rows;
    for (auto row : getSelectedRowIndices())
        if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            rows.push_back (&filteredEntries[(size_t) row]);

    if (rows.empty())
    {
        // With no chips the height is zero, which also hides the container, and no layout is
        // needed.
        detailChipsContent->setSize (0, 0);
        setTagsContainerHeight (0);
        return;
    }

    // Starts with the tags of the first preset and strikes out whatever another one lacks: {bass,
    // warm} and {pad, warm} leave {warm}. The set also keeps the chips in sorted order and free of
    // duplicates.
    std::set<juce::String> common (rows.front()->metadata.tags.begin(), rows.front()->metadata.tags.end());
    for (size_t i = 1; i < rows.size(); ++i)
    {
        const auto& tags = rows[i]->metadata.tags;
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        for (auto it = common.begin(); it != common.end();)
            it = tags.contains (*it) ? std::next (it) : common.erase (it);
    }

    for (const auto& tag : common)
    {
        auto chip = std::make_unique<TagChipComponent> (tag.toStdString(), resources);
        chip->setTint (&processor.getEditorSide().getTintState());
        // The removal rebuilds the chips, this one too: it runs once the press is over.
        chip->onRemove = [weak = juce::WeakReference<PresetBrowserTabComponent> (this)] (const std::string& t)
        {
            juce::MessageManager::callAsync ([weak, t]
            {
                if (auto* tab = weak.get())
                    tab->removeTagFromSelectedPresets (t);
            });
        };
        detailChipsContent->addAndMakeVisible (*chip);
        // The list takes ownership here. Moving the unique_ptr does not move the chip itself, so
        // the child pointer held by the content stays valid.
        detailChips.push_back (std::move (chip));
    }

    const bool any = ! detailChips.empty();
    if (auto* container = findWidget ("preset_tags_container"))
        container->setVisible (any);
    detailChipsViewport->setVisible (any);
    // Reserves one row as a first guess; layoutDetailTagChips then sets the height that the
    // wrapped rows really need.
    setTagsContainerHeight (any ? 28 : 0);
    layoutDetailTagChips();
}

// Places the chips from left to right, wraps them at the available width and reports the resulting
// height. It runs again after each height change, because a new layout can alter the width and
// with it the wrapping.
void PresetBrowserTabComponent::layoutDetailTagChips()
{
    auto* container = findWidget ("preset_tags_container");
    if (detailChipsViewport == nullptr || detailsBox == nullptr || container == nullptr)
        return;

    // The container is looked up by name each time, so the viewport moves over if that widget is
    // no longer its parent.
    if (detailChipsViewport->getParentComponent() != container)
    {
        container->addAndMakeVisible (*detailChipsViewport);
        detailChipsViewport->toFront (false);
    }
    detailChipsViewport->setBounds (0, 0, container->getWidth(), container->getHeight());

    // A container that has not been laid out yet can be too narrow and would put each chip on its
    // own row. The width of the details box less 24 serves as the lower bound.
    auto width = container->getWidth();
    if (detailsBox->getWidth() > 0 && width < detailsBox->getWidth() - 24)
        width = detailsBox->getWidth() - 24;

    int x = 0, y = 3;
    for (auto& chip : detailChips)
    {
        const auto w = chip->getWidth();
        // A chip at the start of a row is never wrapped, even if it is wider than the row, as that
        // would only leave an empty row above it. With a width of 200 and chips of 90, 80 and 60,
        // the second starts at 94 and ends at 174; the third would end at 238 and so goes to x 0,
        // y 27.
        if (x > 0 && x + w > width)
        {
            x = 0;
            y += 24;
        }
        chip->setBounds (x, y, w, TagPillComponent::height);
        x += w + 4;
    }

    // The last row's top plus 27: one row gives 3 + 27 = 30, two rows give 27 + 27 = 54.
    const auto height = detailChips.empty() ? 0 : y + 27;
    detailChipsContent->setSize (width, height);
    setTagsContainerHeight (height);
}

// Fixes the height of the tags container in its layout box and starts a new layout when something
// really changed. layoutDetailTagChips calls it and is called again from the deferred pass below,
// so the early return is what ends the cycle.
void PresetBrowserTabComponent::setTagsContainerHeight (int height)
{
    auto* container = findWidget ("preset_tags_container");
    if (container == nullptr)
        return;

    // The chip list has the last word: without chips the height is zero whatever was passed in,
    // and with chips it is at least 28.
    const auto h = detailChips.empty() ? 0 : juce::jmax (height, 28);
    const bool show = h > 0;
    const bool visibilityChanged = container->isVisible() != show;
    container->setVisible (show);
    if (detailChipsViewport != nullptr)
        detailChipsViewport->setVisible (show);

    auto& constraints = DetailsBoxConstraints::of (*container);
    // The widget's own constraints are compared too, not just the remembered height. A container
    // with other values under the same name would otherwise keep them.
    if (! visibilityChanged && h == tagsContainerHeight && constraints.preferredHeight == h && constraints.minHeight == h)
        return;

    tagsContainerHeight = h;
    // Minimum and preferred height are set to the same value and the maximum is lifted, so the box
    // neither squeezes the chips nor caps them at an earlier limit.
    constraints.minHeight = h;
    constraints.explicitMinHeight = h;
    constraints.preferredHeight = h;
    constraints.preferredHeightGiven = true;
    constraints.maxHeight.reset();

    // The box that holds the container and the details box can be different widgets, and both have
    // to measure again.
    if (auto* parentBox = dynamic_cast<BoxLayoutWidget*> (container->getParentComponent()))
        parentBox->invalidateLayout();
    if (detailsBox != nullptr)
        detailsBox->invalidateLayout();

    // The pass after the layout settles finds the same height and ends here.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetBrowserTabComponent> (this)]
    {
        if (auto* tab = weak.get())
        {
            // The order matters: the details box first gives the container its new width, the
            // chips are then wrapped to that width, and the tab is laid out last with the final
            // height. The weak reference covers a tab closed before the message arrives.
            if (tab->detailsBox != nullptr)
                tab->detailsBox->resized();
            tab->layoutDetailTagChips();
            tab->resized();
        }
    });
}

//==============================================================================
void PresetBrowserTabComponent::addTagsToSelectedPresets()
{
    if (tagInput == nullptr)
        return;

    juce::Array<juce::File> files;
    for (auto row : getSelectedRowIndices())
        if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            files.add (filteredEntries[(size_t) row].file);

    const auto text = tagInput->getText().trim();
    if (files.isEmpty() || text.isEmpty())
        return;

    // Splits the typed text at spaces, commas and the other separators, so several tags can be
    // entered at once. Pieces that normalise to nothing are dropped, and a tag typed twice counts
    // once.
    juce::StringArray tags;
    for (const auto& piece : juce::StringArray::fromTokens (text, " \t,./:;|\\", ""))
        if (const auto tag = normaliseTag (piece.trim().toStdString()); ! tag.empty())
            tags.addIfNotAlreadyThere (juce::String::fromUTF8 (tag.c_str()));

    if (tags.isEmpty())
        return;

    // The tag store's notifications refresh the list: the files were taken first.
    for (const auto& file : files)
    {
        if (! isPresetFile (file))
            continue;

        // Read from the file rather than taken from the list, so the rewrite keeps whatever the
        // preset holds on disk now.
        auto metadata = readPresetMetadata (file);
        bool appended = false;
        for (const auto& tag : tags)
        {
            if (! metadata.tags.contains (tag))
            {
                metadata.tags.add (tag);
                appended = true;
            }
        }

        // A preset that already has every tag is not rewritten and keeps its modified date.
        if (appended)
        {
            metadata.modified = nowMs();
            if (! rewritePresetMetadata (file, metadata))
            {
                logError ("Could not add tags to " + file.getFullPathName(), actionsLogContext);
                // Skips the tag store for this file, so the store does not list a tag that the
                // preset failed to take. The other files still get theirs.
                continue;
            }
        }

        // All tags are passed on, even those the file already had, so a store that lacked them
        // catches up with the file.
        for (const auto& tag : tags)
            model.addTag (tagKeyFor (file), tag.toStdString());
    }

    if (tagInput != nullptr)
        tagInput->setText ({});
}

void PresetBrowserTabComponent::removeTagFromSelectedPresets (const std::string& tag)
{
    // Taken as files before anything is changed, since the store's notifications can refresh the
    // list and renumber the rows.
    juce::Array<juce::File> files;
    for (auto row : getSelectedRowIndices())
        if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            files.add (filteredEntries[(size_t) row].file);

    const auto text = juce::String::fromUTF8 (tag.c_str());
    for (const auto& file : files)
    {
        if (! isPresetFile (file))
            continue;

        auto metadata = readPresetMetadata (file);
        // The comparison is case-sensitive, so only the exact tag shown on the chip is removed.
        metadata.tags.removeString (text, false);
        metadata.modified = nowMs();

        // The store follows the file: if the rewrite fails, the tag stays in both places.
        if (rewritePresetMetadata (file, metadata))
            model.removeTag (tagKeyFor (file), tag);
        else
            logError ("Could not remove the tag " + text + " from " + file.getFullPathName(), actionsLogContext);
    }
}

// Writes the author and notes fields into the selected presets. A single preset takes both fields
// as shown; for several, only a field the user edited is written. With three presets of different
// authors and only the notes typed, all three get the notes and keep their authors.
void PresetBrowserTabComponent::commitDetailsEdits()
{
    if (updatingDetails)
        return;

    const auto rows = getSelectedRowIndices();
    const bool one = rows.size() == 1;
    bool any = false;

    for (auto row : rows)
    {
        if (! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            continue;

        auto& entry = filteredEntries[(size_t) row];
        // A file that is no preset (any more) is never written over.
        if (! isPresetFile (entry.file))
            continue;

        any = true;
        // Reading again from disk keeps tags and other details that may have changed since the
        // list was filled.
        auto metadata = readPresetMetadata (entry.file);
        if ((one || authorEdited) && authorField != nullptr)
            metadata.author = authorField->getText();
        if ((one || notesEdited) && notesField != nullptr)
            metadata.notes = notesField->getText();
        metadata.modified = nowMs();

        // The list takes the new details only once they are on disk, so it never shows an edit
        // that was not saved.
        if (rewritePresetMetadata (entry.file, metadata))
            entry.metadata = metadata;
        else
            logError ("Could not write the details of " + entry.file.getFullPathName(), actionsLogContext);
    }

    if (any && presetTable != nullptr)
        presetTable->repaint();
}

//==============================================================================
juce::Component* PresetBrowserTabComponent::dialogAnchor()
{
    // A host passed to savePresetWithPrompt takes precedence, so a save started elsewhere opens
    // its dialogs over that component.
    return dialogHost != nullptr ? dialogHost : getTopLevelComponent();
}

void PresetBrowserTabComponent::showNotice (const juce::String& key, const juce::String& builtIn,
                                            const juce::String& name, bool needsResources)
{
    // Does nothing without an overlay. Callers set needsResources for notices that can be left out
    // when there is no resource manager; the incompatible-preset notice is shown regardless.
    if (notificationOverlay == nullptr || (needsResources && resources == nullptr))
        return;
    notificationOverlay->show (localised (key, builtIn) + "\n" + name);
}

void PresetBrowserTabComponent::showNoFolderMessage()
{
    // The tab owns the dialog through this member, so a new message replaces one that is still
    // open.
    messageDialog = std::make_unique<MessageDialog> (
        processor, localised ("$locales.preset_browser.no_preset_folder_title", "No Preset Folder"),
        localised ("$locales.preset_browser.no_preset_folder_message",
                   "Please set a preset folder first using the Folder button."),
        localised ("$locales.preset_browser.ok", "OK"));
    messageDialog->onClose = [this] { messageDialog.reset(); };
    messageDialog->show (dialogAnchor());
}

void PresetBrowserTabComponent::showSaveError()
{
    messageDialog = std::make_unique<MessageDialog> (processor, localised ("$locales.preset_browser.error_title", "Error"),
                                                     localised ("$locales.preset_browser.save_error", "Failed to save preset"),
                                                     "OK");
    messageDialog->onClose = [this] { messageDialog.reset(); };
    messageDialog->show (dialogAnchor());
}

//==============================================================================
void PresetBrowserTabComponent::loadPresetAtRow (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
        return;

    // A copy: the load's notifications may refresh the list.
    const auto file = filteredEntries[(size_t) row].file;
    const auto name = file.getFileNameWithoutExtension();

    showNotice ("$locales.preset_browser.loading", "Loading", name, true);

    // Has to come before the load, while the processor still holds the previous sound.
    if (onBeforePresetLoad)
        onBeforePresetLoad();

    if (loadPresetFile (file, processor))
    {
        if (onPresetLoaded)
            onPresetLoaded (file);
        markPresetLoaded (file);
        return;
    }

    // markPresetLoaded is not called on this path, so the list still marks the preset that was
    // loaded before.
    showNotice ("$locales.preset_browser.incompatible_preset", "Incompatible preset", name, false);
    if (onPresetLoadFailed)
        onPresetLoadFailed();
}

// Tries the last used folder, then the library's preset folder, and finally makes "Plugin Presets"
// under the library root. Making it can fail, which is why callers test the result with
// isDirectory before they save.
juce::File PresetBrowserTabComponent::getSaveFolder()
{
    if (const auto last = processor.getLastPresetDirectory(); last.isDirectory())
        return last;
    if (const auto folder = library.getDirectory().getPresetFolder(); folder.isDirectory())
        return folder;
    return ensureDirectoryExists (library.getDirectory().getLibraryRoot().getChildFile ("Plugin Presets"));
}

juce::File PresetBrowserTabComponent::getCurrentPresetFile() const
{
    // A preset being auditioned comes before the loaded one, provided its file still exists, so a
    // save refers to what is being heard.
    if (getAuditionedPresetFile)
        if (const auto auditioned = getAuditionedPresetFile(); auditioned.existsAsFile())
            return auditioned;
    return getLoadedPresetFile();
}

// Entry point for saving. An existing preset leads to the overwrite question, with a way to save
// under another name; everything else leads to the name dialog. Both routes report their result
// through afterSave or an error message.
void PresetBrowserTabComponent::savePresetWithPrompt (juce::Component* host)
{
    dialogHost = host;

    if (! getSaveFolder().isDirectory())
    {
        showNoFolderMessage();
        return;
    }

    // Only a preset file is offered for overwriting; anything else is saved as a new preset.
    const auto current = getCurrentPresetFile();
    if (! current.existsAsFile() || ! current.hasFileExtension (presetfile::extension) || ! isPresetFile (current))
    {
        showNewPresetDialog();
        return;
    }

    const auto name = current.getFileNameWithoutExtension();
    confirmationDialog = std::make_unique<ConfirmationDialog> (
        processor, localised ("$locales.preset_browser.overwrite_title", "Overwrite Preset"),
        localised ("$locales.preset_browser.overwrite_message", "Overwrite \"{name}\"?").replace ("{name}", name),
        localised ("$locales.preset_browser.overwrite_button", "Overwrite"),
        localised ("$locales.preset_browser.cancel", "Cancel"));
    // The file is fixed when the question is asked, so the answer applies to the preset named in
    // the dialog even if another one is loaded meanwhile.
    confirmationDialog->setOnConfirm ([this, current] { overwriteCurrentPreset (current); });
    // Saves under another name: the existing file stays as it is.
    confirmationDialog->setExtraButton (localised ("$locales.preset_browser.rename_button", "Rename"),
                                        [this, name] { showSaveDialog (name, getCurrentPresetFile()); });
    confirmationDialog->show (dialogAnchor());
}

void PresetBrowserTabComponent::showNewPresetDialog()
{
    const auto folder = getSaveFolder();
    if (! folder.isDirectory())
    {
        showNoFolderMessage();
        return;
    }

    presetNameDialog = std::make_unique<PresetNameDialog> (
        processor, localised ("$locales.preset_browser.save_dialog_title", "Save Preset"),
        localised ("$locales.preset_browser.save_name_placeholder", "Preset name..."),
        localised ("$locales.preset_browser.save", "Save"), localised ("$locales.preset_browser.cancel", "Cancel"));
    // Folder and source are captured as the dialog opens. The source is the preset whose details
    // the new file can inherit in savePresetToFile.
    presetNameDialog->setOnSave ([this, folder, source = getCurrentPresetFile()] (const juce::String& name)
                                 { savePresetAs (folder, name, source); });
    presetNameDialog->show (dialogAnchor());
}

void PresetBrowserTabComponent::showSaveDialog (const juce::String& baseName, const juce::File& sourceFile)
{
    const auto folder = getSaveFolder();

    // Counts on until a name is free: for "Pad" with Pad-01 and Pad-02 already in the folder, the
    // dialog suggests "Pad-03".
    auto suggestion = suggestNextPresetName (baseName);
    while (folder.getChildFile (suggestion + presetfile::extension).existsAsFile())
        suggestion = suggestNextPresetName (suggestion);

    presetNameDialog = std::make_unique<PresetNameDialog> (
        processor, localised ("$locales.preset_browser.save_dialog_title", "Save Preset"),
        localised ("$locales.preset_browser.save_name_placeholder", "Preset name..."),
        localised ("$locales.preset_browser.save", "Save"), localised ("$locales.preset_browser.cancel", "Cancel"));
    presetNameDialog->getNameEditor().setText (suggestion, true);
    presetNameDialog->setOnSave ([this, folder, sourceFile] (const juce::String& name)
                                 { savePresetAs (folder, name, sourceFile); });
    presetNameDialog->show (dialogAnchor());
}

void PresetBrowserTabComponent::savePresetAs (const juce::File& folder, const juce::String& name,
                                              const juce::File& sourceFile)
{
    // The name becomes a path: it must name a file right inside the folder.
    const auto file = folder.getChildFile (name + presetfile::extension);
    // Two separate tests: the name must follow the naming rules, and the resulting path must still
    // have this folder as its parent. Nothing has been written up to this point.
    if (! isValidPresetName (name) || file.getParentDirectory() != folder)
    {
        logError ("Refused to save a preset named \"" + name + "\"", actionsLogContext);
        showSaveError();
        return;
    }

    if (! file.existsAsFile())
    {
        // A new file needs no question; an existing one is written only after the confirmation
        // below.
        savePresetToFile (file, name, sourceFile);
        return;
    }

    confirmationDialog = std::make_unique<ConfirmationDialog> (
        processor, localised ("$locales.preset_browser.overwrite_title", "Overwrite Preset"),
        localised ("$locales.preset_browser.overwrite_message", "Overwrite \"{name}\"?").replace ("{name}", name),
        localised ("$locales.preset_browser.overwrite_button", "Overwrite"),
        localised ("$locales.preset_browser.cancel", "Cancel"));
    confirmationDialog->setOnConfirm ([this, file, name, sourceFile] { savePresetToFile (file, name, sourceFile); });
    confirmationDialog->show (dialogAnchor());
}

// Shared ending of both ways to save. The file is marked as loaded first, the list is then read
// again so that it contains the new preset, and the table gets the path before it repaints.
// onPresetSaved comes last, when the tab is already up to date.
void PresetBrowserTabComponent::afterSave (const juce::File& file, const juce::String& name)
{
    markPresetLoaded (file);
    refreshPresetList();
    updateMatchCount();
    if (tableModel != nullptr)
        tableModel->setLoadedPath (loadedPresetFile);
    if (presetTable != nullptr)
        presetTable->repaint();
    showNotice ("$locales.preset_browser.save_success", "Preset saved", name, true);
    if (onPresetSaved)
        onPresetSaved (file);
}

void PresetBrowserTabComponent::savePresetToFile (const juce::File& file, const juce::String& name,
                                                  const juce::File& sourceFile)
{
    // A new name carries what the edited preset had; an existing file keeps its own.
    const auto metadata = makePresetMetadataForResave (name, file, sourceFile);

    if (! savePresetFile (file, processor, metadata))
    {
        logError ("Failed to save preset: " + file.getFullPathName());
        showSaveError();
        return;
    }

    // Makes this folder the first choice of getSaveFolder for the next save.
    if (file.getParentDirectory().getFullPathName().isNotEmpty())
        processor.setLastPresetDirectory (file.getParentDirectory());
    afterSave (file, name);
}

void PresetBrowserTabComponent::overwriteCurrentPreset (const juce::File& file)
{
    // Has to be read before the save writes over the file, or author, notes, tags and the other
    // details would be lost. Only the modified date changes, and the name if it was empty.
    auto metadata = readPresetMetadata (file);
    if (metadata.name.isEmpty())
        metadata.name = file.getFileNameWithoutExtension();
    metadata.modified = nowMs();

    if (! savePresetFile (file, processor, metadata))
    {
        logError ("Failed to save preset: " + file.getFullPathName());
        showSaveError();
        return;
    }

    afterSave (file, metadata.name);
}

//==============================================================================
bool PresetBrowserTabComponent::renamePreset (int row, const juce::String& newName)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
        return false;

    // Makes the table read its cells from the list again. After a refused rename this brings the
    // old name back; after a successful one the same call shows the new name.
    const auto showOldName = [this]
    {
        if (presetTable != nullptr)
        {
            presetTable->updateContent();
            presetTable->repaint();
        }
    };

    // A copy, because the entry in the list is replaced below while the old path is still needed
    // to find the preset elsewhere.
    const auto oldFile = filteredEntries[(size_t) row].file;
    // Keeps the extension the file has, so only the part in front of it changes.
    const auto newFile = oldFile.getSiblingFile (newName + oldFile.getFileExtension());

    // Outside text (the pipe's too) becomes a path: one plain name in the same folder, and
    // never over another file, so Pad -> pad keeps a distinct pad.cvp.
    if (! isValidPresetName (newName) || newFile.getParentDirectory() != oldFile.getParentDirectory()
        || (newFile != oldFile && newFile.exists()))
    {
        showOldName();
        return false;
    }

    if (! oldFile.moveFileTo (newFile))
    {
        showOldName();
        return false;
    }

    auto metadata = filteredEntries[(size_t) row].metadata;
    metadata.name = newName;
    metadata.modified = nowMs();
    // A failure here does not undo the rename: the file already has its new path, so the lists
    // must follow it either way.
    if (! rewritePresetMetadata (newFile, metadata))
        logError ("Renamed " + oldFile.getFileName() + " to " + newFile.getFileName()
                      + " but could not write the new name into it",
                  actionsLogContext);

    filteredEntries[(size_t) row] = { newFile, metadata };
    // The unfiltered list holds its own copy of the entry. Left alone, it would bring back the old
    // path when the filter is next applied.
    for (auto& entry : allEntries)
    {
        if (entry.file == oldFile)
        {
            entry = { newFile, metadata };
            break;
        }
    }

    // The tag store knows the preset by its path: its tags move with it, or the pipe's filter
    // would answer a file that is gone and miss the renamed one until the next rescan.
    {
        // Marks the change as the tab's own while the store is updated, as deletePresetFiles does.
        const juce::ScopedValueSetter<bool> quiet (rebuildingTags, true);
        library.movePreset (oldFile, newFile);
    }

    // The loaded preset is remembered by its full path, so the mark would be lost unless it is set
    // to the new one.
    if (loadedPresetFile == oldFile.getFullPathName())
        markPresetLoaded (newFile);

    showOldName();
    return true;
}

void PresetBrowserTabComponent::confirmDeletePresets()
{
    // The dialog stays open while the list may change. Capturing files instead of rows makes sure
    // that the confirmed presets are the ones deleted.
    juce::Array<juce::File> files;
    for (auto row : getSelectedRowIndices())
        if (juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
            files.add (filteredEntries[(size_t) row].file);

    if (files.isEmpty())
        return;

    const bool one = files.size() == 1;
    confirmationDialog = std::make_unique<ConfirmationDialog> (
        processor,
        one ? localised ("$locales.preset_browser.delete_confirm_title", "Delete Preset")
            : localised ("$locales.preset_browser.delete_presets_confirm_title", "Delete Presets"),
        one ? localised ("$locales.preset_browser.delete_confirm_message",
                         "Are you sure you want to delete this preset? This cannot be undone.")
            : localised ("$locales.preset_browser.delete_presets_confirm_message",
                         "Are you sure you want to delete the selected presets? This cannot be undone."),
        localised ("$locales.preset_browser.delete_button", "Delete"), localised ("$locales.preset_browser.cancel", "Cancel"));
    confirmationDialog->setOnConfirm ([this, files] { deletePresetFiles (files); });
    confirmationDialog->show (dialogAnchor());
}

void PresetBrowserTabComponent::deletePresetFiles (const juce::Array<juce::File>& files)
{
    {
        // One refresh at the end, not one per tag-store change.
        const juce::ScopedValueSetter<bool> quiet (rebuildingTags, true);

        for (const auto& file : files)
        {
            file.deleteFile();

            // Success is judged by whether the file is gone, not by the result of the call. A
            // preset that had already vanished is therefore also cleared from the library, while
            // one that could not be deleted stays there and the loop goes on.
            if (file.exists())
            {
                logError ("Failed to delete preset: " + file.getFileNameWithoutExtension());
                continue;
            }

            library.removePreset (file);
            // An empty file clears the mark, so the tab no longer points to a deleted preset.
            if (loadedPresetFile == file.getFullPathName())
                markPresetLoaded (juce::File());
        }
    }

    // Runs once the guard has ended. The list comes first, because the match count and the details
    // pane are both drawn from it.
    refreshPresetList();
    updateMatchCount();
    updateDetailsPane();
}

bool PresetBrowserTabComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only Delete without Shift, Ctrl or Alt is taken, and only with something selected. Returning
    // false leaves the key to other handlers.
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::deleteKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()
        || getSelectedRowIndices().empty())
        return false;

    confirmDeletePresets();
    return true;
}

juce::PopupMenu PresetBrowserTabComponent::buildRowContextMenu() const
{
    const bool several = hasMultipleSelection();
    juce::PopupMenu menu;
    // The item numbers are matched in showRowContextMenu and must change together with it. Zero is
    // not available, as JUCE reports it when a menu is dismissed.
    menu.addItem (1, several ? localised ("$locales.preset_browser.delete_presets", "Delete presets")
                             : localised ("$locales.preset_browser.delete_preset", "Delete preset"));
    // Greyed out for several presets, because a rename gives one name to one file.
    menu.addItem (2, localised ("$locales.preset_browser.rename_preset", "Rename"), ! several);
    return menu;
}

void PresetBrowserTabComponent::showRowContextMenu (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
        return;

    // The tab owns the menu; it opens at the pointer, not around the whole tab.
    const auto pointer = e.getScreenPosition();
    buildRowContextMenu().showMenuAsync (makePopupMenuOptionsAt (this, { pointer.x, pointer.y, 1, 1 }),
                                         [weak = juce::WeakReference<PresetBrowserTabComponent> (this), row] (int result)
    {
        auto* tab = weak.get();
        if (tab == nullptr)
            return;
        // Delete works on the whole selection, while rename works on the clicked row. A dismissed
        // menu returns 0 and matches neither.
        if (result == 1)
            tab->confirmDeletePresets();
        else if (result == 2 && tab->tableModel != nullptr)
            tab->tableModel->startRename (row);
    });
}

// Flips the flag, saves it, and only then updates the other views. Both the table and the heart in
// the details pane come through here.
void PresetBrowserTabComponent::toggleLiked (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredEntries.size()))
        return;

    auto& entry = filteredEntries[(size_t) row];
    // Flipped in memory first because the rewrite takes the complete details; a failed write flips
    // it back.
    entry.metadata.liked = ! entry.metadata.liked;

    // The flag shown is the flag on disk.
    if (! rewritePresetMetadata (entry.file, entry.metadata))
    {
        entry.metadata.liked = ! entry.metadata.liked;
        logError ("Could not write the liked flag of " + entry.file.getFullPathName(), actionsLogContext);
        return;
    }

    const auto file = entry.file;
    const auto liked = entry.metadata.liked;
    // Keeps the unfiltered list in step, so the next filtering does not bring the old flag back.
    for (auto& other : allEntries)
    {
        if (other.file == file)
        {
            other.metadata.liked = liked;
            break;
        }
    }

    if (presetTable != nullptr)
        presetTable->repaintRow (row);

    // This rebuilds the pane and destroys the heart that may have started the call, so nothing
    // after it may rely on that heart.
    if (getSelectedRow() == row)
        updateDetailsPane();

    // The order of the rows depends on the flag only while the table is sorted by the liked
    // column; in any other order the work is done.
    if (presetTable == nullptr || tableModel == nullptr || presetTable->getHeader().getSortColumnId() != presetcolumns::liked)
        return;

    const auto selected = getSelectedRow();
    // A sort moves presets but not the selected row number. If the selected preset moves from row
    // 7 to row 0, row 7 would then show a different one, so the file is remembered and its new row
    // selected.
    const auto remembered = selected >= 0 ? filteredEntries[(size_t) selected].file : juce::File();
    tableModel->sortOrderChanged (presetcolumns::liked, presetTable->getHeader().isSortedForwards());
    presetTable->updateContent();
    presetTable->repaint();

    if (remembered != juce::File())
        if (const auto moved = findRowOfFile (remembered); moved >= 0)
            selectRowProgrammatically (moved);
}

//==============================================================================
void PresetBrowserTabComponent::chooseLibraryFolder()
{
    // The dialog opens at the current library root, or at the default presets folder, made if
    // needed, when that root does not exist.
    auto start = library.getDirectory().getLibraryRoot();
    if (! start.isDirectory())
        start = ensureDirectoryExists (getDefaultPresetsDirectory());

    filedialogs::Request request;
    request.title = localised ("$locales.preset_browser.select_folder_title", "Select Preset Folder");
    request.startFolder = start;
    request.patterns = "*";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    filedialogs::launch (folderChooser, request,
                         [weak = juce::WeakReference<PresetBrowserTabComponent> (this)] (const juce::File& chosen)
    {
        if (auto* tab = weak.get())
            tab->libraryFolderChosen (chosen);
    });
}

void PresetBrowserTabComponent::libraryFolderChosen (const juce::File& folder)
{
    // An empty result or a path that is not an existing folder leaves the library as it was.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    // The library takes the new root first; the category folders are then made inside it and
    // passed to the processor.
    library.getDirectory().setLibraryRoot (folder);
    setPresetLibraryRoot (folder);
}

void PresetBrowserTabComponent::setPresetLibraryRoot (const juce::File& root)
{
    for (const auto& category : libraryCategories)
    {
        const auto folder = root.getChildFile (category.folderName);
        // A folder that already exists is kept with its contents, so choosing an existing library
        // again is harmless.
        folder.createDirectory();
        (processor.*category.store) (folder);
    }
}
