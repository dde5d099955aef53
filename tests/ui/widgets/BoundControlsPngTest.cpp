/*
 * Binds a real slider and a real dial to the plug-in's master volume and checks them by pixel, by
 * host event and by value. Both controls are built from YAML skins and share the processor's
 * parameter source, so an edit on one, or a change from the host side, shows on the other. Changes
 * on the message thread are visible at once; those from another thread need the message loop to
 * run first. The last test replaces the shared source with one of its own and destroys it while
 * the slider is still bound.
 */
#include "processor/CorvaneAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/PngCapture.h"
#include "support/TestSupport.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ControlTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace boundcontrolspngtest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

// The track spans x 8 to 208 and the thumb is 16 wide, so the thumb's centre sits at 8 + value *
// 200. The fill starts with width 0 and is stretched by the widget. The pixel checks depend on
// these numbers and colours.
const char* const sliderSkin = R"(
template: slider
id: volume_fader
param_id: master_volume
prf_width: 216
prf_height: 16
components:
  default:
    - {template: circle, id: track, x: 8, y: 5, width: 200, height: 6, fill: "#404040"}
    - {template: circle, id: fill, x: 8, y: 5, width: 0, height: 6, fill: "#20a020"}
    - {template: circle, id: thumb, x: 0, y: 0, width: 16, height: 16, fill: "#e0e0e0"}
  hover:
    thumb: {fill: "#ffffff"}
)";

// The arc runs from -135 degrees to the bound value angle, and the pointer tip circles the centre
// at radius 18, inside the disk of radius 26. The full sweep is 270 degrees.
const char* const dialSkin = R"(
template: dial
id: volume_knob
param_id: master_volume
prf_width: 80
prf_height: 80
components:
  default:
    - {template: circle, id: outer_ring, cx: 40, cy: 40, radius: 38, stroke: "#808080", stroke_width: 2}
    - {template: circle, id: inner_disk, cx: 40, cy: 40, radius: 26, fill: "#303030"}
    - {template: arc, id: value_arc, cx: 40, cy: 40, radius: 34, stroke: "#20c0ff", stroke_width: 4, start_angle: -135,
       end_angle: {bind: value_angle}}
    - {template: circle, id: pointer_tip, orbit_cx: 40, orbit_cy: 40, orbit_radius: 18, radius: 4, fill: "#ffffff",
       angle: {bind: modulated_angle}}
)";

const juce::Colour thumbColour (0xffe0e0e0), fillColour (0xff20a020), trackColour (0xff404040), arcColour (0xff20c0ff),
    pointerColour (0xffffffff), diskColour (0xff303030);

juce::Image render (juce::Component& editor) { return testsupport::renderOver (editor, juce::Colours::black); }
using testsupport::savePng;

juce::Point<int> onCircle (juce::Point<float> centre, float degrees, float radius)
{
    // Degrees count clockwise from up, as in the skin: 90 degrees at radius 18 is the point 18
    // pixels right of the centre.
    const auto a = degrees * juce::MathConstants<float>::pi / 180.0f;
    return juce::Point<float> (centre.x + std::sin (a) * radius, centre.y - std::cos (a) * radius).roundToInt();
}

/** Records what a host sees of one parameter. */
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (int indexToWatch) : index (indexToWatch) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
    {
        // The processor reports changes of all its parameters, so those of other indices are
        // dropped to keep the event list exact.
        if (i == index)
            events.add ("change");
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.add ("begin");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            events.add ("end");
    }
    int index;
    juce::StringArray events;
};

