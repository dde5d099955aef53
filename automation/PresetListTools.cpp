// The preset browser's table for pipe clients: selection, details, the loaded preset, rename
// and delete.

#include "automation/PresetTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/PresetTableModel.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/ResourceManager.h"

#include <set>
#include <string>

namespace presetlisttools
{
    // A key for the property resolver, not display text; multipleText turns it into the wording
    // shown.
    const char* const multipleReference = "$locales.preset_browser.multiple";

    /** Answers the missing-tab error and gives null, or gives the tab. */
    PresetBrowserTabComponent* tabOrFail (CommandInterface& ci, ReplyCallback& reply)
    {
        // Null means the error has been sent; the caller must return without replying again.
        if (ci.presetBrowserTab == nullptr)
            reply (CommandInterface::makeResponse (false, "PresetBrowserTabComponent not available"));
        return ci.presetBrowserTab;
    }

    juce::String multipleText (CorvaneAudioProcessor& processor)
    {
        // Both the resource manager and its resolver can be absent, and then a fixed text stands
        // in, so the caller always has something to show.
        const auto& resources = processor.getEditorSide().getResourceManager();
        auto* resolver = resources != nullptr ? resources->getPropertyResolver() : nullptr;
        return resolver != nullptr ? resolver->resolve (multipleReference) : juce::String ("<multiple>");
    }

    juce::String dateText (juce::int64 millisecondsSince1970)
    {
        // Zero and negative times count as no date and show as a dash instead of a day in 1970 or
        // earlier.
        return millisecondsSince1970 < 1 ? juce::String ("-") : formatPresetDate (millisecondsSince1970);
    }

    juce::Array<juce::var> intArray (const std::vector<int>& values)
    {
        juce::Array<juce::var> array;
        for (auto value : values)
            array.add (value);
        return array;
    }

    /** The value every listed row shares, or empty as soon as one differs. */
    template <typename Field>
    juce::String commonText (const std::vector<const PresetFileEntry*>& listed, Field field)
    {
        // front() needs an element, and the list is empty when none of the selected rows exists.
        // An empty result therefore has three causes: no rows, differing values, or a shared value
        // that is itself empty.
        if (listed.empty())
            return {};
        const auto first = field (*listed.front());
        for (const auto* entry : listed)
            if (field (*entry) != first)
                return {};
        return first;
    }
}

//==============================================================================
juce::var presettools::describeSelection (const std::vector<int>& selectedRows, const std::vector<PresetFileEntry>& rows,
                                          const juce::String& multipleText)
{
    // Row numbers outside the list are dropped here, so the code below can use the entries without
    // further checks. The pointers refer into rows and are used only within this call.
    std::vector<const PresetFileEntry*> listed;
    for (auto row : selectedRows)
        if (juce::isPositiveAndBelow (row, (int) rows.size()))
            listed.push_back (&rows[(size_t) row]);

    auto result = makeSuccessReply();
    // Counts the rows as selected, including those dropped above, so it can exceed the number of
    // presets described.
    result->setProperty ("selection_count", (int) selectedRows.size());

    // A single selected row that does not exist gets a reply with the count alone. This also
    // guarantees that listed.front() below has an element.
    if (selectedRows.size() == 1 && listed.empty())
        return juce::var (result.get());

    // With nothing selected neither branch runs, and the reply still carries every field, all
    // empty.
    juce::String name, author, notes, created, modified;
    juce::Array<juce::var> tags;

    if (selectedRows.size() == 1)
    {
        const auto& entry = *listed.front();
        name = getPresetDisplayName (entry);
        author = entry.metadata.author;
        notes = entry.metadata.notes;
        created = presetlisttools::dateText (entry.metadata.created);
        modified = presetlisttools::dateText (entry.metadata.modified);
        for (const auto& tag : entry.metadata.tags)
            tags.add (tag);
    }
    else if (selectedRows.size() > 1)
    {
        // Name and dates are not compared: with several rows they show this text even if the
        // values happen to agree. Author and notes are compared and shown when shared.
        name = created = modified = multipleText;
        author = presetlisttools::commonText (listed, [] (const PresetFileEntry& e) { return e.metadata.author; });
        notes = presetlisttools::commonText (listed, [] (const PresetFileEntry& e) { return e.metadata.notes; });

        // UTF-8 byte order is code point order.
        std::set<std::string> common;
        // Narrows the set to tags found on every listed preset: {bass, warm} followed by {lead,
        // warm} leaves {warm}. The result is sorted and free of duplicates, whereas a single
        // preset's tags keep their own order.
        for (size_t i = 0; i < listed.size(); ++i)
        {
            std::set<std::string> own;
            for (const auto& tag : listed[i]->metadata.tags)
                own.insert (tag.toStdString());

            if (i == 0)
            {
                // The first preset seeds the set; intersecting it with the empty initial set would
                // leave nothing for the rest.
                common = std::move (own);
                continue;
            }

            std::set<std::string> kept;
            for (const auto& tag : common)
                if (own.count (tag) != 0)
                    kept.insert (tag);
            common = std::move (kept);
        }

        // toStdString gave UTF-8 bytes, so they must be read back as UTF-8 to keep accented tags
        // intact.
        for (const auto& tag : common)
            tags.add (juce::String::fromUTF8 (tag.c_str()));
    }

    result->setProperty ("name", name);
    result->setProperty ("author", author);
    result->setProperty ("notes", notes);
    result->setProperty ("created", created);
    result->setProperty ("modified", modified);
    result->setProperty ("tags", tags);
    return juce::var (result.get());
}

