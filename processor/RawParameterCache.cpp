/*
 * Resolves parameter ids to the tree's live value pointers once, so that later readers can load a
 * value without building or searching for a string. One pass over layers, Vortane units, panners,
 * channels and delays builds each id from its array position and stores the pointer at that
 * position. Where modulation needs it, the parameter's index is stored in a parallel array at the
 * same position. The tree owns the values, so it must hold its parameters before the pass runs and
 * must outlive the cache.
 */
#include "processor/RawParameterCache.h"

#include "params/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const char* const axes[] = { "x", "y", "z" };
// Row order matters: the first three follow the order of axes, so an axis number also picks its
// position id here, while the extents sit at axis + 3.
const char* const pannerIds[] = { "master_panner_x",        "master_panner_y",        "master_panner_z",
                                  "master_panner_extent_x", "master_panner_extent_y", "master_panner_extent_z" };

struct Lookup
{
    juce::AudioProcessorValueTreeState& tree;

    // The tree returns null for an id it does not know, and that null is stored unreported, so a
    // misspelt id shows up only where the value is read. The value pointed to is in the
    // parameter's own range, not normalised to 0..1.
    RawParameterCache::Value operator() (const juce::String& id) const { return tree.getRawParameterValue (id); }
};

juce::String num (int i) { return juce::String (i); }
} // namespace

