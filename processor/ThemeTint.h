#pragma once

#include "processor/CorvaneAudioProcessor.h"

/** The theme tint derived from the four tint parameters: the derived colour and amount, the
    on/off switch and the effective pair the editor side paints with. Message thread unless
    stated. */
class ThemeTint
{
public:
    ThemeTint (CorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
               EditorSide& editorSide);

    /** Recomputes the tint from the four tint parameters and publishes it. */
    void updateFromParameters();
    /** Switches the tint on or off (and the tint_enabled parameter with it); nothing when
        already in that state. */
    void setEnabled (bool enabled);
    /** Takes the tint from a colour and writes the chosen parameters from it, without
        going round through the parameter listener and without a repaint. */
    void applyPreset (juce::Colour colour, bool writeHue, bool writeSaturation, bool writeBrightness);
    /** True while applyPreset writes the parameters: the listener then raises no update. Any
        thread. */
    bool isApplyingPreset() const noexcept { return applyingPreset.load(); }

    /** The parameter listener's share of a change of tint_hue, _saturation, _brightness or
        _enabled (value in the parameter's range): leaves the step for the timer. Any thread. */
    void noteParameterChange (const juce::String& id, float value);
    /** The timer's share: recomputes the tint, then switches it, as the listener left them. */
    void applyPendingChanges();

    /** What the editor tints with: the derived pair while enabled, else white and 0. */
    juce::Colour getEffectiveColour() const noexcept { return juce::Colour (effectiveColour); }
    float getEffectiveAmount() const noexcept { return effectiveAmount; }
    juce::Colour getDerivedColour() const noexcept { return juce::Colour (derivedColour); }
    float getDerivedAmount() const noexcept { return derivedAmount; }
    bool isEnabled() const noexcept { return enabled; }

    /** Writes a tint parameter inside a change gesture, only when its normalised value
        differs (NaN always differs). */
    static void writeParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value);

private:
    /** Common ending of the updates: cache, listeners and, optionally, a repaint. */
    void publish (bool repaintEditor);
    void setEffectiveFromDerived();
    void derive (float hue, float saturation, float brightness);
    float rawValue (const char* id) const;

    CorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    EditorSide& editorSide;

    std::uint32_t effectiveColour = 0xFFFFFFFF;
    float effectiveAmount = 0.0f;
    std::uint32_t derivedColour = 0xFFFFFFFF;
    float derivedAmount = 0.0f;
    bool enabled = true;
    std::atomic<bool> applyingPreset { false };
    std::atomic<bool> colourChanged { false }, enabledChanged { false }, pendingEnabled { true };

    JUCE_DECLARE_NON_COPYABLE (ThemeTint)
};
