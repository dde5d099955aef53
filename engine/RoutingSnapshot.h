#pragma once

#include <cstdint>

/** Everything that decides where the eight layers and four delay lines go in one block,
    read once at the start of the block's routing stage. Every later stage of the block reads
    this value instead of the parameters, so a change made while the block runs cannot make
    two stages disagree. */
struct RoutingSnapshot
{
    struct LayerGate
    {
        uint8_t hasContent = 0;
        bool solo = false;
        bool mute = false;
        bool midiMute = false; // kept for the voices; does not silence the layer here
        bool silenced = false;
        float level = 0.0f;
        float effectiveLevel = 0.0f;
    };

    struct LayerPitch
    {
        float coarseTune = 0.0f; // semitones
        float fineTune = 0.0f;   // cents
        float transpose = 0.0f;  // whole semitones
        float masterTune = 1.0f;
        float masterTransposeRatio = 1.0f;
        float masterFineTuneRatio = 1.0f;
        float pitchRatio = 1.0f;
    };

    struct Placement
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float extentX = 0.0f, extentY = 0.0f, extentZ = 0.0f;
        float channelX = 0.0f, channelY = 0.0f, channelZ = 0.0f;
    };

    struct LayerPlacement : Placement
    {
        uint16_t speakerMask = 0;
    };

    struct DelayPlacement : Placement
    {
        bool silenced = false;
        float outputLevel = 0.0f;
        uint16_t speakerMask = 0;
    };

    LayerGate layerGates[8];
    LayerPitch layerPitch[8];
    LayerPlacement layerPlacement[8];
    DelayPlacement delayPlacement[4];
    bool anyLayerSoloed = false;
    bool anyDelaySoloed = false;
};

/** The pitch ratio is 2^(coarse / 12) x 2^(fine / 1200) x 2^(transpose / 12) x the three
    master factors. */
RoutingSnapshot::LayerPitch makeLayerPitch (float coarseTune, float fineTune, float transpose, float masterTune,
                                            float masterTransposeRatio, float masterFineTuneRatio) noexcept;

/** A layer is silenced by its mute, or by another layer's solo while its own is off. */
RoutingSnapshot::LayerGate makeLayerGate (uint8_t hasContent, bool anyLayerSoloed, bool solo, bool mute,
                                          bool midiMute, float level) noexcept;
