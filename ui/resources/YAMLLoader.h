#pragma once

#include <juce_core/juce_core.h>

namespace YAML
{
class Node;
}

/** Reads resource YAML files into var trees of texts, lists and mappings. Every scalar stays
    text (numbers, "true", colours, references); readers convert. Stateless; any thread. */
class YAMLLoader
{
public:
    /** The file's tree, or void. A missing file is silent; a file that does not parse logs
        one line (context "YAMLLoader") and gives void. */
    static juce::var loadFile (const juce::File& file);

    /** One parsed node as a tree. Null nodes give void; a later duplicate key replaces the
        earlier value in place. Throws when a mapping key is not a string or is empty, for text
        that is not valid UTF-8, and when aliases make the tree cyclic or expand it past 200000
        nodes or 512 levels. */
    static juce::var convertNode (const YAML::Node& node);
};
