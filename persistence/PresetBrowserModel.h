#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The preset library's tag store: tags per preset, the tag index, synonym groups and tag
// queries. Knows nothing of files, widgets or threads; message thread only.

/** ASCII lower case (other bytes, UTF-8 sequences included, pass unchanged), trimmed of
    white-space bytes, inner white-space runs collapsed to one space. */
std::string normaliseTag (const std::string& text);

using TagSetMap = std::unordered_map<std::string, std::set<std::string>>;

/** The keys of the map in byte order. */
std::set<std::string> getSortedKeys (const TagSetMap& map);

/** A copy of the set under the key; empty when the key is absent. */
std::set<std::string> getTagSet (const TagSetMap& map, const std::string& key);

/** Named groups of tags that stand for one another; a tag is in at most one group. */
class SynonymRegistry
{
public:
    /** The group members of the tag's normal form, or a set holding just that normal form. */
    std::set<std::string> expandTag (const std::string& tag) const;

    /** Moves the normalised tag into the group (created when absent); the old group stays,
        even empty. An empty tag changes nothing. */
    void addTagToGroup (const std::string& groupName, const std::string& tag);

    void removeGroup (const std::string& groupName);

    std::string explainTag (const std::string& tag) const;

    TagSetMap groups;
    std::unordered_map<std::string, std::string> tagGroups;
};

/** Answers tag queries over a model's tag index: AND across the query's tags, with expansion
    OR within each tag's synonym group. */
class TagFilter
{
public:
    TagFilter (const SynonymRegistry& synonymsToUse, const TagSetMap& tagPresetsToUse)
        : synonyms (synonymsToUse), tagPresets (tagPresetsToUse) {}

    /** The preset keys carrying every query tag; an empty query matches nothing. */
    std::set<std::string> filterPresets (const std::vector<std::string>& queryTags, bool expandSynonyms) const;

    std::string explainFilter (const std::vector<std::string>& queryTags, bool expandSynonyms) const;

private:
    std::set<std::string> termsOf (const std::string& queryTag, bool expandSynonyms) const;

    const SynonymRegistry& synonyms;
    const TagSetMap& tagPresets;
};

class PresetBrowserModel
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetTagsChanged (const std::string& presetKey) = 0;
        virtual void synonymsChanged (const std::string& groupName) = 0;
    };

    PresetBrowserModel() = default;
    PresetBrowserModel (const PresetBrowserModel&) = delete;
    PresetBrowserModel& operator= (const PresetBrowserModel&) = delete;

    void addTag (const std::string& presetKey, const std::string& tag);
    void removeTag (const std::string& presetKey, const std::string& tag);
    void removePreset (const std::string& presetKey);

    /** Empties tags and synonym groups without notifying; listeners stay registered. */
    void clear();
    /** Empties the tags and keeps the synonym groups, without notifying. */
    void clearTags();
    /** Replaces every preset's tags (normalised; empty ones dropped) without notifying: the
        library fills the store in one step and then notifies once. */
    void setPresetTags (const TagSetMap& tagsByPreset);
    /** Replaces the synonym groups without notifying. */
    void setSynonyms (const SynonymRegistry& registry);

    std::set<std::string> getPresetTags (const std::string& presetKey) const;
    std::set<std::string> getAllTags() const;
    std::set<std::string> getSynonymGroupNames() const;
    std::set<std::string> getSynonymGroupMembers (const std::string& groupName) const;

    void createSynonymGroup (const std::string& groupName);
    void removeSynonymGroup (const std::string& groupName);
    void addTagToSynonymGroup (const std::string& groupName, const std::string& tag);
    void removeTagFromSynonymGroup (const std::string& groupName, const std::string& tag);

    std::string explainTag (const std::string& tag) const { return synonyms.explainTag (tag); }

    std::set<std::string> filterPresets (const std::vector<std::string>& queryTags, bool expandSynonyms) const
    {
        return filter.filterPresets (queryTags, expandSynonyms);
    }

    std::string explainFilter (const std::vector<std::string>& queryTags, bool expandSynonyms) const
    {
        return filter.explainFilter (queryTags, expandSynonyms);
    }

    /** Null is ignored; the same listener may be registered twice and is then called twice. */
    void addListener (Listener* listener);
    /** Removes the first occurrence. */
    void removeListener (Listener* listener);

    /** Calls every listener registered when the pass starts and still registered when its
        turn comes. */
    void notifyPresetTagsChanged (const std::string& presetKey);
    void notifySynonymsChanged (const std::string& groupName);

    const TagSetMap& getPresetTagMap() const noexcept { return presetTags; }
    SynonymRegistry& getSynonyms() noexcept { return synonyms; }
    const SynonymRegistry& getSynonyms() const noexcept { return synonyms; }

private:
    template <typename Callback>
    void notify (Callback&& callback);

    TagSetMap presetTags;
    SynonymRegistry synonyms;
    TagSetMap tagPresets;
    TagFilter filter { synonyms, tagPresets };
    std::vector<Listener*> listeners;
};
