/*
 * Drives the preset browser's tag filter for tool requests and reads its state back. Changes go
 * through made-up mouse presses on the browser's own buttons, toggle and chips, so the same
 * handlers run as for a user; the queries read the tab or the browser model directly. Every
 * handler first needs the browser tab, and the helpers that find the tab or the tag send the error
 * themselves, so a caller that gets null or empty text just returns.
 */
#include "automation/TagFilterTools.h"

#include "automation/RequestValues.h"
#include "automation/SyntheticMouse.h"
#include "ui/presets/PresetBrowserTabComponent.h"
#include "ui/presets/TagComponents.h"
#include "ui/widgets/ToggleWidget.h"

namespace tagfiltertools
{
namespace
{
    /** The browser tab, or null after the error reply has gone. */
    PresetBrowserTabComponent* browserTab (CommandInterface& ci, const ReplyCallback& reply)
    {
        if (ci.presetBrowserTab == nullptr)
            reply (CommandInterface::makeResponse (false, "Preset browser tab not available"));
        return ci.presetBrowserTab;
    }

    /** The request's tag, or empty after the error reply has gone. */
    juce::String requestTag (const juce::var& request, const ReplyCallback& reply)
    {
        const auto tag = requestvalues::readText (request, "tag");
        if (tag.isEmpty())
            reply (CommandInterface::makeResponse (false, "Missing tag parameter"));
        return tag;
    }

    // Wraps a list of texts in a success reply, stored under the key the caller names; an empty
    // list still counts as success.
    juce::var textList (const char* key, const std::vector<std::string>& texts)
    {
        juce::Array<juce::var> list;
        // Decoded as UTF-8 because JUCE's plain char* constructor expects ASCII, which would spoil
        // accented tags.
        for (const auto& text : texts)
            list.add (juce::String::fromUTF8 (text.c_str()));

        auto* object = new juce::DynamicObject();
        object->setProperty ("success", true);
        object->setProperty (key, list);
        return juce::var (object);
    }

    /** Clicks the tag's button when its selection differs from the one wanted. */
    void clickTagButtonUnless (bool wantSelected, CommandInterface& ci, const juce::var& request, ReplyCallback reply)
    {
        auto* tab = browserTab (ci, reply);
        if (tab == nullptr)
            return;

        const auto tag = requestTag (request, reply);
        if (tag.isEmpty())
            return;

        auto* button = tab->findTagButton (tag);
        if (button == nullptr)
        {
            reply (CommandInterface::makeResponse (false, "Tag button not found: " + tag));
            return;
        }

        // A click flips the button, so one is sent only when the state differs: selecting a tag
        // that is already selected sends none and still succeeds. The button is not used after the
        // click.
        if (button->isSelected() != wantSelected)
            simulateClick (*button);

        reply (CommandInterface::makeResponse (true));
    }
}

void handleTagFilterSelect (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    clickTagButtonUnless (true, ci, request, std::move (reply));
}

void handleTagFilterDeselect (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    clickTagButtonUnless (false, ci, request, std::move (reply));
}

void handleTagFilterGetSelected (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    if (auto* tab = browserTab (ci, reply))
        reply (textList ("selected_tags", tab->getSelectedTags()));
}

void handleTagFilterGetAvailable (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    // The tags come from the model, yet the request still fails without a tab, as the other
    // handlers do.
    if (browserTab (ci, reply) == nullptr)
        return;

    const auto tags = ci.presetBrowserModel.getAllTags();
    // Copied into a vector because textList takes one; the order is the one the model's container
    // gives.
    reply (textList ("available_tags", std::vector<std::string> (tags.begin(), tags.end())));
}

void handleTagFilterSetExpandSynonyms (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* tab = browserTab (ci, reply);
    if (tab == nullptr)
        return;

    // A missing "expand" reads as false, so such a request turns the toggle off.
    const auto expand = requestvalues::readFlag (request, "expand");

    auto* toggle = tab->getIncludeSimilarToggle();
    if (toggle == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Include-similar toggle not available"));
        return;
    }

    // Clicked only when the state differs, since a click flips it; a request for the present state
    // leaves the filter untouched.
    if (toggle->getToggleState() != expand)
        simulateClick (*toggle);

    reply (CommandInterface::makeResponse (true));
}

// Removes one filter tag by pressing its chip. Only mouse-down is sent, with no release, and
// unlike the other handlers here this one replies from a later message.
void handleTagFilterRemoveChip (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* tab = browserTab (ci, reply);
    if (tab == nullptr)
        return;

    const auto tag = requestTag (request, reply);
    if (tag.isEmpty())
        return;

    const auto wanted = tag.toStdString();
    // A borrowed pointer: the tab's list owns the chip, so it is good only until the removal.
    TagChipComponent* chip = nullptr;
    // Compares the whole tag exactly, case included, and skips empty slots in the list.
    for (const auto& candidate : tab->getFilterChips())
        if (candidate != nullptr && candidate->getTag() == wanted)
        {
            chip = candidate.get();
            break;
        }

    if (chip == nullptr)
    {
        reply (CommandInterface::makeResponse (false, "Filter chip not found: " + tag));
        return;
    }

    // A press inside the remove area, as the top-level component would pass it on. Nothing
    // touches the chip afterwards: the removal it starts destroys it.
    auto& topLevel = *chip->getTopLevelComponent();
    // Nine pixels in from the right edge at half height: a chip of 80 by 24 is pressed at (71,
    // 12).
    const auto inChip = juce::Point<float> ((float) chip->getWidth() - 9.0f, (float) chip->getHeight() * 0.5f);
    const auto inTopLevel = topLevel.getLocalPoint (chip, inChip);
    // The same point serves as position and as press position, so the event shows no drag
    // distance.
    const auto press = syntheticmouse::makeEvent (topLevel, topLevel, inTopLevel, syntheticmouse::leftButton, inTopLevel, 1)
                           .getEventRelativeTo (chip);
    chip->mouseDown (press);

    // The browser takes the tag away one message later, once the press is over; the reply
    // follows that message, so it comes with the filter refreshed.
    juce::MessageManager::callAsync ([reply = std::move (reply)] { reply (CommandInterface::makeResponse (true)); });
}

void handleTagFilterGetMatchCount (CommandInterface& ci, const juce::var&, ReplyCallback reply)
{
    auto* tab = browserTab (ci, reply);
    if (tab == nullptr)
        return;

    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    // Cast because juce::var has no constructor for size_t.
    object->setProperty ("count", (int) tab->getFilteredEntries().size());
    reply (juce::var (object));
}

void handleTagFilterGetTagMetadata (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto* tab = browserTab (ci, reply);
    if (tab == nullptr)
        return;

    const auto tag = requestTag (request, reply);
    if (tag.isEmpty())
        return;

    // Converted once, since both synonym lookups take the tag as a std::string.
    const auto text = tag.toStdString();
    auto* object = new juce::DynamicObject();
    object->setProperty ("success", true);
    object->setProperty ("in_synonym_group", tab->tagHasSynonyms (text));
    object->setProperty ("synonym_group_name", juce::String::fromUTF8 (tab->findSynonymGroupOfTag (text).c_str()));
    reply (juce::var (object));
}
}
