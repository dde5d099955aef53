/*
 * Keeps nodes by name and folds a node's chain of templates into the node. The merge walks the
 * chain from the root-most template to the nearest, so that later writes of plain keys win, while
 * the node's own keys are noted beforehand and left out. Component sets are merged at each step,
 * and override maps are applied again once the children are settled, with the node's own map last.
 * Values that will be edited are copied through JSON, while plain inherited values stay shared
 * with the stored templates.
 */
#include "ui/resources/TemplateRegistry.h"

#include "ui/resources/VarTrees.h"

#include <set>
#include <string>

namespace
{
    const juce::Identifier templateKey ("template");
    const juce::Identifier componentsKey ("components");
    const juce::Identifier defaultKey ("default");
    const juce::Identifier idKey ("id");

    const juce::Identifier stateKeys[] = { "disabled", "hover", "active", "selected" };

    // Names that "template" may be rewritten to even when a template of the same name is
    // registered.
    const char* const builtInBaseNames[] = { "circle", "rectangle", "rounded_rect", "line", "arc",
                                             "text", "container", "box", "grid" };

    // The framework counts lists as objects too; a mapping is a dynamic object.
    bool isMapping (const juce::var& v) { return v.getDynamicObject() != nullptr; }

    // A copy through JSON text, so that nothing is shared with the source.
    juce::var jsonCopy (const juce::var& value)
    {
        // The 15 limits the decimal places written for floating-point numbers.
        return juce::JSON::parse (juce::JSON::toString (value, false, 15));
    }

    // The result refers to the same object as the node, so a change made through it reaches the
    // node. It is void when the node is not a mapping or has no components.
    juce::var componentsOf (const juce::var& node)
    {
        return node.getProperty (componentsKey, {});
    }

    // The "default" entry of a node's components when it is an override map.
    juce::var overrideMapOf (const juce::var& node)
    {
        const auto components = componentsOf (node);
        if (! isMapping (components))
            return {};

        const auto defaults = components.getProperty (defaultKey, {});
        // "default" comes in two shapes: a list holds the children themselves, a mapping holds
        // changes to inherited children.
        return isMapping (defaults) ? defaults : juce::var();
    }

    bool hasDefaultItems (const juce::var& node)
    {
        const auto components = componentsOf (node);
        if (! isMapping (components))
            return false;

        // The pointer stays valid after the temporary is gone, because the components object still
        // holds the same reference-counted list.
        const auto* items = components.getProperty (defaultKey, {}).getArray();
        return items != nullptr && ! items->isEmpty();
    }

    bool isBuiltInBaseName (const juce::String& name)
    {
        for (auto* builtIn : builtInBaseNames)
            if (name == builtIn)
                return true;
        return false;
    }

    // The node's components "default" value, for overrides to work on; null when absent.
    juce::var* defaultsOf (juce::var& node)
    {
        // The pointer returned below leads into the node's own property set, so it must not be
        // kept across a change to that set.
        auto* components = componentsOf (node).getDynamicObject();
        return components != nullptr ? components->getProperties().getVarPointer (defaultKey) : nullptr;
    }
} // namespace

void TemplateRegistry::registerTemplate (const juce::String& name, const juce::var& node)
{
    templates[name] = node;
}

juce::var TemplateRegistry::getTemplate (const juce::String& name) const
{
    const auto it = templates.find (name);
    return it != templates.end() ? it->second : juce::var();
}

bool TemplateRegistry::hasTemplate (const juce::String& name) const
{
    return templates.count (name) != 0;
}

juce::Array<juce::var> TemplateRegistry::collectTemplateChain (const juce::String& name) const
{
    juce::Array<juce::var> chain;
    // Stops circular references: when a refers to b and b to a, the chain is a, b and the second
    // visit to a ends it.
    std::set<std::string> visited;
    auto current = name;

    while (current.isNotEmpty())
    {
        const auto it = templates.find (current);
        if (it == templates.end() || ! visited.insert (current.toStdString()).second)
            break;

        chain.add (it->second);

        auto* object = it->second.getDynamicObject();
        if (object == nullptr || ! object->hasProperty (templateKey))
            break;

        current = object->getProperty (templateKey).toString();
    }

    return chain;
}

