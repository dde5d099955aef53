/*
 * Sends JSON mouse commands through the fixture's dispatch and checks two things: the reply text,
 * and the events that probe components in the editor received. A test places probes with addProbe,
 * dispatches a request naming a widget id or a pixel, then reads the probe's seen list, which
 * grows in the order the handlers ran. The editor and the probe list are shared state within one
 * test, so a test that dispatches repeatedly either clears seen or counts the earlier events too.
 * Later tests cover drag traces, PNG captures and targets that delete themselves while handling an
 * event.
 */
#include "automation/MouseTools.h"
#include "ui/widgets/Widget.h"

#include "automation/MouseProbe.h"
#include "automation/ToolCommandFixture.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mousetoolstest
{
/** A widget that records the events its handlers get. */
class ProbeWidget : public mouseprobe::Probe<Widget>
{
public:
    // Starts from an empty property object and takes its identity from contextFor. The id placed
    // there is the one that requests give as widget_id.
    ProbeWidget (PropertyResolver& resolver, const TemplateRegistry& templates, const juce::String& id)
        : mouseprobe::Probe<Widget> (juce::var (new juce::DynamicObject()), resolver, templates, false, contextFor (id))
    {
        // The component name differs from the widget id on purpose: pixel tools answer with the
        // name, so "probe:outer" in a reply can't be mistaken for the id "outer".
        setName ("probe:" + id);
    }

private:
    // Has to be static because it runs while the base class is still being constructed, before
    // this object's own part exists.
    static WidgetCreationContext contextFor (const juce::String& id)
    {
        WidgetCreationContext context;
        context.ownId = id;
        return context;
    }
};

/** Records what a plain component gets, for the pixel tools' hit test. */
class ProbeComponent : public juce::Component
{
public:
    explicit ProbeComponent (const juce::String& name) : juce::Component (name) {}
    void mouseDown (const juce::MouseEvent& e) override { positions.add (e.position); }
    juce::Array<juce::Point<float>> positions;
};

// Supplies a 400 by 300 editor and a way to fill it with recording widgets. The editor comes from
// the base fixture, so it outlives the probes, and each probe still alive at teardown takes itself
// out of its parent when destroyed.
class MouseToolsTest : public toolcommandfixture::ToolCommandFixture
{
protected:
    MouseToolsTest()
    {
        // The size matters to the pixel tests: valid x runs from 0 to 399, so x = 400 is the first
        // column outside. The editor must also be visible, since JUCE's getComponentAt finds
        // nothing inside an invisible component.
        editor->setBounds (0, 0, 400, 300);
        editor->setVisible (true);
    }

    // Creates a visible probe and keeps ownership in probes; the parent only refers to it. Bounds
    // are relative to the parent, which is the editor when none is given. The returned reference
    // survives later calls, because the vector holds pointers and growing it doesn't move the
    // widgets.
    ProbeWidget& addProbe (const juce::String& id, juce::Rectangle<int> bounds, juce::Component* parent = nullptr)
    {
        probes.push_back (std::make_unique<ProbeWidget> (*resolver, templates, id));
        auto& probe = *probes.back();
        probe.setBounds (bounds);
        (parent != nullptr ? parent : editor.get())->addAndMakeVisible (probe);
        return probe;
    }

    // Picks out the y of the drag events in arrival order, leaving out the down and up, so a test
    // can compare the ten steps with a plain list of numbers.
    static std::vector<float> dragYs (const ProbeWidget& probe)
    {
        std::vector<float> ys;
        for (const auto& e : probe.seen)
            if (e.kind == "drag")
                ys.push_back (e.position.y);
        return ys;
    }

    // Declared before probes, as is templates, because members are destroyed in reverse order and
    // the probes are built with references to both.
    std::unique_ptr<PropertyResolver> resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    std::vector<std::unique_ptr<ProbeWidget>> probes;
};

// A missing coordinate falls back to the middle of the widget: on this 100 by 50 probe that is
// (50, 25). A given one is a fraction of the size, so x = 0.25 lands on 25 and y = 1.5 on 75,
// below the bottom edge.
TEST_F (MouseToolsTest, ClicksReachTheRequestedPointWithTheirButtonsAndReplies)
{
    auto& probe = addProbe ("probe", { 10, 20, 100, 50 });

    struct Case
    {
        const char* request;
        std::vector<const char*> kinds;
        std::vector<int> modifiers, clicks;
        juce::Point<float> position;
        const char* reply;
    };
    // In JUCE's raw flags 16 is the left button and 32 the right, and the up event carries 0
    // because the button is already released. The double click sends a single down and up with
    // click count 1, then the double event with count 2. It stays at the centre although its
    // request gives x = 0.
    const Case cases[] = {
        { R"({"command": "simulate_mouse_click", "widget_id": "probe"})", { "down", "up" }, { 16, 0 }, { 1, 1 }, { 50.0f, 25.0f },
          R"({"success": true, "message": "Mouse click simulated"})" },
        { R"({"command": "simulate_mouse_click", "widget_id": "probe", "x": 0, "y": 0})", { "down", "up" }, { 16, 0 }, { 1, 1 },
          { 0.0f, 0.0f }, R"({"success": true, "message": "Mouse click simulated"})" },
        // Present as null reads as 0; outside 0..1 lies outside the widget.
        { R"({"command": "simulate_mouse_click", "widget_id": "probe", "x": null, "y": 1.5})", { "down", "up" }, { 16, 0 },
          { 1, 1 }, { 0.0f, 75.0f }, R"({"success": true, "message": "Mouse click simulated"})" },
        { R"({"command": "simulate_right_click", "widget_id": "probe", "x": 0.25})", { "down", "up" }, { 32, 0 }, { 1, 1 },
          { 25.0f, 25.0f }, R"({"success": true, "widget_id": "probe"})" },
        { R"({"command": "simulate_mouse_double_click", "widget_id": "probe", "x": 0})", { "down", "up", "double" }, { 16, 0, 16 },
          { 1, 1, 2 }, { 50.0f, 25.0f }, R"({"success": true, "message": "Mouse double-click simulated"})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        // One probe serves all the cases, so the events of the previous case must go before the
        // sizes are compared.
        probe.seen.clear();
        EXPECT_EQ (text (dispatch (c.request)), c.reply);

        // Has to stop the test on a mismatch, since the loop below indexes seen by the expected
        // count.
        ASSERT_EQ (probe.seen.size(), c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i)
        {
            EXPECT_EQ (probe.seen[i].kind, c.kinds[i]);
            EXPECT_EQ (probe.seen[i].modifiers, c.modifiers[i]);
            EXPECT_EQ (probe.seen[i].clicks, c.clicks[i]);
            EXPECT_EQ (probe.seen[i].position, c.position);
            EXPECT_EQ (probe.seen[i].originator, &probe);
        }
    }
}

// An absent widget_id and an empty one give the same error, while an unknown id is repeated in the
// message. The existing probe is there to show that a failed lookup doesn't fall back to some
// other widget.
TEST_F (MouseToolsTest, WidgetToolsNameAMissingOrUnknownWidgetAndSendNothing)
{
    auto& probe = addProbe ("probe", { 0, 0, 10, 10 });
    for (const char* command : { "simulate_mouse_click", "simulate_right_click", "simulate_mouse_double_click", "simulate_mouse_drag",
                                 "simulate_mouse_drag_2d" })
    {
        SCOPED_TRACE (command);
        const juce::String name (command);
        EXPECT_EQ (text (dispatch ("{\"command\": \"" + name + "\"}")), R"({"success": false, "error": "Missing widget_id"})");
        EXPECT_EQ (text (dispatch ("{\"command\": \"" + name + "\", \"widget_id\": \"\"}")),
                   R"({"success": false, "error": "Missing widget_id"})");
        EXPECT_EQ (text (dispatch ("{\"command\": \"" + name + "\", \"widget_id\": \"nothing.here\"}")),
                   R"({"success": false, "error": "Widget not found: nothing.here"})");
    }
    EXPECT_TRUE (probe.seen.empty());
}

// Start and end are fractions of the height, cut to whole pixels before the ten steps are worked
// out, and each step is cut again. A full gesture is therefore twelve events: one down, ten drags
// and one up.
TEST_F (MouseToolsTest, VerticalDragsTruncateToWholePixelsOnTheCentreLine)
{
    auto& tall = addProbe ("tall", { 0, 0, 100, 200 });
    auto& odd = addProbe ("odd", { 100, 0, 51, 101 });

    auto reply = dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "tall", "start_y": 0.1, "end_y": 0.6})");
    EXPECT_EQ (text (reply), R"({"success": true, "message": "Mouse drag simulated"})");
    // On a height of 200, 0.1 and 0.6 become 20 and 120, so the steps are 10 pixels apart. The
    // first drag is already one step away from the down point, and the last one sits on the end
    // point, where the up follows.
    EXPECT_EQ (dragYs (tall), (std::vector<float> { 30, 40, 50, 60, 70, 80, 90, 100, 110, 120 }));
    ASSERT_EQ (tall.seen.size(), 12u);
    EXPECT_EQ (tall.seen.front().kind, "down");
    EXPECT_EQ (tall.seen.front().position, juce::Point<float> (50.0f, 20.0f));
    EXPECT_EQ (tall.seen.back().kind, "up");
    EXPECT_EQ (tall.seen.back().position, juce::Point<float> (50.0f, 120.0f));
    for (const auto& e : tall.seen)
    {
        EXPECT_EQ (e.position.x, 50.0f);
        EXPECT_EQ (e.mouseDownPosition, juce::Point<float> (50.0f, 20.0f));
        EXPECT_EQ (e.modifiers, e.kind == "up" ? 0 : 16);
    }

    dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "odd", "start_y": 0.33, "end_y": 0.67, "alt_key": "true"})");
    // With a height of 101 the ends 33.33 and 67.67 become 33 and 67, which makes a step of 3.4.
    // The first drag at 36.4 gives 36 and the second at 39.8 gives 39; rounding to nearest would
    // give 40. The width of 51 likewise puts the centre line at 25, not 25.5.
    EXPECT_EQ (dragYs (odd), (std::vector<float> { 36, 39, 43, 46, 50, 53, 56, 60, 63, 67 }));
    for (const auto& e : odd.seen)
    {
        EXPECT_EQ (e.position.x, 25.0f);
        // Alt is flag 4. It joins the left button's 16 during the down and drags, and stays held
        // on its own when the button is released.
        EXPECT_EQ (e.modifiers, e.kind == "up" ? 4 : 20);
    }

    // A fraction beyond any screen stays a finite whole-pixel drag.
    tall.seen.clear();
    dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "tall", "start_y": -1e300, "end_y": 1e300})");
    ASSERT_EQ (tall.seen.size(), 12u);
    // On this widget, 200 pixels high, the ends stop at two million pixels either way, so the
    // enormous fractions never turn into an infinite or unconvertible position.
    EXPECT_EQ (tall.seen.front().position.y, -2.0e6f);
    EXPECT_EQ (tall.seen.back().position.y, 2.0e6f);

    // Only the text "true" holds Alt; equal ends drag ten times on the spot.
    for (const char* alt : { "true", "\"True\"", "\"1\"" })
    {
        SCOPED_TRACE (alt);
        tall.seen.clear();
        dispatch (juce::String (R"({"command": "simulate_mouse_drag", "widget_id": "tall", "start_y": 0.5, "end_y": 0.5, "alt_key": )") + alt + "}");
        EXPECT_EQ (dragYs (tall), std::vector<float> (10, 100.0f));
        EXPECT_EQ (tall.seen.front().modifiers, 16);
        EXPECT_EQ (tall.seen.back().modifiers, 0);
    }
}

