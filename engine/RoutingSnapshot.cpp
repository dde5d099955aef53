/*
 * Computes the derived fields of a layer's pitch and gate entries and keeps the inputs beside
 * them, so later stages can read either.
 */
#include "engine/RoutingSnapshot.h"

#include <cmath>

RoutingSnapshot::LayerPitch makeLayerPitch (float coarseTune, float fineTune, float transpose, float masterTune,
                                            float masterTransposeRatio, float masterFineTuneRatio) noexcept
{
    RoutingSnapshot::LayerPitch p;
    p.coarseTune = coarseTune;
    p.fineTune = fineTune;
    p.transpose = transpose;
    p.masterTune = masterTune;
    p.masterTransposeRatio = masterTransposeRatio;
    p.masterFineTuneRatio = masterFineTuneRatio;
    // A coarse tune of 7 and a transpose of 5 add up to an octave, so with the other inputs
    // neutral the ratio is 2.
    p.pitchRatio = std::pow (2.0f, coarseTune / 12.0f) * std::pow (2.0f, fineTune / 1200.0f)
                 * std::pow (2.0f, transpose / 12.0f) * masterTune * masterTransposeRatio * masterFineTuneRatio;
    return p;
}

RoutingSnapshot::LayerGate makeLayerGate (uint8_t hasContent, bool anyLayerSoloed, bool solo, bool mute,
                                          bool midiMute, float level) noexcept
{
    RoutingSnapshot::LayerGate g;
    g.hasContent = hasContent;
    g.solo = solo;
    g.mute = mute;
    g.midiMute = midiMute;
    // Mute wins over the layer's own solo: a layer both muted and soloed is silent.
    g.silenced = mute || (anyLayerSoloed && ! solo);
    g.level = level;
    g.effectiveLevel = g.silenced ? 0.0f : level;
    return g;
}
