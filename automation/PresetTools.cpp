// Preset files, the preset folder and the browser's data folder, for pipe clients.

#include "automation/PresetTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "common/ProductFolders.h"
#include "persistence/PresetBrowserData.h"
#include "persistence/PresetLibrary.h"
#include "processor/PresetFileIO.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/PresetTableModel.h"

namespace presetfiletools
{
    juce::var fail (const juce::String& text)
    {
        return CommandInterface::makeResponse (false, text);
    }

    // The var made from the raw pointer takes its own reference, so the object outlives the local
    // Ptr.
    juce::var pathReply (const juce::String& path)
    {
        auto reply = presettools::makeSuccessReply();
        reply->setProperty ("path", path);
        return juce::var (reply.get());
    }

    /** The browser's own load of a row, then the tab follows the file as a user's load would. */
    bool loadThroughTab (CommandInterface& ci, PresetBrowserTabComponent& tab, const juce::File& file)
    {
        // Runs before the processor changes. Once it has run, each path out of this function calls
        // the failed or the loaded hook where one is set, so a new early return here must do the
        // same.
        if (tab.onBeforePresetLoad)
            tab.onBeforePresetLoad();

        if (! loadPresetFile (file, ci.processor))
        {
            // Ends what the before-load hook began (the audition's load suppression).
            if (tab.onPresetLoadFailed)
                tab.onPresetLoadFailed();
            return false;
        }

        // Reached only after the processor has taken the preset; a failed load leaves the tab's
        // mark, selection and details pane untouched.
        if (tab.onPresetLoaded)
            tab.onPresetLoaded (file);

        // The library's folder stays where it is: a preset from a sub-folder does not move it.
        tab.markPresetLoaded (file);
        tab.selectPresetFile (file);
        tab.updateDetailsPane();
        return true;
    }
}

//==============================================================================
PresetDirectory& CommandInterface::getPresetDirectory()
{
    // The attached library is tested on each call, so it takes precedence from the moment it is
    // set, even if the fallback below already exists.
    if (presetLibrary != nullptr)
        return presetLibrary->getDirectory();

    // Built on first need and then kept, because callers hold a reference into it and a folder
    // chosen by one command must still be there for the next.
    if (ownLibrary == nullptr)
        ownLibrary = std::make_unique<PresetLibrary> (presetBrowserModel, presetBrowserDataFolder);
    return ownLibrary->getDirectory();
}

// The object is reference counted: handlers fill it through the Ptr, then wrap reply.get() in a
// var that shares ownership.
juce::DynamicObject::Ptr presettools::makeSuccessReply()
{
    juce::DynamicObject::Ptr reply (new juce::DynamicObject());
    reply->setProperty ("success", true);
    return reply;
}

// getArray() gives null for a value that is not an array, so a lone string "pad" yields no texts
// rather than one, while ["pad", 3] yields "pad" and "3".
juce::StringArray presettools::textsOf (const juce::var& value)
{
    juce::StringArray texts;
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            texts.add (element.toString());
    return texts;
}

juce::File presettools::resolvePresetFileName (const juce::String& fileName, const juce::File& presetFolder)
{
    // Separators are unified before the test below, so a name starting with a backslash also
    // counts as a full path. "Bass\Deep" becomes "Bass/Deep" and resolves to Deep inside the
    // folder's Bass sub-folder.
    const auto path = fileName.replaceCharacter ('\\', '/');
    if (path.startsWithChar ('/'))
        return juce::File (path);

    // "./" keeps a leading "~" a name here rather than the home folder.
    return presetFolder.getChildFile ("./" + path);
}

// withFileExtension() cuts at the last dot of the name, so a name with a dot in it loses its tail:
// "Pad 1.5" is saved as "Pad 1" plus the preset extension. A name that already ends in the
// extension comes back unchanged, in its own letter case.
juce::File presettools::withPresetExtension (const juce::File& file)
{
    if (file.getFullPathName().endsWithIgnoreCase (presetfile::extension))
        return file;
    return file.withFileExtension (presetfile::extension);
}

