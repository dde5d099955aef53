#include "ui/resources/YAMLLoader.h"

#include "common/Log.h"
#include "common/Utf8Text.h"
#include "ui/resources/VarTrees.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>
#include <string>

juce::var YAMLLoader::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    try
    {
        return convertNode (YAML::LoadFile (file.getFullPathName().toStdString()));
    }
    catch (const std::exception& e)
    {
        logError ("Failed to parse YAML " + file.getFullPathName() + ": " + juce::String::fromUTF8 (e.what()),
                  "YAMLLoader");
    }

    return {};
}

namespace
{
/** Aliases share nodes, so a short file can name a node inside itself (a cycle) or a node
    that names another ten times over, level after level: the tree it stands for is unbounded.
    A conversion stops past these limits, far beyond any resource file the program ships. */
constexpr int maximumDepth = 512;
constexpr int maximumNodes = 200000;

struct Budget
{
    int nodes = 0;
};

/** JUCE's strings assume valid UTF-8; a file's bytes are checked before they become one. */
juce::String textOf (const std::string& bytes)
{
    if (! isWellFormedUtf8 (bytes.data(), bytes.size()))
        throw std::runtime_error ("text that is not valid UTF-8");

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::var convert (const YAML::Node& node, int depth, Budget& budget)
{
    if (depth > maximumDepth)
        throw std::runtime_error ("nesting deeper than " + std::to_string (maximumDepth) + " levels");

    if (++budget.nodes > maximumNodes)
        throw std::runtime_error ("more than " + std::to_string (maximumNodes) + " nodes once aliases are expanded");

    if (! node.IsDefined() || node.IsNull())
        return {};

    if (node.IsScalar())
        return textOf (node.Scalar());

    if (node.IsSequence())
    {
        juce::Array<juce::var> list;
        list.ensureStorageAllocated ((int) node.size());
        for (const auto& element : node)
            list.add (convert (element, depth + 1, budget));
        return list;
    }

    if (node.IsMap())
    {
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto& pair : node)
        {
            const auto key = pair.first.as<std::string>();
            // An empty name is no identifier; the whole file is refused, naming the place.
            if (key.empty())
                throw std::runtime_error ("empty mapping key at line " + std::to_string (pair.first.Mark().line + 1)
                                          + ", column " + std::to_string (pair.first.Mark().column + 1));
            object->setProperty (propertyIdentifier (textOf (key)),
                                 convert (pair.second, depth + 1, budget));
        }
        return object.release();
    }

    return {};
}
} // namespace

juce::var YAMLLoader::convertNode (const YAML::Node& node)
{
    Budget budget;
    return convert (node, 0, budget);
}
