#pragma once

#include "persistence/PresetBrowserModel.h"

#include <functional>
#include <string>

// The tag store's files in the preset-browser data folder: "tags.yaml" (tags per preset) and
// "synonyms.yaml" (synonym groups). Nothing here throws: every failure is logged under
// "PresetBrowser" and reported as false. Message thread.

/** The product data folder's "System/preset-browser"; not created here. */
std::string getPresetBrowserDataDirectory();

/** A missing folder gives false and leaves the model as it was. Otherwise clears the model,
    loads both files (both are tried) and is true only when both loaded. */
bool loadBrowserData (const std::string& folder, PresetBrowserModel& model);

/** A missing file, or a document without its top entry, is false without a log line. A target
    that is missing or does not parse is read from its ".bak" when that exists (a save was
    interrupted between its steps). A conversion error part-way keeps what was already added. */
bool loadTags (const std::string& folder, PresetBrowserModel& model);
bool loadSynonyms (const std::string& folder, PresetBrowserModel& model);

/** Creates the folder when missing, then saves both files (the second also when the first
    failed); true only when both were written. Touches only the two files and their temporary
    and ".bak" names. */
bool saveBrowserData (const std::string& folder, const PresetBrowserModel& model);
bool saveTags (const std::string& folder, const PresetBrowserModel& model);
bool saveSynonyms (const std::string& folder, const PresetBrowserModel& model);

/** Writes the text to a uniquely named temporary file beside the target and flushes it, moves
    an existing target to "<path>.bak", renames the temporary file to the target and deletes the
    backup. At every moment a complete file lies under the target or the backup name; a failed
    write leaves the previous file as the target. */
bool writeFileWithBackup (const std::string& path, const std::string& text);

/** As above; the hook runs once the temporary file is complete and, by returning false, stops
    the write there as a crash would (the temporary file stays). For tests. */
bool writeFileWithBackup (const std::string& path, const std::string& text,
                          const std::function<bool()>& afterTemporaryWritten);
