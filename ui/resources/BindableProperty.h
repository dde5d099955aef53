#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class PropertyResolver;

/** A layout-node value read either plainly or as a binding object with "bind" (the name of a
    piece of widget state) and "values" (what that state selects from). */
struct BindableProperty
{
    struct Binding
    {
        juce::String bindKey;
        juce::Array<juce::var> values;
    };

    /** The value as found (a binding object whole); void when the key is absent. */
    juce::var value;
    std::optional<Binding> binding;
    PropertyResolver* resolver = nullptr;

    bool isBound() const noexcept { return binding.has_value(); }

    /** 0 when bound; otherwise the resolver's float of the value's text. */
    float asFloat() const;

    /** Empty when bound; otherwise the value's text through the resolver. */
    juce::String asResolvedText() const;
};

/** The key's value of the node; a binding only for an object whose "bind" text is not empty. */
BindableProperty readBindableProperty (PropertyResolver& resolver, const juce::var& node, const juce::String& key);

/** The resolved text of the key, or the fallback when the key is absent or bound. */
juce::String readBindablePropertyOr (PropertyResolver& resolver, const juce::var& node, const juce::String& key,
                                     const juce::String& fallback);
