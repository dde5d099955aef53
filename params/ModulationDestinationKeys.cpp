/*
 * Translates between parameter ids and the numbered keys that modulation routings are stored with.
 * Ids are migrated, then matched by family, and the family's base plus an offset gives the number;
 * the way back finds the range a number falls in and divides the offset apart again. Both
 * directions rely on the same block layout, part of it in constants and part in literal offsets,
 * so a change to one side must be made to the other. The numbers live in saved data and so have to
 * keep their meaning.
 */
#include "params/ModulationDestinationKeys.h"

#include "params/LegacyParameterIds.h"

#include <climits>

namespace
{
// Five characters long; the key readers below use that length as a literal 5.
constexpr const char* destPrefix = "dest:";

constexpr int voiceLevel = 1, voiceLevelMultiply = 2, voiceTune = 3, voiceFineTune = 4, voiceCutoff = 5,
              voiceCutoffMultiply = 6, voiceResonance = 7;
// The blocks follow each other without overlap: layers 1 to 4 take 8 to 59, delays 60 to 119,
// vortane rates 120 to 128 and the tint ids 129 to 131.
constexpr int firstDelayNumber = 60, delayBlockSize = 15, firstVortaneNumber = 120, tintHueNumber = 129;
// Each of these ranges holds four blocks of 33: 132 to 263, 264 to 395 and 451 to 582.
constexpr int firstLowChannelPan = 132, firstDelayChannelPan = 264, firstHighChannelPan = 451;
// A layer block has 13 numbers, of which the first 7 are in use. A channel pan block has 33, for
// channels 0 to 10 with three axes each.
constexpr int firstLowLayer = 8, firstHighLayer = 399, layerBlockSize = 13, channelPanBlockSize = 33;
constexpr int maxPanChannel = 10;

// Indexed by the slot inside a layer block. Level and cutoff appear twice because their
// multiplying variant has a slot of its own, right after the plain one.
const char* const layerSlotPrefixes[7] = { "level_",         "level_",         "coarse_tune_", "fine_tune_",
                                           "filter_cutoff_", "filter_cutoff_", "filter_resonance_" };

const char* const tintIds[3] = { "tint_hue", "tint_saturation", "tint_brightness" };

long readInteger (const juce::String& text) { return readLeadingInteger (text.toRawUTF8()); }

std::string keyOrEmpty (int number) { return number > 0 ? destinationKeyFromNumber (number) : std::string(); }

/** The delay-block slot named by the end of a delay id, or -1. */
int delaySlotOfId (const juce::String& id)
{
    // These slots must agree with the switch in delayIdFromDestinationNumber. For example
    // delay_b_time_ms is 60 + 15 + 6 = 81.
    if (id.endsWith ("_filter_freq"))
        return 4;
    if (id.endsWith ("_time_ms"))
        return 6;
    if (id.endsWith ("_feedback"))
        return 7;
    if (id.endsWith ("_output_level"))
        return 8;

    const auto layerAt = id.indexOf ("_layer_");

    if (layerAt >= 0 && id.endsWith ("_send"))
    {
        // Seven is the length of "_layer_", so this is the character right after it.
        const auto c = id[layerAt + 7];
        if (c >= '1' && c <= '8')
            return delaySlotFromLayer ((int) (c - '0'));
    }

    return -1;
}

// Splits an id such as ch_pan_x_3_2 into five pieces: axis x, layer 3, channel 2, which gives 99 +
// 99 + 6 + 0 = 204.
int channelPanNumber (const juce::String& id)
{
    juce::StringArray pieces;
    pieces.addTokens (id, "_", {});

    if (pieces.size() != 5)
        return -1;

    const auto axis = axisIndexFromLetter (pieces[2]);
    const auto layer = readInteger (pieces[3]);
    const auto channel = readInteger (pieces[4]);

    // Checked while the values are still long, so the casts to int below cannot cut off a huge
    // number.
    if (axis < 0 || layer < 1 || layer > 8 || channel < 0 || channel > maxPanChannel)
        return -1;

    return channelPanDestinationNumber ((int) layer, (int) channel, axis);
}

// Like channelPanNumber but with a delay letter for the layer: delay_ch_pan_y_b_4 gives 264 + 33 +
// 12 + 1 = 310.
int delayChannelPanNumber (const juce::String& id)
{
    juce::StringArray pieces;
    pieces.addTokens (id, "_", {});

    if (pieces.size() != 6 || pieces[4].isEmpty())
        return -1;

    const auto axis = axisIndexFromLetter (pieces[3]);
    const auto delay = delayIndexFromLetter (pieces[4][0]);
    const auto channel = readInteger (pieces[5]);

    if (axis < 0 || delay < 0 || channel < 0 || channel > maxPanChannel)
        return -1;

    return firstDelayChannelPan + channelPanBlockSize * delay + 3 * (int) channel + axis;
}

// Speed and beats share one number per vortane, so the beats id comes back from its key as the
// speed id. vortane_3_speed gives 122.
int vortaneRateNumber (const juce::String& id)
{
    if (! id.startsWith ("vortane_"))
        return -1;

    const char* ending = id.endsWith ("_speed") ? "_speed" : (id.endsWith ("_beats") ? "_beats" : nullptr);
    if (ending == nullptr)
        return -1;

    const auto start = id.indexOf ("vortane_") + 8;
    const auto end = id.lastIndexOf (ending);
    // In vortane_speed the ending begins at 7, before the start at 8, so no digits are left and
    // the 0 is rejected below.
    const auto v = end > start ? readInteger (id.substring (start, end)) : 0;

    return v >= 1 && v <= 9 ? firstVortaneNumber - 1 + (int) v : -1;
}

/** Decodes a channel-pan number relative to the first number of its range. */
juce::String channelPanId (const char* prefix, long offset, const juce::String& owner)
{
    // Within a block the axis changes fastest: k = 13 is axis 1, y, of channel 4.
    const auto k = (int) (offset % channelPanBlockSize);
    return juce::String (prefix) + axisLetterFromIndex (k % 3) + "_" + owner + "_" + juce::String (k / 3);
}
} // namespace