// Both axes are fractions here: 0.25 and 0.75 of a width of 200 run from 50 to 150 in steps of 10,
// while y stays on 50. The request holds alt_key as the text "true", yet the flags remain 16, so
// this tool ignores the key that the vertical drag obeys.
TEST_F (MouseToolsTest, TwoDimensionalDragsMoveInEqualSteps)
{
    auto& probe = addProbe ("pad", { 0, 0, 200, 100 });
    const auto reply = dispatch (R"({"command": "simulate_mouse_drag_2d", "widget_id": "pad", "start_x": 0.25, "start_y": 0.5,
                                     "end_x": 0.75, "end_y": 0.5, "alt_key": "true"})");
    EXPECT_EQ (text (reply), R"({"success": true, "message": "2D mouse drag simulated"})");

    ASSERT_EQ (probe.seen.size(), 12u);
    EXPECT_EQ (probe.seen[0].position, juce::Point<float> (50.0f, 50.0f));
    for (int i = 1; i <= 10; ++i)
    {
        EXPECT_EQ (probe.seen[(size_t) i].kind, "drag");
        EXPECT_FLOAT_EQ (probe.seen[(size_t) i].position.x, 50.0f + 10.0f * (float) i);
        EXPECT_EQ (probe.seen[(size_t) i].position.y, 50.0f);
        EXPECT_EQ (probe.seen[(size_t) i].modifiers, 16);
    }
    EXPECT_EQ (probe.seen[11].kind, "up");
    EXPECT_EQ (probe.seen[11].position, juce::Point<float> (150.0f, 50.0f));
    EXPECT_EQ (probe.seen[11].modifiers, 0);
}