class BoundControls : public testing::Test
{
protected:
    BoundControls() : created (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*created))
    {
        // The types must be registered before the factory is asked for a slider or a dial.
        registerBuiltinWidgetTypes();
        WidgetCreationContext context;
        context.parameterSource = &processor.getEditorSide().getParameterSource();
        slider.reset (dynamic_cast<SliderWidget*> (WidgetFactory::create (yamlTree (sliderSkin), *resolver, templates, context).release()));
        dial.reset (dynamic_cast<DialWidget*> (WidgetFactory::create (yamlTree (dialSkin), *resolver, templates, context).release()));
        editor.setSize (340, 120);
        editor.addAndMakeVisible (*slider);
        editor.addAndMakeVisible (*dial);
        // Both bounds have exactly the preferred size from the skins, so one skin unit is one
        // pixel and skin coordinates can be used as offsets in the snapshot.
        slider->setBounds (20, 52, 216, 16);
        dial->setBounds (250, 20, 80, 80);
    }

    juce::RangedAudioParameter& volume() { return *processor.getParameters().getParameter ("master_volume"); }

    testsupport::ScopedUserDataFolder home;
    std::unique_ptr<juce::AudioProcessor> created;
    CorvaneAudioProcessor& processor;
    // A flat theme: the modulation indicator is an outline around the thumb.
    std::unique_ptr<PropertyResolver> resolver = std::make_unique<PropertyResolver> (yamlTree ("{}"), yamlTree (R"(
defaults:
  value_display: {background: "#112233", text: "#ffeedd", stroke: transparent, stroke_width: "0"}
background: {default: "#101010"}
border: {dial: "#c0c000"}
shadow: {light: "#00000000"}
)"),
                                                                                     yamlTree ("{}"));
    TemplateRegistry templates;
    // Declared after the processor and before the controls: destruction runs backwards, so the
    // controls go first, then their parent, and the processor with its parameter source last.
    juce::Component editor;
    std::unique_ptr<SliderWidget> slider;
    std::unique_ptr<DialWidget> dial;
};

TEST_F (BoundControls, SliderAndDialDrawTheParametersNormalisedPosition)
{
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (dial, nullptr);
    ASSERT_TRUE (slider->isParameterBound());
    ASSERT_TRUE (dial->isParameterBound());

    volume().setValueNotifyingHost (0.7f);
    // The checks use the value read back, not 0.7, because the parameter may round what it is
    // given.
    const auto v = volume().getValue();
    ASSERT_NEAR (v, 0.7f, 0.01f);
    EXPECT_FLOAT_EQ (slider->getValue(), v);
    EXPECT_FLOAT_EQ (dial->getValue(), v);

    const auto image = render (editor);
    savePng (image, "bound_slider_and_dial.png");

    // Slider: the thumb's centre at 8 + v * 200, the fill up to it, the bare track beyond.
    const auto y = slider->getY() + 8;
    // With a value of 0.7 the centre is at 20 + 8 + 140 = 168, so the thumb covers 160 to 176.
    const auto thumbCentre = slider->getX() + 8 + juce::roundToInt (v * 200.0f);
    EXPECT_EQ (image.getPixelAt (thumbCentre, y), thumbColour);
    EXPECT_EQ (image.getPixelAt (slider->getX() + 8 + juce::roundToInt (v * 100.0f), y), fillColour);
    // 20 pixels right of the centre is clear of both the thumb and its outline, and still on the
    // track, which ends at 228.
    EXPECT_EQ (image.getPixelAt (thumbCentre + 20, y), trackColour);
    EXPECT_EQ (image.getPixelAt (thumbCentre - 12, y), fillColour);
    // 10 pixels from the centre is just outside the thumb's edge at 8. The theme's #c0c000 passes
    // the test on red and blue; the grey track, #404040, fails it.
    const auto ring = image.getPixelAt (thumbCentre + 10, y);
    EXPECT_TRUE (ring.getRed() > 0x80 && ring.getBlue() < 0x40) << "the indicator's outline around the thumb";

    // Dial: the arc from -135 up to the value's angle, the pointer at that angle.
    const auto angle = -135.0f + 270.0f * v;
    const auto centre = dial->getBounds().toFloat().getCentre();
    EXPECT_EQ (image.getPixelAt (onCircle (centre, angle - 15.0f, 32.0f).x, onCircle (centre, angle - 15.0f, 32.0f).y), arcColour);
    EXPECT_EQ (image.getPixelAt (onCircle (centre, -120.0f, 32.0f).x, onCircle (centre, -120.0f, 32.0f).y), arcColour);
    const auto past = onCircle (centre, angle + 20.0f, 32.0f);
    EXPECT_NE (image.getPixelAt (past.x, past.y), arcColour);
    const auto tip = onCircle (centre, angle, 18.0f);
    EXPECT_EQ (image.getPixelAt (tip.x, tip.y), pointerColour);
    // The side facing away from the pointer must show the bare disk, which proves that the tip was
    // drawn once and at the right angle.
    const auto opposite = onCircle (centre, angle + 180.0f, 18.0f);
    EXPECT_EQ (image.getPixelAt (opposite.x, opposite.y), diskColour);
}

