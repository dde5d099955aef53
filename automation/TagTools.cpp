// The tag store for pipe clients: tags per preset, synonym groups and tag queries. The model
// does the matching, normalising and wording; these only read the keys and answer.

#include "automation/PresetTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "persistence/PresetBrowserModel.h"

#include <set>
#include <string>
#include <vector>

namespace tagtools
{
    // JUCE's toStdString yields UTF-8, the encoding fromUtf8 decodes again, so an accented tag or
    // group name survives the trip to the model and back.
    std::string utf8 (const juce::String& text) { return text.toStdString(); }
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }
    // Used for the replies alone. The handlers hand the model the tag as it was sent, and the
    // client is told what normaliseTag makes of it.
    juce::String normalForm (const juce::String& tag) { return fromUtf8 (normaliseTag (utf8 (tag))); }

    // The set fixes the order and uniqueness of the array: texts come out sorted by their bytes
    // and without duplicates, so equal contents give equal replies. An empty set becomes an empty
    // array, not a missing key.
    juce::Array<juce::var> textArray (const std::set<std::string>& texts)
    {
        juce::Array<juce::var> array;
        for (const auto& text : texts)
            array.add (fromUtf8 (text));
        return array;
    }

    /** The keys checked in order: the first missing or empty one is answered with its error. */
    bool requireTexts (const juce::var& request, std::initializer_list<std::pair<const char*, const char*>> keys,
                       ReplyCallback& reply)
    {
        // The order of the list decides which error wins. A tag request with neither key gets
        // "Missing preset_id" alone, and "Missing tag" shows up once the id is there.
        for (const auto& [key, error] : keys)
        {
            if (requestvalues::readText (request, key).isEmpty())
            {
                // The request is answered here, so a caller that gets false must return at once;
                // going on would send a second reply.
                reply (CommandInterface::makeResponse (false, error));
                return false;
            }
        }
        return true;
    }

    /** The query of a request; false, with the error answered, when "tags" is not an array. */
    bool readQuery (const juce::var& request, std::vector<std::string>& tags, bool& expand, ReplyCallback& reply)
    {
        // Indexing a var by an absent key gives a void var, so a missing key, a null and a plain
        // string all end in the same error. An empty array passes, and the model decides what a
        // query without tags matches.
        if (! request["tags"].isArray())
        {
            reply (CommandInterface::makeResponse (false, "Missing or invalid tags array"));
            return false;
        }
        // The tags are appended in request order without normalising, so tags must come in empty,
        // as both callers pass it.
        for (const auto& tag : presettools::textsOf (request["tags"]))
            tags.push_back (utf8 (tag));
        expand = requestvalues::readFlag (request, "expand_synonyms");
        return true;
    }

    // The id is echoed as sent and the tag in its normal form, which lets the client compare it
    // with the texts of a later list.
    void replyPresetTag (const juce::String& presetId, const juce::String& tag, ReplyCallback& reply)
    {
        auto result = presettools::makeSuccessReply();
        result->setProperty ("preset_id", presetId);
        result->setProperty ("tag", normalForm (tag));
        // The var takes its own reference to the object, so the reply stays valid after the local
        // pointer goes out of scope.
        reply (juce::var (result.get()));
    }

    // The tag is a pointer because it is optional: null leaves the "tag" key out, as creating or
    // removing a whole group needs, and otherwise it must stay valid until this returns.
    void replyGroup (const juce::String& group, const juce::String* tag, ReplyCallback& reply)
    {
        auto result = presettools::makeSuccessReply();
        result->setProperty ("group_name", group);
        if (tag != nullptr)
            result->setProperty ("tag", normalForm (*tag));
        reply (juce::var (result.get()));
    }

    // Each pair joins a request key with the error for its absence. The handlers read the same
    // keys again by literal, so a renamed key has to change in both places.
    const std::pair<const char*, const char*> presetIdKey { "preset_id", "Missing preset_id" };
    const std::pair<const char*, const char*> tagKey { "tag", "Missing tag" };
    const std::pair<const char*, const char*> groupKey { "group_name", "Missing group_name" };
}

//==============================================================================
void presettools::handleTagAdd (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::presetIdKey, tagtools::tagKey }, reply))
        return;

    const auto presetId = requestvalues::readText (request, "preset_id");
    const auto tag = requestvalues::readText (request, "tag");
    // Nothing is read back from the model, so the success reply says that the request was complete
    // and passed on, not that the tag was new to the preset.
    ci.presetBrowserModel.addTag (tagtools::utf8 (presetId), tagtools::utf8 (tag));
    tagtools::replyPresetTag (presetId, tag, reply);
}

