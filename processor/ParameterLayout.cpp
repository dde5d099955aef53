/*
 * Builds the plug-in's parameters from tables of rows and hands them over as one JUCE layout. A
 * helper such as ranged, toggle or choice packs a row's range, default and text style into a
 * Definition, and add turns that Definition plus an id and a name into the matching JUCE parameter
 * object. The group functions loop over layers, units and delays, append to one shared list and
 * put ids together from prefixes, numbers and letters. A parameter's place therefore depends on
 * the order of the group calls, of the loops and of the table rows, so a new row in the middle
 * moves what follows it.
 */
#include "processor/ParameterLayout.h"

#include "params/ParameterIds.h"
#include "params/ParameterValueTexts.h"

#include <memory>
#include <vector>

namespace
{
using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** Which value-text pair a float parameter shows its units with. */
enum class Texts
{
    // Leaves the conversion to and from text to JUCE; attributesFor returns plain default
    // attributes for it.
    frameworkDefault,
    semitones,
    ratio,
    unitPercent,
    position,
    hertz,
    truncatedPercent,
    decibels,
    cents,
    roundedPercent,
    fadeTime,
    gainDecibels,
    milliseconds
};

// The first function of a pair formats the plain value for display, and the second turns typed
// text back into a plain value, which JUCE then normalises. The two have to agree on the unit: the
// ratio shown in cents, for example, must be read back from cents to a ratio.
juce::AudioParameterFloatAttributes attributesFor (Texts texts)
{
    using namespace valuetext;
    using ToText = juce::String (*) (float, int);
    using FromText = float (*) (const juce::String&);

    // Taking plain function pointers fixes both signatures, so a valuetext function of another
    // shape fails to compile here.
    auto pair = [] (ToText toText, FromText fromText)
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (toText)
            .withValueFromStringFunction (fromText);
    };

    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new Texts entry that was not given a pair.
    switch (texts)
    {
        case Texts::semitones:        return pair (semitonesToText, textToSemitones);
        case Texts::ratio:            return pair (ratioToText, textToRatio);
        case Texts::unitPercent:      return pair (unitToPercentText, percentTextToUnit);
        case Texts::position:         return pair (positionToText, textToNumber);
        case Texts::hertz:            return pair (hertzToText, textToNumber);
        case Texts::truncatedPercent: return pair (truncatedPercentToText, percentTextToNumber);
        case Texts::decibels:         return pair (decibelsToText, decibelTextToNumber);
        case Texts::cents:            return pair (ratioToCentsText, centsTextToRatio);
        case Texts::roundedPercent:   return pair (roundedPercentToText, percentTextToNumber);
        case Texts::fadeTime:         return pair (fadeTimeToText, fadeTextToMilliseconds);
        case Texts::gainDecibels:     return pair (gainToDecibelText, decibelTextToGain);
        case Texts::milliseconds:     return pair (millisecondsToText, textToNumber);
        case Texts::frameworkDefault: break;
    }

    return {};
}

/** One row of the parameter table, without its id and name. */
struct Definition
{
    // Decides which JUCE class add creates and which of the fields below it reads.
    enum class Kind { rangedFloat, minMaxFloat, boolean, choice, integer };

    // The helper functions fill this struct by position, so reordering the fields means changing
    // each of their return lines.
    Kind kind;
    juce::NormalisableRange<float> range {}; // rangedFloat; minMaxFloat and integer use start and end
    float defaultValue = 0.0f;               // units, bool as 0 or 1, or the choice index
    // Read for rangedFloat alone; add ignores it for the other kinds.
    Texts texts = Texts::frameworkDefault;
    // Becomes the version hint of the juce::ParameterID, which JUCE uses when it orders Audio Unit
    // parameters.
    int version = 1;
    // Read for choice alone, and last so that the other helpers can leave it out.
    juce::StringArray choices {};
};

// An interval of 0 means no snapping, and a skew of 1 is linear. A skew below 1 gives the low end
// more travel: from 20 to 10000 with skew 0.3, mid-travel is 20 + 9980 * 0.5^(1/0.3), about 1010.
juce::NormalisableRange<float> skewed (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew };
}

