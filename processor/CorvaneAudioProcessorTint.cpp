// The theme tint the processor derives from its four tint parameters.

#include "processor/CorvaneAudioProcessor.h"

#include "ui/resources/ColourTint.h"
#include "ui/resources/TintSettings.h"

namespace
{
constexpr std::uint32_t opaqueWhite = 0xFFFFFFFF;
}

void CorvaneAudioProcessor::deriveTint (float hue, float saturation, float brightness)
{
    const auto limited = juce::jlimit (0.175f, 0.9f, brightness);
    derivedTintColour = juce::Colour (hue, saturation, limited, (juce::uint8) 255).getARGB();

    // Dark tints darken regardless of saturation; light ones lighten less the more saturated.
    auto amount = (limited - 0.5f) * 2.0f;
    if (amount > 0.0f)
        amount *= 1.0f - saturation;
    derivedTintAmount = amount;
}

void CorvaneAudioProcessor::setEffectiveTintFromDerived()
{
    effectiveTintColour = tintEnabled ? derivedTintColour : opaqueWhite;
    effectiveTintAmount = tintEnabled ? derivedTintAmount : 0.0f;
    *tintState = { effectiveTintColour, effectiveTintAmount };
}

void CorvaneAudioProcessor::updateTintFromParameters()
{
    deriveTint (rawValue ("tint_hue"), rawValue ("tint_saturation"), rawValue ("tint_brightness"));
    tintEnabled = rawValue ("tint_enabled") >= 0.5f;
    setEffectiveTintFromDerived();
    publishTint (true);
}

void CorvaneAudioProcessor::setTintEnabled (bool enabled)
{
    if (enabled == tintEnabled)
        return;

    tintEnabled = enabled;
    setEffectiveTintFromDerived();

    // Comes back through the listener with the state already in effect, which changes nothing.
    if (auto* parameter = parameters.getParameter ("tint_enabled"))
        parameter->setValueNotifyingHost (enabled ? 1.0f : 0.0f);

    publishTint (true);
}

void CorvaneAudioProcessor::applyTintPreset (juce::Colour colour, bool writeHue, bool writeSaturation,
                                             bool writeBrightness)
{
    const auto hue = colour.getHue();
    const auto saturation = colour.getSaturation();
    const auto brightness = colour.getBrightness();

    deriveTint (hue, saturation, brightness);
    if (tintEnabled)
        setEffectiveTintFromDerived();

    // The writes below must not raise a second update through the listener.
    applyingTintPreset.store (true);

    if (writeHue && saturation > 0.0f) // a grey has no hue worth keeping
        writeTintParameter (parameters, "tint_hue", hue);
    if (writeSaturation)
        writeTintParameter (parameters, "tint_saturation", saturation);
    if (writeBrightness)
        writeTintParameter (parameters, "tint_brightness", brightness);

    applyingTintPreset.store (false);

    publishTint (false);
}

void CorvaneAudioProcessor::writeTintParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                float value)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr || parameter->getValue() == value)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void CorvaneAudioProcessor::publishTint (bool repaintEditor)
{
    invalidateTintCache();
    notifyTintListeners();

    if (repaintEditor)
        if (auto* editor = getActiveEditor())
            editor->repaint (editor->getLocalBounds());
}