// A drag that is ignored still answers with success, and only the message tells it apart from one
// that ran. Checking the reply's success flag is not enough, which is why the tests also look at
// seen.
TEST_F (MouseToolsTest, DragsOnWidgetsTheLayoutOrAContainerDisablesSendNothing)
{
    auto& width = addProbe ("ss_main_width_y", { 0, 0, 50, 50 });
    juce::Component container;
    container.setBounds (100, 0, 100, 100);
    editor->addAndMakeVisible (container);
    auto& inside = addProbe ("inside", { 0, 0, 50, 50 }, &container);

    // With no layout in the request this widget is disabled just as it is for "stereo". Layout
    // names are matched by case, so "Stereo" is an error instead of an ignored drag.
    EXPECT_EQ (text (dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "ss_main_width_y", "end_y": 1})")),
               R"({"success": true, "message": "Widget disabled by current layout; drag ignored"})");
    EXPECT_EQ (text (dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "ss_main_width_y", "layout": "stereo"})")),
               R"({"success": true, "message": "Widget disabled by current layout; drag ignored"})");
    EXPECT_EQ (text (dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "ss_main_width_y", "layout": "Stereo"})")),
               R"({"success": false, "error": "Unknown layout: Stereo"})");
    EXPECT_TRUE (width.seen.empty());

    EXPECT_EQ (text (dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "ss_main_width_y", "layout": "7.1.4", "end_y": 1})")),
               R"({"success": true, "message": "Mouse drag simulated"})");
    EXPECT_EQ (width.seen.size(), 12u);

    // Only the container is switched off. JUCE's isEnabled also asks the parents, so the widget
    // inside counts as disabled although its own flag is still set.
    container.setEnabled (false);
    EXPECT_EQ (text (dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "inside", "end_y": 1})")),
               R"({"success": true, "message": "Widget disabled; drag ignored"})");
    EXPECT_TRUE (inside.seen.empty());

    // The two-dimensional drag and the clicks make no such test.
    dispatch (R"({"command": "simulate_mouse_drag_2d", "widget_id": "inside", "end_y": 1})");
    dispatch (R"({"command": "simulate_mouse_click", "widget_id": "inside"})");
    // Twelve events from the two-dimensional drag plus the down and up of the click; the ignored
    // vertical drag added none.
    EXPECT_EQ (inside.seen.size(), 14u);
}