// The skew that puts `centre` at mid-travel.
juce::NormalisableRange<float> centred (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end, 0.0f);
    // JUCE computes log(0.5) / log((centre - start) / (end - start)), so the centre must lie
    // strictly between the ends. For 0 to 316 with centre 19.75 the proportion is 0.0625 and the
    // skew 0.25, which puts the value 100 at about 75 % of the travel.
    range.setSkewForCentre (centre);
    return range;
}

// Use this rather than minMax when a float needs a skew, a chosen interval or its own value text,
// since add passes those on for this kind only.
Definition ranged (juce::NormalisableRange<float> range, float def, Texts texts = Texts::frameworkDefault,
                   int version = 1)
{
    return { Definition::Kind::rangedFloat, range, def, texts, version };
}

// Only the two ends reach the parameter; JUCE's constructor for a bare minimum and maximum settles
// the rest of the range.
Definition minMax (float start, float end, float def)
{
    return { Definition::Kind::minMaxFloat, { start, end }, def, Texts::frameworkDefault, 1 };
}

// The version has no default here, so each caller has to state it; the rows use both 0 and 1.
Definition toggle (bool def, int version)
{
    return { Definition::Kind::boolean, {}, def ? 1.0f : 0.0f, Texts::frameworkDefault, version };
}

// The default is an index into the list, not a value. Stored values are indices too, so inserting
// or reordering entries changes what an already saved number selects; append new ones at the end.
Definition choice (juce::StringArray choices, int def)
{
    return { Definition::Kind::choice, {}, (float) def, Texts::frameworkDefault, 1, std::move (choices) };
}

// The limits pass through float and are cast back in add. That is exact for whole numbers of this
// size, so -1 and 127 come back unchanged.
Definition integer (int min, int max, int def, int version)
{
    return { Definition::Kind::integer, { (float) min, (float) max }, (float) def, Texts::frameworkDefault, version };
}

// Appends one parameter, which the list then owns. Ids must be unique over all groups, because the
// value tree state and the saved state find parameters by id.
void add (Parameters& list, const juce::String& id, const juce::String& name, const Definition& d)
{
    const juce::ParameterID pid { id, d.version };
    using Kind = Definition::Kind;

    switch (d.kind)
    {
        case Kind::rangedFloat:
            list.push_back (std::make_unique<juce::AudioParameterFloat> (pid, name, d.range, d.defaultValue,
                                                                          attributesFor (d.texts)));
            break;
        case Kind::minMaxFloat:
            // Passes the ends rather than the range object, which selects the other
            // AudioParameterFloat constructor.
            list.push_back (std::make_unique<juce::AudioParameterFloat> (pid, name, d.range.start, d.range.end,
                                                                          d.defaultValue));
            break;
        case Kind::boolean:
            list.push_back (std::make_unique<juce::AudioParameterBool> (pid, name, d.defaultValue != 0.0f));
            break;
        case Kind::choice:
            // The default index must lie within the choices; for the layer filter modes, 3 selects
            // "Ladder".
            list.push_back (std::make_unique<juce::AudioParameterChoice> (pid, name, d.choices, (int) d.defaultValue));
            break;
        case Kind::integer:
            list.push_back (std::make_unique<juce::AudioParameterInt> (pid, name, (int) d.range.start,
                                                                        (int) d.range.end, (int) d.defaultValue));
            break;
    }
}

// A table row from which loops make one parameter per layer, unit or delay. In addGlobals the rows
// stand for single parameters and hold the complete id and name.
struct Family
{
    const char* id;   // prefix or suffix of the id
    const char* name; // the matching part of the display name
    Definition definition;
};

// For display names only; ids keep the delay letter exactly as delayLetters spells it, so saved
// ids do not depend on this conversion.
juce::String upper (const char* letter) { return juce::String (letter).toUpperCase(); }

