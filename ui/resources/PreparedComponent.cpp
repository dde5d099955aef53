/*
 * Turns a layout node into a typed tree of widgets, shapes, state overrides and sizes. The root is
 * copied and given its id, then one function prepares each node and calls itself for the children
 * of a box. Within a node the order is fixed: templates are merged, container references replaced,
 * and only then are shapes and sizes read, so that they see the final properties. Children receive
 * their parent's prepared node through the container chain.
 */
#include "ui/resources/PreparedComponent.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/GrowthPolicy.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/VarTrees.h"
#include "ui/resources/WidgetIds.h"

#include <set>

namespace
{
    using vartrees::has;

    // A block the source lacks leaves its field as it was, which is void in a fresh
    // PreparedComponent.
    void readStateBlocks (const juce::var& source, PropertyResolver& resolver, PreparedComponent& out)
    {
        const auto read = [&] (const char* key, juce::var& field)
        {
            if (has (source, key))
                field = buildStateOverrides (source.getProperty (key, {}), resolver);
        };
        read ("hover", out.hoverOverrides);
        read ("active", out.activeOverrides);
        read ("disabled", out.disabledOverrides);
        read ("selected", out.selectedOverrides);
    }

    // A missing key leaves the optional unset, so it can be told apart from an explicit 0. The
    // cast to int drops the fraction: 10.9 becomes 10.
    void readSizes (const juce::var& node, PropertyResolver& resolver, PreparedComponent& out)
    {
        const auto size = [&] (const char* key, std::optional<int>& field)
        {
            if (has (node, key))
                field = (int) readBindableProperty (resolver, node, key).asFloat();
        };
        size ("min_width", out.minWidth);
        size ("min_height", out.minHeight);
        size ("prf_width", out.prfWidth);
        size ("prf_height", out.prfHeight);
        size ("max_width", out.maxWidth);
        size ("max_height", out.maxHeight);

        if (has (node, "aspect_ratio"))
            out.aspectRatio = readBindableProperty (resolver, node, "aspect_ratio").asFloat();

        // Growth texts are taken as written: references are not resolved here.
        if (has (node, "h_growth"))
            out.hGrowth = parseGrowthPolicy (node.getProperty ("h_growth", {}).toString());
        if (has (node, "v_growth"))
            out.vGrowth = parseGrowthPolicy (node.getProperty ("v_growth", {}).toString());
    }

    // Has three outcomes: unset without the key, a set but empty text while the property is bound,
    // and the resolved text otherwise.
    std::optional<juce::String> readGroup (const juce::var& node, PropertyResolver& resolver, const char* key)
    {
        if (! has (node, key))
            return std::nullopt;
        const auto property = readBindableProperty (resolver, node, key);
        return property.isBound() ? juce::String() : resolver.resolve (property.value.toString());
    }
} // namespace

PreparedComponent prepareComponent (const juce::var& sourceNode, PropertyResolver& resolver,
                                    const TemplateRegistry& templates, const juce::String& rootId,
                                    const ApplicationFontSet* fonts)
{
    // Copies of a juce::var share their object, so without a deep copy the new id would be written
    // into the source node.
    auto copy = deepCopyVar (sourceNode);
    if (rootId.isNotEmpty())
        if (auto* object = copy.getDynamicObject())
            object->setProperty ("id", rootId);

    // The root has no enclosing container, so the chain is empty and "$container." texts in its
    // own node are not replaced.
    return buildPreparedComponent (copy, resolver, templates, {}, 0, -1, {}, fonts);
}

