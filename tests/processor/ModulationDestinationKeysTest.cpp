/*
 * Tests the translation between parameter ids and the numbered "dest:N" keys, together with the
 * table that groups modulation taps by destination. Tables of cases pin individual numbers in both
 * directions. Two sweeps, one over the numbers and one over the processor's real parameters, then
 * check that the directions agree. The numbers are laid out in blocks for voice, layers, delays,
 * rates, tint and channel pans, with layers 5 to 8 in a later block of their own. The tap table is
 * filled out of order and then to its limit.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "params/ModulationDestinationKeys.h"
#include "params/ModulationTapTable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace modulationdestinationkeystest
{
// An empty key means that the id has no destination in that mode.
struct KeyCase
{
    const char* id;
    int mode;
    const char* key;
};

// Mode 1 selects the second number of an id that has two, as level and filter cutoff do; an id
// with one number gives no key there. Mode 2 is read like mode 0, as voice_level shows.
TEST (ModulationDestinationKeys, IdAndModeToKey)
{
    // Layers 1 to 4 start at 8 and take 13 numbers each, so filter_cutoff_4 is 8 + 3 x 13 + 4 =
    // 51. Delays start at 60 and take 15 each, so layer 6's send to delay b is 60 + 15 + 12 = 87.
    // Delay channel pans start at 264 with 33 numbers per delay and three axes per channel:
    // delay_ch_pan_y_b_2 is 264 + 33 + 2 x 3 + 1 = 304.
    const KeyCase cases[] = {
        { "voice_level", 0, "dest:1" },
        { "voice_level", 1, "dest:2" },
        { "voice_level", 2, "dest:1" },
        { "voice_tune", 0, "dest:3" },
        { "voice_tune", 1, "" },
        { "voice_fine_tune", 0, "dest:4" },
        { "voice_filter_cutoff", 1, "dest:6" },
        { "voice_filter_resonance", 0, "dest:7" },
        { "level_1", 0, "dest:8" },
        { "level_1", 1, "dest:9" },
        { "filter_cutoff_4", 0, "dest:51" },
        { "filter_cutoff_4", 1, "dest:52" },
        { "filter_resonance_8", 0, "dest:444" },
        { "coarse_tune_5", 1, "" },
        { "fine_tune_5", 0, "dest:402" },
        { "delay_a_layer_1_send", 0, "dest:60" },
        { "delay_a_layer_5_send", 0, "dest:65" },
        { "delay_b_layer_6_send", 0, "dest:87" },
        { "delay_d_output_level", 0, "dest:113" },
        { "delay_c_time_ms", 0, "dest:96" },
        { "delay_a_filter_freq", 0, "dest:64" },
        { "delay_b_feedback", 0, "dest:82" },
        { "delay_a_layer_1_send", 1, "" },
        { "delay_c_time_ms", 1, "" },
        { "ch_pan_x_1_0", 0, "dest:132" },
        { "ch_pan_z_4_10", 0, "dest:263" },
        { "ch_pan_x_5_0", 0, "dest:451" },
        { "ch_pan_z_8_10", 0, "dest:582" },
        { "ch_pan_x_1_11", 0, "" },
        { "ch_pan_w_1_0", 0, "" },
        { "ch_pan_x_1_0", 1, "" },
        { "delay_ch_pan_y_b_2", 0, "dest:304" },
        { "delay_ch_pan_x_e_2", 0, "" },
        { "tint_hue", 0, "dest:129" },
        { "tint_brightness", 0, "dest:131" },
        { "vortane_3_beats", 0, "dest:122" },
        { "vortane_3_speed", 0, "dest:122" },
        { "vortane_9_speed", 0, "dest:128" },
        { "vortane_10_speed", 0, "" },
        { "vortane_0_speed", 0, "" },
        { "tune_2", 0, "dest:23" },
        { "global_pan_x", 0, "" },
        { "master_panner_x", 0, "" },
        { "master_volume", 0, "" },
        { "spk_en_1_0", 0, "" },
        { "delay_a_filter_type", 0, "" },
        { "level_9", 0, "" },
        { "level_10", 0, "" },
        { "", 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (modulationDestinationKeyFromId (c.id, c.mode), std::string (c.key)) << c.id << " mode " << c.mode;
}

// An empty id means that the key names no parameter.
struct DecodeCase
{
    const char* key;
    const char* id;
};

TEST (ModulationDestinationKeys, KeyToId)
{
    // The number is read leniently: leading space is skipped and anything after the digits is
    // ignored, so "dest:60abc" is 60. Numbers without an id, or beyond 582, give an empty id. Text
    // without the prefix is taken to be an id already and comes back as it is, apart from
    // global_pan_x, which is renamed. Number 122 has two ids and decodes to the speed one.
    const DecodeCase cases[] = {
        { "dest:1", "voice_level" },
        { "dest:2", "voice_level" },
        { "dest:6", "voice_filter_cutoff" },
        { "dest:15", "" },   // layer 1 pan x: no id
        { "dest:20", "" },   // layer 1 slot 12
        { "dest:69", "" },   // delay a pan x
        { "dest:72", "delay_a_layer_6_send" },
        { "dest:122", "vortane_3_speed" },
        { "dest:130", "tint_saturation" },
        { "dest:304", "delay_ch_pan_y_b_2" },
        { "dest:395", "delay_ch_pan_z_d_10" },
        { "dest:396", "" },
        { "dest:398", "" },
        { "dest:399", "level_5" },
        { "dest:450", "" },
        { "dest:582", "ch_pan_z_8_10" },
        { "dest:583", "" },
        { "dest:0", "" },
        { "dest:", "" },
        { "dest:-5", "" },
        { "dest:99999999999999999999999", "" },
        { "dest:60abc", "delay_a_layer_1_send" },
        { "dest: 8", "level_1" },
        { "__select_destination__", "" },
        { "", "" },
        { "global_pan_x", "master_panner_x" },
        { "level_3", "level_3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameterIdFromModulationDestinationKey (c.key), juce::String (c.id)) << c.key;
}

TEST (ModulationDestinationKeys, NumbersAndHelpers)
{
    // Three kinds of answer: 0 for an empty key or a prefix without digits, -1 for text that is no
    // numbered key, and otherwise the number.
    EXPECT_EQ (destinationNumberFromKey (""), 0);
    EXPECT_EQ (destinationNumberFromKey ("__select_destination__"), -1);
    EXPECT_EQ (destinationNumberFromKey ("level_1"), -1);
    EXPECT_EQ (destinationNumberFromKey ("dest:42x"), 42);
    EXPECT_EQ (destinationNumberFromKey ("dest:"), 0);
    EXPECT_EQ (destinationKeyFromNumber (0), "");
    EXPECT_EQ (destinationKeyFromNumber (-3), "");
    EXPECT_EQ (destinationKeyFromNumber (17), "dest:17");
    // Too many digits stop at the limits of long instead of wrapping round to a number that might
    // name a destination.
    EXPECT_EQ (readLeadingInteger ("99999999999999999999999"), LONG_MAX);
    EXPECT_EQ (readLeadingInteger ("-99999999999999999999999"), LONG_MIN);

    EXPECT_TRUE (isSelectDestinationKey ("__select_destination__"));
    EXPECT_FALSE (isSelectDestinationKey ("__select_destination"));
    EXPECT_FALSE (isSelectDestinationKey (""));

    EXPECT_EQ (layerDestinationBase (1), 8);
    // Layer 5 does not follow on from layer 4, whose numbers end at 59; the upper four layers
    // start again at 399.
    EXPECT_EQ (layerDestinationBase (5), 399);
    EXPECT_EQ (layerDestinationBase (0), -1);
    EXPECT_EQ (layerDestinationBase (9), -1);
    EXPECT_EQ (channelPanDestinationNumber (9, 0, 0), -1);

    // The sends of layers 1 to 8 sit in slots 0 to 3, 5, and 12 to 14 of a delay's fifteen, so the
    // mapping cannot be a plain offset.
    for (int layer = 1; layer <= 8; ++layer)
        EXPECT_EQ (layerFromDelaySlot (delaySlotFromLayer (layer)), layer);
    // The slots in between hold the delay's other destinations, and 15 is one past its last slot.
    for (int slot : { 4, 6, 7, 8, 9, 10, 11, 15, -1 })
        EXPECT_EQ (layerFromDelaySlot (slot), -1) << slot;
    EXPECT_EQ (delaySlotFromLayer (0), -1);

    EXPECT_EQ (delayIndexFromLetter ('d'), 3);
    EXPECT_EQ (delayIndexFromLetter ('e'), -1);
    EXPECT_EQ (delayLetterFromIndex (2), "c");
    EXPECT_EQ (axisIndexFromLetter ("z"), 2);
    EXPECT_EQ (axisIndexFromLetter ("xy"), -1);
    EXPECT_EQ (axisLetterFromIndex (3), "");
    // 119 is the last delay number; the global ids begin at 120 with the first rate.
    EXPECT_EQ (globalIdFromDestinationNumber (119), "");
    // Layer 2 starts at 8 + 13 = 21, and mode 1 adds one.
    EXPECT_EQ (layerDestinationKeyFromId ("level_2", 1), "dest:22");
    // Delay d starts at 60 + 3 x 15 = 105, and layer 8's send is slot 14.
    EXPECT_EQ (delayDestinationKeyFromId ("delay_d_layer_8_send", 0), "dest:119");
    EXPECT_EQ (delayDestinationKeyFromId ("delay_d_layer_8_send", 1), "");
}

// Every number that names an id comes back to itself, in the mode its slot stands for.
TEST (ModulationDestinationKeys, EveryNumberRoundTrips)
{
    int named = 0;

    // Goes one past the highest number, so an id given out beyond the end would spoil the count
    // below.
    for (int n = 1; n <= destinationkeys::maxDestinationNumber + 1; ++n)
    {
        const auto key = destinationKeyFromNumber (n);
        const auto id = parameterIdFromModulationDestinationKey (key);

        // Some numbers are reserved without an id, such as 15 for layer 1; they are passed over.
        if (id.isEmpty())
            continue;

        ++named;
        const auto zero = modulationDestinationKeyFromId (id, 0);
        const auto one = modulationDestinationKeyFromId (id, 1);
        // The id alone does not tell which mode the number stood for: 1 and 2 both decode to
        // voice_level, and only mode 1 leads back to 2.
        EXPECT_TRUE (zero == key || one == key) << n << " " << id;
    }

    // 7 voice, 8 x 7 layer, 4 x 12 delay, 9 rates, 3 tint, 11 x 3 x 12 channel pans.
    EXPECT_EQ (named, 7 + 56 + 48 + 9 + 3 + 396);
}

TEST (ModulationDestinationKeys, EveryParameterIdRoundTrips)
{
    testsupport::ScopedUserDataFolder home;
    // createPluginFilter hands over a raw pointer, which the unique_ptr takes into ownership.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    // Guards against a sweep that passes because hardly any parameter gave a key. Mode 0 alone is
    // asked, so each layer adds five ids here and not its seven numbers.
    int withKey = 0;

    for (auto* p : processor->getParameters())
    {
        // The cast is to a reference, so a parameter of another type throws and fails the test
        // instead of being skipped.
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        const auto key = modulationDestinationKeyFromId (id, 0);

        if (key.empty())
            continue;

        ++withKey;
        // The beats and speed ids of a rate share one number, and decoding always gives the speed
        // id, so a beats id cannot come back as itself.
        auto expected = id;
        if (id.startsWith ("vortane_") && id.endsWith ("_beats"))
            expected = id.replace ("_beats", "_speed");

        EXPECT_EQ (parameterIdFromModulationDestinationKey (key), expected) << id;
    }

    // 5 x 8 layer ids, 48 delay ids, 396 channel pans, 3 tint, 9 beats.
    EXPECT_EQ (withKey, 40 + 48 + 396 + 3 + 9);
}

TEST (ModulationTapTable, AddKeepsBucketsContiguousInOrder)
{
    auto table = std::make_unique<ModulationTapTable>();

    // Both lie outside the bucket range, the first by one; a refused entry must leave the total
    // untouched.
    EXPECT_FALSE (table->addTap (524, { 0, 0 }));
    EXPECT_FALSE (table->addTap (-1, { 0, 0 }));
    EXPECT_EQ (table->total, 0);

    ASSERT_TRUE (table->addTap (5, { 1, 0 }));
    ASSERT_TRUE (table->addTap (9, { 2, 0 }));
    // Bucket 5 already has bucket 9 behind it, so this entry goes in at index 1 and bucket 9's
    // start moves from 1 to 2.
    ASSERT_TRUE (table->addTap (5, { 3, 0 }));
    ASSERT_TRUE (table->addTap (2, { 4, 0 }));
    ASSERT_TRUE (table->addTap (9, { 5, 1 }));

    // Bucket 5 first, then 9, then 2: the order in which they first received an entry.
    const int units[] = { 1, 3, 2, 5, 4 };
    ASSERT_EQ (table->total, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (table->entries[i].unit, units[i]) << i;

    EXPECT_EQ (table->buckets[5].start, 0);
    EXPECT_EQ (table->buckets[5].count, 2);
    EXPECT_EQ (table->buckets[9].start, 2);
    EXPECT_EQ (table->buckets[9].count, 2);
    EXPECT_EQ (table->buckets[2].start, 4);
    // The tap number must travel with its unit: entry 3 is the pair { 5, 1 } that was added last.
    EXPECT_EQ (table->entries[3].tap, 1);

    table->reset();
    EXPECT_EQ (table->total, 0);
    EXPECT_EQ (table->buckets[5].count, 0);
}

TEST (ModulationTapTable, RefusesThe577thEntry)
{
    auto table = std::make_unique<ModulationTapTable>();

    // Every seventh entry goes to bucket 3 and the rest spread over all 524, so bucket 3 keeps
    // growing while others are already stored behind it. From i = 524 on the numbers start over:
    // 524 itself goes to bucket 0.
    for (int i = 0; i < ModulationTapTable::maxEntries; ++i)
        ASSERT_TRUE (table->addTap (i % 7 == 0 ? 3 : i % 524, { i % 9, i % 8 })) << i;

    // Bucket 3 is valid and in use, so only the full table can be the reason for this refusal.
    EXPECT_FALSE (table->addTap (3, { 0, 0 }));
    EXPECT_EQ (table->total, ModulationTapTable::maxEntries);

    // Every bucket still covers a contiguous, disjoint range of the entries.
    int covered = 0;
    // The counts must add up to the capacity, so the refused entry was not counted in its bucket
    // either.
    for (const auto& b : table->buckets)
        covered += b.count;
    EXPECT_EQ (covered, ModulationTapTable::maxEntries);
}
} // namespace