//==============================================================================
void addLayers (Parameters& list)
{
    // These are prefixes that end in "_" or a space, and the layer number follows: "level_" and 1
    // give "level_1", shown as "Level 1".
    const Family families[] = {
        { "level_", "Level ", ranged (centred (0.0f, 316.0f, 19.75f), 100.0f) },
        { "coarse_tune_", "Coarse Tuning ", ranged (skewed (-48.0f, 48.0f, 0.0f, 1.0f), 0.0f, Texts::semitones) },
        { "fine_tune_", "Fine Tune ", minMax (-50.0f, 50.0f, 0.0f) },
        { "transpose_", "Transpose ", minMax (-24.0f, 24.0f, 0.0f) },
        { "length_", "Length ", ranged (centred (0.25f, 4.0f, 1.0f), 1.0f, Texts::ratio) },
        { "content_mode_", "Layer Mode ", choice ({ "Blur", "Impact" }, 0) },
        { "impact_start_position_", "Start Position ",
          ranged (skewed (0.0f, 1.0f, 0.0001f, 1.0f), 0.0f, Texts::unitPercent) },
        { "blur_start_position_", "Blur Start Position ",
          ranged (skewed (0.0f, 1.0f, 0.0001f, 1.0f), 0.5f, Texts::position) },
        { "filter_cutoff_", "Filter Cutoff ", ranged (skewed (20.0f, 10000.0f, 1.0f, 0.3f), 10000.0f, Texts::hertz) },
        { "filter_resonance_", "Filter Resonance ",
          ranged (skewed (0.0f, 100.0f, 0.1f, 1.0f), 0.0f, Texts::truncatedPercent) },
        { "filter_mode_", "Filter Mode ", choice ({ "Lowpass", "Bandpass", "Highpass", "Ladder" }, 3) },
        { "filter_enabled_", "Filter Enabled ", toggle (false, 0) },
        { "solo_", "Solo ", toggle (false, 0) },
        { "mute_", "Mute ", toggle (false, 0) },
        { "midi_mute_", "MIDI Mute ", toggle (false, 0) },
        { "blur_trim_", "Blur Trim ", ranged (skewed (-30.0f, 30.0f, 0.01f, 1.0f), 0.0f, Texts::decibels) },
        { "midi_note_", "MIDI Note ", integer (-1, 127, -1, 0) },
        { "layer_has_content_", "Layer Has Content ", toggle (false, 0) },
    };

    // Shared by the three axes below, so a change of range or default reaches x, y and elevation
    // of each layer channel together.
    const auto pan = minMax (-1.0f, 1.0f, 0.0f);
    const auto speakerEnable = toggle (true, 1);

    // The layer loop is outermost, so one layer's parameters are complete before the next layer's
    // begin. A row added to the table moves the parameters of the later layers and of the groups
    // after them.
    for (int n = 1; n <= parameterids::numLayers; ++n)
    {
        const juce::String layer (n);

        for (const auto& f : families)
            add (list, f.id + layer, f.name + layer, f.definition);

        // Layers count from 1 but channels and speakers from 0, so the first id is "ch_pan_x_1_0",
        // shown as "Ch Pan X L1 Ch0".
        for (int c = 0; c < parameterids::numChannels; ++c)
        {
            const auto where = layer + "_" + juce::String (c);
            const auto label = "L" + layer + " Ch" + juce::String (c);
            add (list, "ch_pan_x_" + where, "Ch Pan X " + label, pan);
            add (list, "ch_pan_y_" + where, "Ch Pan Y " + label, pan);
            add (list, "ch_pan_z_" + where, "Ch Elevation " + label, pan);
        }

        for (int s = 0; s < parameterids::numSpeakers; ++s)
            add (list, "spk_en_" + layer + "_" + juce::String (s), "L" + layer + " Spk " + juce::String (s) + " Enable",
                 speakerEnable);
    }
}

