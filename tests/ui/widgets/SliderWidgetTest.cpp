/*
 * Checks the slider widget by building it from small YAML skins, feeding it synthetic pointer
 * events and reading back its value, thumb position and range. A fake parameter source stands in
 * for the host side: its maps supply values and records, and its logs of events and sent values
 * show what the slider wrote. A slider must be bound before parameter traffic reaches it, and the
 * fixture sets the source value before binding because binding reads it. The last test covers the
 * throttle for the read-out on its own, with a hand-driven clock.
 */
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ValueDisplayWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ControlTestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sliderwidgettest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

// Thumb radius 8 and a 216 px basis: 200 px of travel starting at x = 8.
const char* const horizontalSkin = R"(
template: slider
prf_width: 216
prf_height: 16
components:
  default:
    - {template: circle, id: track, x: 0, y: 6, width: 10, height: 4, fill: "#404040"}
    - {template: circle, id: fill, x: 0, y: 6, width: 10, height: 4, fill: "#20a020"}
    - {template: circle, id: thumb, x: 0, y: 0, width: 16, height: 16, fill: "#e0e0e0"}
)";

// GoogleTest builds a new fixture for each test, so the source's logs and maps start fresh. The
// sliders are locals of the test bodies and die before the resolver, templates and source held
// here.
class Slider : public testing::Test
{
protected:
    // Widget types must be registered before a skin is built. This runs once per test, so
    // registration has to tolerate repeats.
    Slider() { registerBuiltinWidgetTypes(); }

    // Builds an unbound slider. Both texts must parse to maps, since their dynamic objects are
    // used without a null check.
    std::unique_ptr<SliderWidget> make (const char* yaml, const char* extraKeys = nullptr)
    {
        auto node = yamlTree (yaml);
        if (extraKeys != nullptr)
        {
            const auto extra = yamlTree (extraKeys);
            // Extra keys replace top-level keys of the same name, so "prf_width: 12" overrides the
            // skin's 216. Nothing is merged deeper: an extra "components" key would replace the
            // whole section.
            for (const auto& p : extra.getDynamicObject()->getProperties())
                node.getDynamicObject()->setProperty (p.name, p.value);
        }
        WidgetCreationContext context;
        context.ownId = "slider_test." + juce::String (++serial); // fresh state key each time
        return std::make_unique<SliderWidget> (node, *resolver, templates, context);
    }

    // Stores the initial value first, because binding reads it; the other order would leave the
    // slider at its own default. A test that changes the source later goes through source.change()
    // to notify the slider.
    std::unique_ptr<SliderWidget> makeBound (const char* extraKeys = nullptr, float initial = 0.5f)
    {
        source.values["p"] = initial;
        auto slider = make (horizontalSkin, extraKeys);
        slider->bindParameter (&source, "p");
        return slider;
    }

    // Left edge of the thumb, not its centre. With the horizontal skin it equals value x 200, so
    // 0.125 gives 25. The skin must contain a circle with id "thumb": a missing shape would be
    // dereferenced as null, and another shape type makes the cast throw.
    static float thumbX (SliderWidget& s) { return dynamic_cast<CircleShape&> (*s.findShape ("thumb")).current().x; }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    static inline int serial = 0; // process-wide: state keys must not repeat across tests
};

