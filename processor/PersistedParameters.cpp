/*
 * Converts between the live parameters and a flat tree of id and plain value pairs. Writing walks
 * the processor's parameters and turns each normalised value into its real unit; applying collects
 * the pairs, maps old ids and values to current ones and normalises them again. Because plain
 * values are stored, a saved setting keeps its meaning when a range or skew changes.
 */
#include "processor/PersistedParameters.h"

#include "persistence/StateChunk.h"
#include "params/ParameterIdMigrations.h"

#include <cmath>

namespace
{
// Visits a node before its children, and goes on into the children even when the node itself
// supplied a pair.
void collectPairs (const juce::ValueTree& node, std::vector<std::pair<juce::String, double>>& pairs)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    if (node.hasProperty (idKey) && node.hasProperty (valueKey))
        pairs.emplace_back (node[idKey].toString(), (double) node[valueKey]);

    for (const auto& child : node)
        collectPairs (child, pairs);
}
} // namespace

juce::MemoryBlock writePersistedParameters (const juce::AudioProcessorValueTreeState& parameterState, bool leaveOutGlobals,
                                           const std::map<juce::String, float>& standIns)
{
    juce::ValueTree tree ("PersistedParameters");
    tree.setProperty ("schemaGeneration", 103, nullptr);

    for (auto* parameter : parameterState.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (withId == nullptr || ranged == nullptr)
            continue;

        if (leaveOutGlobals && isGlobalParameterId (withId->paramID))
            continue;

        const auto standIn = standIns.find (withId->paramID);
        // Both sources are normalised, so they share the conversion below. On a range of 0 to 316
        // with skew 0.25, a normalised 0.5 is written as 19.75.
        const auto value = standIn != standIns.end() ? standIn->second : ranged->getValue();
        const auto plain = ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value));

        juce::ValueTree param ("Param");
        param.setProperty ("id", withId->paramID, nullptr);
        param.setProperty ("value", (double) plain, nullptr);
        tree.appendChild (param, nullptr);
    }

    return treeToXmlBytes (tree);
}

std::vector<std::pair<juce::String, double>> readPersistedParameters (const juce::ValueTree& tree)
{
    std::vector<std::pair<juce::String, double>> pairs;

    if (tree.isValid())
        collectPairs (tree, pairs);

    return pairs;
}

bool applyPersistedParameters (juce::AudioProcessorValueTreeState& parameterState, const juce::ValueTree& tree,
                               bool keepGlobals)
{
    if (! tree.isValid())
        return false;

    const auto pairs = readPersistedParameters (tree);
    getParameterIdMigrations();

    bool anySet = false;

    // Pairs are applied in tree order, so of two entries for one parameter the later wins.
    // Parameters without an entry keep their current value.
    for (const auto& [id, value] : pairs)
    {
        const auto migration = findParameterIdMigration (id);

        // Tests the migrated id, so that a global stored under an old id is held back too.
        if (keepGlobals && isGlobalParameterId (migration.newId))
            continue;

        auto* parameter = parameterState.getParameter (migration.newId);

        if (parameter == nullptr)
            continue;

        // The migration works on the plain value, so it has to come before normalising; without a
        // convert function the value passes unchanged.
        const auto plain = migration.convert != nullptr ? migration.convert (value) : value;

        // A NaN has no nearest end of the range; it would reach the audio thread as is.
        if (std::isnan (plain))
            continue;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) plain));
        anySet = true;
    }

    return anySet;
}
