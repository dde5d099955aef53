// The theme tint section of the facade: forwards to ThemeTint.

#include "processor/CorvaneAudioProcessor.h"

#include "processor/ThemeTint.h"

// Forwards the processor's tint calls to ThemeTint and keeps no tint state in these methods, so
// themeTint must exist before the calls that go through it.
void CorvaneAudioProcessor::updateTintFromParameters() { themeTint->updateFromParameters(); }
void CorvaneAudioProcessor::setTintEnabled (bool enabled) { themeTint->setEnabled (enabled); }

// All three flags are plain bools, so a swapped pair would still compile; keep the order hue,
// saturation, brightness.
void CorvaneAudioProcessor::applyTintPreset (juce::Colour colour, bool writeHue, bool writeSaturation,
                                             bool writeBrightness)
{
    themeTint->applyPreset (colour, writeHue, writeSaturation, writeBrightness);
}

juce::Colour CorvaneAudioProcessor::getEffectiveTintColour() const noexcept { return themeTint->getEffectiveColour(); }
float CorvaneAudioProcessor::getEffectiveTintAmount() const noexcept { return themeTint->getEffectiveAmount(); }
juce::Colour CorvaneAudioProcessor::getDerivedTintColour() const noexcept { return themeTint->getDerivedColour(); }
float CorvaneAudioProcessor::getDerivedTintAmount() const noexcept { return themeTint->getDerivedAmount(); }
bool CorvaneAudioProcessor::isTintEnabled() const noexcept { return themeTint->isEnabled(); }

// Calls a static function with the tree passed in, so unlike its neighbours it does not use the
// themeTint object.
void CorvaneAudioProcessor::writeTintParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                float value)
{
    ThemeTint::writeParameter (tree, id, value);
}
