#pragma once

#include "automation/CommandInterface.h"

/** The tag filter of the "Presets" tab, driven as a user drives it: tag buttons, the filter
    chips' remove areas and the include-similar toggle get simulated clicks, so every effect of
    a click (re-filtering, chips, match count, the filter listener) follows. Message thread. */
namespace tagfiltertools
{
    void handleTagFilterSelect (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterDeselect (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterGetSelected (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterGetAvailable (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterSetExpandSynonyms (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterRemoveChip (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterGetMatchCount (CommandInterface&, const juce::var& request, ReplyCallback reply);
    void handleTagFilterGetTagMetadata (CommandInterface&, const juce::var& request, ReplyCallback reply);
}