void TemplateRegistry::applyTemplate (juce::var& node) const
{
    auto* target = node.getDynamicObject();
    if (target == nullptr)
        return;

    // Taken before anything is merged. Afterwards the node's own keys could not be told from
    // inherited ones, and a nearer template could not replace what a farther one had set.
    std::set<juce::String> ownKeys;
    for (const auto& property : target->getProperties())
        ownKeys.insert (property.name.toString());

    // Set aside and taken out of the node, so that it can be applied after all the template maps
    // and win over them.
    juce::var ownOverrides;
    if (const auto map = overrideMapOf (node); isMapping (map))
    {
        ownOverrides = jsonCopy (map);
        componentsOf (node).getDynamicObject()->removeProperty (defaultKey);
    }

    const auto templateName = target->getProperty (templateKey).toString();
    if (templateName.isEmpty() || ! hasTemplate (templateName))
        return;

    const auto chain = collectTemplateChain (templateName);
    juce::Array<juce::var> keptOverrides;

    // Runs from root-most to nearest. If the root sets a colour to red and the nearest template
    // sets it to blue, the node ends with blue, unless it had a colour of its own.
    for (int i = chain.size(); --i >= 0;)
    {
        const auto& templateNode = chain.getReference (i);
        auto* source = templateNode.getDynamicObject();
        if (source == nullptr)
            continue;

        // "template" and "components" are left out because the first is rewritten below and the
        // second is merged by mergeComponentSets.
        for (const auto& property : source->getProperties())
            if (property.name != templateKey && property.name != componentsKey && ownKeys.count (property.name.toString()) == 0)
                target->setProperty (property.name, property.value);

        // Kept as well as merged: mergeComponentSets applies a map only if the node already has
        // children at that step, and a map met earlier would find none.
        if (const auto map = overrideMapOf (templateNode); isMapping (map))
            keptOverrides.add (jsonCopy (map));

        mergeComponentSets (node, templateNode);
    }

    // Nearest template's map first, so that for one property the root-most map decides.
    if (auto* defaults = defaultsOf (node))
        for (int i = keptOverrides.size(); --i >= 0;)
            applyChildOverrides (*defaults, keptOverrides.getReference (i));

    // The base name: the last "template" text along the chain.
    juce::String baseName;
    for (const auto& templateNode : chain)
    {
        auto* object = templateNode.getDynamicObject();
        // The root-most template may have no reference of its own, in which case the name found
        // one step before stands.
        if (object == nullptr || ! object->hasProperty (templateKey))
            break;
        baseName = object->getProperty (templateKey).toString();
    }

    // If card refers to panel and panel to an unregistered "box", the node's "template" becomes
    // "box". If panel refers to nothing, the name found is "panel", which is registered and not
    // built in, so the node keeps the reference it had.
    if (baseName.isNotEmpty() && (! hasTemplate (baseName) || isBuiltInBaseName (baseName)))
        target->setProperty (templateKey, baseName);

    if (isMapping (ownOverrides))
        if (auto* defaults = defaultsOf (node))
            applyChildOverrides (*defaults, ownOverrides);
}

// Handles "default" first and the state blocks second, because taking over the template's children
// replaces the whole components object.
void TemplateRegistry::mergeComponentSets (juce::var& node, const juce::var& templateNode) const
{
    auto* target = node.getDynamicObject();
    if (target == nullptr || ! isMapping (templateNode))
        return;

    const auto templateComponents = componentsOf (templateNode);

    // A node that already has children keeps them. The template can then only adjust them through
    // an override map, and its own list is not taken.
    if (hasDefaultItems (node))
    {
        const auto map = overrideMapOf (templateNode);
        if (auto* defaults = defaultsOf (node); defaults != nullptr && isMapping (map))
            applyChildOverrides (*defaults, map);
    }
    else if (hasDefaultItems (templateNode))
    {
        // The node's state blocks are saved here because the replacement would drop them. They are
        // put back only where the template has no block for that state.
        juce::NamedValueSet keptStates;
        if (auto* own = componentsOf (node).getDynamicObject())
            for (const auto& state : stateKeys)
                if (own->hasProperty (state))
                    keptStates.set (state, jsonCopy (own->getProperty (state)));

        auto replacement = jsonCopy (templateComponents);
        // The variable and the node now share one object, so the states added through it below
        // appear in the node.
        target->setProperty (componentsKey, replacement);

        if (auto* components = replacement.getDynamicObject())
            for (const auto& kept : keptStates)
                if (! components->hasProperty (kept.name))
                    components->setProperty (kept.name, kept.value);
    }

    auto* fromTemplate = templateComponents.getDynamicObject();
    if (fromTemplate == nullptr)
        return;

    bool templateHasStates = false;
    for (const auto& state : stateKeys)
        templateHasStates = templateHasStates || fromTemplate->hasProperty (state);

    // Leaves early so that a node does not gain an empty components object for nothing.
    if (! templateHasStates)
        return;

    if (! target->hasProperty (componentsKey))
        target->setProperty (componentsKey, new juce::DynamicObject());

    // A node whose "components" is not a mapping cannot take state blocks.
    auto* components = componentsOf (node).getDynamicObject();
    if (components == nullptr)
        return;

    // Fills gaps only; a state block already present stays whole and is not merged key by key.
    for (const auto& state : stateKeys)
        if (fromTemplate->hasProperty (state) && ! components->hasProperty (state))
            components->setProperty (state, jsonCopy (fromTemplate->getProperty (state)));
}

// Changes the children in place. For example, a map with "title" set to { "text": "Hi" } sets the
// text of the first child whose id is "title" and leaves its other properties.
void TemplateRegistry::applyChildOverrides (juce::var& children, const juce::var& overrides) const
{
    auto* list = children.getArray();
    auto* map = overrides.getDynamicObject();
    if (list == nullptr || map == nullptr)
        return;

    for (const auto& entry : map->getProperties())
    {
        juce::DynamicObject* child = nullptr;
        for (const auto& element : *list)
        {
            auto* candidate = element.getDynamicObject();
            if (candidate == nullptr)
                continue;

            // Only a text id can match; a child with the number 5 as its id is not found by the
            // key "5".
            const auto id = candidate->getProperty (idKey);
            if (id.isString() && id.toString() == entry.name.toString())
            {
                child = candidate;
                break;
            }
        }

        // An override for an id that is not in the list is skipped silently, so a map may name
        // children that this node lacks.
        if (child == nullptr)
            continue;

        if (auto* properties = entry.value.getDynamicObject())
        {
            // The id is never overwritten, so later maps can still find the child. Nested values
            // are copied to keep the child apart from the map.
            for (const auto& property : properties->getProperties())
                if (property.name != idKey)
                    child->setProperty (property.name, property.value.isObject() || property.value.isArray()
                                                           ? jsonCopy (property.value)
                                                           : property.value);
        }
        else if (entry.value.isString())
        {
            // An unknown template name yields void and changes nothing. Nested values are not
            // copied here, so the child shares them with the registered template.
            if (auto* source = getTemplate (entry.value.toString()).getDynamicObject())
                for (const auto& property : source->getProperties())
                    if (property.name != idKey)
                        child->setProperty (property.name, property.value);
        }
    }
}