// A press maps the pointer to (x - 8) / 200. A drag then adds its distance to the value at the
// press and keeps the part beyond the range, so the pointer must come back over the overshoot
// before the value moves.
TEST_F (Slider, PressJumpsAndDragsAreRelativeWithOvershootAndFineTune)
{
    auto slider = make (horizontalSkin);
    EXPECT_EQ (slider->getThumbRadius(), 8.0f);
    EXPECT_EQ (slider->getTravel(), 200.0f);

    slider->mouseDown (pointerAt (*slider, 208, 8));
    EXPECT_FLOAT_EQ (slider->getValue(), 1.0f) << "a press at the far end sets the maximum at once";
    slider->mouseUp (pointerAt (*slider, 208, 8));
    slider->mouseDown (pointerAt (*slider, 300, 8));
    EXPECT_FLOAT_EQ (slider->getValue(), 1.0f) << "right of the track clamps";
    slider->mouseUp (pointerAt (*slider, 300, 8));

    // The press at 208 gives 1.0. Dragging to 258 overshoots by 50 px, and 228 is still 20 px too
    // far. At 198 the pointer is 10 px left of the press, so the value is 1 - 10 / 200 = 0.95.
    slider->mouseDown (pointerAt (*slider, 208, 8));
    slider->mouseDrag (pointerAt (*slider, 258, 8));
    slider->mouseDrag (pointerAt (*slider, 228, 8));
    EXPECT_FLOAT_EQ (slider->getValue(), 1.0f) << "the overshoot is undone first";
    slider->mouseDrag (pointerAt (*slider, 198, 8));
    EXPECT_FLOAT_EQ (slider->getValue(), 0.95f);
    slider->mouseUp (pointerAt (*slider, 198, 8));

    // With Alt a drag counts a quarter: 100 px become 25, and 25 / 200 = 0.125. The second gesture
    // covers 25 px without Alt and must land on the same value.
    slider->mouseDown (pointerAt (*slider, 8, 8));
    slider->mouseDrag (pointerAt (*slider, 108, 8, testsupport::withAlt()));
    const auto fine = slider->getValue();
    slider->mouseUp (pointerAt (*slider, 108, 8));
    slider->mouseDown (pointerAt (*slider, 8, 8));
    slider->mouseDrag (pointerAt (*slider, 33, 8));
    EXPECT_FLOAT_EQ (fine, slider->getValue()) << "Alt: 100 px move as far as 25";
    EXPECT_FLOAT_EQ (fine, 0.125f);
    EXPECT_FLOAT_EQ (thumbX (*slider), 25.0f);
}

// The vertical layout measures travel from the largest thumb size over all states. The default
// thumb is 12 high but the hover one is 16, giving radius 8 and 200 - 16 = 184 px. Sizing by the
// default state alone would shift the track when hovering.
TEST_F (Slider, VerticalTrackFillGrowsFromTheBottom)
{
    auto slider = make (R"(
template: slider
orientation: VERTICAL
prf_height: 200
components:
  default:
    - {template: circle, id: track, x: 6, y: 0, width: 4, height: 10}
    - {template: circle, id: fill, x: 6, y: 0, width: 4, height: 10}
    - {template: circle, id: thumb, width: 12, height: 12}
  hover:
    thumb: {height: 16}
)");
    ASSERT_TRUE (slider->isVertical());
    EXPECT_EQ (slider->getThumbRadius(), 8.0f) << "the largest state size counts";
    const auto& track = dynamic_cast<CircleShape&> (*slider->findShape ("track")).current();
    const auto& fill = dynamic_cast<CircleShape&> (*slider->findShape ("fill")).current();
    EXPECT_EQ (track.y, 8.0f);
    EXPECT_EQ (track.height, 184.0f);

    // The fill is value x 184 high and keeps its bottom at 192: 0.25 gives height 46 and top 146,
    // 0.75 gives height 138 and top 54. The references taken above see these changes because they
    // refer to the shapes' live state.
    slider->setValue (0.25f);
    EXPECT_FLOAT_EQ (fill.y, 8.0f + 184.0f - 46.0f);
    EXPECT_FLOAT_EQ (fill.height, 46.0f);
    slider->setValue (0.75f);
    EXPECT_FLOAT_EQ (fill.y, 8.0f + 184.0f - 138.0f) << "the top edge moves up";

    slider->mouseDown (pointerAt (*slider, 8, 8)); // 192 px above the bottom
    EXPECT_FLOAT_EQ (slider->getValue(), 1.0f);
    // The pointer goes 46 px down from the press, a quarter of 184, so the value falls from 1.0 to
    // 0.75.
    slider->mouseDrag (pointerAt (*slider, 8, 54));
    EXPECT_FLOAT_EQ (slider->getValue(), 0.75f) << "down lowers the value";
}