long readLeadingInteger (const char* text) noexcept
{
    if (text == nullptr)
        return 0;

    auto p = text;
    // The range from tab to carriage return also covers newline, vertical tab and form feed.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    long value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (long) (*p - '0');

        // Tests before multiplying, because signed overflow is undefined. The most negative long
        // also ends up here, as its magnitude is above LONG_MAX, and still yields the right value.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;

        value = value * 10 + digit;
    }

    return negative ? -value : value;
}

bool isSelectDestinationKey (const std::string& key) { return key == destinationkeys::selectDestinationKey; }

long destinationNumberFromKey (const std::string& key)
{
    if (key.empty())
        return 0;

    if (key.compare (0, 5, destPrefix) != 0)
        return -1;

    // "dest:" alone reads as 0 and "dest:12x" as 12; the range is left to the callers.
    return readLeadingInteger (key.c_str() + 5);
}

std::string destinationKeyFromNumber (long number)
{
    return number >= 1 ? destPrefix + std::to_string (number) : std::string();
}

// First number of a layer's block: 8 for layer 1, 47 for layer 4, 399 for layer 5. The literals
// are the two range starts moved back by one and by five blocks.
int layerDestinationBase (int layer)
{
    if (layer >= 1 && layer <= 4)
        return layerBlockSize * layer - 5;
    if (layer >= 5 && layer <= 8)
        return layerBlockSize * layer + 334;
    return -1;
}

// The literals 99 and 286 are 132 less one block and 451 less five. Channel and axis are not
// checked here, so callers have to pass 0 to 10 and 0 to 2.
int channelPanDestinationNumber (int layer, int channel, int axis)
{
    if (layer >= 1 && layer <= 4)
        return 99 + channelPanBlockSize * layer + 3 * channel + axis;
    if (layer >= 5 && layer <= 8)
        return 286 + channelPanBlockSize * layer + 3 * channel + axis;
    return -1;
}

int delaySlotFromLayer (int layer)
{
    // Layer sends are not contiguous: layer 5 sits in slot 5, between filter frequency and time,
    // and layers 6 to 8 come after the unused slots 9 to 11.
    static const int slots[8] = { 0, 1, 2, 3, 5, 12, 13, 14 };
    return layer >= 1 && layer <= 8 ? slots[layer - 1] : -1;
}

// Searches the forward mapping instead of keeping a second table that could drift from it.
int layerFromDelaySlot (int slot)
{
    for (int layer = 1; layer <= 8; ++layer)
        if (delaySlotFromLayer (layer) == slot)
            return layer;
    return -1;
}

int delayIndexFromLetter (juce::juce_wchar letter) { return letter >= 'a' && letter <= 'd' ? (int) (letter - 'a') : -1; }

juce::String delayLetterFromIndex (int index) { return juce::String::charToString ((juce::juce_wchar) ('a' + index)); }

