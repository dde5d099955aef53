#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <set>
#include <vector>

/** The debug outlines every widget copies when it is built. Colours are ARGB. */
struct DebugOutlineSettings
{
    bool showContainerOutlines = false;
    bool showWidgetOutlines = false;
    juce::uint32 containerOutlineColour = 0;
    juce::uint32 widgetOutlineColour = 0;
};

/** Answers "$tokens.", "$semantics." and "$locales." references against one load's merged
    tables, and replaces "$container." references in layout nodes. Unresolvable references
    never throw: texts come back unchanged, colours magenta, numbers 0; each distinct failure
    is logged once and repeats are summarised.

    Every call may write the failure bookkeeping, so one thread at a time uses a resolver:
    the loader thread while a load builds it, the message thread once it is published. */
class PropertyResolver
{
public:
    /** Keeps the tables (sharing their objects). */
    PropertyResolver (juce::var tokens, juce::var semantics, juce::var locale);

    /** Text without a leading "$" unchanged; a reference resolved, or unchanged when it cannot
        be. Token and semantic results that are references again are followed (a loop ends at
        a depth limit and counts as a failure of the reference); locale texts never are. */
    juce::String resolve (const juce::String& text);

    /** "#rgb", "#rrggbb", "#aarrggbb", or a bare hexadecimal ARGB value; magenta when the
        reference fails or a "#" colour has another digit count. */
    juce::Colour resolveColour (const juce::String& text);

    float resolveFloat (const juce::String& text);
    int resolveInt (const juce::String& text);

    /** The enclosing containers' nodes, nearest first. */
    using ContainerChain = std::vector<const juce::var*>;

    /** A copy of the node in which every mapping property (except "components", copied as it
        is) whose text begins with "$container." is replaced from the chain. Texts directly in
        lists stay. An empty chain returns the node itself. */
    juce::var resolveContainerReferences (const juce::var& node, const ContainerChain& chain);

    void setDebugOutlineSettings (const DebugOutlineSettings& settings);

    /** Null until the load has set them. */
    const DebugOutlineSettings* getDebugOutlineSettings() const noexcept { return debugOutlines.get(); }

    /** Shares the published load this resolver belongs to. Widgets built with the resolver
        hold it, so a load a reload retired lives on while a hidden tab still draws with it.
        Empty for a resolver no resource manager published. */
    std::shared_ptr<const void> shareOwner() const { return owner.lock(); }
    /** Set once by the manager that publishes the resolver. */
    void setOwner (std::weak_ptr<const void> publishedLoad) { owner = std::move (publishedLoad); }

    /** The colour of a failed colour reference. */
    static constexpr juce::uint32 failureColour = 0xffff00ff;

private:
    juce::String resolveReference (const juce::String& text, int depth, bool& tooDeep);
    void recordFailure (const juce::String& text);
    juce::var replaceContainerReferences (const juce::var& value, const ContainerChain& chain);
    juce::String lookupContainerReference (const juce::String& reference, const ContainerChain& chain, int depth);

    juce::var tokens;
    juce::var semantics;
    juce::var locale;
    std::set<juce::String> failedReferences;
    int repeatFailureCount = 0;
    std::unique_ptr<DebugOutlineSettings> debugOutlines;
    std::weak_ptr<const void> owner;
};
