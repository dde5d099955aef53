// The theme tint the processor derives from its four tint parameters.

#include "processor/ThemeTint.h"

namespace
{
constexpr std::uint32_t opaqueWhite = 0xFFFFFFFF;
}

ThemeTint::ThemeTint (CorvaneAudioProcessor& owner, juce::AudioProcessorValueTreeState& tree, EditorSide& side)
    : processor (owner), parameters (tree), editorSide (side)
{
    // A new instance shows the tint its parameters hold, as one restored from its state does:
    // the white "on" placeholder read as on, and the first switch-on then wrote nothing.
    derive (rawValue ("tint_hue"), rawValue ("tint_saturation"), rawValue ("tint_brightness"));
    enabled = rawValue ("tint_enabled") >= 0.5f;
    setEffectiveFromDerived();
}

void ThemeTint::noteParameterChange (const juce::String& id, float value)
{
    if (id == "tint_enabled")
    {
        pendingEnabled.store (value >= 0.5f);
        enabledChanged.store (true);
    }
    else if (! isApplyingPreset())
    {
        colourChanged.store (true);
    }
}

void ThemeTint::applyPendingChanges()
{
    if (colourChanged.exchange (false))
        updateFromParameters();

    if (enabledChanged.exchange (false))
        setEnabled (pendingEnabled.load());
}

float ThemeTint::rawValue (const char* id) const
{
    auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void ThemeTint::derive (float hue, float saturation, float brightness)
{
    const auto limited = juce::jlimit (0.175f, 0.9f, brightness);
    derivedColour = juce::Colour (hue, saturation, limited, (juce::uint8) 255).getARGB();

    // Dark tints darken regardless of saturation; light ones lighten less the more saturated.
    auto amount = (limited - 0.5f) * 2.0f;
    if (amount > 0.0f)
        amount *= 1.0f - saturation;
    derivedAmount = amount;
}

void ThemeTint::setEffectiveFromDerived()
{
    effectiveColour = enabled ? derivedColour : opaqueWhite;
    effectiveAmount = enabled ? derivedAmount : 0.0f;
    editorSide.setTintState (effectiveColour, effectiveAmount);
}

void ThemeTint::updateFromParameters()
{
    derive (rawValue ("tint_hue"), rawValue ("tint_saturation"), rawValue ("tint_brightness"));
    enabled = rawValue ("tint_enabled") >= 0.5f;
    setEffectiveFromDerived();
    publish (true);
}

void ThemeTint::setEnabled (bool on)
{
    if (on == enabled)
        return;

    enabled = on;
    setEffectiveFromDerived();

    // Comes back through the listener with the state already in effect, which changes nothing.
    if (auto* parameter = parameters.getParameter ("tint_enabled"))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);

    publish (true);
}

void ThemeTint::applyPreset (juce::Colour colour, bool writeHue, bool writeSaturation, bool writeBrightness)
{
    const auto hue = colour.getHue();
    const auto saturation = colour.getSaturation();
    const auto brightness = colour.getBrightness();

    derive (hue, saturation, brightness);
    if (enabled)
        setEffectiveFromDerived();

    // The writes below must not raise a second update through the listener.
    applyingPreset.store (true);

    if (writeHue && saturation > 0.0f) // a grey has no hue worth keeping
        writeParameter (parameters, "tint_hue", hue);
    if (writeSaturation)
        writeParameter (parameters, "tint_saturation", saturation);
    if (writeBrightness)
        writeParameter (parameters, "tint_brightness", brightness);

    applyingPreset.store (false);

    publish (false);
}

void ThemeTint::writeParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr || parameter->getValue() == value)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void ThemeTint::publish (bool repaintEditor)
{
    editorSide.invalidateTintCache();
    processor.notifyTintListeners();

    if (repaintEditor)
        if (auto* editor = processor.getActiveEditor())
            editor->repaint (editor->getLocalBounds());
}
