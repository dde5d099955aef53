/*
 * Reads a node's key into a value that is either plain or bound to widget state, and turns plain
 * values into numbers or text through the resolver. The property keeps only a pointer to that
 * resolver, which must therefore outlive any later asFloat or asResolvedText call.
 */
#include "ui/resources/BindableProperty.h"

#include "ui/resources/PropertyResolver.h"
#include "ui/resources/VarTrees.h"

float BindableProperty::asFloat() const
{
    if (binding.has_value() || resolver == nullptr)
        return 0.0f;
    return resolver->resolveFloat (value.toString());
}

juce::String BindableProperty::asResolvedText() const
{
    if (binding.has_value() || resolver == nullptr)
        return {};
    return resolver->resolve (value.toString());
}

BindableProperty readBindableProperty (PropertyResolver& resolver, const juce::var& node, const juce::String& key)
{
    BindableProperty result;
    result.resolver = &resolver;

    auto* object = node.getDynamicObject();
    const auto id = propertyIdentifier (key);
    if (object == nullptr || ! id.isValid() || ! object->hasProperty (id))
        return result;

    const auto& value = object->getProperty (id);
    if (auto* inner = value.getDynamicObject())
    {
        // An object without a usable "bind" text stays unbound and is kept whole as a plain value.
        const auto bindKey = inner->getProperty ("bind").toString();
        if (bindKey.isNotEmpty())
        {
            BindableProperty::Binding binding;
            binding.bindKey = bindKey;
            if (const auto* values = inner->getProperty ("values").getArray())
                binding.values = *values;
            result.binding = std::move (binding);
        }
    }

    result.value = value;
    return result;
}

juce::String readBindablePropertyOr (PropertyResolver& resolver, const juce::var& node, const juce::String& key,
                                     const juce::String& fallback)
{
    const auto property = readBindableProperty (resolver, node, key);
    // Tested before resolving, since a bound property would resolve to empty text and hide the
    // fallback.
    if (property.value.isVoid() || property.isBound())
        return fallback;
    return property.asResolvedText();
}
