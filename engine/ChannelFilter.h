#pragma once

namespace sablor
{

/** A topology-preserving state-variable filter with lowpass, bandpass, highpass and notch
    outputs. Cutoff and Q glide toward the values last set with a 0.5 ms one-pole smoother,
    advanced once per block; coefficients are recomputed only when they moved. A state that
    becomes infinite or NaN is cleared and that sample is silent. Audio thread; no locks,
    no allocation. */
class ChannelFilter
{
public:
    enum Mode
    {
        lowpass = 0,
        bandpass = 1,
        highpass = 2,
        notch = 3
    };

    /** Sets the rate; only the first call also clears the state. */
    void prepare (double newSampleRate) noexcept;

    void reset() noexcept;

    /** Entering bypass clears the state, so leaving it starts from silence. */
    void setBypassed (bool shouldBeBypassed) noexcept;

    /** Target cutoff, clamped to 20 .. 0.45 x Nyquist (NaN gives 20). */
    void setCutoff (float hz) noexcept;

    /** Target Q, clamped to 1..20 (NaN gives 1). */
    void setResonance (float q) noexcept;

    /** Any value other than the four modes acts as lowpass. */
    void setMode (int newMode) noexcept          { mode = newMode; }

    /** In place when in == out. */
    void process (const float* in, float* out, int n) noexcept;

    float getTargetCutoff() const noexcept       { return targetCutoff; }
    float getTargetResonance() const noexcept    { return targetResonance; }
    float getDamping() const noexcept            { return k; }
    bool isBypassed() const noexcept             { return bypassed; }
    float getState1() const noexcept             { return state1; }
    float getState2() const noexcept             { return state2; }

private:
    double sampleRate = 44100.0;
    float nyquist = 22050.0f;
    float cutoff = 1000.0f;
    float resonance = 1.0f;
    float targetCutoff = 1000.0f;
    float targetResonance = 1.0f;
    float smoothingCoefficient = 0.0f;
    float state1 = 0.0f;
    float state2 = 0.0f;
    float g = 0.0f;
    float k = 0.0f;
    float computedCutoff = -1.0f;
    float computedResonance = -1.0f;
    float lastCutoff = -1.0f;
    float lastResonance = -1.0f;
    bool bypassed = false;
    bool prepared = false;
    int mode = lowpass;
};

} // namespace sablor
