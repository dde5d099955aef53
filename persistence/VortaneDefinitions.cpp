/*
 * Creates the default set of units and converts a whole set to and from one value tree. Each saved
 * unit carries its index, so restoring does not depend on child order. Restoring begins with the
 * defaults and replaces only the units it finds.
 */
#include "persistence/VortaneDefinitions.h"

namespace
{
const juce::Identifier definitionsType ("VortaneDefinitions");
const juce::Identifier unitType ("VortaneData");
const juce::Identifier indexProperty ("index");

struct DefaultPoint
{
    float x, y;
};

const DefaultPoint defaultAttack[] = { { 0.301020414f, 0.102040797f },
                                       { 0.481410503f, 0.0599515997f },
                                       { 0.668367326f, 0.0867346972f } };

const DefaultPoint defaultRelease[] = { { 0.705115616f, 0.112281702f },
                                        { 0.693104029f, 0.287988991f },
                                        { 0.620746613f, 0.454108685f },
                                        { 0.562299907f, 0.536577284f } };
} // namespace

VortaneDefinitions::VortaneDefinitions()
{
    // Only unit 0 receives starting points; the other units stay as their own constructor leaves
    // them.
    for (const auto& p : defaultAttack)
        units[0].attackPath.appendPoint (VortanePoint (p.x, p.y));

    for (const auto& p : defaultRelease)
        units[0].releasePath.appendPoint (VortanePoint (p.x, p.y));
}

juce::ValueTree createVortaneDefinitionsTree (const VortaneDefinitions& definitions)
{
    juce::ValueTree tree (definitionsType);

    for (int i = 0; i < VortaneDefinitions::numUnits; ++i)
    {
        auto unit = definitions[i].toValueTree();
        // The index goes onto the newly built tree, so the unit itself is unaffected.
        unit.setProperty (indexProperty, i, nullptr);
        tree.appendChild (unit, nullptr);
    }

    return tree;
}

VortaneDefinitions restoreVortaneDefinitionsFromTree (const juce::ValueTree& tree)
{
    VortaneDefinitions definitions;

    if (! tree.isValid() || ! tree.hasType (definitionsType))
        return definitions;

    for (int position = 0; position < tree.getNumChildren(); ++position)
    {
        const auto child = tree.getChild (position);

        if (! child.hasType (unitType))
            continue;

        // Without an index, the child's position is used, which also counts skipped children of
        // other types. Indices out of range are ignored, and for a repeated index the last child
        // wins.
        const int index = child.getProperty (indexProperty, position);

        if (index >= 0 && index < VortaneDefinitions::numUnits)
            definitions[index] = VortaneData::fromValueTree (child);
    }

    return definitions;
}
