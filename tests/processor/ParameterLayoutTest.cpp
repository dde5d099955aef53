/*
 * Pins down the processor's full parameter list: ids, order, names, ranges, defaults and value
 * texts. A table of expected rows is compared with the parameters by position, so inserting or
 * moving one shows up as a mismatch in the rows after it. Other tests look parameters up by id to
 * check numbering limits, choice texts, the shape of ranges and the conversion between text and
 * value. All of them read a newly created processor that is never prepared or played.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace parameterlayouttest
{
class ParameterLayout : public testing::Test
{
protected:
    // Has to come before the processor, which is created while the members are being initialised
    // and must be destroyed before the folder.
    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };

    // Looks up by position in the host's order. The index must be within the list and the
    // parameter must be a ranged one, because the cast result is used without a check.
    juce::RangedAudioParameter& at (int index) const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
    }
};

enum Kind
{
    floatKind,
    boolKind,
    choiceKind,
    intKind
};

// Tells the kinds apart by their concrete class. Whatever is not a float, bool or choice parameter
// is reported as intKind, so that result is a fallback and not a check of its own.
Kind kindOf (juce::RangedAudioParameter& p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr) return floatKind;
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr) return boolKind;
    if (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr) return choiceKind;
    return intKind;
}

// The expected properties of one parameter. Each layer takes 65 positions, so layer 8 starts at 7
// * 65 = 455, and its pan X for channel 5 is at 455 + 18 + 3 * 5 = 488. Each delay takes 83
// positions from 597, so delay b starts at 680 and the tint parameters follow the fourth delay at
// 597 + 4 * 83 = 929.
struct Row
{
    // Position in the processor's parameter list, counted from 0.
    int index;
    const char* id;
    const char* name;
    Kind kind;
    // For a choice, end is the last index and not the number of choices; a bool runs from 0 to 1
    // in steps of 1. An interval of 0 means the value is continuous, and a skew of 1 means linear
    // travel.
    float start, end, interval, skew;
    float defaultValue; // in the parameter's own units
    // The version hint the parameter was created with, which is 0 or 1 in these rows.
    int version;
    const char* defaultText; // null: the framework's float text, not checked here
};

// One row per family (its first and last members, where numbering could slip).
const Row rows[] = {
    { 0, "level_1", "Level 1", floatKind, 0, 316, 0, 0.25f, 100, 1, nullptr },
    { 1, "coarse_tune_1", "Coarse Tuning 1", floatKind, -48, 48, 0, 1, 0, 1, "+0.0 st" },
    { 2, "fine_tune_1", "Fine Tune 1", floatKind, -50, 50, 0.01f, 1, 0, 1, "0.00" },
    { 3, "transpose_1", "Transpose 1", floatKind, -24, 24, 0.01f, 1, 0, 1, "0.00" },
    { 4, "length_1", "Length 1", floatKind, 0.25f, 4, 0, 0.4306766f, 1, 1, "1.00x" },
    { 5, "content_mode_1", "Layer Mode 1", choiceKind, 0, 1, 1, 1, 0, 1, "Blur" },
    { 6, "impact_start_position_1", "Start Position 1", floatKind, 0, 1, 0.0001f, 1, 0, 1, "0 %" },
    { 7, "blur_start_position_1", "Blur Start Position 1", floatKind, 0, 1, 0.0001f, 1, 0.5f, 1, "0.50000" },
    { 8, "filter_cutoff_1", "Filter Cutoff 1", floatKind, 20, 10000, 1, 0.3f, 10000, 1, "10000 Hz" },
    { 9, "filter_resonance_1", "Filter Resonance 1", floatKind, 0, 100, 0.1f, 1, 0, 1, "0%" },
    { 10, "filter_mode_1", "Filter Mode 1", choiceKind, 0, 3, 1, 1, 3, 1, "Ladder" },
    { 11, "filter_enabled_1", "Filter Enabled 1", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 12, "solo_1", "Solo 1", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 13, "mute_1", "Mute 1", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 14, "midi_mute_1", "MIDI Mute 1", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 15, "blur_trim_1", "Blur Trim 1", floatKind, -30, 30, 0.01f, 1, 0, 1, "0.0 dB" },
    { 16, "midi_note_1", "MIDI Note 1", intKind, -1, 127, 1, 1, -1, 0, "-1" },
    { 17, "layer_has_content_1", "Layer Has Content 1", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 18, "ch_pan_x_1_0", "Ch Pan X L1 Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 19, "ch_pan_y_1_0", "Ch Pan Y L1 Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 20, "ch_pan_z_1_0", "Ch Elevation L1 Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 53, "ch_pan_z_1_11", "Ch Elevation L1 Ch11", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 54, "spk_en_1_0", "L1 Spk 0 Enable", boolKind, 0, 1, 1, 1, 1, 1, "On" },
    { 64, "spk_en_1_10", "L1 Spk 10 Enable", boolKind, 0, 1, 1, 1, 1, 1, "On" },
    { 65, "level_2", "Level 2", floatKind, 0, 316, 0, 0.25f, 100, 1, nullptr },
    { 455 + 18 + 3 * 5, "ch_pan_x_8_5", "Ch Pan X L8 Ch5", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 519, "spk_en_8_10", "L8 Spk 10 Enable", boolKind, 0, 1, 1, 1, 1, 1, "On" },
    { 520, "master_tune", "Master Tune", floatKind, 0.9f, 1.1f, 0, 1, 1, 1, "+0 ct" },
    { 521, "master_transpose", "Master Transpose", intKind, -12, 12, 1, 1, 0, 1, "0" },
    { 522, "master_fine_tune", "Master Fine Tune", floatKind, -50, 50, 0.01f, 1, 0, 1, "0.00" },
    { 523, "master_volume", "Master Volume", floatKind, 0, 200, 0, 0.415f, 100, 1, "100%" },
    // Steps of 0.01 count from the minimum 0.125, so the default of 16 lies between two steps
    // and the host sees the step above it.
    { 524, "vortane_1_beats", "Vortane 1 Beats", floatKind, 0.125f, 128, 0.01f, 1, 16.005f, 1, "16.01" },
    { 525, "vortane_1_sync", "Vortane 1 Sync", boolKind, 0, 1, 1, 1, 0, 1, "Off" },
    { 526, "vortane_1_time", "Vortane 1 Time", floatKind, 0.01f, 300, 0.01f, 1, 8, 1, "8.00" },
    { 527, "vortane_1_scope", "Vortane 1 Scope", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 528, "vortane_1_trigger", "Vortane 1 Trigger", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 568, "vortane_9_trigger", "Vortane 9 Trigger", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 569, "standalone_bpm", "Standalone BPM", floatKind, 1, 999.9f, 0.01f, 1, 120, 1, "120.00" },
    { 570, "engine_quality", "Engine Quality", choiceKind, 0, 2, 1, 1, 1, 1, "Medium" },
    { 571, "surround_standard", "Surround Standard", choiceKind, 0, 1, 1, 1, 0, 1, "ITU" },
    { 572, "master_panner_x", "Pan X", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 573, "master_panner_y", "Pan Y", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 574, "master_panner_z", "Elevation", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 575, "master_panner_extent_x", "Width", floatKind, 0, 100, 0.01f, 1, 100, 1, "100.00" },
    { 576, "master_panner_extent_y", "Depth", floatKind, 0, 100, 0.01f, 1, 100, 1, "100.00" },
    { 577, "master_panner_extent_z", "Height", floatKind, 0, 100, 0.01f, 1, 100, 1, "100.00" },
    { 578, "polyphony", "Polyphony", choiceKind, 0, 15, 1, 1, 0, 1, "1" },
    { 579, "record_fade_ms", "Record Fade In/Out", floatKind, 3, 2000, 0, 0.2291666f, 3, 1, "3 ms" },
    { 580, "app_theme", "Application Theme", choiceKind, 0, 4, 1, 1, 1, 1, "Neumorphic Dark" },
    { 581, "midi_channel_1", "MIDI Channel 1", boolKind, 0, 1, 1, 1, 1, 0, "On" },
    { 596, "midi_channel_16", "MIDI Channel 16", boolKind, 0, 1, 1, 1, 1, 0, "On" },
    { 597, "delay_a_layer_1_send", "Delay A Layer 1 Send", floatKind, 0, 4, 0, 0.2075f, 0, 1, "-inf dB" },
    { 598, "delay_a_layer_1_post_filter", "Delay A Layer 1 Post Filter", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 613, "delay_a_filter_freq", "Delay A Filter Freq", floatKind, 20, 20000, 1, 0.3f, 7000, 1, "7000 Hz" },
    { 614, "delay_a_filter_type", "Delay A Filter Type", choiceKind, 0, 1, 1, 1, 0, 1, "Lowpass" },
    { 615, "delay_a_filter_enabled", "Delay A Filter Enabled", boolKind, 0, 1, 1, 1, 1, 0, "On" },
    { 616, "delay_a_sync", "Delay A Sync", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 617, "delay_a_sync_division", "Delay A Sync Division", choiceKind, 0, 5, 1, 1, 2, 1, "1/4" },
    { 618, "delay_a_note_dotted", "Delay A Note Dotted", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 619, "delay_a_note_triplet", "Delay A Note Triplet", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 620, "delay_a_time_ms", "Delay A Time", floatKind, 1, 3000, 0.1f, 0.4f, 500, 1, "500.0 ms" },
    { 621, "delay_a_send_a", "Delay A Send A", floatKind, 0, 4, 0, 0.2075f, 0, 1, "-inf dB" },
    { 622, "delay_a_send_a_post_filter", "Delay A Send A Post Filter", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 628, "delay_a_send_d_post_filter", "Delay A Send D Post Filter", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 629, "delay_a_feedback", "Delay A Feedback", floatKind, 0, 120, 0.01f, 1, 50, 1, "50.00" },
    { 630, "delay_a_output_level", "Delay A Output Level", floatKind, 0, 4, 0, 0.2075f, 1, 1, "0.0 dB" },
    { 631, "delay_a_mute", "Delay A Mute", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 632, "delay_a_solo", "Delay A Solo", boolKind, 0, 1, 1, 1, 0, 0, "Off" },
    { 633, "delay_spk_en_a_0", "Delay A Spk 0 Enable", boolKind, 0, 1, 1, 1, 1, 1, "On" },
    { 644, "delay_ch_pan_x_a_0", "Delay A Ch Pan X Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 645, "delay_ch_pan_y_a_0", "Delay A Ch Pan Y Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 646, "delay_ch_pan_z_a_0", "Delay A Ch Elevation Ch0", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 680, "delay_b_layer_1_send", "Delay B Layer 1 Send", floatKind, 0, 4, 0, 0.2075f, 0, 1, "-inf dB" },
    { 680 + 23, "delay_b_time_ms", "Delay B Time", floatKind, 1, 3000, 0.1f, 0.4f, 500, 1, "500.0 ms" },
    { 680 + 39, "delay_spk_en_b_3", "Delay B Spk 3 Enable", boolKind, 0, 1, 1, 1, 1, 1, "On" },
    { 928, "delay_ch_pan_z_d_11", "Delay D Ch Elevation Ch11", floatKind, -1, 1, 0.01f, 1, 0, 1, "0.00" },
    { 929, "tint_hue", "Tint Hue", floatKind, 0, 1, 0, 1, 0, 1, "0.0000000" },
    { 930, "tint_saturation", "Tint Saturation", floatKind, 0, 1, 0, 1, 0, 1, "0.0000000" },
    { 931, "tint_brightness", "Tint Brightness", floatKind, 0, 1, 0, 1, 0.5f, 1, "0.5000000" },
    { 932, "tint_enabled", "Tint Enabled", boolKind, 0, 1, 1, 1, 0, 1, "Off" },
};

TEST_F (ParameterLayout, HoldsNineHundredThirtyThreeUniqueIds)
{
    const auto& all = processor->getParameters();
    // Stops the test on a wrong count. The total agrees with the table, whose last row is at index
    // 932.
    ASSERT_EQ (all.size(), 933);

    std::set<juce::String> ids;
    for (auto* p : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Ends the test here on a parameter of another type, since the pointer is used right
        // below.
        ASSERT_NE (ranged, nullptr);
        // insert reports false when the id is already in the set, so a duplicate is named at its
        // second appearance.
        EXPECT_TRUE (ids.insert (ranged->getParameterID()).second) << ranged->getParameterID();

        // Shared attributes of every parameter.
        EXPECT_TRUE (ranged->getLabel().isEmpty()) << ranged->getParameterID();
        // A parameter that needs its own label, category or automation setting would have to be
        // exempted from these checks.
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_FALSE (ranged->getNormalisableRange().symmetricSkew);
    }
}

TEST_F (ParameterLayout, FamiliesHaveTheirIndexNameKindRangeDefaultAndVersion)
{
    for (const auto& row : rows)
    {
        // Adds the row's id to each failure message below, as most of the checks do not print it
        // themselves.
        SCOPED_TRACE (row.id);
        auto& p = at (row.index);
        const auto& range = p.getNormalisableRange();

        EXPECT_EQ (p.getParameterID(), juce::String (row.id));
        // 1024 is the maximum text length asked for, long enough that no name is shortened.
        EXPECT_EQ (p.getName (1024), juce::String (row.name));
        EXPECT_EQ (kindOf (p), row.kind);
        EXPECT_EQ (p.getVersionHint(), row.version);
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The skew is compared with a tolerance because it is derived from a centre value and
        // stands rounded in the table.
        EXPECT_NEAR (range.skew, row.skew, 1.0e-4f);
        // The default is stored normalised, so it is converted back to the parameter's units and
        // snapped to a step on the way. For vortane_1_beats, 16 lies 1587.5 steps of 0.01 above
        // 0.125, and step 1588 gives 16.005.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue);
        // A new processor must also start out at its defaults, not merely declare them.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), row.defaultValue);
        if (row.defaultText != nullptr)
            EXPECT_EQ (p.getText (p.getDefaultValue(), 1024), juce::String (row.defaultText));
    }
}

TEST_F (ParameterLayout, NumberingStartsAtZeroForChannelsAndSpeakersOnly)
{
    // The cast is needed because the concrete class has its own getParameters, which returns an
    // object that finds parameters by id, whereas the base class returns the plain list used by
    // at().
    auto& tree = dynamic_cast<CorvaneAudioProcessor&> (*processor).getParameters();

    // These sit at the edges of their families: 12 pan channels numbered 0 to 11, 11 speakers
    // numbered 0 to 10, nine vortane units, 16 MIDI channels and delays up to d.
    for (auto* id : { "ch_pan_x_1_0", "ch_pan_x_1_11", "spk_en_1_10", "vortane_9_time", "midi_channel_16",
                      "delay_spk_en_d_10", "delay_ch_pan_y_d_11", "delay_d_send_d" })
        EXPECT_NE (tree.getParameter (id), nullptr) << id;

    // One step past each edge must find nothing. pan_x_1 is no parameter either, although the id
    // parser has an index for it.
    for (auto* id : { "ch_pan_x_1_12", "spk_en_1_11", "level_0", "level_9", "vortane_0_time", "vortane_10_time",
                      "midi_channel_0", "midi_channel_17", "delay_e_time_ms", "delay_spk_en_a_11", "pan_x_1" })
        EXPECT_EQ (tree.getParameter (id), nullptr) << id;
}

// The order matters because a choice is set and read by its index: 4 selects 1/16 as a sync
// division, and a text inserted earlier in the list would shift its meaning.
TEST_F (ParameterLayout, ChoicesListTheirTextsInOrder)
{
    auto& tree = dynamic_cast<CorvaneAudioProcessor&> (*processor).getParameters();
    // Returns a copy of the list. The casts are to references, so an id that belongs to another
    // kind of parameter raises an exception instead of passing unnoticed.
    auto choices = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (*tree.getParameter (id)).choices; };

    EXPECT_EQ (choices ("filter_mode_4"), juce::StringArray ({ "Lowpass", "Bandpass", "Highpass", "Ladder" }));
    EXPECT_EQ (choices ("content_mode_8"), juce::StringArray ({ "Blur", "Impact" }));
    EXPECT_EQ (choices ("delay_c_sync_division"), juce::StringArray ({ "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }));
    EXPECT_EQ (choices ("delay_d_filter_type"), juce::StringArray ({ "Lowpass", "Highpass" }));
    EXPECT_EQ (choices ("app_theme"), juce::StringArray ({ "Neumorphic Light", "Neumorphic Dark", "Accessible Light",
                                                          "Accessible Dark", "Accessible Wasp" }));

    const auto voices = choices ("polyphony");
    ASSERT_EQ (voices.size(), 16);
    // The index is one less than the number of voices, so index 0 is a single voice and index 15
    // is 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (voices[i], juce::String (i + 1));
}

TEST_F (ParameterLayout, FloatsSnapToTheirStepAndSendsShareOneRange)
{
    auto& tree = dynamic_cast<CorvaneAudioProcessor&> (*processor).getParameters();
    auto& pan = *tree.getParameter ("ch_pan_x_3_4");
    // Converting to the normalised range and back snaps to the step of 0.01: 0.004 falls to 0, and
    // 0.337 rises to 0.34.
    EXPECT_FLOAT_EQ (pan.convertFrom0to1 (pan.convertTo0to1 (0.004f)), 0.0f);
    EXPECT_FLOAT_EQ (pan.convertFrom0to1 (pan.convertTo0to1 (0.337f)), 0.34f);

    // The centre values sit at mid-travel.
    EXPECT_NEAR (tree.getParameter ("level_1")->convertFrom0to1 (0.5f), 19.75f, 1.0e-3f);
    // The skew 0.4306766 is ln 0.5 / ln 0.2, because length 1 lies a fifth of the way from 0.25 to
    // 4. Half travel therefore gives 0.25 + 3.75 * 0.2 = 1.
    EXPECT_NEAR (tree.getParameter ("length_1")->convertFrom0to1 (0.5f), 1.0f, 1.0e-5f);
    // In the same way 100 ms lies at half travel of a range from 3 to 2000 ms, which leaves most
    // of the travel to short fades.
    EXPECT_NEAR (tree.getParameter ("record_fade_ms")->convertFrom0to1 (0.5f), 100.0f, 1.0e-3f);

    // A layer send, a send between delays and an output level stand in for the three uses of the
    // gain range from 0 to 4.
    for (auto* id : { "delay_a_layer_1_send", "delay_b_send_c", "delay_d_output_level" })
    {
        auto* p = tree.getParameter (id);
        // Half travel is a gain of 0.1416, about -17 dB, so the upper half covers the 29 dB up to
        // the top.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), 0.1416f, 1.0e-5f) << id;
        // At full travel the gain is 4, and 20 * log10 (4) = 12.04 is shown with one decimal.
        EXPECT_EQ (p->getText (1.0f, 1024), "12.0 dB") << id;
    }
}

// Goes from text to normalised value and back, so the parser and the formatter of each family must
// agree in unit, spacing and number of decimals.
TEST_F (ParameterLayout, ValueTextsRoundTripThroughTheParameters)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value; // own units
    };

    // Some texts use another unit than the value: 50 % stands for 0.5, 0.0 dB for a gain of 1, and
    // 1.50 s for 1500 because long fades are shown in seconds while short ones stay in ms.
    const Case cases[] = {
        { "coarse_tune_2", "-12.0 st", -12.0f }, { "length_3", "2.00x", 2.0f },
        { "impact_start_position_4", "50 %", 0.5f }, { "blur_start_position_5", "0.25000", 0.25f },
        { "filter_cutoff_6", "440 Hz", 440.0f }, { "filter_resonance_7", "50%", 50.0f },
        { "blur_trim_8", "-3.0 dB", -3.0f }, { "master_volume", "50%", 50.0f },
        { "record_fade_ms", "1.50 s", 1500.0f }, { "delay_c_time_ms", "250.0 ms", 250.0f },
        { "delay_b_filter_freq", "1000 Hz", 1000.0f }, { "delay_a_send_b", "0.0 dB", 1.0f },
    };

    auto& tree = dynamic_cast<CorvaneAudioProcessor&> (*processor).getParameters();

    for (const auto& c : cases)
    {
        auto& p = *tree.getParameter (c.id);
        // getValueForText returns a value between 0 and 1, which has to be converted before it can
        // be compared in the parameter's own units.
        const float normalised = p.getValueForText (c.text);
        // The tolerance scales with the value, 0.15 for 1500 and 0.0001 for 1. A case with value 0
        // would have no tolerance at all.
        EXPECT_NEAR (p.convertFrom0to1 (normalised), c.value, std::abs (c.value) * 1.0e-4f) << c.id;
        // Formatting the parsed value must give back exactly the text that went in, so each case
        // has to be written the way the parameter itself prints it.
        EXPECT_EQ (p.getText (normalised, 1024), juce::String (c.text)) << c.id;
    }
}
} // namespace
