/*
 * Advances a free-running rotation by one block of samples.
 */
#include "persistence/VortaneGlobalPhase.h"

#include "persistence/VortaneData.h"

void VortaneGlobalPhase::advance (int numSamples, double sampleRate, double bpm, const VortaneData& unit) noexcept
{
    phase += (float) ((double) numSamples * unit.rotationRatePerSample (sampleRate, bpm));
    // Wrapping comes before the copy, so lastPhase is wrapped too.
    vortane::wrapAngle (phase);
    lastPhase = phase;
}