// The range comes from the skin's keys at construction and can be replaced later by setRange.
// Values set through setValue are snapped and reported, while setRange adjusts the value silently.
TEST_F (Slider, RangeKeysSkewMidpointSnappingAndSetRange)
{
    auto skewed = make ("{template: slider, min_value: 0.25, max_value: 4, skew_midpoint: 1}");
    EXPECT_NEAR (skewed->getRange().convertFrom0to1 (0.5f), 1.0f, 1.0e-5f);
    // A midpoint on either end of the range has no usable skew, as the logarithm behind it would
    // be taken of 0 or 1. The range then stays linear, with skew 1.
    for (const auto* edge : { "{template: slider, min_value: 0.25, max_value: 4, skew_midpoint: 0.25}",
                              "{template: slider, min_value: 0.25, max_value: 4, skew_midpoint: 4}" })
        EXPECT_EQ (make (edge)->getRange().skew, 1.0f) << edge;

    auto stepped = make ("{template: slider, min_value: 0, max_value: 10, interval: 2, default_value: 13}");
    EXPECT_FLOAT_EQ (stepped->getValue(), 13.0f) << "the first value is neither clamped nor snapped";
    std::vector<float> seen;
    stepped->onValueChange = [&] (float v) { seen.push_back (v); };
    // Steps of 2 from 0: 4.9 is 2.45 steps and snaps to 4, 5.0 is 2.5 steps and snaps to 6.
    stepped->setValue (4.9f);
    stepped->setValue (5.0f);
    stepped->setValue (5.0f);
    EXPECT_EQ (seen, (std::vector<float> { 4.0f, 6.0f, 6.0f })) << "halves round up; called even unchanged";

    // The current value 6 lies above the new maximum and is pulled down to 5.
    stepped->setRange (0.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (stepped->getValue(), 5.0f);
    EXPECT_EQ (seen.size(), 3u) << "setRange calls no one";
}

// The calls follow JUCE's order for a double click: press and release twice, then
// mouseDoubleClick. Each press at x 158 sets (158 - 8) / 200 = 0.75 in a gesture of its own, even
// the second one, which changes nothing. The double click then restores the default 0.3 inside a
// third begin/end pair.
TEST_F (Slider, GesturesWrapUserEditsAndTheDoubleClickSendsItsOwnPair)
{
    auto slider = makeBound ("{default_value: 0.3}");
    EXPECT_FLOAT_EQ (slider->getValue(), 0.5f) << "read from the parameter";
    EXPECT_EQ (source.listeners["p"].size(), 1u);

    for (int click = 0; click < 2; ++click)
    {
        slider->mouseDown (pointerAt (*slider, 158, 8, juce::ModifierKeys::leftButtonModifier, click + 1));
        slider->mouseUp (pointerAt (*slider, 158, 8, juce::ModifierKeys::leftButtonModifier, click + 1));
    }
    slider->mouseDoubleClick (pointerAt (*slider, 158, 8, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p", "begin p", "set p", "end p",
                                                   "begin p", "set p", "end p" }));
    EXPECT_FLOAT_EQ (slider->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (source.values["p"], 0.3f);
}

TEST_F (Slider, InboundChangesAreIgnoredDuringAGestureAndBelowTheThreshold)
{
    auto slider = makeBound();
    int changes = 0;
    slider->onValueChange = [&] (float) { ++changes; };

    slider->mouseDown (pointerAt (*slider, 108, 8));
    // Counting starts after the press, so a callback caused by the press itself does not matter.
    changes = 0;
    source.change ("p", 0.9f);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.5f) << "the user is dragging";
    slider->mouseUp (pointerAt (*slider, 108, 8));
    const auto before = source.sent.size();
    source.change ("p", 0.9f);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.9f);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (source.sent.size(), before) << "an inbound value is not sent back";

    // A change of 0.00005 is too small to be taken over: neither the value nor the callback count
    // moves.
    source.change ("p", 0.90005f);
    source.change ("other", 0.1f);
    // Calling the listener directly reaches the slider however the source routes its ids, so this
    // checks the slider's own comparison of the id.
    slider->parameterValueChanged ("other", 0.1f);
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.9f);
}

// Disabling blocks presses, drags and double clicks before a gesture begins. The right button
// takes a separate path that runs in both states and never opens a gesture.
TEST_F (Slider, DisabledSlidersIgnoreThePointerButRightClicksStillReport)
{
    auto slider = makeBound();
    int rightClicks = 0;
    slider->onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
    slider->setWidgetEnabled (false);
    source.events.clear();

    slider->mouseDown (pointerAt (*slider, 200, 8));
    slider->mouseDrag (pointerAt (*slider, 20, 8));
    slider->mouseUp (pointerAt (*slider, 20, 8));
    slider->mouseDoubleClick (pointerAt (*slider, 20, 8));
    EXPECT_TRUE (source.events.isEmpty());
    EXPECT_FLOAT_EQ (slider->getValue(), 0.5f);

    slider->mouseDown (pointerAt (*slider, 200, 8, testsupport::rightButton()));
    EXPECT_EQ (rightClicks, 1);

    slider->setWidgetEnabled (true);
    slider->mouseDown (pointerAt (*slider, 200, 8, testsupport::rightButton()));
    slider->mouseUp (pointerAt (*slider, 200, 8, testsupport::rightButton()));
    EXPECT_EQ (rightClicks, 2);
    EXPECT_TRUE (source.events.isEmpty()) << "a right press is no slider action";
}

