#pragma once

#include "ui/widgets/IModulationSource.h"

#include <optional>

class CorvaneAudioProcessor;
class IParameterSource;

/** The modulated value of a parameter as the editor shows it: recomputed on the message
    thread from the processor's published state (live tap values, the Vortane units, MIDI
    controller values, the curve tables and the curve routing). Each missing piece gives a
    neutral answer: no parameter source reads 0, no units skip the taps, no processor skips
    the curves and reads every input as 0. Values are read while the audio thread writes
    them, so one answer may mix neighbouring blocks; that is accepted for a display. */
class VortaneModulationSource : public IModulationSource
{
public:
    /** tapValues: 9 units x 8 taps, unit-major, each 0..1 with 0.5 neutral; none owned. */
    VortaneModulationSource (const float* tapValues, IParameterSource* parameterSource,
                             CorvaneAudioProcessor* processor);

    float getModulatedValue (const juce::String& parameterId) const override;
    bool hasModulation (const juce::String& parameterId) const override;

    /** The first tap (unit, then tap order) aimed at the id, or at the voice destination a
        layer id like "level_3" belongs to. */
    struct TapMatch
    {
        int unit = 0;
        int tap = 0;
        float depth = 0.0f;
        int mode = 0;
        int sourceSlot = 0;
    };
    std::optional<TapMatch> findTapForParameter (const juce::String& parameterId) const;

    /** The live value 0..1 of a curve input source type; 0 without a processor. */
    float inputSourceValue (int sourceType) const;

    /** Curve 0..8's output for its own input's live value: -1..1 for a bipolar input (pitch
        bend, note), else 0..1. */
    float curveOutput (int curve) const;

    static constexpr int numUnits = 9;
    static constexpr int tapsPerUnit = 8;

private:
    float tapValue (int unit, int tap) const noexcept;
    bool unitsAvailable() const noexcept;
    float speedValue (const juce::String& parameterId, const juce::String& unitText) const;

    const float* tapValues;
    IParameterSource* parameterSource;
    CorvaneAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneModulationSource)
};