int axisIndexFromLetter (const juce::String& letter)
{
    if (letter == "x")
        return 0;
    if (letter == "y")
        return 1;
    if (letter == "z")
        return 2;
    return -1;
}

juce::String axisLetterFromIndex (int index)
{
    static const char* const letters[3] = { "x", "y", "z" };
    return index >= 0 && index <= 2 ? juce::String (letters[index]) : juce::String();
}

// 405 lies 6 above 399, so it is slot 6 of layer 5, filter_resonance_5. Slots 7 to 12 name nothing
// and give an empty id.
juce::String layerIdFromDestinationNumber (long number)
{
    int layer, slot;

    if (number >= firstLowLayer && number < firstLowLayer + 4 * layerBlockSize)
    {
        layer = (int) (number - firstLowLayer) / layerBlockSize + 1;
        slot = (int) (number - firstLowLayer) % layerBlockSize;
    }
    else if (number >= firstHighLayer && number < firstHighLayer + 4 * layerBlockSize)
    {
        layer = (int) (number - firstHighLayer) / layerBlockSize + 5;
        slot = (int) (number - firstHighLayer) % layerBlockSize;
    }
    else
    {
        return {};
    }

    return slot < 7 ? juce::String (layerSlotPrefixes[slot]) + juce::String (layer) : juce::String();
}

juce::String delayIdFromDestinationNumber (long number)
{
    if (number < firstDelayNumber || number >= firstDelayNumber + 4 * delayBlockSize)
        return {};

    const auto d = (int) (number - firstDelayNumber) / delayBlockSize;
    const auto slot = (int) (number - firstDelayNumber) % delayBlockSize;
    const auto base = "delay_" + delayLetterFromIndex (d);

    switch (slot)
    {
        case 4: return base + "_filter_freq";
        case 6: return base + "_time_ms";
        case 7: return base + "_feedback";
        case 8: return base + "_output_level";
        // Without this case the unused slots would reach the layer lookup, get -1 and produce an
        // id that does not exist.
        case 9: case 10: case 11: return {};
        default: break;
    }

    // The slots left over each belong to a layer: 72 is slot 12 of delay a, so
    // delay_a_layer_6_send.
    return base + "_layer_" + juce::String (layerFromDelaySlot (slot)) + "_send";
}

juce::String globalIdFromDestinationNumber (long number)
{
    if (number >= firstVortaneNumber && number < tintHueNumber)
        return "vortane_" + juce::String (number - firstVortaneNumber + 1) + "_speed";
    if (number >= tintHueNumber && number < tintHueNumber + 3)
        return tintIds[number - tintHueNumber];
    return {};
}

std::string layerDestinationKeyFromId (const juce::String& id, int mode)
{
    const auto lastUnderscore = id.lastIndexOfChar ('_');
    const auto suffix = id.substring (lastUnderscore + 1);

    // Only a single digit counts, so level_10 is refused instead of being read as layer 1 or 0.
    if (suffix.length() != 1 || suffix[0] < '1' || suffix[0] > '8')
        return {};

    const auto base = layerDestinationBase ((int) (suffix[0] - '0'));

    if (id.startsWith ("level_"))
        return keyOrEmpty (base + (mode == 1 ? 1 : 0));
    if (id.startsWith ("filter_cutoff_"))
        return keyOrEmpty (base + (mode == 1 ? 5 : 4));
    // Level and cutoff are already handled, so what remains has no number outside mode 0.
    if (mode != 0)
        return {};
    if (id.startsWith ("coarse_tune_"))
        return keyOrEmpty (base + 2);
    if (id.startsWith ("fine_tune_"))
        return keyOrEmpty (base + 3);
    if (id.startsWith ("filter_resonance_"))
        return keyOrEmpty (base + 6);
    return {};
}

std::string delayDestinationKeyFromId (const juce::String& id, int mode)
{
    // Requires one letter between underscores, which also turns away delay_ch_pan_ ids; those are
    // matched later by their own prefix.
    if (mode != 0 || ! id.startsWith ("delay_") || id.length() < 8 || id[7] != '_')
        return {};

    const auto d = delayIndexFromLetter (id[6]);
    const auto slot = d >= 0 ? delaySlotOfId (id) : -1;

    return slot >= 0 ? keyOrEmpty (firstDelayNumber + delayBlockSize * d + slot) : std::string();
}

