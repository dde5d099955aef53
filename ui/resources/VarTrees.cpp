/*
 * Copies and merges trees of dynamic values recursively, so that the result shares no list or
 * dynamic object with its sources, and turns names into property identifiers.
 */
#include "ui/resources/VarTrees.h"

juce::var deepCopyVar (const juce::var& value)
{
    if (auto* list = value.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (list->size());
        for (const auto& element : *list)
            copy.add (deepCopyVar (element));
        return copy;
    }

    if (auto* object = value.getDynamicObject())
    {
        auto copy = std::make_unique<juce::DynamicObject>();
        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, deepCopyVar (property.value));
        // The returned value takes over the released object and counts references to it from here
        // on.
        return copy.release();
    }

    return value;
}

juce::var deepMergeVars (const juce::var& base, const juce::var& overlay)
{
    auto* baseObject = base.getDynamicObject();
    auto* overlayObject = overlay.getDynamicObject();

    // Only two mappings are merged; otherwise the overlay replaces the base whole. A list [1, 2]
    // overlaid with [3] gives [3].
    if (baseObject == nullptr || overlayObject == nullptr)
        return deepCopyVar (overlay);

    auto merged = deepCopyVar (base);
    auto& properties = merged.getDynamicObject()->getProperties();

    for (const auto& property : overlayObject->getProperties())
    {
        if (auto* existing = properties.getVarPointer (property.name))
            *existing = deepMergeVars (*existing, property.value);
        else
            properties.set (property.name, deepCopyVar (property.value));
    }

    return merged;
}

juce::Identifier propertyIdentifier (const juce::String& name)
{
    // The framework's identifier constructor asserts on empty text, so an empty name gives the
    // null identifier instead.
    return name.isEmpty() ? juce::Identifier() : juce::Identifier (name);
}
