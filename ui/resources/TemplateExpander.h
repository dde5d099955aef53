#pragma once

#include <juce_core/juce_core.h>

/** Expands parameterised templates in a components mapping. A component with "params" is an
    abstract template whose texts carry "${name}" placeholders; a component with "template"
    and "with" is replaced by a copy of that template with the placeholders substituted.
    Abstract templates are removed afterwards. Problems skip or degrade one instantiation and
    are collected as warnings. Runs on the loader thread over a table nobody else sees yet. */
class TemplateExpander
{
public:
    /** Rewrites the components mapping in place; anything else is left alone. */
    void expand (juce::var& components);

    /** Replaces placeholders in every text of the value, in the set's order. Keys, numbers and
        other values stay. Parameter names are case-sensitive. */
    static void substituteParameters (juce::var& value, const juce::StringPairArray& parameters);

    /** The last run's warnings, in the order found. */
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

private:
    juce::StringArray warnings;
};
