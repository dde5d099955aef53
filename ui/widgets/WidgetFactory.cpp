/*
 * Builds widgets from layout nodes by looking up a creator under the node's type name in one
 * process-wide map. create expands a copy of the node, lets findCreator choose the creator, then
 * applies sizes, alignments, visibility and parameter binding to the finished object. A widget
 * that builds children can fill a context with makeChildContext and pass it to create, which
 * raises the depth by one per level until the limit stops the recursion.
 */
#include "ui/widgets/WidgetFactory.h"

#include "common/Log.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/VarTrees.h"
#include "ui/resources/WidgetIds.h"
#include "ui/widgets/BoxLayoutWidget.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/ContainerWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/GridLayoutWidget.h"
#include "ui/widgets/NativeComponentWidget.h"
#include "ui/widgets/ScrollContainerWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/TextAreaWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/ValueDisplayWidget.h"

#include <set>

namespace
{
juce::String templateOf (const juce::var& node)
{
    auto* object = node.getDynamicObject();
    return object != nullptr ? object->getProperty ("template").toString() : juce::String();
}
} // namespace

namespace
{
std::map<juce::String, WidgetCreator> builtinCreators()
{
    return {
        { "value_display", widgetCreatorFor<ValueDisplayWidget>() },
        { "box", widgetCreatorFor<BoxLayoutWidget>() },
        { "grid", widgetCreatorFor<GridLayoutWidget>() },
        { "container", widgetCreatorFor<ContainerWidget>() },
        { "scroll_container", widgetCreatorFor<ScrollContainerWidget>() },
        { "native_component", widgetCreatorFor<Brisolde::NativeComponentWidget>() },
        { "slider", widgetCreatorFor<SliderWidget>() },
        { "dial", widgetCreatorFor<DialWidget>() },
        { "toggle", widgetCreatorFor<ToggleWidget>() },
        { "button", widgetCreatorFor<ButtonWidget>() },
        { "tabs", widgetCreatorFor<TabbedContainerWidget>() },
        { "combobox", widgetCreatorFor<ComboBoxWidget>() },
        { "textedit", widgetCreatorFor<TextEditWidget>() },
        { "textarea", widgetCreatorFor<TextAreaWidget>() },
    };
}
} // namespace

std::map<juce::String, WidgetCreator>& WidgetFactory::registry()
{
    // The built-in types are there from the first use, whichever part of the editor builds first.
    static std::map<juce::String, WidgetCreator> creators = builtinCreators();
    return creators;
}

void WidgetFactory::registerType (const juce::String& typeName, WidgetCreator creator)
{
    // Assigning through the map keeps the entry in place, so a pointer from findCreator stays
    // valid but then leads to the new creator.
    registry()[typeName] = std::move (creator);
}

const WidgetCreator* WidgetFactory::findCreator (const juce::String& ownType, const juce::String& mergedType,
                                                 const TemplateRegistry& templates)
{
    auto& creators = registry();
    const auto lookup = [&creators] (const juce::String& name) -> const WidgetCreator*
    {
        const auto it = creators.find (name);
        return it != creators.end() ? &it->second : nullptr;
    };

    if (const auto* own = lookup (ownType))
        return own;
    if (const auto* merged = lookup (mergedType))
        return merged;

    // Follows the templates from ownType: if "big_dial" is unregistered and its template names
    // "dial", the second round finds the dial creator. The set ends a loop such as a, b, a, and
    // the result is then null.
    std::set<juce::String> seen;
    auto current = ownType;
    while (current.isNotEmpty() && seen.insert (current).second)
    {
        if (const auto* found = lookup (current))
            return found;
        current = templateOf (templates.getTemplate (current));
    }
    return nullptr;
}

