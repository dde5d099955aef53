/*
 * Checks how toggles and buttons turn pointer input into state, callbacks and parameter writes,
 * and how values coming from a parameter travel the other way without being echoed. Both fixtures
 * build a widget from a YAML skin and record its callbacks in a string list, while a fake
 * parameter source records gestures and sent values. Button animation is measured against a clock
 * the test sets by hand; frames are run directly in some tests and by the real message loop in
 * others. State is remembered under the widget's own id, which is why ids are numbered unless a
 * test is about that memory.
 */
#include "support/PaintRecorder.h"
#include "ui/resources/WidgetWireRegistry.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/PollClock.h"
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/RectShape.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ui/widgets/WidgetStateMemory.h"
#include "ControlTestSupport.h"
#include "FakeParameterSource.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace togglebuttontest
{
using testsupport::pointerAt;
using testsupport::rightButton;
using testsupport::yamlTree;

// The tests rely on these numbers: a width of 50 puts the middle at x = 25, and a thumb 10 wide
// that rests at x = 1 goes to x = 39 when on.
const char* const toggleSkin = R"(
template: toggle
components:
  default:
    - {template: rectangle, id: track, x: 0, y: 0, width: 50, height: 14, fill: "#404040"}
    - {template: circle, id: thumb, x: 1, y: 2, width: 10, height: 10, fill: "#e0e0e0"}
)";

int serial = 0;

class Toggle : public testing::Test
{
protected:
    Toggle() { registerBuiltinWidgetTypes(); }

    std::unique_ptr<ToggleWidget> make (const char* yaml = toggleSkin)
    {
        WidgetCreationContext context;
        context.ownId = "toggle_test." + juce::String (++serial);
        auto toggle = std::make_unique<ToggleWidget> (yamlTree (yaml), *resolver, templates, context);
        toggle->setSize (50, 14);
        toggle->onToggle = [this] (bool on) { toggled.add (on ? "on" : "off"); };
        return toggle;
    }

    std::unique_ptr<ToggleWidget> makeBound (float initial = 0.0f)
    {
        // The value has to be in the source before bindParameter(), because binding reads it at
        // once to set the starting state.
        source.values["p"] = initial;
        auto toggle = make();
        toggle->bindParameter (&source, "p");
        return toggle;
    }

    static float thumbX (ToggleWidget& t) { return dynamic_cast<CircleShape&> (*t.findShape ("thumb")).current().x; }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    juce::StringArray toggled;
};

TEST_F (Toggle, AClickSwitchesOnceInsideOneGesture)
{
    auto toggle = makeBound();
    toggle->mouseDown (pointerAt (*toggle, 10, 7));
    toggle->mouseDrag (pointerAt (*toggle, 12, 7)); // 2 px is still a click
    toggle->mouseUp (pointerAt (*toggle, 12, 7));

    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (toggled, juce::StringArray ({ "on" }));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p" }));
    EXPECT_EQ (source.values["p"], 1.0f);
    EXPECT_TRUE (toggle->isSelected());
}

TEST_F (Toggle, ADragAcrossTheMiddleSwitchesOnceAsOneGesture)
{
    auto toggle = makeBound();
    toggle->mouseDown (pointerAt (*toggle, 5, 7));
    // 15 px is far enough to count as a drag, and a drag switches by the half the pointer is in;
    // both 5 and 20 lie left of 25.
    toggle->mouseDrag (pointerAt (*toggle, 20, 7)); // dragged, same half
    EXPECT_FALSE (toggle->getToggleState());
    toggle->mouseDrag (pointerAt (*toggle, 30, 7));
    toggle->mouseDrag (pointerAt (*toggle, 40, 7));
    EXPECT_TRUE (toggle->getToggleState());
    toggle->mouseUp (pointerAt (*toggle, 40, 7));

    EXPECT_TRUE (toggle->getToggleState()) << "the release after a drag does not switch again";
    EXPECT_EQ (toggled, juce::StringArray ({ "on" }));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p" }));

    // Back across the middle within one drag: two switches, still one gesture.
    source.events.clear();
    // The toggle is on here, so going to x = 10 switches it off and returning to 40 switches it
    // on. The gesture stays open between the two and ends on release.
    toggle->mouseDown (pointerAt (*toggle, 40, 7));
    toggle->mouseDrag (pointerAt (*toggle, 10, 7));
    toggle->mouseDrag (pointerAt (*toggle, 40, 7));
    toggle->mouseUp (pointerAt (*toggle, 40, 7));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "set p", "end p" }));
    EXPECT_EQ (source.sent.back(), 1.0f);
}