void addMasterAndVortane (Parameters& list)
{
    // The value is a tuning ratio shown in cents. As 1.0 is the exact middle of 0.9 to 1.1, the
    // computed skew is 1 and the travel is linear.
    add (list, "master_tune", "Master Tune", ranged (centred (0.9f, 1.1f, 1.0f), 1.0f, Texts::cents));
    add (list, "master_transpose", "Master Transpose", integer (-12, 12, 0, 1));
    add (list, "master_fine_tune", "Master Fine Tune", minMax (-50.0f, 50.0f, 0.0f));
    // With skew 0.415 the default 100 sits at 0.5^0.415, about 75 % of the travel, which leaves
    // the top quarter for 100 to 200.
    add (list, "master_volume", "Master Volume",
         ranged (skewed (0.0f, 200.0f, 0.0f, 0.415f), 100.0f, Texts::roundedPercent));

    // These rows are suffixes, with the separator in front, because the unit number comes before
    // them: "vortane_1" and "_beats" give "vortane_1_beats".
    const Family families[] = {
        { "_beats", " Beats", minMax (0.125f, 128.0f, 16.0f) },
        { "_sync", " Sync", toggle (false, 1) },
        { "_time", " Time", minMax (0.01f, 300.0f, 8.0f) },
        { "_scope", " Scope", toggle (false, 0) },
        { "_trigger", " Trigger", toggle (false, 0) },
    };

    for (int v = 1; v <= parameterids::numVortaneUnits; ++v)
        for (const auto& f : families)
            add (list, "vortane_" + juce::String (v) + f.id, "Vortane " + juce::String (v) + f.name, f.definition);
}

void addGlobals (Parameters& list)
{
    // The entries run from "1" to "16", so the stored index is one less than the number shown: the
    // default index 0 means "1", and index 15 means "16".
    juce::StringArray voices;
    for (int i = 1; i <= 16; ++i)
        voices.add (juce::String (i));

    // The defaults of choice rows are indices: quality 1 is "Medium" and theme 1 is "Neumorphic
    // Dark".
    const Family globals[] = {
        { "standalone_bpm", "Standalone BPM", minMax (1.0f, 999.9f, 120.0f) },
        { "engine_quality", "Engine Quality", choice ({ "Low", "Medium", "High" }, 1) },
        { "surround_standard", "Surround Standard", choice ({ "ITU", "SMPTE" }, 0) },
        { "master_panner_x", "Pan X", minMax (-1.0f, 1.0f, 0.0f) },
        { "master_panner_y", "Pan Y", minMax (-1.0f, 1.0f, 0.0f) },
        { "master_panner_z", "Elevation", minMax (-1.0f, 1.0f, 0.0f) },
        { "master_panner_extent_x", "Width", minMax (0.0f, 100.0f, 100.0f) },
        { "master_panner_extent_y", "Depth", minMax (0.0f, 100.0f, 100.0f) },
        { "master_panner_extent_z", "Height", minMax (0.0f, 100.0f, 100.0f) },
        { "polyphony", "Polyphony", choice (voices, 0) },
        { "record_fade_ms", "Record Fade In/Out", ranged (centred (3.0f, 2000.0f, 100.0f), 3.0f, Texts::fadeTime) },
        { "app_theme", "Application Theme",
          choice ({ "Neumorphic Light", "Neumorphic Dark", "Accessible Light", "Accessible Dark",
                    "Accessible Wasp" },
                  1) },
    };

    for (const auto& f : globals)
        add (list, f.id, f.name, f.definition);

    // Channels are numbered from 1 in the id and in the name, and each starts switched on.
    for (int m = 1; m <= parameterids::numMidiChannels; ++m)
        add (list, "midi_channel_" + juce::String (m), "MIDI Channel " + juce::String (m), toggle (true, 0));
}

