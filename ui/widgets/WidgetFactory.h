#pragma once

#include "ui/widgets/Widget.h"

#include <functional>
#include <map>

class TemplateRegistry;

/** Builds one widget of a registered type from a merged node. Never returns null. */
using WidgetCreator = std::function<std::unique_ptr<Widget> (const juce::var& node, PropertyResolver& resolver,
                                                             const TemplateRegistry& templates,
                                                             const WidgetCreationContext& context)>;

/** The creator of a widget type built as WidgetType (node, resolver, templates, context). */
template <typename WidgetType>
WidgetCreator widgetCreatorFor()
{
    return [] (const juce::var& node, PropertyResolver& resolver, const TemplateRegistry& templates,
               const WidgetCreationContext& context) -> std::unique_ptr<Widget>
    { return std::make_unique<WidgetType> (node, resolver, templates, context); };
}

/** Turns a layout node into a live widget tree: checks the depth, merges templates into a
    deep copy of the node (the caller's node is never changed), resolves "$container."
    references, picks the creator by type name, sizes the widget and applies the shared keys.
    Message thread only. */
class WidgetFactory
{
public:
    static constexpr int maxDepth = 32;

    /** The caller owns the result; null when the depth limit is reached. */
    static std::unique_ptr<Widget> create (const juce::var& node, PropertyResolver& resolver,
                                           const TemplateRegistry& templates, const WidgetCreationContext& context);

    /** Inserts the creator, replacing one already registered under the name. The toolkit's own
        types are there from the first use; a feature's types (which the toolkit cannot name)
        are registered by the editor's start-up, before any layout is built. */
    static void registerType (const juce::String& typeName, WidgetCreator creator);

    static std::map<juce::String, WidgetCreator>& registry();

    /** The creator that builds a node: its own type, else the merged type, else the first
        registered name along the own type's template chain; null for none. */
    static const WidgetCreator* findCreator (const juce::String& ownType, const juce::String& mergedType,
                                             const TemplateRegistry& templates);
};

/** Puts the built-in widget types back, replacing creators registered under their names.
    The registry holds them from its first use, so no caller has to run first. */
void registerBuiltinWidgetTypes();

/** The name at the end of the node's template chain (a loop ends it); empty without "template". */
juce::String resolveTemplateBaseType (const juce::var& node, const TemplateRegistry& templates);

/** The context of a child the parent builds under the given id. */
void makeChildContext (const Widget& parent, WidgetCreationContext& out, const juce::String& childId);