TEST_F (Toggle, DragsInOneHalfReleasesOutsideAndDisabledTogglesSwitchNothing)
{
    auto toggle = makeBound();
    // An 18 px drag that stays in the left half is neither a click nor a crossing, so the release
    // leaves the state alone.
    toggle->mouseDown (pointerAt (*toggle, 2, 7));
    toggle->mouseDrag (pointerAt (*toggle, 20, 7));
    toggle->mouseUp (pointerAt (*toggle, 20, 7));
    EXPECT_FALSE (toggle->getToggleState());

    toggle->mouseDown (pointerAt (*toggle, 10, 7));
    toggle->mouseUp (pointerAt (*toggle, 10, 40));
    EXPECT_FALSE (toggle->getToggleState()) << "released outside";

    int rightClicks = 0;
    toggle->onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
    // Disabling blocks the drag and the click below, yet the right-click callback still runs.
    toggle->setWidgetEnabled (false);
    toggle->mouseDown (pointerAt (*toggle, 5, 7));
    toggle->mouseDrag (pointerAt (*toggle, 45, 7));
    toggle->mouseUp (pointerAt (*toggle, 45, 7));
    toggle->mouseDown (pointerAt (*toggle, 5, 7));
    toggle->mouseUp (pointerAt (*toggle, 5, 7));
    toggle->mouseDown (pointerAt (*toggle, 5, 7, rightButton()));
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (rightClicks, 1);
    EXPECT_TRUE (toggled.isEmpty());
    // Not even a begin was sent: a gesture is opened for a switch, not for a press.
    EXPECT_TRUE (source.events.isEmpty());
}

TEST_F (Toggle, ReadsHalfAndAboveAsOnAndFollowsWithoutCallingBack)
{
    struct Case { float value; bool on; };
    for (const auto c : { Case { 0.5f, true }, Case { 0.4999f, false }, Case { 1.0f, true }, Case { 0.0f, false } })
    {
        auto toggle = makeBound (c.value);
        EXPECT_EQ (toggle->getToggleState(), c.on) << c.value;
        EXPECT_EQ (toggle->isSelected(), c.on);
    }

    auto toggle = makeBound (0.0f);
    source.change ("p", 0.7f);
    EXPECT_TRUE (toggle->getToggleState());
    source.change ("p", 0.9f); // equal state: nothing
    source.change ("p", 0.2f);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_TRUE (toggled.isEmpty()) << "inbound values do not call onToggle";
    // Nothing is written back for inbound changes; an echo would send the parameter its own value
    // and could set off an endless exchange.
    EXPECT_TRUE (source.sent.empty());
}

TEST_F (Toggle, ThumbTravelsFromOneToWidthMinusDiameterMinusOne)
{
    auto toggle = make();
    EXPECT_EQ (toggle->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 50, 14));
    EXPECT_FLOAT_EQ (toggle->getThumbRadius(), 5.0f);
    EXPECT_FLOAT_EQ (thumbX (*toggle), 1.0f);
    toggle->setToggleState (true);
    // 50 - 10 - 1 = 39, which leaves the same 1 px gap on the right as on the left.
    EXPECT_FLOAT_EQ (thumbX (*toggle), 39.0f);
    toggle->setToggleState (true);
    EXPECT_EQ (toggled, juce::StringArray ({ "on", "on" })) << "called even when unchanged";
    EXPECT_TRUE (source.sent.empty());

    // Without a thumb circle: radius 0, the unbound toggle still switches locally.
    auto bare = make ("{template: toggle}");
    bare->setToggleState (true);
    EXPECT_FLOAT_EQ (bare->getThumbRadius(), 0.0f);
}

TEST_F (Toggle, RemembersItsStateAcrossARebuild)
{
    WidgetCreationContext context;
    context.ownId = "toggle_test.remembered";
    {
        // The scope ends the first toggle before the second is built, so the state can only come
        // from the memory under the shared id.
        ToggleWidget first (yamlTree (toggleSkin), *resolver, templates, context);
        first.setToggleState (true);
    }
    ToggleWidget second (yamlTree (toggleSkin), *resolver, templates, context);
    EXPECT_TRUE (second.getToggleState());
    // The thumb is already in its on position after construction, without a setSize() or a state
    // change.
    EXPECT_FLOAT_EQ (thumbX (second), 39.0f);
}