// Three conditions decide whether a record replaces range, label and read-out format: the slider
// has "remappable" set, the source has a record, and that record's widgetKind marks a slider. The
// dial record keeps the default kind and is ignored.
TEST_F (Slider, OnlySliderRecordsRemapARemappableSlider)
{
    ParameterInfo dial (1, { 0.0f, 4.0f }, 1.0f, "Dial label", "%.3f", {});
    ParameterInfo slider (2, { 10.0f, 20.0f, 0.0f, 1.0f }, 15.0f, "Width", "Width %.1f", "hz");
    slider.widgetKind = 1;

    const char* const withLabel = R"(
template: slider
remappable: "Yes"
components:
  default:
    - {template: circle, id: thumb, width: 16, height: 16}
    - {template: text, id: label, text: Old}
    - {template: value_display}
)";
    source.values["p"] = 0.5f;
    source.infos["p"] = dial;
    auto ignoring = make (withLabel);
    ignoring->bindParameter (&source, "p");
    EXPECT_EQ (ignoring->getRange().end, 1.0f) << "a dial record";
    EXPECT_EQ (dynamic_cast<TextShape&> (*ignoring->findShape ("label")).getText(), "Old");

    source.infos["p"] = slider;
    auto notRemappable = make (horizontalSkin);
    notRemappable->bindParameter (&source, "p");
    EXPECT_EQ (notRemappable->getRange().end, 1.0f);

    // The new range is 10 to 20. The source's 0.5 lies halfway, at 10 + 0.5 x 10 = 15, which is
    // also the record's default.
    auto remapped = make (withLabel);
    remapped->bindParameter (&source, "p");
    EXPECT_EQ (remapped->getRange().start, 10.0f);
    EXPECT_EQ (remapped->getRange().end, 20.0f);
    EXPECT_FLOAT_EQ (remapped->getValue(), 15.0f);
    EXPECT_EQ (dynamic_cast<TextShape&> (*remapped->findShape ("label")).getText(), "Width");
    ASSERT_NE (remapped->getValueDisplay(), nullptr);
    EXPECT_EQ (remapped->getValueDisplay()->format, "Width %.1f");
    EXPECT_EQ (remapped->getValueDisplay()->formatter, "hz");
    remapped->mouseDoubleClick (pointerAt (*remapped, 0, 0));
    EXPECT_FLOAT_EQ (remapped->getValue(), 15.0f) << "the record's default";
}

// The indicator uses the live value only while the modulation source knows the id in effect;
// otherwise it falls back to the thumb. That id is the source's alias for the bound parameter,
// unless one was set explicitly.
TEST_F (Slider, TheLiveIndicatorSitsOnTheThumbUnlessModulated)
{
    auto slider = makeBound (nullptr, 0.25f);
    EXPECT_EQ (slider->getIndicatorBounds().getX(), thumbX (*slider));

    testsupport::FakeModulation modulation;
    source.aliases["p"] = "layer_p";
    modulation.values["layer_p"] = 0.8f;
    slider->setModulationSource (&modulation);
    EXPECT_EQ (slider->getLiveValueParameterId(), "layer_p");
    // The live value 0.8 puts the indicator at 0.8 x 200 = 160, while the thumb stays at 0.25 x
    // 200 = 50.
    slider->setLiveValue (0.8f);
    EXPECT_FLOAT_EQ (slider->getIndicatorBounds().getX(), 160.0f);
    EXPECT_FLOAT_EQ (thumbX (*slider), 50.0f) << "the thumb stays at the value";

    slider->setLiveValueTransform ([] (float v) { return v * 2.0f; });
    slider->setLiveValue (0.8f);
    EXPECT_EQ (slider->getLiveValue(), 1.0f) << "transformed, then clamped";

    slider->setLiveValueParameterId ("explicit");
    EXPECT_EQ (slider->getLiveValueParameterId(), "explicit");
    EXPECT_EQ (slider->getIndicatorBounds().getX(), thumbX (*slider)) << "nothing modulates that id";
}

