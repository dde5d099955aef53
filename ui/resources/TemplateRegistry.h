#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** The named layout templates of one resource load, and the merge of a node's template chain
    into the node: inherited keys (the node's own and nearer templates' win), component sets
    ("default" children or shapes, the state blocks "disabled", "hover", "active",
    "selected"), child override maps, and the rewrite of "template" to the chain's base name.

    Filled on the loader thread before it is published; read-only afterwards, from any thread. */
class TemplateRegistry
{
public:
    /** Stores the node (shared, not copied), replacing an earlier one of that name. */
    void registerTemplate (const juce::String& name, const juce::var& node);

    /** The stored node, or void. */
    juce::var getTemplate (const juce::String& name) const;
    bool hasTemplate (const juce::String& name) const;

    /** Merges the node's template chain into the node object in place. The node's nested
        objects may afterwards be shared with templates: callers that must keep a node pass a
        copy of it. */
    void applyTemplate (juce::var& node) const;

    /** The templates from the named one to the root-most, following "template"; a name seen
        before, an empty or an unknown name ends the chain. */
    juce::Array<juce::var> collectTemplateChain (const juce::String& name) const;

    /** Merges one template's component sets into the node (both must be mappings). */
    void mergeComponentSets (juce::var& node, const juce::var& templateNode) const;

    /** Applies an override map (child id to properties, or to a template name whose keys are
        copied) to the first child of each id in a children list. */
    void applyChildOverrides (juce::var& children, const juce::var& overrides) const;

private:
    std::map<juce::String, juce::var> templates;
};