//==============================================================================
const char* const buttonSkin = R"(
template: button
components:
  default:
    - {template: rectangle, id: background, x: 0, y: 0, width: 60, height: 24, fill: "#202020"}
    - {template: text, id: label, text: "Rec", x: 0, y: 0, font_size: 12, color: "#ffffff"}
    - {template: rectangle, id: icon, x: 0, y: 0, width: 8, height: 8, fill: "#ff0000"}
)";

/** A button whose clock the test moves. */
class ClockedButton : public ButtonWidget
{
public:
    using ButtonWidget::ButtonWidget;
    // Counts as well as answers: the count lets a test see that pulse frames have run even when
    // they draw nothing.
    juce::int64 currentTimeMs() const override
    {
        ++clockReads;
        return now;
    }
    // A multiple of 1000, so a pulse with a period of 1000 ms starts at full opacity.
    juce::int64 now = 100000;
    mutable int clockReads = 0;
};

class Button : public testing::Test
{
protected:
    Button() { registerBuiltinWidgetTypes(); }

    // Writes latching into the parsed node before the widget reads it, so one skin serves both
    // kinds and the argument wins over such a key in the YAML. The three callbacks share one list,
    // which lets tests check their order as well as their number.
    std::unique_ptr<ClockedButton> make (bool latching, const char* yaml = buttonSkin)
    {
        auto node = yamlTree (yaml);
        node.getDynamicObject()->setProperty ("latching", latching);
        WidgetCreationContext context;
        context.ownId = "button_test." + juce::String (++serial);
        auto button = std::make_unique<ClockedButton> (node, *resolver, templates, context);
        button->setSize (60, 24);
        button->onClick = [this] { events.add ("click"); };
        button->onLatchChanged = [this] (bool on) { events.add (on ? "latched" : "unlatched"); };
        button->onRelease = [this] { events.add ("release"); };
        return button;
    }

    // A negative upX or upY means "release where it was pressed", so a release left of or above
    // the button cannot be asked for through this helper.
    void click (ButtonWidget& b, float x = 10, float y = 10, float upX = -1, float upY = -1)
    {
        b.mouseDown (pointerAt (b, x, y));
        b.mouseUp (pointerAt (b, upX < 0 ? x : upX, upY < 0 ? y : upY));
    }

    static juce::Colour backgroundFill (ButtonWidget& b)
    {
        return dynamic_cast<RectShape&> (*b.findShape ("background")).current().fill;
    }

    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    testsupport::FakeParameterSource source;
    juce::StringArray events;
};

TEST_F (Button, PushButtonClicksOnReleaseInsideOnly)
{
    auto button = make (false);
    click (*button);
    // Released at y = 50, below the 24 px button, so this press adds no click. Neither press
    // records a "release"; that entry turns up in the latchOnPress test.
    click (*button, 10, 10, 10, 50);
    EXPECT_EQ (events, juce::StringArray ({ "click" }));
    EXPECT_FALSE (button->isLatched());
    button->setLatched (true);
    EXPECT_FALSE (button->isLatched()) << "push buttons do not latch";
}

TEST_F (Button, LatchingButtonFlipsPerClickInsideOneGestureEach)
{
    source.values["p"] = 0.0f;
    auto button = make (true);
    button->bindParameter (&source, "p");
    click (*button);
    click (*button, 10, 10, 10, 50); // released outside: no flip
    click (*button);
    EXPECT_EQ (events, juce::StringArray ({ "latched", "unlatched" }));
    EXPECT_EQ (source.events, juce::StringArray ({ "begin p", "set p", "end p", "begin p", "set p", "end p" }));
    EXPECT_EQ (source.sent, (std::vector<float> { 1.0f, 0.0f }));

    source.change ("p", 0.8f);
    EXPECT_TRUE (button->isLatched());
    EXPECT_TRUE (button->isSelected());
    EXPECT_EQ (events.size(), 2) << "inbound values do not call onLatchChanged";
}