std::unique_ptr<Widget> WidgetFactory::create (const juce::var& node, PropertyResolver& resolver,
                                               const TemplateRegistry& templates, const WidgetCreationContext& context)
{
    // Contexts at depths 0 to 31 build; one at 32 gives null, so callers must check the result.
    if (context.depth >= maxDepth)
    {
        logError ("Widget hierarchy exceeded maximum depth of " + juce::String (maxDepth), "WidgetFactory");
        return nullptr;
    }

    auto childContext = context;
    childContext.depth = context.depth + 1;
    // The id is made from the node as given, before templates are merged into it.
    if (childContext.ownId.isEmpty())
        childContext.ownId = makeQualifiedWidgetId (childContext.parentPath, node, -1);

    // Read before the merge so that findCreator can try the name in the caller's node ahead of the
    // merged one.
    const auto ownType = templateOf (node);

    // Deep: the merge writes into the copy, and the published tables must never change.
    auto merged = deepCopyVar (node);
    if (! context.preExpanded)
    {
        // Templates go in first so that "$container." references they bring are resolved too.
        templates.applyTemplate (merged);
        if (! context.containerChain.empty())
            merged = resolver.resolveContainerReferences (merged, context.containerChain);
    }

    const auto mergedType = templateOf (merged);

    std::unique_ptr<Widget> widget;
    if (const auto* creator = findCreator (ownType, mergedType, templates))
        widget = (*creator) (merged, resolver, templates, childContext);
    // An unknown type becomes a plain non-container widget instead of failing the build.
    if (widget == nullptr)
        widget = std::make_unique<Widget> (merged, resolver, templates, false, childContext);

    widget->applyPreferredSize (merged);
    widget->applyLayoutConstraints (merged);

    if (auto* object = merged.getDynamicObject())
    {
        widget->setParentAlignments (object->getProperty ("parent_h_align").toString(),
                                     object->getProperty ("parent_v_align").toString());
        if (object->hasProperty ("visible"))
            widget->setVisible ((bool) object->getProperty ("visible"));

        // Binding waits until the constructor has finished, so the virtual call reaches the
        // concrete type's override. Without a source the key is not acted on here.
        if (childContext.parameterSource != nullptr && object->hasProperty ("param_id"))
            widget->bindParameter (object->getProperty ("param_id").toString());
    }

    return widget;
}

void registerBuiltinWidgetTypes()
{
    for (auto& [name, creator] : builtinCreators())
        WidgetFactory::registerType (name, std::move (creator));
}

juce::String resolveTemplateBaseType (const juce::var& node, const TemplateRegistry& templates)
{
    auto current = templateOf (node);
    if (current.isEmpty())
        return {};

    std::set<juce::String> seen { current };
    // If a names b as its template and b names dial, which is no template itself, the result is
    // dial. In a loop a, b, a it is b, the last new name.
    for (;;)
    {
        const auto next = templates.getTemplate (current);
        if (! next.isObject())
            return current;
        const auto nextName = templateOf (next);
        if (nextName.isEmpty() || nextName == current || ! seen.insert (nextName).second)
            return current;
        current = nextName;
    }
}

void makeChildContext (const Widget& parent, WidgetCreationContext& out, const juce::String& childId)
{
    const auto& pc = parent.getContext();
    out.parentPath = parent.getQualifiedId();
    out.ownId = childId;
    out.parameterSource = pc.parameterSource;
    out.lifetimeToken = pc.lifetimeToken;
    out.sizeGroups = pc.sizeGroups;
    out.wireRegistry = pc.wireRegistry;
    out.tint = pc.tint;
    out.nativeCreators = pc.nativeCreators;
    out.iconFolder = pc.iconFolder;
    // Passed on unraised, because create adds one for the child.
    out.depth = parent.getDepth();
    // The child's node gets its own template merge even when the parent's node came already
    // expanded.
    out.preExpanded = false;
    out.containerChain = pc.containerChain;
    // The chain holds a pointer to the parent's own node, so the parent must outlive every use of
    // this context. It goes in front to keep the innermost container first.
    if (! parent.getContainerNode().isVoid())
        out.containerChain.insert (out.containerChain.begin(), &parent.getContainerNode());
}
