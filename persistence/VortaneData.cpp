/*
 * Holds one unit's settings, paths and taps, derives its rotation speed, and converts it to and
 * from a value tree. Tap changes go through index and capacity checks, and the clamping setters
 * keep four of the numbers in range. Restoring starts from a default unit and runs stored values
 * through the same setters and addTap, so a damaged tree meets the same limits as a live edit. The
 * two paths are told apart in the tree by their type, which their setters enforce.
 */
#include "persistence/VortaneData.h"

#include "common/FiniteNumber.h"

namespace
{
    const juce::Identifier dataType ("VortaneData");
    const juce::Identifier pathType ("VortanePath");
    const juce::Identifier tapsType ("Taps");
    const juce::Identifier beatsId ("beats");
    const juce::Identifier syncId ("sync");
    const juce::Identifier timeSecondsId ("timeSeconds");
    const juce::Identifier scopeId ("scope");
    const juce::Identifier triggerModeId ("triggerMode");
    const juce::Identifier scaleId ("scale");
    const juce::Identifier biasId ("bias");
    const juce::Identifier manualGridRotationId ("manualGridRotation");
    const juce::Identifier staticModeId ("staticMode");

    float readFloat (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
    {
        // The fallback is given twice, for a missing property and for a number that is not finite.
        // This has to happen before clamping, since jlimit compares and would let NaN through.
        return finiteFloatOr (tree.getProperty (id, fallback), (float) fallback);
    }
}

VortaneData::VortaneData()
{
    // Room for all eight taps up front means addTap does not reallocate in a newly built unit. A
    // copied unit's vector need not keep this capacity.
    taps.reserve ((size_t) maxTaps);
}

bool VortaneData::addTap (const ModulationTap& tap)
{
    if (getNumTaps() >= maxTaps)
        return false;

    taps.push_back (tap);
    return true;
}

bool VortaneData::removeTap (int index)
{
    if (index < 0 || index >= getNumTaps())
        return false;

    // Later taps move down by one, so tap indices noted earlier, such as those in a built tap
    // table, no longer match.
    taps.erase (taps.begin() + index);
    return true;
}

bool VortaneData::setTap (int index, const ModulationTap& tap)
{
    if (index < 0 || index >= getNumTaps())
        return false;

    taps[(size_t) index] = tap;
    return true;
}

ModulationTap VortaneData::getTap (int index) const
{
    if (index < 0 || index >= getNumTaps())
        return {};

    return taps[(size_t) index];
}

void VortaneData::clearTaps() noexcept
{
    taps.clear();
}

void VortaneData::setAttackPath (const VortanePath& path) noexcept
{
    attackPath = path;
    // The assignment also brings in the source's type, so it is forced afterwards. With the wrong
    // type, a saved path would be restored into the other slot.
    attackPath.setType (VortanePath::attack);
}

void VortaneData::setReleasePath (const VortanePath& path) noexcept
{
    releasePath = path;
    releasePath.setType (VortanePath::release);
}

// The clamped value is stored and returned in one expression: setBeats (0) stores and returns
// 0.125.
float VortaneData::setBeats (float v) noexcept { return beats = juce::jlimit (0.125f, 128.0f, v); }
float VortaneData::setTimeSeconds (float v) noexcept { return timeSeconds = juce::jlimit (0.01f, 300.0f, v); }
float VortaneData::setScale (float v) noexcept { return scale = juce::jlimit (0.0f, 2.0f, v); }
float VortaneData::setBias (float v) noexcept { return bias = juce::jlimit (-1.0f, 1.0f, v); }

double VortaneData::rotationRatePerSample (double sampleRate, double bpm) const noexcept
{
    if (sampleRate <= 0.0)
        return 0.0;

    // Free-running units ignore the tempo: 8 seconds at 48000 Hz give twoPi / 384000 per sample.
    if (! sync)
        return timeSeconds > 0.0f ? (double) vortane::twoPi / ((double) timeSeconds * sampleRate) : 0.0;

    // The fields are public and can be set without the clamping setters, so beats is checked here
    // before it is used as a divisor.
    if (bpm <= 0.0 || beats <= 0.0f)
        return 0.0;

    // 60000 / bpm is the length of a beat in milliseconds. At 120 bpm that is 500, so 16 beats
    // last 8 seconds, the same speed as the unsynced example.
    return (double) vortane::twoPi / ((60000.0 / bpm) * (double) beats / 1000.0 * sampleRate);
}

juce::ValueTree VortaneData::toValueTree() const
{
    juce::ValueTree tree (dataType);
    tree.setProperty (beatsId, (double) beats, nullptr);
    tree.setProperty (syncId, sync, nullptr);
    tree.setProperty (timeSecondsId, (double) timeSeconds, nullptr);
    // Scope is stored as a word, and any nonzero value is written as "global".
    tree.setProperty (scopeId, scope != 0 ? "global" : "voice", nullptr);
    tree.setProperty (triggerModeId, triggerMode, nullptr);
    tree.setProperty (scaleId, (double) scale, nullptr);
    tree.setProperty (biasId, (double) bias, nullptr);
    tree.setProperty (manualGridRotationId, (double) manualGridRotation, nullptr);
    tree.setProperty (staticModeId, staticMode, nullptr);

    tree.appendChild (attackPath.toValueTree(), nullptr);
    tree.appendChild (releasePath.toValueTree(), nullptr);

    juce::ValueTree tapsTree (tapsType);

    for (const auto& tap : taps)
        tapsTree.appendChild (tap.toValueTree(), nullptr);

    tree.appendChild (tapsTree, nullptr);
    return tree;
}

VortaneData VortaneData::fromValueTree (const juce::ValueTree& tree)
{
    VortaneData unit;

    if (! tree.hasType (dataType))
        return unit;

    for (const auto& child : tree)
    {
        if (! child.hasType (pathType))
            continue;

        const auto path = VortanePath::fromValueTree (child);

        // The child's own type decides, not its position. If a type occurs twice the later path
        // wins, and anything that is not an attack path becomes the release path.
        if (path.getType() == VortanePath::attack)
            unit.setAttackPath (path);
        else
            unit.setReleasePath (path);
    }

    // Any child of "Taps" is a tap (unknown ones read as the default tap); the engine keeps
    // eight tap slots per unit, so the surplus is dropped.
    for (const auto& child : tree.getChildWithName (tapsType))
        if (! unit.addTap (ModulationTap::fromValueTree (child)))
            break;

    unit.setBeats (readFloat (tree, beatsId, 16.0));
    unit.sync = (bool) tree.getProperty (syncId, false);
    unit.setTimeSeconds (readFloat (tree, timeSecondsId, 8.0));
    // A missing scope reads as voice, while any text other than "voice" reads as global.
    unit.scope = tree.getProperty (scopeId, "voice").toString() == "voice" ? 0 : 1;
    unit.triggerMode = (bool) tree.getProperty (triggerModeId, false);
    unit.setScale (readFloat (tree, scaleId, 1.0));
    unit.setBias (readFloat (tree, biasId, 0.0));
    // The grid rotation has no range of its own, so it is stored without a clamp.
    unit.manualGridRotation = readFloat (tree, manualGridRotationId, 0.0);
    unit.staticMode = (bool) tree.getProperty (staticModeId, false);
    return unit;
}