TEST_F (Button, LatchOnPressFlipsAtOnceAndReleasesAnywhere)
{
    auto button = make (true);
    // The flip moves from release to press, so a release far outside can no longer cancel it; each
    // release is reported through onRelease instead.
    button->latchOnPress = true;
    button->mouseDown (pointerAt (*button, 10, 10));
    EXPECT_TRUE (button->isLatched());
    button->mouseUp (pointerAt (*button, 200, 200));
    button->mouseDown (pointerAt (*button, 10, 10));
    button->mouseUp (pointerAt (*button, 10, 10));
    EXPECT_EQ (events, juce::StringArray ({ "latched", "release", "unlatched", "release" }));
}

TEST_F (Button, TransitionRisesOverItsTimeAndSnapsBackWithAZeroFall)
{
    const juce::Colour off (0xff000000), on (0xffffffff);
    auto button = make (true);
    button->setLatchTransition (300, 0, off, on, on, off);
    EXPECT_FALSE (button->isAnimating()) << "the timer runs only while something animates";
    EXPECT_EQ (backgroundFill (*button), off);

    button->setLatched (true);
    EXPECT_TRUE (button->isAnimating());
    button->now += 150;
    button->advanceAnimation();
    // 150 of 300 ms is one half. Moving now alone changes nothing; the look follows when
    // advanceAnimation() reads the clock.
    EXPECT_NEAR (button->getTransitionProgress(), 0.5f, 1.0e-6f);
    EXPECT_EQ (backgroundFill (*button), off.interpolatedWith (on, 0.5f));

    // Reversed half-way: the zero fall snaps back at once.
    button->setLatched (false);
    // No frame is run between setLatched() and these checks: with a fall time of 0 the change is
    // finished inside the call.
    EXPECT_EQ (button->getTransitionProgress(), 0.0f);
    EXPECT_EQ (backgroundFill (*button), off);
    EXPECT_FALSE (button->isAnimating());

    button->setLatched (true);
    button->now += 300;
    button->advanceAnimation();
    EXPECT_EQ (button->getTransitionProgress(), 1.0f);
    EXPECT_EQ (backgroundFill (*button), on);
    EXPECT_FALSE (button->isAnimating());
}

TEST_F (Button, TransitionReversalContinuesFromWhereItWas)
{
    auto button = make (true);
    button->setLatchTransition (300, 300, juce::Colours::black, juce::Colours::white, juce::Colours::white,
                                juce::Colours::black);
    button->setLatched (true);
    button->now += 150;
    button->advanceAnimation();
    button->setLatched (false);
    button->now += 75;
    button->advanceAnimation();
    // 0.5 * (1 - 75 / 300) = 0.375. The whole fall time is spent on the distance left; a fall at
    // the full rate would have reached 0.25.
    EXPECT_NEAR (button->getTransitionProgress(), 0.375f, 1.0e-6f) << "a quarter of the fall, from one half";
}

TEST_F (Button, PulseFollowsTheWallClock)
{
    auto button = make (false);
    const auto iconOpacity = [&] { return button->findShape ("icon")->opacity; };
    struct Case { juce::int64 time; float opacity; };
    button->setPulsing (true, 1000);
    EXPECT_TRUE (button->isAnimating());
    // The opacity follows 0.5 + 0.5 * cos (2 * pi * (time mod period) / period): 100250 is a
    // quarter of the way round, where the cosine is 0, which gives 0.5. The clock may step back
    // from 100500 to 100250 because only its reading matters, not the time since the pulse began.
    for (const auto c : { Case { 100000, 1.0f }, Case { 100500, 0.0f }, Case { 100250, 0.5f }, Case { 103000, 1.0f } })
    {
        button->now = c.time;
        button->advanceAnimation();
        EXPECT_NEAR (iconOpacity(), c.opacity, 1.0e-5f) << c.time;
    }

    button->now = 100500;
    button->setPulsing (false, 1000);
    EXPECT_EQ (iconOpacity(), 1.0f) << "a stopped pulse restores full opacity";
    EXPECT_FALSE (button->isAnimating());

    button->setPulsing (true, 0);
    EXPECT_EQ (button->getPulsePeriod(), 1);
}