void presettools::handleTagRemove (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::presetIdKey, tagtools::tagKey }, reply))
        return;

    const auto presetId = requestvalues::readText (request, "preset_id");
    const auto tag = requestvalues::readText (request, "tag");
    // As with adding, the reply does not tell whether the preset carried the tag before.
    ci.presetBrowserModel.removeTag (tagtools::utf8 (presetId), tagtools::utf8 (tag));
    tagtools::replyPresetTag (presetId, tag, reply);
}

void presettools::handleTagList (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::presetIdKey }, reply))
        return;

    const auto presetId = requestvalues::readText (request, "preset_id");
    // Held as a local copy, so the array and the count below describe the same state. A preset
    // without tags is answered with success, an empty array and count 0.
    const auto tags = ci.presetBrowserModel.getPresetTags (tagtools::utf8 (presetId));

    auto result = makeSuccessReply();
    result->setProperty ("preset_id", presetId);
    result->setProperty ("tags", tagtools::textArray (tags));
    result->setProperty ("count", (int) tags.size());
    reply (juce::var (result.get()));
}

void presettools::handleFilter (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    std::vector<std::string> tags;
    bool expand = false;
    if (! tagtools::readQuery (request, tags, expand, reply))
        return;

    // The same tags and flag go to filterPresets and explainFilter, which keeps the explanation
    // about the query that gave these presets. Changing the query between the two calls would
    // break that.
    const auto presets = ci.presetBrowserModel.filterPresets (tags, expand);

    auto result = makeSuccessReply();
    result->setProperty ("presets", tagtools::textArray (presets));
    result->setProperty ("count", (int) presets.size());
    result->setProperty ("explanation", tagtools::fromUtf8 (ci.presetBrowserModel.explainFilter (tags, expand)));
    reply (juce::var (result.get()));
}

// Takes the same keys and gives the same errors as the filter, but asks for the wording alone, so
// the reply has neither presets nor a count.
void presettools::handleFilterExplain (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    std::vector<std::string> tags;
    bool expand = false;
    if (! tagtools::readQuery (request, tags, expand, reply))
        return;

    auto result = makeSuccessReply();
    result->setProperty ("explanation", tagtools::fromUtf8 (ci.presetBrowserModel.explainFilter (tags, expand)));
    reply (juce::var (result.get()));
}

//==============================================================================
void presettools::handleSynonymCreate (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::groupKey }, reply))
        return;

    const auto group = requestvalues::readText (request, "group_name");
    ci.presetBrowserModel.createSynonymGroup (tagtools::utf8 (group));
    // The null tag gives a reply with the group name only.
    tagtools::replyGroup (group, nullptr, reply);
}

void presettools::handleSynonymRemove (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::groupKey }, reply))
        return;

    const auto group = requestvalues::readText (request, "group_name");
    ci.presetBrowserModel.removeSynonymGroup (tagtools::utf8 (group));
    tagtools::replyGroup (group, nullptr, reply);
}

// The group is checked before the tag, so a request lacking both is told about "group_name" first.
// Both are passed on as sent, and only the reply shows the normal form.
void presettools::handleSynonymAddTag (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::groupKey, tagtools::tagKey }, reply))
        return;

    const auto group = requestvalues::readText (request, "group_name");
    const auto tag = requestvalues::readText (request, "tag");
    ci.presetBrowserModel.addTagToSynonymGroup (tagtools::utf8 (group), tagtools::utf8 (tag));
    // The address of a local is enough, since replyGroup reads the tag before it returns.
    tagtools::replyGroup (group, &tag, reply);
}

void presettools::handleSynonymRemoveTag (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::groupKey, tagtools::tagKey }, reply))
        return;

    const auto group = requestvalues::readText (request, "group_name");
    const auto tag = requestvalues::readText (request, "tag");
    ci.presetBrowserModel.removeTagFromSynonymGroup (tagtools::utf8 (group), tagtools::utf8 (tag));
    tagtools::replyGroup (group, &tag, reply);
}

// Needs no keys, so it has no error path: without groups it answers an empty array and count 0.
void presettools::handleSynonymList (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    const auto groups = ci.presetBrowserModel.getSynonymGroupNames();

    auto result = makeSuccessReply();
    result->setProperty ("groups", tagtools::textArray (groups));
    result->setProperty ("count", (int) groups.size());
    reply (juce::var (result.get()));
}

void presettools::handleSynonymExplain (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    if (! tagtools::requireTexts (request, { tagtools::tagKey }, reply))
        return;

    const auto tag = requestvalues::readText (request, "tag");

    auto result = makeSuccessReply();
    result->setProperty ("tag", tagtools::normalForm (tag));
    // The model gets the tag as sent, while "tag" above carries the normal form, so the two texts
    // may spell it differently.
    result->setProperty ("explanation", tagtools::fromUtf8 (ci.presetBrowserModel.explainTag (tagtools::utf8 (tag))));
    reply (juce::var (result.get()));
}