// A trace holds eleven records, one for each of the ten drags and one for the up. The down gets
// none, so the handler below leaves it out of its list to keep both sequences aligned by index.
TEST_F (MouseToolsTest, TracesRecordEveryStepRightAfterItsEvent)
{
    auto& knob = addProbe ("knob", { 0, 0, 100, 100 });
    knob.setComponentID ("knob_panel");
    auto* volume = processor.getParameters().getParameter ("master_volume");
    ASSERT_NE (volume, nullptr);
    // The handler moves a parameter; each record must already see the step's value.
    std::vector<double> valuesAfterEvents;
    // Turns the pointer height into the parameter value, so that the steps differ: y = 10 stores
    // 0.1 on the first drag and y = 100 stores 1.0 on the last. A record taken before its event
    // would show the previous step's value and fail the comparison.
    knob.onEvent = [&] (const juce::String& kind, const juce::MouseEvent& e)
    {
        volume->setValueNotifyingHost (e.position.y / 100.0f);
        if (kind != "down")
            valuesAfterEvents.push_back (volume->getValue());
    };

    // The lists mix ids that resolve with ones that don't. "knob" is found as a widget id and
    // "knob_panel" as the same component's ID, so both appear; "nothing", the empty text and
    // "no_such" are dropped without an error.
    auto reply = dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "knob", "start_y": 0, "end_y": 1,
                               "trace_widget_ids": ["knob", "nothing", "", "knob_panel"], "trace_parameter_ids": ["master_volume", "no_such"],
                               "trace_render_widget_ids": ["knob"]})");
    ASSERT_TRUE (reply.hasProperty ("drag_trace")) << text (reply);
    const auto* records = reply["drag_trace"].getArray();
    ASSERT_EQ (records->size(), 11);
    ASSERT_EQ (valuesAfterEvents.size(), 11u);
    EXPECT_LT (valuesAfterEvents.front(), valuesAfterEvents.back());

    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (i);
        const auto& record = records->getReference (i);
        const auto& keys = record.getDynamicObject()->getProperties();
        ASSERT_EQ (keys.size(), 4); // no prefix: no renders
        EXPECT_EQ (record["phase"].toString(), i < 10 ? "drag" : "mouse_up");
        // The up record doesn't count as a new step: it repeats step 10 and is told apart by its
        // phase.
        EXPECT_EQ ((int) record["step"], i < 10 ? i + 1 : 10);
        EXPECT_EQ (text (record["widgets"]), R"({"knob": {"visible": true, "enabled": true, "effective_enabled": true}, )"
                                             R"("knob_panel": {"visible": true, "enabled": true, "effective_enabled": true}})");
        EXPECT_EQ (record["parameters"].getDynamicObject()->getProperties().size(), 1);
        EXPECT_EQ ((double) record["parameters"]["master_volume"], valuesAfterEvents[(size_t) i]);
    }
    EXPECT_EQ (captures.get().getNumberOfChildFiles (juce::File::findFiles), 0);

    // Only parameters: empty widget objects; no lists at all: no trace.
    reply = dispatch (R"({"command": "simulate_mouse_drag_2d", "widget_id": "knob", "trace_parameter_ids": ["no_such"]})");
    ASSERT_EQ (reply["drag_trace"].size(), 11);
    EXPECT_EQ (text (reply["drag_trace"][3]), R"({"phase": "drag", "step": 4, "widgets": {}, "parameters": {}})");
    // An empty array asks for no trace at all, whereas an array holding just an empty text does
    // ask for one and gets its eleven records.
    reply = dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "knob", "trace_widget_ids": []})");
    EXPECT_FALSE (reply.hasProperty ("drag_trace"));
    reply = dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "knob", "trace_widget_ids": [""]})");
    EXPECT_EQ (reply["drag_trace"].size(), 11);
}

