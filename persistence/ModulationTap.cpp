/*
 * Stores one modulation tap in a ValueTree, restores it, and holds the two formulas that apply a
 * tap's output to a value in 0..1. Restoring goes through the constructor, so a depth read from a
 * file is limited to -1..1 like any other.
 */
#include "persistence/ModulationTap.h"

#include "common/FiniteNumber.h"

#include "persistence/VortanePoint.h"

namespace
{
    // These names are the stored format; renaming one would leave existing trees unread.
    const juce::Identifier tapType ("ModulationTap");
    const juce::Identifier angleId ("angle");
    const juce::Identifier depthId ("depth");
    const juce::Identifier destinationHandleId ("destinationHandle");
    const juce::Identifier destinationKeyId ("destinationKey");
    const juce::Identifier targetParameterIdId ("targetParameterId");
    const juce::Identifier modeId ("mode");
    const juce::Identifier sourceSlotId ("sourceSlot");
    const juce::Identifier curveSourceId ("curveSource");
}

ModulationTap::ModulationTap (float angleToUse, float depthToUse, std::string destination, int32_t modeToUse)
    : depth (juce::jlimit (-1.0f, 1.0f, depthToUse)),
      destinationHandle (std::move (destination)),
      mode (modeToUse)
{
    vortane::wrapAngle (angleToUse, angle);
}

juce::ValueTree ModulationTap::toValueTree() const
{
    juce::ValueTree tree (tapType);
    tree.setProperty (angleId, (double) angle, nullptr);
    tree.setProperty (depthId, (double) depth, nullptr);
    tree.setProperty (destinationHandleId, juce::String (destinationHandle), nullptr);
    tree.setProperty (modeId, (int) mode, nullptr);
    tree.setProperty (sourceSlotId, (int) sourceSlot, nullptr);
    return tree;
}

ModulationTap ModulationTap::fromValueTree (const juce::ValueTree& tree)
{
    // A tree of another type yields a default tap, not an error.
    if (! tree.hasType (tapType))
        return {};

    // Older files named the destination "destinationKey" or "targetParameterId".
    auto destination = tree.getProperty (destinationHandleId).toString();

    // The older names are tried just when the newer one is empty, so the newer wins if both are
    // present.
    if (destination.isEmpty())
        destination = tree.getProperty (destinationKeyId).toString();

    if (destination.isEmpty())
        destination = tree.getProperty (targetParameterIdId).toString();

    ModulationTap tap (finiteFloatOr (tree.getProperty (angleId), 0.0f),
                       finiteFloatOr (tree.getProperty (depthId, 1.0), 1.0f),
                       destination.toStdString(),
                       (int) tree.getProperty (modeId, 0));

    // "curveSource" is the older name of the slot.
    tap.sourceSlot = (int) tree.getProperty (sourceSlotId, tree.getProperty (curveSourceId, 0));
    return tap;
}

// Value 0.8 with output 0.5 and depth and scale 1 gives 0.4. A negative product is limited to 0.
float applyTapMultiply (float value, float tapOutput, float depth, float curveScale) noexcept
{
    return juce::jlimit (0.0f, 1.0f, tapOutput * depth * curveScale * value);
}

// Spreads an output of 0..1 over -1..1 around 0.5: at depth 0.5 and scale 1, output 1 adds 0.5 and
// output 0 takes 0.5 away.
float applyTapOffset (float value, float tapOutput, float depth, float curveScale) noexcept
{
    return juce::jlimit (0.0f, 1.0f, value + (tapOutput - 0.5f) * 2.0f * depth * curveScale);
}
