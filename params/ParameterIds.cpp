/*
 * Holds the shared id fragments and turns an id into its modulation index by parsing its text,
 * without a lookup table. parameterIndexFromId tries the most specific prefix first and passes the
 * id to the parser for that shape; ids ending in a layer digit are left to a small family table.
 * Each rule owns its own number range, and together they return 0 to 459 and 484 to 523. Changing
 * an offset moves every index of that rule, so the ranges must be kept from overlapping.
 */
#include "params/ParameterIds.h"

const char* const delayLetters[4] = { "a", "b", "c", "d" };

const char* const layerResetFamilies[8] = { "blur_trim_",     "coarse_tune_", "fine_tune_",    "transpose_",
                                            "filter_enabled_", "filter_mode_", "filter_cutoff_", "filter_resonance_" };

const char* const layerCopyFamilies[14] = { "level_",          "blur_trim_",          "coarse_tune_",
                                            "fine_tune_",      "transpose_",          "length_",
                                            "content_mode_",   "blur_start_position_", "impact_start_position_",
                                            "midi_note_",      "filter_enabled_",     "filter_mode_",
                                            "filter_cutoff_",  "filter_resonance_" };

const char* const delayLayerPrefixes[4] = { "delay_a_layer_", "delay_b_layer_", "delay_c_layer_", "delay_d_layer_" };

namespace
{
int axisOf (juce::juce_wchar c) noexcept { return c >= 'x' && c <= 'z' ? (int) (c - 'x') : -1; }
int delayOf (juce::juce_wchar c) noexcept { return c >= 'a' && c <= 'd' ? (int) (c - 'a') : -1; }
// Returns the layer number itself, 1 to 8, unlike axisOf and delayOf, which count from 0. Hence
// the "layer - 1" in the formulas below.
int layerOf (juce::juce_wchar c) noexcept { return c >= '1' && c <= '8' ? (int) (c - '0') : -1; }

// The channel number written from `start` to the end of the id: digits only, leading zeros
// allowed, at most 10. Reading stops as soon as the value is too large, so no digit string
// can overflow.
int channelFrom (const juce::String& id, int start) noexcept
{
    auto p = id.getCharPointer() + start;

    if (p.isEmpty())
        return -1;

    int value = 0;

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return -1;

        // The limit of 10 also keeps a channel inside its own block of 33 indices (11 channels
        // times 3 axes); 11 would land in the next layer's or delay's block.
        value = value * 10 + (int) (c - '0');
        if (value > 10)
            return -1;
    }

    return value;
}

int channelPanIndex (const juce::String& id)
{
    // The shortest match, "ch_pan_x_1_0", has 12 characters, so the fixed positions read below
    // exist.
    if (id.length() < 12)
        return -1;

    const int axis = axisOf (id[7]);
    const int layer = layerOf (id[9]);
    if (axis < 0 || id[8] != '_' || layer < 0 || id[10] != '_')
        return -1;

    const int channel = channelFrom (id, 11);
    // "ch_pan_x_3_10" gives 56 + 33 * 2 + 3 * 10 + 0 = 152. The range is 56 to 319.
    return channel < 0 ? -1 : 56 + 33 * (layer - 1) + 3 * channel + axis;
}

int delayChannelPanIndex (const juce::String& id)
{
    if (id.length() < 18)
        return -1;

    const int axis = axisOf (id[13]);
    const int delay = delayOf (id[15]);
    if (axis < 0 || id[14] != '_' || delay < 0 || id[16] != '_')
        return -1;

    const int channel = channelFrom (id, 17);
    // "delay_ch_pan_y_b_2" gives 320 + 33 * 1 + 3 * 2 + 1 = 360. The range is 320 to 451.
    return channel < 0 ? -1 : 320 + 33 * delay + 3 * channel + axis;
}

// -2: the id is a delay id that no delay rule claims, and goes on to the later rules.
int delayIndex (const juce::String& id)
{
    if (id.length() < 8)
        return -1;

    const int delay = delayOf (id[6]);
    if (delay < 0 || id[7] != '_')
        return -1;

    if (id.endsWith ("_filter_freq"))
        return 516 + delay;

    if (id.endsWith ("_output_level"))
        return 520 + delay;

    const int p = id.indexOf ("_layer_");
    if (p >= 0 && id.endsWith ("_send"))
    {
        if (p + 7 >= id.length())
            return -1;

        // 7 is the length of "_layer_". In "delay_b_layer_3_send" p is 7, so the digit sits at 14
        // and the index is 484 + 8 * 1 + 2 = 494.
        const int layer = layerOf (id[p + 7]);
        return layer < 0 ? -1 : 484 + 8 * delay + (layer - 1);
    }

    return -2;
}

// A per-layer parameter whose id is a prefix and one layer digit; length counts both, so it must
// change along with the prefix.
struct LayerFamily
{
    const char* prefix;
    int length;
    int offset; // index = offset + layer number
};

constexpr LayerFamily layerFamilies[] = {
    { "level_", 7, -1 },          { "coarse_tune_", 13, 7 },       { "fine_tune_", 11, 451 },
    { "filter_cutoff_", 15, 15 }, { "filter_resonance_", 18, 23 }, { "pan_x_", 7, 31 },
    { "pan_y_", 7, 39 },          { "pan_z_", 7, 47 },
};
} // namespace

int parameterIndexFromId (const juce::String& id)
{
    const int length = id.length();
    // Shorter than any id with an index, and it keeps the read of the last character below off an
    // empty text.
    if (length < 6)
        return -1;

    // Must come before the "delay_" test: delayIndex would take the 'c' of "ch" for a delay
    // letter, miss the underscore after it and return -1.
    if (id.startsWith ("delay_ch_pan_"))
        return delayChannelPanIndex (id);

    if (id.startsWith ("delay_"))
    {
        const int index = delayIndex (id);
        if (index != -2)
            return index;
    }

    if (id.startsWith ("ch_pan_"))
        return channelPanIndex (id);

    const int layer = layerOf (id[length - 1]);
    if (layer < 0)
        return -1;

    // The exact length leaves room for just one digit after the prefix, so "level_12" is refused.
    // "filter_cutoff_3" gives 15 + 3 = 18.
    for (const auto& family : layerFamilies)
        if (length == family.length && id.startsWith (family.prefix))
            return family.offset + layer;

    return -1;
}
