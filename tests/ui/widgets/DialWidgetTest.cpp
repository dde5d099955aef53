/*
 * Turns dials with synthetic mouse events and checks the value together with the angles of the
 * shapes that show it. A skin binds the arc to the value angle and the pointer to the modulated
 * angle, so both can be read back from the shapes without rendering. Values map to 270 degrees of
 * travel, from -135 to 135, and by default 123 px of dragging covers all of it. Fake parameter and
 * modulation sources stand at the other end for gestures, inbound changes and modulation. The last
 * test renders, to check that the cached layer follows a new caption.
 */
#include "ui/widgets/ArcShape.h"
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/WidgetFactory.h"
#include "ControlTestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace dialwidgettest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

// Just value_arc and pointer_tip have bound angles; the other shapes do not depend on the value.
// The layer test relies on this division.
const char* const dialSkin = R"(
template: dial
prf_width: 80
prf_height: 80
components:
  default:
    - {template: circle, id: outer_ring, cx: 40, cy: 40, radius: 36, stroke: "#808080", stroke_width: 2}
    - {template: circle, id: inner_disk, cx: 40, cy: 40, radius: 28, fill: "#303030"}
    - {template: arc, id: value_arc, cx: 40, cy: 40, radius: 34, stroke: "#20c0ff", stroke_width: 4, start_angle: -135,
       end_angle: {bind: value_angle}}
    - {template: circle, id: pointer_tip, orbit_cx: 40, orbit_cy: 40, orbit_radius: 22, radius: 4, fill: "#ffffff",
       angle: {bind: modulated_angle}}
    - {template: text, id: label, text: Old}
)";

class Dial : public testing::Test
{
protected:
    Dial() { registerBuiltinWidgetTypes(); }

    // Builds a dial from the skin, with extra top-level keys laid over it. A key replaces the
    // whole property of that name, so passing components discards all shapes of the skin. Each
    // dial gets an id of its own, which keeps state stored for one from turning up in the next.
    std::unique_ptr<DialWidget> make (const char* extraKeys = nullptr)
    {
        auto node = yamlTree (dialSkin);
        if (extraKeys != nullptr)
        {
            const auto extra = yamlTree (extraKeys);
            for (const auto& p : extra.getDynamicObject()->getProperties())
                node.getDynamicObject()->setProperty (p.name, p.value);
        }
        WidgetCreationContext context;
        context.ownId = "dial_test." + juce::String (++serial);
        return std::make_unique<DialWidget> (node, *resolver, templates, context);
    }

    /** A press at (10, 50) and one drag by (dx, -dy): right and up positive. */
    static void turn (DialWidget& dial, float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The modifiers apply to the drag alone; press and release are plain left-button events.
        dial.mouseDown (pointerAt (dial, 10, 50));
        dial.mouseDrag (pointerAt (dial, 10 + dx, 50 - dy, mods));
        dial.mouseUp (pointerAt (dial, 10 + dx, 50 - dy));
    }

