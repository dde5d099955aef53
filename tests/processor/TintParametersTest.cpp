/*
 * Checks how the tint parameters become a colour and an amount, and how often listeners hear of a
 * change. A parameter written from outside takes effect only at the next timer callback, which the
 * tests trigger by hand with tick(). setTintEnabled and applyTintPreset work the other way round:
 * they change the tint at once and write the parameters themselves, and the following tick must
 * not publish the same change again. The derived pair follows the parameters even while the tint
 * is off; the effective pair is then white and zero.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ThemeTint.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tintparameterstest
{
class TintParameters : public ::testing::Test
{
protected:
    TintParameters()
    {
        processor.addTintListener ([this] { ++notifications; });
        // Counts gestures: a write that changes nothing must not open one.
        processor.getParameters().getParameter ("tint_saturation")->addListener (&gestures);
    }

    // The listener has to be removed here: gestures is declared after the processor and so is
    // destroyed before it, which would leave the parameter with a dangling pointer.
    ~TintParameters() override { processor.getParameters().getParameter ("tint_saturation")->removeListener (&gestures); }

    // Writes the normalised value, while get reads the plain one. The tests compare the two
    // directly, which needs parameters that range from 0 to 1.
    void set (const char* id, float value) { processor.getParameters().getParameter (id)->setValueNotifyingHost (value); }
    float get (const char* id) { return processor.getParameters().getRawParameterValue (id)->load(); }
    // Stands in for the running timer, so a test decides exactly when parameter changes are picked
    // up.
    void tick() { static_cast<juce::Timer&> (processor).timerCallback(); }

    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // Counts only the start of a gesture, so one begin and end pair adds 1.
        void parameterGestureChanged (int, bool starting) override { count += starting ? 1 : 0; }
        int count = 0;
    };

    testsupport::ScopedUserDataFolder home;
    CorvaneAudioProcessor processor;
    GestureCounter gestures;
    int notifications = 0;
};

TEST_F (TintParameters, AmountFollowsTheLimitedBrightnessAndTheSaturation)
{
    struct Case { float saturation, brightness, amount; };
    // The expected amount is twice the distance of the limited brightness from 0.5. Brightness 0.1
    // is limited to 0.175 and gives (0.175 - 0.5) x 2 = -0.65 at either saturation. Brightness 0.9
    // gives 0.8, and above the middle the saturation scales it down: at 0.5 it is 0.8 x (1 - 0.5)
    // = 0.4.
    const Case cases[] = { { 0.0f, 0.1f, -0.65f }, { 1.0f, 0.1f, -0.65f }, { 0.0f, 0.9f, 0.8f },
                           { 0.5f, 0.9f, 0.4f },   { 0.0f, 0.5f, 0.0f },   { 1.0f, 0.5f, 0.0f },
                           { 0.0f, 1.0f, 0.8f } };

    set ("tint_enabled", 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.saturation) + " " + juce::String (c.brightness));
        set ("tint_saturation", c.saturation);
        set ("tint_brightness", c.brightness);
        tick();
        EXPECT_NEAR (processor.getThemeTint().getDerivedAmount(), c.amount, 1.0e-5f);
        // The tint is on, so the effective amount has to equal the derived one.
        EXPECT_NEAR (processor.getThemeTint().getEffectiveAmount(), c.amount, 1.0e-5f);
    }

    // Brightness 0.1 is limited to 0.175: a grey of 0.175 x 255.
    set ("tint_saturation", 0.0f);
    set ("tint_brightness", 0.1f);
    tick();
    EXPECT_EQ (processor.getThemeTint().getDerivedColour(), juce::Colour::fromRGB (45, 45, 45));
}

// A new instance, before any restore: the tint is what its parameters hold (off, a mid grey), as
// it is after a restart; the Settings tab shows this state, and switching the tint on writes on.
TEST_F (TintParameters, AFreshProcessorHoldsTheTintOfItsParameters)
{
    tick();
    EXPECT_EQ (get ("tint_enabled"), 0.0f);
    EXPECT_FALSE (processor.getThemeTint().isEnabled()) << "the Settings tab shows the tint on while it is off";
    // Repeats the limit the tint applies, so the expectation holds for whatever default the
    // brightness parameter has.
    const auto limited = juce::jlimit (0.175f, 0.9f, get ("tint_brightness"));
    EXPECT_EQ (processor.getThemeTint().getDerivedColour(),
               juce::Colour (get ("tint_hue"), get ("tint_saturation"), limited, (juce::uint8) 255))
        << "the picker shows " << processor.getThemeTint().getDerivedColour().toDisplayString (false);
    EXPECT_EQ (processor.getThemeTint().getEffectiveColour(), juce::Colour (0xFFFFFFFF));

    processor.setTintEnabled (true);
    EXPECT_EQ (get ("tint_enabled"), 1.0f) << "the first switch-on wrote nothing";
    // No tick in between: the switch itself has to bring the effective colour into line.
    EXPECT_EQ (processor.getThemeTint().getEffectiveColour(), processor.getThemeTint().getDerivedColour());
}

TEST_F (TintParameters, DisabledTintIsWhiteAndZeroWhileTheDerivedPairFollows)
{
    set ("tint_hue", 0.5f);
    set ("tint_saturation", 1.0f);
    // 0.2 lies inside the limits and is used unchanged: (0.2 - 0.5) x 2 = -0.6. Full saturation
    // does not weaken it on the dark side.
    set ("tint_brightness", 0.2f);
    set ("tint_enabled", 0.0f);
    tick();

    EXPECT_FALSE (processor.getThemeTint().isEnabled());
    EXPECT_EQ (processor.getThemeTint().getEffectiveColour(), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (processor.getThemeTint().getEffectiveAmount(), 0.0f);
    EXPECT_EQ (processor.getThemeTint().getDerivedColour(), juce::Colour (0.5f, 1.0f, 0.2f, (juce::uint8) 255));
    EXPECT_NEAR (processor.getThemeTint().getDerivedAmount(), -0.6f, 1.0e-5f);
}

TEST_F (TintParameters, SwitchingTheTintTwiceWritesAndPublishesOnce)
{
    processor.setTintEnabled (true);
    processor.setTintEnabled (true);
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (get ("tint_enabled"), 1.0f);

    // The parameter write came back through the listener with the state in effect.
    tick();
    EXPECT_EQ (notifications, 1);

    // From the host: reaches setTintEnabled through the timer.
    set ("tint_enabled", 0.0f);
    // The parameter is already off here, but the tint stays on until the timer picks the change
    // up.
    EXPECT_TRUE (processor.getThemeTint().isEnabled());
    tick();
    EXPECT_FALSE (processor.getThemeTint().isEnabled());
    EXPECT_EQ (notifications, 2);
}

TEST_F (TintParameters, PresetFromAGreyKeepsTheHueAndWritesWithoutASecondUpdate)
{
    set ("tint_hue", 0.3f);
    tick();
    // Drops the notification that setting the hue may have caused, so the counts below belong to
    // the preset alone.
    notifications = 0;

    // A grey has no hue of its own, so the stored 0.3 has to survive instead of being replaced by
    // zero.
    processor.applyTintPreset (juce::Colour::fromRGB (128, 128, 128));
    EXPECT_FLOAT_EQ (get ("tint_hue"), 0.3f);
    EXPECT_EQ (get ("tint_saturation"), 0.0f);
    EXPECT_NEAR (get ("tint_brightness"), 128.0f / 255.0f, 1.0e-6f);
    EXPECT_EQ (notifications, 1);

    tick(); // the listener raised nothing while the preset was applied
    EXPECT_EQ (notifications, 1);
}

TEST_F (TintParameters, PresetFromWhiteWritesFullBrightnessWhileTheTintUsesTheLimit)
{
    processor.setTintEnabled (true);
    processor.applyTintPreset (juce::Colours::white);
    EXPECT_EQ (get ("tint_brightness"), 1.0f);
    // The parameter keeps 1.0 while the tint works with 0.9: (0.9 - 0.5) x 2 = 0.8, and 0.9 x 255
    // = 229.5 rounds to the grey 230.
    EXPECT_NEAR (processor.getThemeTint().getDerivedAmount(), 0.8f, 1.0e-5f);
    EXPECT_EQ (processor.getThemeTint().getDerivedColour(), juce::Colour::fromRGB (230, 230, 230));
    EXPECT_EQ (processor.getThemeTint().getEffectiveColour(), processor.getThemeTint().getDerivedColour());
}

TEST_F (TintParameters, PresetWritesOnlyTheChosenParametersThatChange)
{
    // The flags choose hue, saturation and brightness in that order. The gesture counter listens
    // to saturation only, so the two left out are checked by their unchanged values, 0.0 and 0.5.
    processor.applyTintPreset (juce::Colour::fromHSV (0.6f, 0.4f, 0.7f, 1.0f), false, true, false);
    EXPECT_EQ (gestures.count, 1);
    EXPECT_EQ (get ("tint_hue"), 0.0f);
    // The tolerance is needed because a Colour holds 8 bits per channel, so the saturation read
    // back from it is not exactly 0.4.
    EXPECT_NEAR (get ("tint_saturation"), 0.4f, 0.01f);
    EXPECT_EQ (get ("tint_brightness"), 0.5f);

    processor.applyTintPreset (juce::Colour::fromHSV (0.6f, 0.4f, 0.7f, 1.0f), false, true, false);
    EXPECT_EQ (gestures.count, 1); // already held: no write, no gesture
}
} // namespace