// Needs both a prefix and render ids. The knob has no height, which shows that an empty dimension
// is captured as 1 pixel instead of failing.
TEST_F (MouseToolsTest, RenderTracesWriteOnePngPerResolvingIdAndStep)
{
    auto& knob = addProbe ("knob", { 0, 0, 30, 0 });
    const auto reply = dispatch (R"({"command": "simulate_mouse_drag", "widget_id": "knob", "trace_render_prefix": "run 1.a",
                                     "trace_render_widget_ids": ["knob", "nothing"]})");
    const auto* records = reply["drag_trace"].getArray();
    ASSERT_NE (records, nullptr);
    ASSERT_EQ (records->size(), 11);

    // The file name joins prefix, id, phase and step, with the space and the dot of "run 1.a"
    // turned into underscores; record 2 is step 3, hence "drag_3". Parsing the expected text first
    // gives both sides the same JSON formatting.
    EXPECT_EQ (text (records->getReference (2)["render_captures"]),
               text (juce::JSON::parse (R"([{"widget_id": "knob", "output_path": ")"
                                        + captures["run_1_a_knob_drag_3.png"].getFullPathName()
                                        + R"(", "width": 30, "height": 1, "success": true}])")));
    EXPECT_EQ (records->getReference (10)["render_captures"][0]["output_path"].toString(),
               captures["run_1_a_knob_mouse_up_10.png"].getFullPathName());
    EXPECT_EQ (captures.get().getNumberOfChildFiles (juce::File::findFiles, "run_1_a_knob_*.png"), 11);
    // Counting without a pattern as well shows that the eleven knob images are the only files, so
    // "nothing" left none behind.
    EXPECT_EQ (captures.get().getNumberOfChildFiles (juce::File::findFiles), 11);
    EXPECT_EQ (knob.seen.size(), 12u);
}