std::string modulationDestinationKeyFromId (const juce::String& rawId, int mode)
{
    // Migration comes first so old ids meet the current prefixes: tune_3 becomes coarse_tune_3,
    // then 34 + 2, "dest:36".
    const auto id = migrateLegacyParameterId (rawId);

    if (id.isEmpty())
        return {};

    if (id == "voice_level")
        return keyOrEmpty (mode == 1 ? voiceLevelMultiply : voiceLevel);
    if (id == "voice_filter_cutoff")
        return keyOrEmpty (mode == 1 ? voiceCutoffMultiply : voiceCutoff);
    if (mode == 0)
    {
        if (id == "voice_tune")
            return keyOrEmpty (voiceTune);
        if (id == "voice_fine_tune")
            return keyOrEmpty (voiceFineTune);
        if (id == "voice_filter_resonance")
            return keyOrEmpty (voiceResonance);
    }

    // Per-layer ids: a single layer digit after the last "_" and one of the layer prefixes.
    {
        const auto suffix = id.substring (id.lastIndexOfChar ('_') + 1);

        // A channel pan id can end in a layer-like digit too, so the prefix must match as well.
        // Once it does, the result is final, even when it is empty for this mode.
        if (suffix.length() == 1 && suffix[0] >= '1' && suffix[0] <= '8')
            for (auto* prefix : layerSlotPrefixes)
                if (id.startsWith (prefix))
                    return layerDestinationKeyFromId (id, mode);
    }

    // Only levels and cutoffs have a multiplying variant.
    if (mode != 0)
        return {};

    const auto delayKey = delayDestinationKeyFromId (id, mode);
    if (! delayKey.empty())
        return delayKey;

    if (id.startsWith ("ch_pan_"))
    {
        const auto n = channelPanNumber (id);
        if (n > 0)
            return keyOrEmpty (n);
    }

    if (id.startsWith ("delay_ch_pan_"))
    {
        const auto n = delayChannelPanNumber (id);
        if (n > 0)
            return keyOrEmpty (n);
    }

    for (int i = 0; i < 3; ++i)
        if (id == tintIds[i])
            return keyOrEmpty (tintHueNumber + i);

    // Last resort: an id that is no vortane rate gives -1 here, which turns into the empty key.
    return keyOrEmpty (vortaneRateNumber (id));
}

juce::String parameterIdFromModulationDestinationKey (const std::string& key)
{
    // The prompt does not start with "dest:", so without this test it would be returned below as
    // if it were a plain id.
    if (key.empty() || isSelectDestinationKey (key))
        return {};

    if (key.compare (0, 5, destPrefix) != 0)
        return migrateLegacyParameterId (juce::String::fromUTF8 (key.c_str(), (int) key.size()));

    const auto n = destinationNumberFromKey (key);

    switch (n)
    {
        case voiceLevel: case voiceLevelMultiply: return "voice_level";
        case voiceTune: return "voice_tune";
        case voiceFineTune: return "voice_fine_tune";
        case voiceCutoff: case voiceCutoffMultiply: return "voice_filter_cutoff";
        case voiceResonance: return "voice_filter_resonance";
        default: break;
    }

    // The number ranges do not overlap, so at most one lookup answers and their order does not
    // affect the result.
    if (auto id = layerIdFromDestinationNumber (n); id.isNotEmpty())
        return id;
    if (auto id = delayIdFromDestinationNumber (n); id.isNotEmpty())
        return id;
    if (auto id = globalIdFromDestinationNumber (n); id.isNotEmpty())
        return id;

    if (n >= firstLowChannelPan && n < firstDelayChannelPan)
        return channelPanId ("ch_pan_", n - firstLowChannelPan, juce::String ((n - firstLowChannelPan) / channelPanBlockSize + 1));
    // 500 lies 49 above 451: block 1 is layer 6 and the remaining 16 is axis y of channel 5, so
    // ch_pan_y_6_5.
    if (n >= firstHighChannelPan && n <= destinationkeys::maxDestinationNumber)
        return channelPanId ("ch_pan_", n - firstHighChannelPan, juce::String ((n - firstHighChannelPan) / channelPanBlockSize + 5));
    if (n >= firstDelayChannelPan && n < firstDelayChannelPan + 4 * channelPanBlockSize)
        return channelPanId ("delay_ch_pan_", n - firstDelayChannelPan,
                             delayLetterFromIndex ((int) ((n - firstDelayChannelPan) / channelPanBlockSize)));

    // Ends here for 396 to 398, which lie between two ranges, for unused slots and for numbers
    // outside 1 to 582.
    return {};
}