void addDelays (Parameters& list)
{
    // Layer sends, inter-delay sends and output levels share one range: linear gain 0 to 4
    // (about +12 dB) with 0.1416 at mid-travel.
    const auto sendRange = centred (0.0f, 4.0f, 0.1416f);
    // Sends start at gain 0, so nothing is routed into a delay until a send is raised.
    const auto send = ranged (sendRange, 0.0f, Texts::gainDecibels);
    const auto postFilter = toggle (false, 0);

    // The default division, index 2, is "1/4". Skew 0.3 puts about 2000 Hz at mid-travel of the
    // filter, and skew 0.4 puts about 531 ms at mid-travel of the time.
    const Family filterAndTime[] = {
        { "filter_freq", "Filter Freq", ranged (skewed (20.0f, 20000.0f, 1.0f, 0.3f), 7000.0f, Texts::hertz) },
        { "filter_type", "Filter Type", choice ({ "Lowpass", "Highpass" }, 0) },
        { "filter_enabled", "Filter Enabled", toggle (true, 0) },
        { "sync", "Sync", toggle (false, 0) },
        { "sync_division", "Sync Division", choice ({ "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 2) },
        { "note_dotted", "Note Dotted", toggle (false, 0) },
        { "note_triplet", "Note Triplet", toggle (false, 0) },
        { "time_ms", "Time", ranged (skewed (1.0f, 3000.0f, 0.1f, 0.4f), 500.0f, Texts::milliseconds) },
    };

    // The output level uses the range of the sends but starts at gain 1, which is 0 dB and lies at
    // (1/4)^0.2075, about 75 % of the travel.
    const Family output[] = {
        { "feedback", "Feedback", minMax (0.0f, 120.0f, 50.0f) },
        { "output_level", "Output Level", ranged (sendRange, 1.0f, Texts::gainDecibels) },
        { "mute", "Mute", toggle (false, 0) },
        { "solo", "Solo", toggle (false, 0) },
    };

    const auto pan = minMax (-1.0f, 1.0f, 0.0f);
    const auto speakerEnable = toggle (true, 1);

    for (auto* d : delayLetters)
    {
        // Serves the ids that continue after the letter. The speaker and channel ids below put the
        // letter behind a longer prefix instead and cannot be built from it.
        const auto id = "delay_" + juce::String (d) + "_";
        const auto name = "Delay " + upper (d) + " ";

        for (int n = 1; n <= parameterids::numLayers; ++n)
        {
            const juce::String layer (n);
            add (list, id + "layer_" + layer + "_send", name + "Layer " + layer + " Send", send);
            add (list, id + "layer_" + layer + "_post_filter", name + "Layer " + layer + " Post Filter", postFilter);
        }

        for (const auto& f : filterAndTime)
            add (list, id + f.id, name + f.name, f.definition);

        // The inner loop does not skip the outer letter, so each delay also gets a send to itself.
        for (auto* e : delayLetters)
        {
            add (list, id + "send_" + e, name + "Send " + upper (e), send);
            add (list, id + "send_" + e + "_post_filter", name + "Send " + upper (e) + " Post Filter", postFilter);
        }

        for (const auto& f : output)
            add (list, id + f.id, name + f.name, f.definition);

        // The id has the form "delay_spk_en_", letter, "_", speaker number, whereas the display
        // name still starts with the delay's common name.
        for (int s = 0; s < parameterids::numSpeakers; ++s)
            add (list, "delay_spk_en_" + juce::String (d) + "_" + juce::String (s),
                 name + "Spk " + juce::String (s) + " Enable", speakerEnable);

        for (int c = 0; c < parameterids::numChannels; ++c)
        {
            const auto where = juce::String (d) + "_" + juce::String (c);
            const auto channel = " Ch" + juce::String (c);
            add (list, "delay_ch_pan_x_" + where, name + "Ch Pan X" + channel, pan);
            add (list, "delay_ch_pan_y_" + where, name + "Ch Pan Y" + channel, pan);
            add (list, "delay_ch_pan_z_" + where, name + "Ch Elevation" + channel, pan);
        }
    }
}

void addTint (Parameters& list)
{
    // Linear from 0 to 1 without steps. The three rows name no text style, so JUCE formats their
    // values.
    const auto unit = skewed (0.0f, 1.0f, 0.0f, 1.0f);
    add (list, "tint_hue", "Tint Hue", ranged (unit, 0.0f));
    add (list, "tint_saturation", "Tint Saturation", ranged (unit, 0.0f));
    add (list, "tint_brightness", "Tint Brightness", ranged (unit, 0.5f));
    add (list, "tint_enabled", "Tint Enabled", toggle (false, 1));
}
} // namespace

// The group functions share one list, and their call order fixes the positions of whole groups.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Parameters list;
    // Only saves reallocations while the list grows; a different number of parameters still works.
    list.reserve (933);

    addLayers (list);
    addMasterAndVortane (list);
    addGlobals (list);
    addDelays (list);
    addTint (list);

    // The layout moves the pointers out of the range, so ownership passes to it and the list is
    // left with empty pointers. The list must not be const for this.
    return { list.begin(), list.end() };
}
