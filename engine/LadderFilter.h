#pragma once

namespace sablor
{

/** A four-pole ladder lowpass with a saturating feedback path. Cutoff and resonance glide
    toward the values last set with a 0.5 ms one-pole smoother, advanced every sample; the
    tangent is recomputed only when they moved by a hundredth. Stages are held within
    -16..16, non-finite ones are cleared and a non-finite output sample is silent. Audio
    thread; no locks, no allocation. */
class LadderFilter
{
public:
    /** Ignored for a rate that is not positive; otherwise also clears the stages. */
    void prepare (double newSampleRate) noexcept;

    void reset() noexcept;

    /** Entering bypass clears the stages. */
    void setBypassed (bool shouldBeBypassed) noexcept;

    /** Target cutoff, clamped to 20 .. 0.45 x Nyquist (NaN gives 20). */
    void setCutoff (float hz) noexcept;

    /** Target resonance, clamped to 0..1 (NaN gives 0). */
    void setResonance (float r) noexcept;

    /** In place when in == out; passes the input through when unprepared or bypassed. */
    void process (const float* in, float* out, int n) noexcept;

    /** One sample; x unchanged when unprepared or bypassed. */
    float processSample (float x) noexcept;

    float getTargetCutoff() const noexcept       { return targetCutoff; }
    float getTargetResonance() const noexcept    { return targetResonance; }
    float getFeedback() const noexcept           { return feedback; }
    bool isPrepared() const noexcept             { return prepared; }
    bool isBypassed() const noexcept             { return bypassed; }

private:
    void updateCoefficients() noexcept;
    float step (float x) noexcept;

    double sampleRate = 44100.0;
    float cutoff = 1000.0f;
    float resonance = 0.0f;
    float targetCutoff = 1000.0f;
    float targetResonance = 0.0f;
    float smoothingCoefficient = 0.0f;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    float stage3 = 0.0f;
    float stage4 = 0.0f;
    float g = 0.0f;
    float feedback = 0.0f;
    float outputGain = 1.0f;
    float lastCutoff = -1.0f;
    float lastResonance = -1.0f;
    bool bypassed = false;
    bool prepared = false;
};

} // namespace sablor