TEST_F (Button, APulseRestsWhileItsTabIsNotShownAndResumesWithTheClock)
{
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    // The tabs delete the page because of the true passed to addTab(), while the button belongs to
    // the unique_ptr and is only a child of the page.
    auto* page = new juce::Component();
    auto button = make (false);
    page->addAndMakeVisible (*button);
    tabs.addTab ("pulse", juce::Colours::black, page, true);
    tabs.addTab ("other", juce::Colours::black, new juce::Component(), true);
    tabs.setBounds (0, 0, 200, 100);
    tabs.setCurrentTabIndex (0);
    tabs.addToDesktop (0);
    tabs.setVisible (true);

    button->setPulsing (true, 1000);
    EXPECT_TRUE (button->isAnimating());

    tabs.setCurrentTabIndex (1);
    EXPECT_FALSE (button->isAnimating()) << "nothing to show: no timer";
    // Two separate answers: isPulsing() is what was asked for, isAnimating() whether frames run
    // now. The request survives being hidden, so showing the tab again needs no new setPulsing().
    EXPECT_TRUE (button->isPulsing());
    button->setVisible (false);
    tabs.setCurrentTabIndex (0);
    EXPECT_FALSE (button->isAnimating()) << "the button itself hidden";

    button->setVisible (true);
    EXPECT_TRUE (button->isAnimating());
    button->now = 100500;
    button->advanceAnimation();
    EXPECT_NEAR (button->findShape ("icon")->opacity, 0.0f, 1.0e-5f) << "where the wall clock says";
    page->removeChildComponent (button.get());
}

TEST_F (Button, APulseFrameRepaintsOnlyTheIconAndOnlyWhenItsOpacityMoves)
{
    testsupport::PaintRecorder window (200, 100, { 180, 80, 10, 10 });
    auto button = make (false);
    window.addAndMakeVisible (*button);
    button->setTopLeftPosition (20, 10);
    ASSERT_TRUE (window.show());

    button->setPulsing (true, 1000);
    const auto readsAtStart = button->clockReads;
    // Frames come from the real timer here, so the test pumps messages until the clock has been
    // read again, or gives up after 3 seconds.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return button->clockReads > readsAtStart; }, 3000));
    ASSERT_TRUE (window.drawQueued()); // the whole button as the pulse starts, and its first frame
    ASSERT_EQ (button->getPulseArea(), juce::Rectangle<int> (0, 0, 9, 9)) << "the 8 px icon and its edge";
    const juce::Rectangle<int> iconInWindow (20, 10, 9, 9);

    window.clips.clear();
    const auto readsBefore = button->clockReads; // one per pulse frame
    // Waiting for five more reads proves that frames did run; without it, an empty recording could
    // simply mean that no timer fired.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return button->clockReads >= readsBefore + 5; }, 3000));
    ASSERT_TRUE (window.drawQueued());
    EXPECT_TRUE (window.nothingDrawnBut ({})) << "the clock of the test stands still: the icon shows what it showed";

    for (int step = 0; step < 3; ++step)
    {
        window.clips.clear();
        // Each 100 ms step moves the opacity, from 1 to about 0.90, 0.65 and 0.35, so a repaint is
        // due each time and has to stay within the icon.
        button->now += 100;
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.anyDrawnWithin (iconInWindow); }, 3000)) << step;
        EXPECT_TRUE (window.nothingDrawnBut (iconInWindow)) << step << ": " << window.describe();
    }
    window.removeChildComponent (button.get());
}

TEST_F (Button, APulseFrameDrawsWhatAWholeRefreshOfTheLookDraws)
{
    // A latched, hovered button with a rounded background and a looked-after icon: a pulse frame
    // steps the icon's opacity alone and must leave every other shape as the looks set it.
    const char* const skin = R"(
template: button
components:
  default:
    - {template: rounded_rect, id: background, x: 0, y: 0, width: 60, height: 24, corner_radius: 6, fill: "#202020", stroke: "#808080", stroke_width: 1}
    - {template: text, id: label, text: "Rec", x: 4, y: 4, font_size: 12, color: "#ffffff"}
    - {template: circle, id: icon, x: 50, y: 1, width: 8, height: 8, fill: "#ff0000"}
  hover:
    background: {fill: "#404060"}
  selected:
    label: {color: "#00ff00"}
    icon: {fill: "#ffff00"}
)";
    auto button = make (true, skin);
    button->setLatched (true);
    button->mouseEnter (pointerAt (*button, 10, 10));
    button->setPulsing (true, 1000);
    const auto snapshot = [&] { return button->createComponentSnapshot (button->getLocalBounds(), true, 2.0f); };

    for (const juce::int64 time : { 100100, 100250, 100400, 100900 })
    {
        button->now = time;
        PollClock::tickNow();
        const auto framed = snapshot();
        EXPECT_NEAR (button->findShape ("icon")->opacity,
                     0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) (time % 1000) / 1000.0f), 1.0e-5f);

        // The whole look again, at the same moment.
        button->mouseExit (pointerAt (*button, 100, 100));
        // Leaving and entering again applies the looks afresh; the clock has not moved, so a pixel
        // that differs is something the frame alone got wrong.
        button->mouseEnter (pointerAt (*button, 10, 10));
        const auto whole = snapshot();
        // The loops below read both images at the same coordinates, so the sizes must agree first;
        // ASSERT ends the test otherwise. At scale 2 each image is 120 by 48.
        ASSERT_EQ (framed.getBounds(), whole.getBounds());
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += framed.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << time;
    }
    button->mouseExit (pointerAt (*button, 100, 100));
}