TEST_F (BoundControls, ADragIsOneGestureAsTheHostSeesIt)
{
    HostListener host (volume().getParameterIndex());
    processor.addListener (&host);

    // Positions are relative to the slider: x 58, 78 and 98 stand for (x - 8) / 200 = 0.25, 0.35
    // and 0.45.
    slider->mouseDown (pointerAt (*slider, 58, 8));
    slider->mouseDrag (pointerAt (*slider, 78, 8));
    slider->mouseDrag (pointerAt (*slider, 98, 8));
    slider->mouseUp (pointerAt (*slider, 98, 8));
    // The listener is a local, so it is removed before the assertions, the first of which can
    // leave the test early.
    processor.removeListener (&host);

    ASSERT_GE (host.events.size(), 3);
    EXPECT_EQ (host.events[0], "begin");
    EXPECT_EQ (host.events[host.events.size() - 1], "end");
    int begins = 0, ends = 0, changes = 0;
    for (const auto& e : host.events)
        (e == "begin" ? begins : e == "end" ? ends : changes) += 1;
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);
    // One change for the press and one for each of the two moves; the release at the last position
    // adds none.
    EXPECT_EQ (changes, 3);
    EXPECT_NEAR (volume().getValue(), 0.45f, 1.0e-4f);
    EXPECT_NEAR (dial->getValue(), 0.45f, 1.0e-4f) << "the dial follows the slider's edit";
}

TEST_F (BoundControls, AValueSetOnAnotherThreadMovesBothControlsOnceAfterTheLoopRuns)
{
    int sliderChanges = 0, dialChanges = 0;
    slider->onValueChange = [&] (float) { ++sliderChanges; };
    dial->onValueChange = [&] (float) { ++dialChanges; };
    const auto before = slider->getValue();

    std::thread ([this]
                 {
                     volume().setValueNotifyingHost (0.2f);
                     volume().setValueNotifyingHost (0.3f);
                 })
        .join();
    // The thread has been joined, so the parameter already holds the new value, yet the controls
    // keep the old one until messages are pumped.
    EXPECT_EQ (slider->getValue(), before);
    EXPECT_EQ (dial->getValue(), before);

    testsupport::pumpMessagesUntil ([&] { return sliderChanges > 0 && dialChanges > 0; }, 1000);
    testsupport::pumpMessagesFor (30);
    // Two changes collapse into one callback per control, carrying the later value, 0.3.
    EXPECT_EQ (sliderChanges, 1);
    EXPECT_EQ (dialChanges, 1);
    EXPECT_NEAR (slider->getValue(), 0.3f, 0.01f);
    EXPECT_NEAR (dial->getValueAngle(), -135.0f + 270.0f * volume().getValue(), 1.0e-3f);
}

TEST_F (BoundControls, ControlsOfADestroyedSourceAreUnboundAndUncalled)
{
    // A second source over the same parameter tree, owned by the test so that it can be destroyed
    // while the processor lives on.
    auto own = std::make_unique<APVTSParameterSource> (processor.getParameters());
    slider->bindParameter (own.get(), "master_volume");
    ASSERT_TRUE (slider->isParameterBound());
    own.reset();
    // Destroying the source clears the slider's binding, so the slider holds no pointer to freed
    // memory.
    EXPECT_FALSE (slider->isParameterBound());
    volume().setValueNotifyingHost (0.9f); // the tree no longer calls the freed source
    // A click at x 108, the middle of the track, must find the slider unbound and leave the
    // destroyed source alone.
    slider->mouseDown (pointerAt (*slider, 108, 8));
    slider->mouseUp (pointerAt (*slider, 108, 8));
    // Destroyed here explicitly to show that its destructor does not try to unregister from the
    // source either.
    slider.reset();
}
} // namespace