// Pixel tools take editor coordinates and hand the target a position relative to itself. The inner
// component starts at 10 + 20 = 30 in the editor, so a click at (35, 36) reaches it as (5, 6).
TEST_F (MouseToolsTest, PixelClicksReachTheDeepestVisibleComponentThatTakesTheHit)
{
    auto& outer = addProbe ("outer", { 10, 10, 100, 100 });
    ProbeComponent inner ("inner"), hidden ("hidden"), unnamed ({});
    inner.setBounds (20, 20, 30, 30);
    outer.addAndMakeVisible (inner);
    hidden.setBounds (0, 0, 100, 100); // in front of inner, but not visible
    outer.addChildComponent (hidden);
    unnamed.setBounds (200, 10, 20, 20);
    editor->addAndMakeVisible (unnamed);

    EXPECT_EQ (text (dispatch (R"({"command": "click_at", "x": 35, "y": 36})")), R"({"success": true, "x": 35, "y": 36, "component": "inner"})");
    ASSERT_EQ (inner.positions.size(), 1);
    EXPECT_EQ (inner.positions[0], juce::Point<float> (5.0f, 6.0f));

    EXPECT_EQ (text (dispatch (R"({"command": "simulate_double_click_at", "x": 15, "y": 15})")),
               R"({"success": true, "x": 15, "y": 15, "component": "probe:outer"})");
    // Exactly three events also proves that the earlier click on the inner component was not
    // passed to its parent.
    ASSERT_EQ (outer.seen.size(), 3u);
    EXPECT_EQ (outer.seen[2].kind, "double");
    EXPECT_EQ (outer.seen[2].clicks, 2);
    EXPECT_EQ (outer.seen[2].position, juce::Point<float> (5.0f, 5.0f));

    // An empty component name is still a hit and answers with success; only finding no component
    // is an error.
    EXPECT_EQ (text (dispatch (R"({"command": "click_at", "x": 205, "y": 15})")), R"({"success": true, "x": 205, "y": 15, "component": ""})");

    const auto none = R"({"success": false, "error": "No component at position"})";
    EXPECT_EQ (text (dispatch (R"({"command": "click_at", "x": 400, "y": 10})")), none);
    EXPECT_EQ (text (dispatch (R"({"command": "simulate_double_click_at", "x": -1, "y": 10})")), none);

    // Where the editor lets only its children take clicks, a point over hidden ones alone finds nothing.
    editor->setInterceptsMouseClicks (false, true);
    unnamed.setVisible (false);
    EXPECT_EQ (text (dispatch (R"({"command": "click_at", "x": 205, "y": 15})")), none);
    EXPECT_EQ (unnamed.positions.size(), 1);
}