//==============================================================================
void presettools::handleSelect (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    auto* table = tab->getPresetTable();
    if (table == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Preset list box not available"));
        return;
    }

    // Null for a missing key as well as for a value that is not an array. Checked before the table
    // is touched, so a malformed request leaves the selection as it was.
    const auto* indices = request["indices"].getArray();
    if (indices == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Missing or invalid 'indices' array"));
        return;
    }

    std::vector<int> rows;
    for (const auto& element : *indices)
        rows.push_back (requestvalues::toInt (element));

    // As a user's clicks: the table tells the tab, whose details pane follows.
    table->deselectAllRows();
    for (auto row : rows)
        table->selectRow (row, false, false);

    auto result = makeSuccessReply();
    // Echoes the rows asked for, with no range check; handleGetSelection reports what the tab
    // holds as selected.
    result->setProperty ("selected", presetlisttools::intArray (rows));
    reply (juce::var (result.get()));
}

void presettools::handleGetSelection (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    const auto rows = tab->getSelectedRowIndices();
    auto result = makeSuccessReply();
    result->setProperty ("indices", presetlisttools::intArray (rows));
    result->setProperty ("count", (int) rows.size());
    reply (juce::var (result.get()));
}

void presettools::handleGetDetails (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    // The row numbers index the filtered list, so both must come from the tab together; an
    // unfiltered list would describe the wrong presets.
    reply (describeSelection (tab->getSelectedRowIndices(), tab->getFilteredEntries(),
                              presetlisttools::multipleText (ci.processor)));
}

void presettools::handleGetLoaded (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    const auto file = tab->getLoadedPresetFile();
    // False once the file has gone from disk, though path and name below are still reported as the
    // tab remembers them.
    const bool exists = file != juce::File() && file.existsAsFile();

    // Stays -1 when the file is missing or when the current filter hides its row.
    int index = -1;
    if (exists)
    {
        const auto& rows = tab->getFilteredEntries();
        for (size_t i = 0; i < rows.size() && index < 0; ++i)
            if (rows[i].file == file)
                index = (int) i;
    }

    auto result = makeSuccessReply();
    result->setProperty ("has_loaded_preset", exists);
    result->setProperty ("path", file.getFullPathName());
    result->setProperty ("name", tab->getLoadedPresetName());
    // The row of the loaded preset in the filtered list, which need not be the row the user has
    // selected.
    result->setProperty ("selected_index", index);
    reply (juce::var (result.get()));
}

void presettools::handleRename (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    const auto newName = requestvalues::readText (request, "new_name");
    // Counts within the filtered list, as the selection's indices do, so a change of filter can
    // make the same number mean another preset.
    const auto index = requestvalues::readInt (request, "index");

    if (newName.isEmpty())
    {
        reply (CommandInterface::makeResponse (false, "Missing 'new_name' parameter"));
        return;
    }
    if (! juce::isPositiveAndBelow (index, (int) tab->getFilteredEntries().size()))
    {
        reply (CommandInterface::makeResponse (false, "Invalid index"));
        return;
    }
    // The name becomes a file name: refused before the browser is asked.
    if (! PresetBrowserTabComponent::isValidPresetName (newName))
    {
        reply (CommandInterface::makeResponse (false, "Invalid 'new_name' parameter"));
        return;
    }
    // The browser can still refuse a valid name, and the client then gets an error naming it.
    if (! tab->renamePreset (index, newName))
    {
        reply (CommandInterface::makeResponse (false, "Could not rename preset to: " + newName));
        return;
    }

    auto result = makeSuccessReply();
    // The index from the request, not looked up again after the rename.
    result->setProperty ("index", index);
    result->setProperty ("new_name", newName);
    reply (juce::var (result.get()));
}

void presettools::handleDeleteSelected (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* tab = presetlisttools::tabOrFail (ci, reply);
    if (tab == nullptr)
        return;

    // Taken before the dialog opens, so the reply gives the number of rows selected when the
    // command arrived.
    const auto count = (int) tab->getSelectedRowIndices().size();
    if (count == 0)
    {
        reply (CommandInterface::makeResponse (false, "No presets selected"));
        return;
    }

    // Only opens the confirmation; the files go when it is accepted.
    tab->confirmDeletePresets();

    // Success means the confirmation was requested, not that anything was deleted; a client has to
    // check the list afterwards to learn the outcome.
    auto result = makeSuccessReply();
    result->setProperty ("count", count);
    result->setProperty ("message", "Delete dialog shown for " + juce::String (count) + " presets");
    reply (juce::var (result.get()));
}
