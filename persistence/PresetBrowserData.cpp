/*
 * Loads and saves a preset browser model's tags and synonym groups as two YAML files of one shape:
 * a top key over a map from names to lists of strings. Loading picks the target or its backup,
 * then hands each string to a visitor that adds it to the model. Saving builds the whole document
 * in memory, then swaps it in through a temporary file and a backup. The backup name ties both
 * directions together: a save stopped between its two renames leaves the old file where the next
 * load looks for it.
 */
#include "persistence/PresetBrowserData.h"

#include "common/Log.h"
#include "common/ProductFolders.h"

#include <juce_core/juce_core.h>
#include <yaml-cpp/yaml.h>

namespace
{
const char* const logContext = "PresetBrowser";
const char* const tagsFileName = "tags.yaml";
const char* const synonymsFileName = "synonyms.yaml";
const char* const backupSuffix = ".bak";

void logFailure (const std::string& message)
{
    logError (juce::String::fromUTF8 (message.c_str()), logContext);
}

// Paths travel as UTF-8 std::string and are converted explicitly, because juce::String's plain
// char constructor expects ASCII. pathOf is the way back.
juce::File fileFromPath (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

juce::File fileInFolder (const std::string& folder, const char* name)
{
    return fileFromPath (folder).getChildFile (name);
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Appends to the full name, so "tags.yaml" gives "tags.yaml.bak" in the same folder. Writer and
// loader both take the name from here and so agree on it.
juce::File backupOf (const juce::File& target)
{
    return juce::File (target.getFullPathName() + backupSuffix);
}

/** Failure texts of one file operation; the last column takes no description. */
struct Messages
{
    // Also prefixes the emitter's own error in saveDocument, which is reported without an
    // exception.
    const char* yamlError;
    const char* otherError;
    const char* unknownError;
};

const Messages loadTagsMessages { "Tags YAML parse failed: ", "Tags load failed: ", "Tags load failed with unknown exception" };
const Messages loadSynonymsMessages { "Synonyms YAML parse failed: ", "Synonyms load failed: ",
                                      "Synonyms load failed with unknown exception" };
const Messages saveTagsMessages { "Tags YAML serialization failed: ", "Tags save failed: ",
                                  "Tags save failed with unknown exception" };
const Messages saveSynonymsMessages { "Synonyms YAML serialization failed: ", "Synonyms save failed: ",
                                      "Synonyms save failed with unknown exception" };

// Runs the body and turns an exception into one log line and false. YAML::Exception derives from
// std::exception, so its handler has to come first or its message would never be used.
template <typename Body>
bool guarded (const Messages& messages, Body&& body)
{
    try
    {
        return body();
    }
    catch (const YAML::Exception& e)
    {
        logFailure (messages.yamlError + std::string (e.what()));
    }
    catch (const std::exception& e)
    {
        logFailure (messages.otherError + std::string (e.what()));
    }
    catch (...)
    {
        logFailure (messages.unknownError);
    }

    return false;
}

/** Walks the map under the top key of a file: each entry's key and the text scalars of its
    sequence. False (without a log line) when the file is missing or has no such entry. */
using EntryVisitor = std::function<void (const std::string& key, const std::string& element)>;

bool readFile (const juce::File& file, const char* topKey, const Messages& messages, const EntryVisitor& visit)
{
    // The loader throws for a missing file; a missing file is no failure worth a line.
    if (! file.existsAsFile())
        return false;

    return guarded (messages, [&]
    {
        // Const matters: looking up an absent key in a const node yields an undefined node and
        // adds nothing to the document.
        const YAML::Node root = YAML::LoadFile (pathOf (file));

        if (! root.IsMap() || ! root[topKey])
            return false;

        const YAML::Node entries = root[topKey];

        // A top key with no map under it, such as a bare "presets:", counts as a loaded file with
        // zero entries.
        if (! entries.IsMap())
            return true;

        for (const auto& entry : entries)
        {
            const auto key = entry.first.as<std::string>();

            if (! entry.second.IsSequence())
                continue;

            // A nested list or map in the sequence makes the conversion throw, which ends the
            // whole read with false.
            for (const auto& element : entry.second)
                visit (key, element.as<std::string>());
        }

        return true;
    });
}

/** True when the file is missing or its text is no YAML document, so its backup is the
    better copy. */
bool needsBackup (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    try
    {
        // Only the syntax is tested. An empty file parses to a null node, so it does not send the
        // loader to the backup.
        YAML::LoadFile (pathOf (file));
        return false;
    }
    catch (...)
    {
        return true;
    }
}

bool loadFile (const std::string& folder, const char* name, const char* topKey, const Messages& messages,
               const EntryVisitor& visit)
{
    const auto target = fileInFolder (folder, name);
    const auto backup = backupOf (target);

    // A readable target wins even when a backup lies beside it, since that backup is then only a
    // leftover from an earlier save.
    if (needsBackup (target) && backup.existsAsFile())
    {
        // The parse throws before the first visit, so this extra read adds nothing to the model
        // ahead of the backup's entries.
        if (target.existsAsFile())
            readFile (target, topKey, messages, visit); // logs why it failed

        logFailure ("Reading the backup " + pathOf (backup) + " in place of " + pathOf (target));
        return readFile (backup, topKey, messages, visit);
    }

    return readFile (target, topKey, messages, visit);
}

bool saveDocument (const std::string& folder, const char* name, const YAML::Emitter& out, const Messages& messages)
{
    return guarded (messages, [&]
    {
        // The emitter records misuse in its state instead of throwing. Checking it here keeps a
        // malformed document from replacing a good file.
        if (! out.good())
        {
            logFailure (messages.yamlError + out.GetLastError());
            return false;
        }

        return writeFileWithBackup (pathOf (fileInFolder (folder, name)), out.c_str());
    });
}

// Writes {topKey: {name: [elements]}} in sorted key order, because the unordered map's own order
// could differ between saves of the same data. Names with an empty set are left out, so an empty
// synonym group does not come back after a save and load.
void emitEntries (YAML::Emitter& out, const char* topKey, const TagSetMap& map)
{
    out << YAML::BeginMap << YAML::Key << topKey << YAML::Value;

    bool any = false;

    for (const auto& key : getSortedKeys (map))
    {
        const auto& elements = map.at (key);

        if (elements.empty())
            continue;

        // The inner map is opened only at the first name that has elements, since the style for an
        // empty map must be set before it is opened.
        if (! any)
            out << YAML::BeginMap;

        any = true;
        out << YAML::Key << key << YAML::Value << YAML::BeginSeq;

        for (const auto& element : elements)
            out << element;

        out << YAML::EndSeq;
    }

    // With nothing to write, the value becomes "{}". The top key is still there, so readFile
    // reports such a file as loaded, not as lacking its entry.
    if (! any)
        out << YAML::Flow << YAML::BeginMap;

    // Closes the inner map, opened by either branch above, and then the outer one.
    out << YAML::EndMap << YAML::EndMap;
}

// True when nothing is left under the name, including when nothing was there. Logging is up to the
// caller.
bool removeQuietly (const juce::File& file)
{
    return ! file.exists() || file.deleteFile();
}
} // namespace

std::string getPresetBrowserDataDirectory()
{
    return pathOf (getProductSystemDirectory().getChildFile ("preset-browser"));
}

bool loadBrowserData (const std::string& folder, PresetBrowserModel& model)
{
    try
    {
        if (! fileFromPath (folder).isDirectory())
            return false;

        // The loaders below only add, so without this the files would merge into the old contents.
        // Clearing is silent while each added tag notifies, so listeners hear nothing when both
        // files are empty.
        model.clear();
        // Both results are stored before they are combined, because && on the calls themselves
        // would skip the second file after a failure in the first.
        const bool tags = loadTags (folder, model);
        const bool synonyms = loadSynonyms (folder, model);
        return tags && synonyms;
    }
    catch (const std::exception& e)
    {
        logFailure ("Persistence load failed: " + std::string (e.what()));
    }
    catch (...)
    {
        logFailure ("Persistence load failed with unknown exception");
    }

    return false;
}

bool loadTags (const std::string& folder, PresetBrowserModel& model)
{
    return loadFile (folder, tagsFileName, "presets", loadTagsMessages,
                     [&model] (const std::string& preset, const std::string& tag) { model.addTag (preset, tag); });
}

bool loadSynonyms (const std::string& folder, PresetBrowserModel& model)
{
    return loadFile (folder, synonymsFileName, "groups", loadSynonymsMessages,
                     [&model] (const std::string& group, const std::string& tag)
                     {
                         // The registry has no listeners of its own, so the model is told
                         // separately. A tag listed under two groups ends up in the one read last.
                         model.getSynonyms().addTagToGroup (group, tag);
                         model.notifySynonymsChanged (group);
                     });
}

bool saveBrowserData (const std::string& folder, const PresetBrowserModel& model)
{
    try
    {
        const auto directory = fileFromPath (folder);

        if (! directory.isDirectory())
        {
            const auto created = directory.createDirectory();

            if (created.failed())
            {
                logFailure ("Persistence save directory error: " + created.getErrorMessage().toStdString());
                return false;
            }
        }

        const bool tags = saveTags (folder, model);
        const bool synonyms = saveSynonyms (folder, model);
        return tags && synonyms;
    }
    catch (const std::exception& e)
    {
        logFailure ("Persistence save failed: " + std::string (e.what()));
    }
    catch (...)
    {
        logFailure ("Persistence save failed with unknown exception");
    }

    return false;
}

bool saveTags (const std::string& folder, const PresetBrowserModel& model)
{
    YAML::Emitter out;
    emitEntries (out, "presets", model.getPresetTagMap());
    return saveDocument (folder, tagsFileName, out, saveTagsMessages);
}

bool saveSynonyms (const std::string& folder, const PresetBrowserModel& model)
{
    YAML::Emitter out;
    emitEntries (out, "groups", model.getSynonyms().groups);
    return saveDocument (folder, synonymsFileName, out, saveSynonymsMessages);
}

bool writeFileWithBackup (const std::string& path, const std::string& text)
{
    // A null hook becomes an empty std::function, which the other overload skips.
    return writeFileWithBackup (path, text, nullptr);
}

bool writeFileWithBackup (const std::string& path, const std::string& text,
                          const std::function<bool()>& afterTemporaryWritten)
{
    const auto target = fileFromPath (path);
    const auto backup = backupOf (target);

    // existsAsFile is false for a folder, so without this check the steps below would treat the
    // target as a new file.
    if (target.isDirectory())
    {
        logFailure ("Cannot write " + path + ": a folder has that name");
        return false;
    }

    // A name no other writer (another instance on the same folder) picks.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp-"
                                                  + juce::String::toHexString (juce::Random().nextInt64()));

    // Returns false so that an error path can clean up, log and leave in a single return
    // statement.
    const auto fail = [&temporary] (const std::string& message)
    {
        temporary.deleteFile();
        logFailure (message);
        return false;
    };

    {
        // The inner scope closes the stream before the renames; Windows does not let a file be
        // renamed while it is open this way.
        juce::FileOutputStream out (temporary);

        if (! out.openedOk())
            return fail ("Cannot create the temporary file " + pathOf (temporary) + ": "
                         + out.getStatus().getErrorMessage().toStdString());

        out.write (text.data(), text.size());
        // Output is buffered, so a full disk may show only here. The status is therefore read
        // after the flush.
        out.flush();

        if (out.getStatus().failed())
            return fail ("Cannot write the temporary file " + pathOf (temporary) + ": "
                         + out.getStatus().getErrorMessage().toStdString());
    }

    // Leaves without calling fail, which would delete the temporary file.
    if (afterTemporaryWritten != nullptr && ! afterTemporaryWritten())
        return false;

    // Remembered now because the move to the backup empties the target name, and both the restore
    // and the final clean-up depend on the answer.
    const bool hadTarget = target.existsAsFile();

    // Without a target, an existing backup is left alone: after an interrupted save it is the only
    // complete copy until the rename below succeeds.
    if (hadTarget)
    {
        // The target is still in place, so dropping the old backup loses nothing current. The
        // result is ignored because the move that follows reports any trouble.
        removeQuietly (backup);

        if (! target.moveFileTo (backup))
            return fail ("Cannot move " + path + " to its backup " + pathOf (backup));
    }

    if (! temporary.moveFileTo (target))
    {
        // Puts the old file back before reporting. If that fails too, both problems are logged and
        // the old content stays under the backup name, where loadFile finds it.
        if (hadTarget && ! backup.moveFileTo (target))
            logFailure ("Cannot restore " + path + " from its backup " + pathOf (backup));

        return fail ("Cannot move the temporary file " + pathOf (temporary) + " to " + path);
    }

    // The new file is complete; a backup left behind only costs space.
    if (hadTarget && ! removeQuietly (backup))
        logFailure ("Cannot delete the backup " + pathOf (backup));

    return true;
}