PreparedComponent buildPreparedComponent (const juce::var& node, PropertyResolver& resolver,
                                          const TemplateRegistry& templates, const juce::String& parentPath,
                                          int depth, int siblingIndex, const PropertyResolver::ContainerChain& chain,
                                          const ApplicationFontSet* fonts)
{
    PreparedComponent out;
    // Depths 0 to 31 are described. Beyond that, or for a node that is not a mapping, the caller
    // gets a component with an empty id and no node.
    if (depth >= maxPreparedDepth || node.getDynamicObject() == nullptr)
        return out;

    // Taken before the merge: this is the template the node itself names, while baseType below is
    // what stands there after the merge.
    out.templateName = node.getProperty ("template", {}).toString();
    out.id = makeQualifiedWidgetId (parentPath, node, siblingIndex);
    out.parentPath = parentPath;
    out.depth = depth;

    auto prepared = deepCopyVar (node);
    templates.applyTemplate (prepared);
    // Runs after the merge so that references brought in by a template are replaced too.
    if (! chain.empty())
        prepared = resolver.resolveContainerReferences (prepared, chain);

    // The identity fields set above are kept in this case; everything else stays at its default.
    if (prepared.getDynamicObject() == nullptr)
        return out;

    out.baseType = prepared.getProperty ("template", {}).toString();
    out.node = prepared;
    if (has (prepared, "param_id"))
        out.paramId = prepared.getProperty ("param_id", {}).toString();
    if (has (prepared, "wire"))
        out.wire = prepared.getProperty ("wire", {}).toString();
    out.widthGroup = readGroup (prepared, resolver, "width_group");
    out.heightGroup = readGroup (prepared, resolver, "height_group");

    if (const auto* outlines = resolver.getDebugOutlineSettings())
    {
        out.showContainerOutlines = outlines->showContainerOutlines;
        out.showWidgetOutlines = outlines->showWidgetOutlines;
        out.containerOutlineColour = outlines->containerOutlineColour;
        out.widgetOutlineColour = outlines->widgetOutlineColour;
    }

    // Either name is enough, so a node written as "box" counts as one whatever type the merge
    // leaves.
    const auto isBox = out.baseType == "box" || out.templateName == "box";
    const auto componentSet = prepared.getProperty ("components", {});

    if (has (prepared, "components") && componentSet.getDynamicObject() != nullptr)
    {
        const auto* defaults = componentSet.getProperty ("default", {}).getArray();

        // The "default" list holds shapes here, but child nodes when the component is a box.
        if (! isBox && defaults != nullptr)
            for (const auto& element : *defaults)
                if (auto built = buildShapeSpec (element, resolver, fonts); built.type.isNotEmpty())
                    out.shapes.push_back (std::move (built));

        // Collected after the default shapes are built, so that their ids are known to the search
        // for state-only shapes. For a box the set is empty.
        std::set<juce::String> defaultIds;
        for (const auto& shape : out.shapes)
            defaultIds.insert (shape.id);
        collectStateOnlyShapes (componentSet, resolver, defaultIds, out.stateOnlyShapes, fonts);

        readStateBlocks (componentSet, resolver, out);

        if (isBox && defaults != nullptr)
        {
            // This node goes in front, so a child's "$container." reaches it and
            // "$container.container." reaches its parent. The chain points at out.node, which must
            // not be moved or reassigned until the loop has ended.
            PropertyResolver::ContainerChain childChain;
            childChain.push_back (&out.node);
            childChain.insert (childChain.end(), chain.begin(), chain.end());

            // An entry that cannot be prepared still adds an empty child, so children[i] belongs
            // to entry i of the list.
            for (int i = 0; i < defaults->size(); ++i)
                out.children.push_back (buildPreparedComponent (defaults->getReference (i), resolver, templates, out.id,
                                                                depth + 1, i, childChain, fonts));
        }
    }
    else if (has (prepared, "template"))
    {
        // Without a "components" mapping the node is itself the only shape, and its state blocks
        // sit directly on it.
        if (auto built = buildShapeSpec (prepared, resolver, fonts); built.type.isNotEmpty())
            out.shapes.push_back (std::move (built));
        readStateBlocks (prepared, resolver, out);
    }

    // Kept outside the branches above so that a box without a child list gets its layout as well.
    if (isBox)
        out.boxLayout = buildBoxLayoutSpec (prepared, resolver);

    readSizes (prepared, resolver, out);
    return out;
}