// Builds many strings and searches the tree for each, so it belongs in setup and not in a block
// callback.
void cacheParameterPointers (RawParameterCache& c, juce::AudioProcessorValueTreeState& tree)
{
    const Lookup raw { tree };

    for (int i = 0; i < 8; ++i)
    {
        // Ids count layers from 1 and arrays from 0: i = 0 reads "level_1" and i = 7 reads
        // "level_8".
        const auto n = num (i + 1);
        c.level[i] = raw ("level_" + n);
        c.coarseTune[i] = raw ("coarse_tune_" + n);
        c.filterCutoff[i] = raw ("filter_cutoff_" + n);
        c.filterResonance[i] = raw ("filter_resonance_" + n);
        c.filterMode[i] = raw ("filter_mode_" + n);
        c.filterEnabled[i] = raw ("filter_enabled_" + n);
        c.solo[i] = raw ("solo_" + n);
        c.mute[i] = raw ("mute_" + n);
        c.midiMute[i] = raw ("midi_mute_" + n);
        c.layerHasContent[i] = raw ("layer_has_content_" + n);
        c.blurTrim[i] = raw ("blur_trim_" + n);
        c.contentMode[i] = raw ("content_mode_" + n);
        c.impactStartPosition[i] = raw ("impact_start_position_" + n);
        c.blurStartPosition[i] = raw ("blur_start_position_" + n);
        c.fineTune[i] = raw ("fine_tune_" + n);
        c.transpose[i] = raw ("transpose_" + n);
    }

    for (int i = 0; i < 9; ++i)
    {
        const auto v = "vortane_" + num (i + 1);
        c.vortaneSync[i] = raw (v + "_sync");
        c.vortaneBeats[i] = raw (v + "_beats");
        c.vortaneTime[i] = raw (v + "_time");
    }

    c.standaloneBpm = raw ("standalone_bpm");
    c.masterVolume = raw ("master_volume");
    c.masterTune = raw ("master_tune");
    c.masterTranspose = raw ("master_transpose");
    c.masterFineTune = raw ("master_fine_tune");

    // The layer and delay panner rows read the one master panner; its ids have no
    // modulation index, so their index entries hold -1.
    for (int row = 0; row < 6; ++row)
    {
        // Every entry of a row gets the same pointer, so one change to the master panner is seen
        // through all of them.
        for (auto& p : c.layerPanner[row])
            p = raw (pannerIds[row]);
        for (auto& p : c.delayPanner[row])
            p = raw (pannerIds[row]);
    }

    for (int axis = 0; axis < 3; ++axis)
    {
        // Only the three position rows get an index; the extent rows are cached as values alone.
        const auto index = parameterIndexFromId (pannerIds[axis]);
        for (auto& i : c.layerPannerIndex[axis])
            i = index;
        for (auto& i : c.delayPannerIndex[axis])
            i = index;
    }

    for (int axis = 0; axis < 3; ++axis)
    {
        for (int l = 0; l < 8; ++l)
        {
            for (int ch = 0; ch < 12; ++ch)
            {
                // The layer number is one-based but the channel is not: axis 1, l = 2, ch = 0
                // gives "ch_pan_y_3_0".
                const auto id = "ch_pan_" + juce::String (axes[axis]) + "_" + num (l + 1) + "_" + num (ch);
                c.layerChannelPan[axis][l][ch] = raw (id);
                c.layerChannelPanIndex[axis][l][ch] = parameterIndexFromId (id);
            }
        }

        for (int d = 0; d < 4; ++d)
        {
            for (int ch = 0; ch < 12; ++ch)
            {
                // Delays are named by letter instead of number; the channel stays zero-based.
                const auto id = "delay_ch_pan_" + juce::String (axes[axis]) + "_" + delayLetters[d] + "_" + num (ch);
                c.delayChannelPan[axis][d][ch] = raw (id);
                c.delayChannelPanIndex[axis][d][ch] = parameterIndexFromId (id);
            }
        }
    }

    for (int l = 0; l < 8; ++l)
        for (int s = 0; s < 11; ++s)
            c.layerSpeakerEnable[l][s] = raw ("spk_en_" + num (l + 1) + "_" + num (s));

    c.surroundStandard = raw ("surround_standard");
    c.recordFadeMs = raw ("record_fade_ms");

    for (int m = 0; m < 16; ++m)
        c.midiChannel[m] = raw ("midi_channel_" + num (m + 1));

    for (int d = 0; d < 4; ++d)
    {
        const auto delay = "delay_" + juce::String (delayLetters[d]) + "_";

        for (int l = 0; l < 8; ++l)
        {
            // The id is kept so that the value and its index come from the same parameter.
            const auto send = delay + "layer_" + num (l + 1) + "_send";
            c.delayLayerSend[d][l] = raw (send);
            c.delaySendIndex[d][l] = parameterIndexFromId (send);
            c.delayLayerPostFilter[d][l] = raw (delay + "layer_" + num (l + 1) + "_post_filter");
        }

        c.delayFilterFreq[d] = raw (delay + "filter_freq");
        c.delayFilterType[d] = raw (delay + "filter_type");
        c.delayFilterEnabled[d] = raw (delay + "filter_enabled");
        c.delaySync[d] = raw (delay + "sync");
        c.delaySyncDivision[d] = raw (delay + "sync_division");
        c.delayNoteDotted[d] = raw (delay + "note_dotted");
        c.delayNoteTriplet[d] = raw (delay + "note_triplet");
        c.delayTimeMs[d] = raw (delay + "time_ms");
        c.delayFeedback[d] = raw (delay + "feedback");

        // The pass includes e == d, so a delay's send to itself is looked up too.
        for (int e = 0; e < 4; ++e)
        {
            c.delaySend[d][e] = raw (delay + "send_" + delayLetters[e]);
            c.delaySendPostFilter[d][e] = raw (delay + "send_" + delayLetters[e] + "_post_filter");
        }

        c.delayOutputLevel[d] = raw (delay + "output_level");
        c.delayMute[d] = raw (delay + "mute");
        c.delaySolo[d] = raw (delay + "solo");

        // These ids must stay equal to the ones used for the pointers above, or modulation would
        // address a different parameter from the one read.
        c.delayFilterFreqIndex[d] = parameterIndexFromId (delay + "filter_freq");
        c.delayOutputLevelIndex[d] = parameterIndexFromId (delay + "output_level");

        // Here the delay letter follows "delay_spk_en_", so the shared prefix cannot be used.
        for (int s = 0; s < 11; ++s)
            c.delaySpeakerEnable[d][s] = raw ("delay_spk_en_" + juce::String (delayLetters[d]) + "_" + num (s));
    }
}