// The travel is 12 - 16 = -4 px here. Dividing a pointer distance by it would give meaningless
// values, so the gesture must leave value and parameter alone, and the positions must stay finite.
TEST_F (Slider, ATrackNoLongerThanTheThumbHasNoTravel)
{
    auto slider = makeBound ("{prf_width: 12}");
    EXPECT_LT (slider->getTravel(), 0.0f);
    source.sent.clear();
    slider->mouseDown (pointerAt (*slider, 10, 8));
    slider->mouseDrag (pointerAt (*slider, 40, 8));
    slider->mouseUp (pointerAt (*slider, 40, 8));
    EXPECT_TRUE (source.sent.empty()) << "nothing to send";
    EXPECT_FLOAT_EQ (slider->getValue(), 0.5f);
    EXPECT_TRUE (std::isfinite (thumbX (*slider)));
    slider->setLiveValue (0.7f);
    EXPECT_TRUE (std::isfinite (slider->getIndicatorBounds().getX()));
}

TEST_F (Slider, DestroyedSourceLeavesTheSliderUnboundAndUncalled)
{
    auto slider = makeBound();
    ASSERT_TRUE (slider->isParameterBound());
    // Dropping the token tells the slider that the source is gone, although the fake itself lives
    // on. This lets the test count calls that would otherwise hit a dead object, including those
    // from the slider's destructor.
    source.token.reset();
    const auto calls = source.calls;
    EXPECT_FALSE (slider->isParameterBound());
    slider->mouseDown (pointerAt (*slider, 208, 8));
    slider->mouseUp (pointerAt (*slider, 208, 8));
    EXPECT_FLOAT_EQ (slider->getValue(), 1.0f) << "still works locally";
    slider.reset();
    EXPECT_EQ (source.calls, calls);
}

// Without shapes, the size is the preferred width and a height of 40. With shapes, the box runs
// from the origin to the furthest right and bottom edges. The shadow widens each side by offset
// plus blur, 2 + 3 = 5, and the edges are rounded up with one pixel added.
TEST_F (Slider, IntrinsicSizeCoversTheShapesAndTheirShadows)
{
    auto plain = make ("{template: slider, prf_width: 150}");
    EXPECT_EQ (plain->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 150, 40));
    auto skinned = make (R"(
template: slider
components:
  default:
    - {template: circle, id: thumb, x: 0, y: 0, width: 16, height: 16, shadow_offset_y: 2, shadow_blur: 3}
)");
    // thumb at x 92 for the default value 0 ... the box grows by 5 on every side
    const auto b = dynamic_cast<CircleShape&> (*skinned->findShape ("thumb")).getBounds().expanded (5.0f);
    EXPECT_EQ (skinned->getIntrinsicSize(), juce::Rectangle<int> (0, 0, (int) std::ceil (b.getRight()) + 1,
                                                                   (int) std::ceil (b.getBottom()) + 1));
}
} // namespace

namespace sliderwidgettest
{
// Distance and time are both measured from the last accepted drag position, not from the last one
// asked about. After the move to (11, 10), the step to (17, 10) is 6 px away and passes, though it
// is under 5 px from the refused (15, 14).
TEST (ReadoutThrottle, ADragMovesTheReadOutAgainOnlyAfterSixPixelsOr33Milliseconds)
{
    ReadoutThrottle throttle;
    juce::uint32 now = 5000;
    // The replaced clock makes the test independent of real time; it captures "now" by reference,
    // so the loop can advance it.
    throttle.clock = [&] { return now; };
    EXPECT_EQ (throttle.positionOr ({ 1, 2 }), juce::Point<int> (1, 2)) << "nothing known yet";
    throttle.placeAt ({ 10, 10 });
    EXPECT_EQ (throttle.positionOr ({}), juce::Point<int> (10, 10));

    struct Step
    {
        int x, y;
        juce::uint32 advanceMs;
        bool moves;
    };
    // The move to (17, 10) restarts the timer. One pixel further on, 32 ms are not enough, and the
    // next millisecond makes it 33.
    for (const auto& s : { Step { 11, 10, 0, true }, // never moved by a drag before
                           Step { 15, 10, 10, false }, Step { 15, 14, 5, false }, // 5.66 px counts as 5
                           Step { 17, 10, 0, true }, Step { 18, 10, 32, false }, Step { 18, 10, 1, true } })
    {
        now += s.advanceMs;
        EXPECT_EQ (throttle.moveOnDrag ({ s.x, s.y }), s.moves) << s.x << "," << s.y << " +" << s.advanceMs;
    }
}
} // namespace
