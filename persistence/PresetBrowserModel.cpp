/*
 * Keeps the tag store in memory and answers queries over it. Tags are held twice, by preset and by
 * tag, and synonym groups are likewise paired with a reverse map from tag to group; edits update
 * both sides so that lookups work from either. Tags are brought to one normal form before they are
 * stored or looked up, while preset keys and group names are used exactly as given. The filter
 * reads the model's own tag index and synonym registry by reference, so edits show in the next
 * query. Single edits finish changing the maps before listeners are called; bulk replacements stay
 * silent.
 */
#include "persistence/PresetBrowserModel.h"

#include <algorithm>

namespace
{
// A fixed list of ASCII bytes, so the result does not depend on the locale and bytes of UTF-8
// sequences never match.
bool isWhiteSpaceByte (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops a key whose set becomes empty. getAllTags lists the index's keys, so a leftover would show
// a tag that no preset carries.
void eraseFromIndex (TagSetMap& index, const std::string& key, const std::string& value)
{
    const auto it = index.find (key);

    if (it == index.end())
        return;

    it->second.erase (value);

    if (it->second.empty())
        index.erase (it);
}
} // namespace

// A space is written only once a later character proves it lies between words: "  Deep \t Bass "
// gives "deep bass". Normalising a normal form changes nothing, so callers may safely repeat it.
std::string normaliseTag (const std::string& text)
{
    std::string result;
    result.reserve (text.size());
    bool pendingSpace = false;

    for (const char c : text)
    {
        if (isWhiteSpaceByte (c))
        {
            // Still false while the result is empty, which drops leading white space. Trailing
            // white space sets the flag, but no character follows to write it.
            pendingSpace = ! result.empty();
            continue;
        }

        if (pendingSpace)
            result.push_back (' ');

        pendingSpace = false;
        result.push_back (c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c);
    }

    return result;
}

std::set<std::string> getSortedKeys (const TagSetMap& map)
{
    std::set<std::string> keys;

    for (const auto& entry : map)
        keys.insert (entry.first);

    return keys;
}

std::set<std::string> getTagSet (const TagSetMap& map, const std::string& key)
{
    const auto it = map.find (key);
    return it != map.end() ? it->second : std::set<std::string> {};
}

//==============================================================================
std::set<std::string> SynonymRegistry::expandTag (const std::string& tag) const
{
    const auto normalised = normaliseTag (tag);
    const auto named = tagGroups.find (normalised);

    if (named != tagGroups.end())
    {
        // Both maps are public, so a tag may name a group that is absent. It then falls through
        // and stands for itself.
        const auto group = groups.find (named->second);

        if (group != groups.end())
            return group->second;
    }

    return { normalised };
}

// Keeps groups and tagGroups in step. With "pad" in "warm", adding it to "soft" erases it from
// warm's set, inserts it into soft's and makes tagGroups["pad"] read "soft".
void SynonymRegistry::addTagToGroup (const std::string& groupName, const std::string& tag)
{
    const auto normalised = normaliseTag (tag);

    if (normalised.empty())
        return;

    const auto named = tagGroups.find (normalised);

    if (named != tagGroups.end())
    {
        if (named->second == groupName)
        {
            // The reverse entry is already right; inserting again has an effect only if the
            // group's set lacked the tag.
            groups[groupName].insert (normalised);
            return;
        }

        const auto old = groups.find (named->second);

        if (old != groups.end())
            old->second.erase (normalised);
    }

    groups[groupName].insert (normalised);
    tagGroups[normalised] = groupName;
}

void SynonymRegistry::removeGroup (const std::string& groupName)
{
    const auto group = groups.find (groupName);

    if (group == groups.end())
        return;

    // Runs before the group is erased, since its set is the list of reverse entries to drop.
    // Erasing by tag alone relies on a tag being in one group at most.
    for (const auto& member : group->second)
        tagGroups.erase (member);

    groups.erase (group);
}

std::string SynonymRegistry::explainTag (const std::string& tag) const
{
    const auto normalised = normaliseTag (tag);
    const auto named = tagGroups.find (normalised);

    if (named != tagGroups.end())
        return "Tag '" + normalised + "' is in synonym group: " + named->second;

    return "Tag '" + normalised + "' is not in any synonym group";
}

//==============================================================================
std::set<std::string> TagFilter::termsOf (const std::string& queryTag, bool expandSynonyms) const
{
    // Expanded terms come back normalised, but the plain branch returns the tag as typed, so
    // filterPresets normalises each term again before its lookup.
    if (expandSynonyms)
        return synonyms.expandTag (queryTag);

    return { queryTag };
}

// Unites the presets of a tag's terms, then intersects across tags. Say "pad" and "strings" share
// a group, pad is on A and B, strings on C, dark on B and C. The query pad, dark with expansion
// first gives {A, B, C}, then {B, C}. A blank query tag matches nothing, because blank tags are
// never indexed by the model, and so empties the whole result.
std::set<std::string> TagFilter::filterPresets (const std::vector<std::string>& queryTags, bool expandSynonyms) const
{
    std::set<std::string> result;
    bool first = true;

    for (const auto& queryTag : queryTags)
    {
        std::set<std::string> matches;

        for (const auto& term : termsOf (queryTag, expandSynonyms))
        {
            const auto it = tagPresets.find (normaliseTag (term));

            if (it != tagPresets.end())
                matches.insert (it->second.begin(), it->second.end());
        }

        // The first tag seeds the result; intersecting with the initial empty set would always
        // leave nothing.
        if (first)
        {
            result = std::move (matches);
            first = false;
        }
        else
        {
            std::set<std::string> both;
            // Needs both ranges sorted the same way, which std::set provides.
            std::set_intersection (result.begin(), result.end(), matches.begin(), matches.end(),
                                   std::inserter (both, both.end()));
            result = std::move (both);
        }

        // Later tags can only narrow the result, so an empty one is final.
        if (result.empty())
            return {};
    }

    return result;
}

std::string TagFilter::explainFilter (const std::vector<std::string>& queryTags, bool expandSynonyms) const
{
    if (queryTags.empty())
        return "No filters applied";

    std::string text = "Filter: ";

    for (size_t i = 0; i < queryTags.size(); ++i)
    {
        if (i > 0)
            text += " AND ";

        const auto terms = termsOf (queryTags[i], expandSynonyms);

        // A tag with no alternatives is shown as the user typed it, not in its normal form.
        // Otherwise the terms are bracketed, as in: Filter: ("pad" OR "strings") AND "dark".
        if (terms.size() < 2)
        {
            text += "\"" + queryTags[i] + "\"";
            continue;
        }

        text += "(";
        bool firstTerm = true;

        for (const auto& term : terms)
        {
            if (! firstTerm)
                text += " OR ";

            text += "\"" + term + "\"";
            firstTerm = false;
        }

        text += ")";
    }

    return text;
}

//==============================================================================
void PresetBrowserModel::addTag (const std::string& presetKey, const std::string& tag)
{
    const auto normalised = normaliseTag (tag);

    if (! normalised.empty())
    {
        // These two inserts belong together: presetTags serves display and saving, tagPresets
        // serves queries, and each must mirror the other.
        presetTags[presetKey].insert (normalised);
        tagPresets[normalised].insert (presetKey);
    }

    // Sent even when the tag was blank or already present, so a listener cannot take a call as
    // proof of a change.
    notifyPresetTagsChanged (presetKey);
}

void PresetBrowserModel::removeTag (const std::string& presetKey, const std::string& tag)
{
    const auto normalised = normaliseTag (tag);
    const auto preset = presetTags.find (presetKey);

    // The preset keeps its entry even when its last tag goes, whereas the index drops tags without
    // presets.
    if (preset != presetTags.end())
        preset->second.erase (normalised);

    eraseFromIndex (tagPresets, normalised, presetKey);
    notifyPresetTagsChanged (presetKey);
}

void PresetBrowserModel::removePreset (const std::string& presetKey)
{
    // Counted before the entry is erased. Removing a preset that is unknown or has no tags
    // notifies nobody.
    size_t tagCount = 0;
    const auto preset = presetTags.find (presetKey);

    if (preset != presetTags.end())
    {
        tagCount = preset->second.size();
        presetTags.erase (preset);
    }

    for (auto it = tagPresets.begin(); it != tagPresets.end();)
    {
        it->second.erase (presetKey);
        // Erasing returns the next element, so the loop advances in the expression itself and
        // never steps from an erased iterator.
        it = it->second.empty() ? tagPresets.erase (it) : std::next (it);
    }

    if (tagCount > 0)
        notifyPresetTagsChanged (presetKey);
}

void PresetBrowserModel::clear()
{
    // Emptied in place, so the references held by the filter stay valid.
    presetTags.clear();
    synonyms.groups.clear();
    synonyms.tagGroups.clear();
    tagPresets.clear();
}

// The argument must not be this model's own map from getPresetTagMap, because that map is cleared
// before the argument is read.
void PresetBrowserModel::setPresetTags (const TagSetMap& tagsByPreset)
{
    presetTags.clear();
    tagPresets.clear();

    for (const auto& [key, tags] : tagsByPreset)
    {
        // Creates the entry up front, so a preset whose tags are all blank is still present with
        // an empty set.
        auto& own = presetTags[key];

        for (const auto& tag : tags)
        {
            const auto normalised = normaliseTag (tag);

            if (normalised.empty())
                continue;

            own.insert (normalised);
            tagPresets[normalised].insert (key);
        }
    }
}

// Copies both maps as they are, without normalising or comparing them; the caller must supply a
// registry whose two maps agree.
void PresetBrowserModel::setSynonyms (const SynonymRegistry& registry)
{
    synonyms.groups = registry.groups;
    synonyms.tagGroups = registry.tagGroups;
}

void PresetBrowserModel::clearTags()
{
    presetTags.clear();
    tagPresets.clear();
}

std::set<std::string> PresetBrowserModel::getPresetTags (const std::string& presetKey) const
{
    return getTagSet (presetTags, presetKey);
}

std::set<std::string> PresetBrowserModel::getAllTags() const
{
    return getSortedKeys (tagPresets);
}

std::set<std::string> PresetBrowserModel::getSynonymGroupNames() const
{
    return getSortedKeys (synonyms.groups);
}

std::set<std::string> PresetBrowserModel::getSynonymGroupMembers (const std::string& groupName) const
{
    return getTagSet (synonyms.groups, groupName);
}

void PresetBrowserModel::createSynonymGroup (const std::string& groupName)
{
    // Emptying a group frees its members: the index must not still name it for them.
    synonyms.removeGroup (groupName);
    // Indexing alone creates the empty group. Calling this with an existing name therefore empties
    // that group.
    synonyms.groups[groupName];
    notifySynonymsChanged (groupName);
}

void PresetBrowserModel::removeSynonymGroup (const std::string& groupName)
{
    synonyms.removeGroup (groupName);
    notifySynonymsChanged (groupName);
}

void PresetBrowserModel::addTagToSynonymGroup (const std::string& groupName, const std::string& tag)
{
    synonyms.addTagToGroup (groupName, tag);
    // Only the receiving group is named, even when the tag was moved out of another one.
    notifySynonymsChanged (groupName);
}

void PresetBrowserModel::removeTagFromSynonymGroup (const std::string& groupName, const std::string& tag)
{
    const auto normalised = normaliseTag (tag);
    const auto group = synonyms.groups.find (groupName);

    if (group != synonyms.groups.end())
    {
        // The group itself stays, even when this was its last member.
        group->second.erase (normalised);

        // A tag in another group keeps its entry there.
        const auto named = synonyms.tagGroups.find (normalised);

        if (named != synonyms.tagGroups.end() && named->second == groupName)
            synonyms.tagGroups.erase (named);
    }

    notifySynonymsChanged (groupName);
}

void PresetBrowserModel::addListener (Listener* listener)
{
    // The pointer is kept without ownership, so a listener has to be removed before it is
    // destroyed.
    if (listener != nullptr)
        listeners.push_back (listener);
}

void PresetBrowserModel::removeListener (Listener* listener)
{
    const auto it = std::find (listeners.begin(), listeners.end(), listener);

    if (it != listeners.end())
        listeners.erase (it);
}

template <typename Callback>
void PresetBrowserModel::notify (Callback&& callback)
{
    // Listeners may add or remove listeners from inside their callback.
    const auto pass = listeners;

    // Walks the copy but looks each pointer up in the live list before using it, so a listener
    // removed and destroyed by an earlier callback is not touched. One added during the pass waits
    // for the next. The model itself must outlive the pass.
    for (auto* listener : pass)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            callback (*listener);
}

void PresetBrowserModel::notifyPresetTagsChanged (const std::string& presetKey)
{
    notify ([&presetKey] (Listener& l) { l.presetTagsChanged (presetKey); });
}

void PresetBrowserModel::notifySynonymsChanged (const std::string& groupName)
{
    notify ([&groupName] (Listener& l) { l.synonymsChanged (groupName); });
}