TEST_F (Button, IntrinsicSizeIsCaptionPlusPadding)
{
    auto bare = make (false, "{template: button}");
    EXPECT_EQ (bare->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 24, 24));
    auto padded = make (false, "{template: button, padding: 4}");
    EXPECT_EQ (padded->getIntrinsicSize(), juce::Rectangle<int> (0, 0, 32, 32));
    EXPECT_EQ (padded->getLabelText(), "Button");

    auto captioned = make (false);
    EXPECT_EQ (captioned->getLabelText(), "Rec");
    // The width is compared with the button's own measurement, since glyph widths depend on the
    // font in use; the check below keeps a measurement of zero from passing.
    EXPECT_EQ (captioned->getIntrinsicSize().getWidth(), captioned->measureLabelWidth());
    EXPECT_GT (captioned->measureLabelWidth(), 16);
}

TEST_F (Button, BoundPushButtonShowsSelectedFromItsParameter)
{
    source.values["p"] = 0.6f;
    auto button = make (false);
    button->bindParameter (&source, "p");
    // isLatched() follows the parameter even for a push button, although setLatched() is ignored
    // there. 0.6 is above the half-way mark.
    EXPECT_TRUE (button->isLatched());
    EXPECT_TRUE (button->isSelected());
    source.change ("p", 0.1f);
    EXPECT_FALSE (button->isSelected());
    click (*button);
    EXPECT_EQ (events, juce::StringArray ({ "click" }));
    EXPECT_TRUE (source.sent.empty()) << "a push button writes nothing";
}

TEST_F (Button, LatchingButtonsRememberTheirLatchPushButtonsDoNot)
{
    WidgetCreationContext context;
    context.ownId = "button_test.remembered";
    auto node = yamlTree (buttonSkin);
    node.getDynamicObject()->setProperty ("latching", true);
    {
        ButtonWidget first (node, *resolver, templates, context);
        first.setLatched (true);
    }
    ButtonWidget second (node, *resolver, templates, context);
    EXPECT_TRUE (second.isLatched());

    context.ownId = "button_test.push";
    // Plants a remembered state by hand, under the id the next button will use. That button is
    // built from a skin without a latching key, so it has to ignore the stored value.
    WidgetStateMemory::instance().writeBool ("button_test.push", true);
    ButtonWidget push (yamlTree (buttonSkin), *resolver, templates, context);
    EXPECT_FALSE (push.isLatched());
}

TEST (WidgetLookups, FindButtonWidgetChecksTheKind)
{
    registerBuiltinWidgetTypes();
    auto resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    WidgetWireRegistry wires;
    WidgetCreationContext context;
    context.wireRegistry = &wires;
    auto button = WidgetFactory::create (yamlTree ("{template: button, wire: rec}"), *resolver, templates, context);
    auto toggle = WidgetFactory::create (yamlTree ("{template: toggle, wire: sw}"), *resolver, templates, context);
    // A wire name alone is not enough: "sw" is known but belongs to a toggle, so it gives the same
    // null as a name nobody registered.
    EXPECT_EQ (findButtonWidget (wires, "rec"), button.get());
    EXPECT_EQ (findButtonWidget (wires, "sw"), nullptr);
    EXPECT_EQ (findButtonWidget (wires, "none"), nullptr);
}
} // namespace