    static float arcEnd (DialWidget& d) { return dynamic_cast<ArcShape&> (*d.findShape ("value_arc")).current().endAngle; }
    static float pointerAngle (DialWidget& d)
    {
        return dynamic_cast<CircleShape&> (*d.findShape ("pointer_tip")).orbit().angle;
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    static inline int serial = 0; // process-wide: state keys must not repeat across tests
};

// Horizontal and vertical movement are added, with up as positive since y grows downwards: 50
// right and 50 down cancel out. Alt slows the dial to a quarter, so 246 px count as 61.5, which is
// half of 123.
TEST_F (Dial, DragsRightOrUpTurnItAndSensitivitySetsTheFullTravel)
{
    struct Case
    {
        const char* name;
        float dx, dy;
        bool alt;
        float expected;
    };
    for (const auto& c : { Case { "123 px right", 123.0f, 0.0f, false, 1.0f }, Case { "123 px up", 0.0f, 123.0f, false, 1.0f },
                           Case { "61.5 right and 61.5 up", 61.5f, 61.5f, false, 1.0f },
                           Case { "right and down alike", 50.0f, -50.0f, false, 0.0f },
                           Case { "Alt: 246 px is half", 246.0f, 0.0f, true, 0.5f },
                           Case { "Alt: 492 px is all", 492.0f, 0.0f, true, 1.0f } })
    {
        auto dial = make();
        dial->mouseDown (pointerAt (*dial, 10, 50));
        EXPECT_EQ (dial->getValue(), 0.0f) << "a press never changes the value";
        dial->mouseDrag (pointerAt (*dial, 10 + c.dx, 50 - c.dy, c.alt ? testsupport::withAlt()
                                                                         : juce::ModifierKeys::leftButtonModifier));
        EXPECT_NEAR (dial->getValue(), c.expected, 1.0e-5f) << c.name;
        EXPECT_NEAR (arcEnd (*dial), -135.0f + 270.0f * c.expected, 1.0e-3f) << c.name;
    }

    // At a sensitivity of 246 the same 123 px cover half the range.
    auto slow = make ("{sensitivity: 246}");
    turn (*slow, 123.0f, 0.0f);
    EXPECT_NEAR (slow->getValue(), 0.5f, 1.0e-5f);
    auto broken = make ("{sensitivity: 0}");
    turn (*broken, 1.0f, 0.0f);
    EXPECT_EQ (broken->getValue(), 1.0f) << "sensitivity 0 counts as one pixel";
}

// The dial keeps an unrounded angle between drag events and snaps only the reported value. That
// angle stops at the ends of the travel, so surplus movement is not stored.
TEST_F (Dial, IntervalStepsAccumulateAndTheAngleClampsSoDraggingBackActsAtOnce)
{
    auto stepped = make ("{interval: 0.25}");
    std::vector<float> values;
    stepped->onValueChange = [&] (float v) { values.push_back (v); };
    stepped->mouseDown (pointerAt (*stepped, 0, 50));
    for (int x = 10; x <= 60; x += 10)
        stepped->mouseDrag (pointerAt (*stepped, (float) x, 50));
    // After 20 px the travel is 20 / 123 = 0.163, nearer to 0.25 than to 0; after 50 px it is
    // 0.407, nearer to 0.5. The callback runs for each drag event, also when the snapped value
    // repeats.
    EXPECT_EQ (values, (std::vector<float> { 0.0f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f }))
        << "each 10 px step is below one interval, yet they add up";

    auto dial = make ("{min_value: -10, max_value: 10}");
    dial->mouseDown (pointerAt (*dial, 0, 50));
    dial->mouseDrag (pointerAt (*dial, 300, 50));
    EXPECT_EQ (dial->getValue(), 10.0f);
    EXPECT_EQ (dial->getValueAngle(), 135.0f);
    // Going back 12.3 px is a tenth of the travel, so the value drops by 2 from 10 to 8. Had the
    // surplus 177 px been kept, it would still be 10.
    dial->mouseDrag (pointerAt (*dial, 287.7f, 50));
    EXPECT_NEAR (dial->getValue(), 8.0f, 1.0e-3f) << "no overshoot to undo";

    dial->mouseDoubleClick (pointerAt (*dial, 0, 0));
    EXPECT_EQ (dial->getValue(), -10.0f) << "the default is the range start";
}

TEST_F (Dial, ArcShowsTheValueAndThePointerTheModulatedValue)
{
    source.values["p"] = 0.5f;
    auto dial = make();
    dial->bindParameter (&source, "p");
    EXPECT_NEAR (arcEnd (*dial), 0.0f, 1.0e-4f);
    EXPECT_NEAR (pointerAngle (*dial), 0.0f, 1.0e-4f);

    testsupport::FakeModulation modulation;
    // The modulation source is asked by the alias, not by the parameter id: the dial is bound to
    // "p" while the modulation is stored under "layer_p".
    source.aliases["p"] = "layer_p";
    modulation.values["layer_p"] = 1.0f;
    dial->setModulationSource (&modulation);
    EXPECT_NEAR (arcEnd (*dial), 0.0f, 1.0e-4f);
    EXPECT_NEAR (pointerAngle (*dial), 135.0f, 1.0e-4f);

    modulation.values.clear();
    // Emptying the map sends no notice to the dial; setting a value makes it work out both angles
    // again.
    dial->setValue (0.25f);
    EXPECT_NEAR (pointerAngle (*dial), arcEnd (*dial), 1.0e-4f) << "without modulation both show the value";

    {
        // The source is destroyed while it is still the one set on the dial. If its 0 still
        // counted, the pointer would stand at -135 and not follow the arc to 0.75.
        testsupport::FakeModulation gone;
        gone.values["layer_p"] = 0.0f;
        dial->setModulationSource (&gone);
    }
    dial->setValue (0.75f);
    EXPECT_NEAR (pointerAngle (*dial), arcEnd (*dial), 1.0e-4f) << "a destroyed source counts as none";
}

// Live values are fractions of the travel, not values in the dial's range: 0.5 gives the middle
// angle although the range ends at 270. Each further 1 / 270 is one degree, so the two steps are
// 0.05 and 0.2 degrees away from the angle last shown.
TEST_F (Dial, LiveValuesRepaintOnlyBeyondATenthOfADegree)
{
    auto dial = make ("{max_value: 270}");
    dial->setLiveValue (0.5f);
    EXPECT_NEAR (dial->getLiveAngle(), 0.0f, 1.0e-4f);
    dial->setLiveValue (0.5f + 0.05f / 270.0f);
    EXPECT_NEAR (dial->getLiveAngle(), 0.0f, 1.0e-4f) << "0.05 degree";
    EXPECT_FLOAT_EQ (dial->getLiveValue(), 0.5f + 0.05f / 270.0f) << "stored as given";
    dial->setLiveValue (0.5f + 0.2f / 270.0f);
    EXPECT_NEAR (dial->getLiveAngle(), 0.2f, 1.0e-3f);
}

TEST_F (Dial, GesturesInboundValuesAndOnlyDialRecords)
{
    // A record whose widgetKind is 1 does not apply to a dial, which keeps its own range ending at
    // 1.
    ParameterInfo forSliders (1, { 0.0f, 100.0f }, 50.0f, "Slider", {}, {});
    forSliders.widgetKind = 1;
    source.values["p"] = 0.5f;
    source.infos["p"] = forSliders;

    auto dial = make ("{remappable: true}");
    dial->bindParameter (&source, "p");
    EXPECT_EQ (dial->getRange().end, 1.0f) << "a slider record";
    EXPECT_FLOAT_EQ (dial->getValue(), 0.5f);

    // The skew puts 1.0 in the middle: at 0.5 the curve gives 0.5 to the power of 1 / skew = 0.2,
    // and 0.25 + 0.2 × 3.75 = 1.0. The parameter itself remains at 0.5 while the displayed value
    // changes with the range.
    source.infos["p"] = ParameterInfo (1, { 0.25f, 4.0f, 0.0f, std::log (0.5f) / std::log (0.2f) }, 1.0f,
                                       "Length", "%.2f x", {});
    dial->parameterInfoChanged ("p");
    EXPECT_EQ (dial->getRange().end, 4.0f);
    EXPECT_NEAR (dial->getValue(), 1.0f, 1.0e-5f);
    EXPECT_EQ (dynamic_cast<TextShape&> (*dial->findShape ("label")).getText(), "Length");

    // Cleared so that the list below holds this gesture alone. One drag yields exactly one set
    // between begin and end; the press and the release send no value.
    source.events.clear();
    dial->mouseDown (pointerAt (*dial, 10, 50));
    source.change ("p", 0.9f);
    EXPECT_NEAR (dial->getValue(), 1.0f, 1.0e-5f) << "ignored while turning";
    dial->mouseDrag (pointerAt (*dial, 20, 50));
    dial->mouseUp (pointerAt (*dial, 20, 50));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p" }));

    // The callback also runs for changes coming from the source, once the gesture is over. A
    // difference of 0.00001 is too small to pass on, so the count stays at 1.
    int changes = 0;
    dial->onValueChange = [&] (float) { ++changes; };
    source.change ("p", 0.9f);
    EXPECT_EQ (changes, 1);
    source.change ("p", 0.90001f);
    EXPECT_EQ (changes, 1) << "below 0.0001";
    EXPECT_NEAR (arcEnd (*dial), -135.0f + 270.0f * 0.9f, 1.0e-3f);
}

// The front layer lies directly above the back and holds the shapes with bound angles. It is
// redrawn without a cache, while the rest of the face is kept as an image.
TEST_F (Dial, TwoLayersDrawTheFaceAndTheBackIsCached)
{
    auto dial = make();
    dial->setSize (80, 80);
    EXPECT_EQ (dial->getBackLayer().getBounds(), dial->getLocalBounds());
    EXPECT_EQ (dial->getFrontLayer().getBounds(), dial->getLocalBounds());
    EXPECT_EQ (dial->getIndexOfChildComponent (&dial->getBackLayer()) + 1,
               dial->getIndexOfChildComponent (&dial->getFrontLayer()));
    EXPECT_NE (dial->getBackLayer().getCachedComponentImage(), nullptr);
    EXPECT_EQ (dial->getFrontLayer().getCachedComponentImage(), nullptr);
    EXPECT_EQ (dial->getFrontLayer().getShapeNames(), juce::StringArray ({ "value_arc", "pointer_tip" }));

    // Without shapes the intrinsic size falls back to 100 × 100, even though the skin still has a
    // preferred size of 80.
    auto bare = make ("{components: {default: []}}");
    EXPECT_EQ (bare->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 100, 100));
}
} // namespace

