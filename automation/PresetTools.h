#pragma once

#include "automation/CommandPipeServer.h"
#include "persistence/PresetDirectory.h"

#include <juce_core/juce_core.h>

#include <vector>

class CommandInterface;

/** The pipe tools of the preset library: preset files and the preset folder, the browser's data
    folder, the browser's table, the tag store and the audition. Message thread; each handler
    answers once before it returns. */
namespace presettools
{
    /** A reply object holding "success": true; the caller adds its keys in order. */
    juce::DynamicObject::Ptr makeSuccessReply();
    /** Each element of an array as text, in order; anything else gives none. */
    juce::StringArray textsOf (const juce::var& value);

    //==============================================================================
    // Preset files and the browser's data folder.
    void handleFileGetDirectory (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFileSetDirectory (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFileList (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFileLoad (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFileSave (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleStorageGetPath (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleStorageSetPath (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleStorageLoad (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleStorageSave (CommandInterface&, const juce::var& request, ReplyCallback);

    /** A client's file name: "/" starts a full path; anything else lies below the preset
        folder, with "/" and "\" both separating. */
    juce::File resolvePresetFileName (const juce::String& fileName, const juce::File& presetFolder);
    /** The save target: the preset extension replaces any other (letter case ignored). */
    juce::File withPresetExtension (const juce::File& file);
    /** The text after the last separator, up to its last dot. */
    juce::String fileStemOf (const juce::String& fileName);

    //==============================================================================
    // The browser's table.
    void handleSelect (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleGetSelection (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleGetDetails (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleGetLoaded (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleRename (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleDeleteSelected (CommandInterface&, const juce::var& request, ReplyCallback);

    /** The get_details reply for selected rows (ascending, maybe beyond the rows). */
    juce::var describeSelection (const std::vector<int>& selectedRows, const std::vector<PresetFileEntry>& rows,
                                 const juce::String& multipleText);

    //==============================================================================
    // The tag store.
    void handleTagAdd (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleTagRemove (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleTagList (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFilter (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleFilterExplain (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymCreate (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymRemove (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymAddTag (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymRemoveTag (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymList (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleSynonymExplain (CommandInterface&, const juce::var& request, ReplyCallback);

    //==============================================================================
    // The audition.
    void handleAuditionNext (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleAuditionPrevious (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleAuditionCancel (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleAuditionGetState (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleAuditionSetFilter (CommandInterface&, const juce::var& request, ReplyCallback);
    void handleAuditionClearFilter (CommandInterface&, const juce::var& request, ReplyCallback);
}
