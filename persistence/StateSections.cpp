/*
 * Builds and parses the contents of individual state sections, without their id, version or size.
 * The binary bodies go through JUCE memory streams, so a writer and its reader must keep the same
 * field order and widths. Readers that return false leave the caller's values as they were. The
 * tree builders attach copies, so the trees passed in stay where they are.
 */
#include "persistence/StateSections.h"

#include "persistence/JsonText.h"

#include <cstring>

namespace statesections
{
juce::ValueTree buildControlCurvesTree (const juce::ValueTree (&editorTrees)[numCurves],
                                        const juce::ValueTree (&configTrees)[numCurves])
{
    juce::ValueTree curves ("ControlCurves");

    for (int i = 0; i < numCurves; ++i)
    {
        juce::ValueTree curve ("Curve");
        curve.setProperty ("index", i, nullptr);
        // A ValueTree node has one parent, so attaching the stored tree itself would take it away
        // from its current one. The placeholder keeps both children present at fixed positions.
        curve.appendChild (editorTrees[i].isValid() ? editorTrees[i].createCopy() : juce::ValueTree ("CurveEditor"), nullptr);
        curve.appendChild (configTrees[i].isValid() ? configTrees[i].createCopy() : juce::ValueTree ("CurveConfig"), nullptr);
        curves.appendChild (curve, nullptr);
    }

    return curves;
}

juce::MemoryBlock writeOutputLayoutBody (int channelCount, int layoutType, int overrideBusWidth)
{
    juce::MemoryOutputStream out (256);
    out.writeInt (channelCount);
    out.writeInt (layoutType);
    out.writeInt (overrideBusWidth);
    return out.getMemoryBlock();
}

bool readOutputLayoutOverrideWidth (const juce::MemoryBlock& body, int& overrideBusWidth)
{
    if (body.getSize() <= 7)
        return false;

    juce::MemoryInputStream in (body, false);
    in.readInt();
    in.readInt();

    // A body of 8 to 11 bytes gets past the first test but has no complete third integer, so it
    // stops here; 12 bytes are enough.
    if (in.getNumBytesRemaining() < 4)
        return false;

    overrideBusWidth = in.readInt();
    return true;
}

juce::MemoryBlock writeVortanePhasesBody (const float (&phases)[numVortanePhases])
{
    juce::MemoryOutputStream out (256);
    // The leading count lets the reader cope with a different number of phases. With nine, the
    // body is 4 + 9 * 4 = 40 bytes.
    out.writeInt (numVortanePhases);

    for (auto phase : phases)
        out.writeFloat (phase);

    return out.getMemoryBlock();
}

bool readVortanePhasesBody (const juce::MemoryBlock& body, float (&phases)[numVortanePhases])
{
    if (body.getSize() < 4)
        return false;

    juce::MemoryInputStream in (body, false);
    const int count = in.readInt();

    // The array size, the stored count and the bytes left each end the loop. A 12-byte body that
    // claims 9 phases yields (12 - 4) / 4 = 2. A zero or negative count yields none, yet the
    // result is still true.
    for (int i = 0; i < numVortanePhases && i < count && in.getNumBytesRemaining() >= 4; ++i)
        phases[i] = in.readFloat();

    return true;
}

juce::ValueTree buildSurroundPannerTree (const std::vector<PannerInput>& inputs, const juce::ValueTree& zOrder)
{
    juce::ValueTree state ("SurroundPannerState");

    for (const auto& input : inputs)
    {
        juce::ValueTree child ("Input");
        child.setProperty ("kind", input.delayLine ? "delay" : "channel", nullptr);
        child.setProperty ("key", input.key, nullptr);
        child.setProperty ("x", (double) input.x, nullptr);
        child.setProperty ("y", (double) input.y, nullptr);
        child.setProperty ("z", (double) input.z, nullptr);
        child.setProperty ("enabled", input.enabled ? 1 : 0, nullptr);
        state.appendChild (child, nullptr);
    }

    // The z-order copy goes after the inputs, and a tree without children leaves no trace in the
    // state.
    if (zOrder.isValid() && zOrder.getNumChildren() > 0)
        state.appendChild (zOrder.createCopy(), nullptr);

    return state;
}

juce::MemoryBlock writeCurrentPresetBody (const CurrentPreset& preset)
{
    // DynamicObject is reference-counted: the var made from it below takes ownership and releases
    // it, so it must not be deleted here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", preset.name);
    object->setProperty ("file", preset.file);
    object->setProperty ("modified", preset.modified);

    const auto text = jsontext::toString (juce::var (object));
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool readCurrentPresetBody (const juce::MemoryBlock& body, CurrentPreset& preset)
{
    const auto* data = static_cast<const char*> (body.getData());
    // An empty body skips the search, gets length 0 and is refused by the next test.
    const auto* end = body.isEmpty() ? nullptr : static_cast<const char*> (std::memchr (data, 0, body.getSize()));
    const auto length = (int) (end != nullptr ? end - data : (std::ptrdiff_t) body.getSize());

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (data, length))
        return false;

    const auto text = juce::String::fromUTF8 (data, length);
    // This check has to precede the parse, because JUCE's JSON parser recurses for each nested
    // level and deep text would use up the stack.
    if (! jsontext::isSafeToParse (text, jsontext::outsideNestingLimit))
        return false;

    const auto parsed = juce::JSON::parse (text);

    if (! parsed.isObject() || parsed.getDynamicObject() == nullptr)
        return false;

    // All three fields are overwritten once the text proves to be an object. A missing key gives
    // an empty string or false, not the value the preset held before.
    preset.name = parsed.getProperty ("name", {}).toString();
    preset.file = parsed.getProperty ("file", {}).toString();
    preset.modified = (bool) parsed.getProperty ("modified", false);
    return true;
}
}