namespace dialwidgettest
{
// The caption is drawn on the cached back layer: a new text must reach the cache too, also
// when the dial stands in a layout that keeps its size.
TEST_F (Dial, ANewCaptionIsDrawnOverTheCachedBack)
{
    // The caption is spliced between two raw strings. Equal minimum and maximum sizes fix the dial
    // at 80 × 80, so a change of text cannot cause a resize that would refresh the cache by
    // itself.
    const auto inBox = [this] (const char* text)
    {
        const auto yaml = juce::String (R"(
template: box
direction: vertical
components:
  default:
    - template: dial
      id: caption_dial
      prf_width: 80
      prf_height: 80
      min_width: 80
      min_height: 80
      max_width: 80
      max_height: 80
      components:
        default:
          - {template: circle, id: outer_ring, cx: 40, cy: 40, radius: 30, stroke: "#808080", stroke_width: 2}
          - {template: text, id: label, text: ")") + text + R"(", x: 0, y: 62, font_size: 11, color: "#ffffff"}
)";
        WidgetCreationContext context;
        context.ownId = "dial_caption." + juce::String (++serial);
        auto box = WidgetFactory::create (yamlTree (yaml.toRawUTF8()), *resolver, templates, context);
        box->setBounds (0, 0, 80, 80);
        box->setVisible (true);
        return box;
    };
    const auto draw = [] (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); };
    // Compares pixel by pixel and stops at the first difference. Both images must have the same
    // size, which holds here because each box is 80 × 80.
    const auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    auto box = inBox ("Length");
    DialWidget* dial = nullptr;
    for (auto* child : box->getChildren())
        if (dial == nullptr)
            dial = dynamic_cast<DialWidget*> (child);
    ASSERT_NE (dial, nullptr);
    // This first drawing fills the cache with the old caption; without it the later one would have
    // nothing stale to show.
    const auto length = draw (*box);
    ASSERT_TRUE (dial->setShapeText ("label", "Start Position"));
    const auto start = draw (*box);
    EXPECT_TRUE (differs (length, start)) << "the cached back still shows the old caption";

    // A box built with the new caption from the start serves as the reference. An exact match
    // shows that the old text is completely gone, not just painted over.
    auto fresh = inBox ("Start Position");
    EXPECT_FALSE (differs (start, draw (*fresh)));
}
} // namespace dialwidgettest