// Works on the text as sent, before any path is resolved. With no separator both searches give -1
// and the substring starts at 0. "Bass/Deep.v2.x" has its separator at 4, leaving "Deep.v2.x",
// whose last dot at 7 gives "Deep.v2". A name whose only dot comes first gives an empty stem.
juce::String presettools::fileStemOf (const juce::String& fileName)
{
    const auto separator = juce::jmax (fileName.lastIndexOfChar ('/'), fileName.lastIndexOfChar ('\\'));
    const auto name = fileName.substring (separator + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

//==============================================================================
void presettools::handleFileGetDirectory (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto folder = ci.getPresetDirectory().getPresetFolder();

    auto result = makeSuccessReply();
    result->setProperty ("path", folder.getFullPathName());
    result->setProperty ("is_default", folder == getDefaultPluginPresetsDirectory());
    reply (juce::var (result.get()));
}

void presettools::handleFileSetDirectory (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto text = requestvalues::readText (request, "path");
    if (text.isEmpty())
    {
        reply (presetfiletools::fail ("Missing 'path' parameter"));
        return;
    }

    // getChildFile() returns a full path as it is and resolves a relative one against the working
    // directory; the File constructor itself expects a full path.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    // An existing folder skips creation. Otherwise createDirectory() also makes missing parents,
    // and the second isDirectory() confirms the result before the folder is adopted.
    if (! folder.isDirectory() && (! folder.createDirectory().wasOk() || ! folder.isDirectory()))
    {
        reply (presetfiletools::fail ("Directory does not exist and could not be created: " + text));
        return;
    }

    // Set only after the checks, so a failed request leaves the current folder in place. The reply
    // carries the resolved path, which shows the client what a relative one became.
    ci.getPresetDirectory().setPresetFolder (folder);
    reply (presetfiletools::pathReply (folder.getFullPathName()));
}

void presettools::handleFileList (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto& directory = ci.getPresetDirectory();
    // Scans first, so files added or removed on disk since the last scan are reflected in the
    // reply.
    directory.rescan();

    juce::Array<juce::var> presets;
    for (const auto& entry : directory.getPresets())
    {
        juce::DynamicObject::Ptr preset (new juce::DynamicObject());
        preset->setProperty ("path", entry.file.getFullPathName());
        preset->setProperty ("name", getPresetDisplayName (entry));
        preset->setProperty ("author", entry.metadata.author);
        juce::Array<juce::var> tags;
        for (const auto& tag : entry.metadata.tags)
            tags.add (tag);
        preset->setProperty ("tags", tags);
        presets.add (juce::var (preset.get()));
    }

    // Taken before the array is moved into the reply, since its size cannot be relied on after the
    // move.
    const auto count = presets.size();
    auto result = makeSuccessReply();
    result->setProperty ("presets", std::move (presets));
    result->setProperty ("count", count);
    result->setProperty ("directory", directory.getPresetFolder().getFullPathName());
    reply (juce::var (result.get()));
}

void presettools::handleFileLoad (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto fileName = requestvalues::readText (request, "filename");
    if (fileName.isEmpty())
    {
        reply (presetfiletools::fail ("Missing 'filename' parameter"));
        return;
    }

    const auto file = resolvePresetFileName (fileName, ci.getPresetDirectory().getPresetFolder());
    const auto path = file.getFullPathName();
    // Tested before the load starts, so a wrong name gets its own error and never sets off the
    // tab's before-load hook.
    if (! file.existsAsFile())
    {
        reply (presetfiletools::fail ("Preset file not found: " + path));
        return;
    }

    // With a browser tab open the load also runs its hooks and updates its selection; without one
    // only the processor changes.
    const bool loaded = ci.presetBrowserTab != nullptr ? presetfiletools::loadThroughTab (ci, *ci.presetBrowserTab, file)
                                                       : loadPresetFile (file, ci.processor);
    if (! loaded)
    {
        reply (presetfiletools::fail ("Failed to load preset from: " + path));
        return;
    }

    // Read from the file itself after the load. The name is the stored metadata name, whereas the
    // file list reports getPresetDisplayName(), so the two replies may differ for one preset.
    const auto metadata = readPresetMetadata (file);
    auto result = makeSuccessReply();
    result->setProperty ("path", path);
    result->setProperty ("name", metadata.name);
    result->setProperty ("author", metadata.author);
    reply (juce::var (result.get()));
}

void presettools::handleFileSave (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto fileName = requestvalues::readText (request, "filename");
    if (fileName.isEmpty())
    {
        reply (presetfiletools::fail ("Missing 'filename' parameter"));
        return;
    }

    const auto name = requestvalues::readText (request, "name");
    // Without a "name" the stem of the file name serves: "Bass/Deep.x" is stored with the name
    // "Deep".
    auto metadata = makeDefaultPresetMetadata (name.isNotEmpty() ? name : fileStemOf (fileName));
    // An absent or empty author keeps whatever author the default metadata carries.
    if (const auto author = requestvalues::readText (request, "author"); author.isNotEmpty())
        metadata.author = author;
    // Stored as sent: the tag store normalises, the file keeps the author's spelling.
    metadata.tags = textsOf (request["tags"]);

    auto& directory = ci.getPresetDirectory();
    // The name is resolved first and the extension fixed last, so the path in the reply is the
    // file really written, which can differ from the name sent.
    const auto file = withPresetExtension (resolvePresetFileName (fileName, directory.getPresetFolder()));
    if (! savePresetFile (file, ci.processor, metadata))
    {
        reply (presetfiletools::fail ("Failed to save preset to: " + file.getFullPathName()));
        return;
    }

    // Rescans only after a successful write, so the directory's list can pick up the new file
    // without waiting for a list request.
    directory.rescan();
    reply (presetfiletools::pathReply (file.getFullPathName()));
}

//==============================================================================
void presettools::handleStorageGetPath (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // The folder is held as UTF-8 in a std::string, as toStdString() writes it in
    // handleStorageSetPath; fromUTF8() keeps letters outside ASCII intact.
    reply (presetfiletools::pathReply (juce::String::fromUTF8 (ci.presetBrowserDataFolder.c_str())));
}

void presettools::handleStorageSetPath (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    const auto text = requestvalues::readText (request, "path");
    if (text.isEmpty())
    {
        reply (presetfiletools::fail ("Missing path"));
        return;
    }

    // A missing folder is fine (the next save makes it); a file could never hold the data.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    if (folder.existsAsFile())
    {
        reply (presetfiletools::fail ("Storage path is not a folder: " + text));
        return;
    }

    // Changes only the path: nothing is loaded or saved here, so a client that wants the data of
    // the new folder must send a load afterwards.
    ci.presetBrowserDataFolder = folder.getFullPathName().toStdString();
    reply (presetfiletools::pathReply (folder.getFullPathName()));
}

void presettools::handleStorageLoad (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // An attached library does its own file reading; otherwise the model is filled straight from
    // the data folder. The save handler chooses in the same way, so both must keep to the same
    // rule.
    const bool loaded = ci.presetLibrary != nullptr ? ci.presetLibrary->loadBrowserFiles()
                                                    : loadBrowserData (ci.presetBrowserDataFolder, ci.presetBrowserModel);
    if (! loaded)
    {
        reply (presetfiletools::fail ("Failed to load preset browser data"));
        return;
    }
    // Hands the reply on, so the path handler gives the one answer and this function must not use
    // the callback again. That handler ignores its request, hence the empty one.
    handleStorageGetPath (ci, {}, std::move (reply));
}

void presettools::handleStorageSave (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const bool saved = ci.presetLibrary != nullptr ? ci.presetLibrary->saveBrowserFiles()
                                                   : saveBrowserData (ci.presetBrowserDataFolder, ci.presetBrowserModel);
    // A failed save answers here and returns; falling through would answer a second time, with
    // success.
    if (! saved)
    {
        reply (presetfiletools::fail ("Failed to save preset browser data"));
        return;
    }
    handleStorageGetPath (ci, {}, std::move (reply));
}
