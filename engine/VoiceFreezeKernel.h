#pragma once

namespace sablor
{

class BlurLayer;

/** The voice's own reader of a Blur layer's eight loops, used in place of the layer's
    freeze read when a diagnostic switch asks for it. Like the layer's read, each loop is
    read through the row of its own fraction; every tap is wrapped into its loop and the windows kept in scratch (32 floats
    per sample). Does nothing with a scratch of fewer than 32 x numSamples floats or any
    missing pointer; stops without storing the positions at a missing or empty loop. */
void renderFreezeVoiceSide (const BlurLayer& layer, double* positions, float* destination, int numSamples,
                            const float* rates, float gain, float* scratch, int scratchCount) noexcept;

} // namespace sablor