// A handler may destroy its own widget, so the tools must notice that after each event and send
// nothing more. The counts show where each gesture stopped: the double click dies on its up after
// 2 events, so the double never arrives.
TEST_F (MouseToolsTest, ATargetDeletedByItsOwnHandlerEndsTheGestureWithAnError)
{
    const auto deleted = R"({"success": false, "error": "Target was deleted during simulated input"})";

    struct Case
    {
        const char* request;
        const char* deletingEvent;
        size_t eventsSeen;
    };
    const Case cases[] = {
        { R"({"command": "simulate_mouse_click", "widget_id": "doomed"})", "down", 1 },
        { R"({"command": "simulate_right_click", "widget_id": "doomed"})", "down", 1 },
        { R"({"command": "simulate_mouse_double_click", "widget_id": "doomed"})", "up", 2 },
        { R"({"command": "simulate_mouse_drag", "widget_id": "doomed", "end_y": 1, "trace_widget_ids": ["doomed"]})", "drag", 2 },
        { R"({"command": "simulate_mouse_drag_2d", "widget_id": "doomed", "trace_render_prefix": "p", "trace_render_widget_ids": ["doomed"]})", "down", 1 },
        { R"({"command": "click_at", "x": 5, "y": 5})", "down", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        auto& doomed = addProbe ("doomed", { 0, 0, 20, 20 });
        // Points at the slot in the vector, not at the widget, so it can be used to delete the
        // probe and afterwards to see that it is gone. It is taken anew in each round because the
        // next addProbe may move the slots.
        auto* owner = &probes.back();
        size_t seen = 0;
        // Under AddressSanitizer any later event or trace on the freed widget is reported.
        doomed.onEvent = [&, owner, kind = juce::String (c.deletingEvent)] (const juce::String& k, const juce::MouseEvent&)
        {
            // The count must be copied out before the reset, because the list dies with the probe.
            // The reset also destroys this very function and its captures, so it has to stay the
            // last thing done here.
            seen = owner->get()->seen.size();
            if (k == kind)
                owner->reset();
        };

        EXPECT_EQ (text (dispatch (c.request)), deleted);
        EXPECT_EQ (seen, c.eventsSeen);
        EXPECT_EQ (*owner, nullptr);
    }
    // The render request loses its target on the down, before the first trace record, so no image
    // may have been written.
    EXPECT_EQ (captures.get().getNumberOfChildFiles (juce::File::findFiles), 0);
}

// Numbers are turned into text and duplicates are kept, so ["x", "", 3, "x"] reads as x, 3, x. A
// plain string, an object, an empty array and a missing key each give an empty list.
TEST_F (MouseToolsTest, TraceIdListsTakeOnlyArraysAndSkipEmptyTexts)
{
    const auto request = juce::JSON::parse (R"({"a": ["x", "", 3, "x"], "b": "x", "c": {"0": "x"}, "d": []})");
    EXPECT_EQ (mousetools::readTraceIdList (request, "a"), juce::StringArray ({ "x", "3", "x" }));
    for (const char* key : { "b", "c", "d", "missing" })
        EXPECT_TRUE (mousetools::readTraceIdList (request, key).isEmpty()) << key;

    auto& widget = addProbe ("a.b", { 0, 0, 5, 5 });
    juce::Component child;
    child.setComponentID ("a.b");
    editor->addAndMakeVisible (child);
    EXPECT_EQ (mousetools::findTraceComponent (*editor, "a.b"), &child); // a direct child's id comes first
    // Taking the child away leaves the widget as the sole match for "a.b", which exercises the
    // fallback to widget ids.
    editor->removeChildComponent (&child);
    EXPECT_EQ (mousetools::findTraceComponent (*editor, "a.b"), &widget);
    EXPECT_EQ (mousetools::findTraceComponent (*editor, ""), nullptr);
}
} // namespace mousetoolstest
