/*
 * Tests the commands that pick a combo box entry and that assign an input source to a curve,
 * mostly by running JSON requests against an editor with its tools. An assignment is started from
 * a combo, then completed by an accepted source, cancelled, taken over by another combo or ended
 * with the editor. The mode behind it is shared by the whole process, so the fixture ends it after
 * each test. The mapping from a request to a source number is tested on its own, without an
 * editor.
 */
#include "automation/CurveTools.h"
#include "automation/InputSourceTools.h"
#include "ui/curves/ControllersTabComponent.h"
#include "ui/curves/CurveEditorPanel.h"
#include "ui/curves/CurveInputSources.h"
#include "ui/editor/InputSourceAssignMode.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/ComboBoxWidget.h"

#include "automation/ToolEditorFixture.h"
#include "support/PngCapture.h"

#include <gtest/gtest.h>

namespace inputsourcetoolstest
{
using tooleditorfixture::errorOf;
using tooleditorfixture::request;

// Starts each test with the Controllers tab and curve 0 shown, so that curve's widgets can be
// addressed by id straight away.
struct InputSourceTools : testing::Test
{
    tooleditorfixture::EditorWithTools session;

    void SetUp() override
    {
        session.showTab (MainTabId::controllers);
        showCurve (0);
    }

    // A test that stops halfway could leave the shared mode active for the next one. This touches
    // the mode alone and never the editor, which one test has already destroyed by now.
    void TearDown() override
    {
        auto& mode = getInputSourceAssignMode();
        if (mode.active)
            mode.end();
    }

    // Needs a live editor, so it must not be called after session.editor has been reset.
    ControllersTabComponent& tab() const { return *curvetools::getControllersTab (*session.editor); }

    /** Shows the sub-tab of curve 0..8, so its panel hangs in the tree. */
    void showCurve (int curve) const
    {
        // Curves count from 0 and the sub-tabs are named from 1, so curve 0 looks for the tab "1".
        // If no name matches, the current sub-tab stays.
        auto* subTabs = tab().getSubTabs();
        for (int i = 0; i < subTabs->getNumTabs(); ++i)
            if (subTabs->getTabNames()[i] == juce::String (curve + 1))
                subTabs->setCurrentTabIndex (i);
    }

    ComboBoxWidget& combo (int curve) const { return *tab().getPanel (curve)->getInputSourceCombo(); }

    // Curve 0 gives "curve_panel_0.input_source_combo"; the first test checks this against the
    // widget's own qualified id.
    static juce::String comboId (int curve) { return "curve_panel_" + juce::String (curve) + ".input_source_combo"; }
};

TEST_F (InputSourceTools, SetComboBoxIndexChecksItsKeysAndSelectsLikeTheUser)
{
    auto& box = combo (0);
    ASSERT_EQ (box.getQualifiedId(), comboId (0));
    auto* button = tab().getPanel (0)->getLoadButton();
    ASSERT_NE (button, nullptr);

    // The rows fix the order of the checks. The second one names a widget that does not exist and
    // still gets "Missing selected_index", so both keys are tested before the widget is looked up,
    // and its type comes last.
    struct Refused { juce::var request; juce::String error; };
    const Refused refused[] = {
        { request ("set_combo_box_index", { { "selected_index", 2 } }), "Missing widget_id" },
        { request ("set_combo_box_index", { { "widget_id", "nothing.here" } }), "Missing selected_index" },
        { request ("set_combo_box_index", { { "widget_id", "nothing.here" }, { "selected_index", 2 } }), "Widget not found: nothing.here" },
        { request ("set_combo_box_index", { { "widget_id", button->getQualifiedId() }, { "selected_index", 2 } }),
          "Widget is not a ComboBoxWidget: " + button->getQualifiedId() },
    };
    for (const auto& r : refused)
        EXPECT_EQ (errorOf (session.run (r.request)), r.error);

    int selections = 0;
    // The counter wraps the existing callback and still calls it, so the program reacts as usual.
    // The lambda keeps its own copy, because the assignment replaces the callback stored in the
    // box.
    auto original = box.onSelectionChanged;
    box.onSelectionChanged = [&, original] (int p) { ++selections; if (original) original (p); };

    struct Case { juce::var index; int selected; int calls; };
    // Each row is index sent, index expected and callbacks expected, and it starts from the
    // selection the previous row left. Sending 3 twice calls back once; 999 clears the selection
    // to -1 with a call, so the -1 after it changes nothing and makes none. After 5, the -7 clears
    // again and calls once. Reordering the rows changes the expected counts.
    const Case cases[] = { { 3, 3, 1 }, { 3, 3, 0 }, { 999, -1, 1 }, { -1, -1, 0 }, { 5, 5, 1 }, { -7, -1, 1 } };
    for (const auto& c : cases)
    {
        const int before = selections;
        const auto reply = session.run (request ("set_combo_box_index", { { "widget_id", comboId (0) }, { "selected_index", c.index } }));
        ASSERT_TRUE (reply["success"]) << errorOf (reply);
        EXPECT_EQ ((int) reply["selected_index"], c.selected) << c.index.toString();
        // With nothing selected the text is empty; the condition also keeps -1 from being used as
        // an item index.
        EXPECT_EQ (reply["selected_text"].toString(), c.selected >= 0 ? box.getItems()[c.selected] : juce::String());
        EXPECT_EQ (reply["widget_id"].toString(), comboId (0));
        EXPECT_EQ (selections - before, c.calls) << c.index.toString();
    }
}

TEST_F (InputSourceTools, TheAssignModeFollowsTheCombosActionsAndCancel)
{
    // The command is a toggle: on a combo whose assignment is running, it cancels instead of
    // starting.
    const auto trigger = [&] (int curve)
    {
        return session.run (request ("trigger_combo_midi_assign", { { "widget_id", comboId (curve) } }));
    };
    const auto state = [&] { return juce::JSON::toString (session.run (request ("get_input_source_assign_state")), true); };
    const juce::String inactive = "{\"success\": true, \"active\": false, \"target_id\": \"\"}";

    EXPECT_EQ (state(), inactive);

    auto reply = trigger (0);
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": true, \"widget_id\": \"curve_panel_0.input_source_combo\", "
                                                   "\"active\": true, \"target_id\": \"controllers.curve.0.primary_input\"}");
    // The menu label follows the mode, so the user is offered the cancel while this combo waits.
    EXPECT_EQ (combo (0).midiAssignLabel(), "Cancel MIDI Assign");
    reply = trigger (0);
    EXPECT_FALSE (reply["active"]);
    EXPECT_EQ (reply["target_id"].toString(), "");
    EXPECT_EQ (combo (0).midiAssignLabel(), "MIDI Assign");

    // Another combo takes the running assignment over.
    trigger (0);
    // Curve 1's panel has to be shown before its combo is triggered, as the fixture shows curve 0
    // alone.
    showCurve (1);
    reply = trigger (1);
    EXPECT_TRUE (reply["active"]);
    EXPECT_EQ (reply["target_id"].toString(), "controllers.curve.1.primary_input");
    EXPECT_EQ (state(), "{\"success\": true, \"active\": true, \"target_id\": \"controllers.curve.1.primary_input\"}");

    const juce::String cancelled = "{\"success\": true, \"message\": \"Input source MIDI Assign cancelled\"}";
    EXPECT_EQ (juce::JSON::toString (session.run (request ("cancel_input_source_assign")), true), cancelled);
    EXPECT_EQ (state(), inactive);
    // Cancelling with nothing running gives the same successful reply, so a client may cancel
    // without asking for the state first.
    EXPECT_EQ (juce::JSON::toString (session.run (request ("cancel_input_source_assign")), true), cancelled);

    // A combo without the action.
    auto* destination = tab().getPanel (1)->getDestinationCombo (0);
    ASSERT_NE (destination, nullptr);
    // The destination combo passes the type check and is refused for lacking the action, which is
    // a different error from the one for a wrong widget type.
    EXPECT_EQ (errorOf (session.run (request ("trigger_combo_midi_assign", { { "widget_id", destination->getQualifiedId() } }))),
               "ComboBoxWidget has no MIDI Assign action: " + destination->getQualifiedId());
    EXPECT_EQ (errorOf (session.run (request ("trigger_combo_midi_assign"))), "Missing widget_id");
}

TEST (InputSourceRequests, TypesAndControllersMapToTheOfferedSource)
{
    // A refused request gives source 0 and an error text; an accepted one leaves the text empty.
    // Controller n becomes 100 + n, so 74 gives 174, except that controller 1 gives 1, the same
    // source as "mod". Names ignore case, and a number sent as the string "70" is accepted.
    // Neighbouring rows probe the edges: 31, 32 and 33, then 69 and 70, then 119 and 120. A null
    // cc counts as present, hence "Unsupported" and not "Missing".
    struct Case { const char* json; int source; const char* error; };
    const Case cases[] = {
        { R"({"type": "Pitch_Bend"})", 5, "" },
        { R"({"type": "pitchbend"})", 5, "" },
        { R"({"type": "MOD"})", 1, "" },
        { R"({"type": "modulation"})", 1, "" },
        { R"({"type": "aftertouch"})", 3, "" },
        { R"({"type": "channel_aftertouch"})", 3, "" },
        { R"({"type": "note"})", 7, "" },
        { R"({"type": "cc", "cc": 1})", 1, "" },
        { R"({"type": "cc", "cc": 2})", 102, "" },
        { R"({"type": "cc", "cc": 31})", 131, "" },
        { R"({"type": "cc", "cc": 33})", 133, "" },
        { R"({"type": "cc", "cc": 74})", 174, "" },
        { R"({"type": "cc", "cc": 119})", 219, "" },
        { R"({"type": "cc", "cc": "70"})", 170, "" },
        { R"({"type": "cc"})", 0, "Missing cc for type=cc" },
        { R"({"type": "cc", "cc": null})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": 0})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": 32})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": 64})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": 69})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": 120})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "cc", "cc": -3})", 0, "Unsupported CC for input source assignment" },
        { R"({"type": "velocity"})", 0, "Invalid type (pitchbend|modwheel|channel_aftertouch|note|cc)" },
        { R"({})", 0, "Invalid type (pitchbend|modwheel|channel_aftertouch|note|cc)" },
    };

    for (const auto& c : cases)
    {
        juce::var r;
        ASSERT_TRUE (juce::JSON::parse (c.json, r).wasOk());
        juce::String error;
        EXPECT_EQ (inputsourcetools::inputSourceForRequest (r, error), c.source) << c.json;
        EXPECT_EQ (error, c.error) << c.json;
    }

    // Every source offered maps to an entry of the curves' input lists.
    for (int n = 1; n < 128; ++n)
    {
        juce::String error;
        const auto source = inputsourcetools::inputSourceForRequest (
            juce::JSON::parse ("{\"type\": \"cc\", \"cc\": " + juce::String (n) + "}"), error);
        // Refused controllers give 0 and are skipped, so the loop needs no list of its own of
        // which numbers are offered.
        if (source != 0)
            EXPECT_GT (inputSourceTypeToMenuIndex (source), 1) << n;
    }
}

TEST_F (InputSourceTools, AnAcceptedControllerEndsTheModeAndShowsInTheCombo)
{
    const juce::String none = "{\"success\": false, \"applied\": false, \"active\": false, \"target_id\": \"\"}";
    // With no mode running, the reply is a plain refusal with no error text.
    EXPECT_EQ (juce::JSON::toString (session.run (request ("accept_input_source_assign", { { "type", "note" } })), true), none);

    // A mode another processor began in this process is not this instance's to complete.
    CorvaneAudioProcessor other;
    bool called = false;
    // The callback records the call and, through the value of the assignment, also returns true.
    // It would thus accept the source if it were reached.
    getInputSourceAssignMode().begin (other, "elsewhere", [&] (int) { return called = true; });
    const auto foreign = session.run (request ("accept_input_source_assign", { { "type", "cc" }, { "cc", 74 } }));
    EXPECT_FALSE (foreign["applied"]);
    // "active" describes the mode of the process, not of this instance, so it stays true although
    // nothing was applied.
    EXPECT_TRUE (foreign["active"]);
    EXPECT_FALSE (called);
    // Ended by hand so that the trigger below starts a fresh assignment instead of meeting the
    // foreign one.
    getInputSourceAssignMode().end();

    ASSERT_TRUE (session.run (request ("trigger_combo_midi_assign", { { "widget_id", comboId (0) } }))["active"]);
    const auto reply = session.run (request ("accept_input_source_assign", { { "type", "cc" }, { "cc", 74 } }));
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": true, \"applied\": true, \"active\": false, \"target_id\": \"\"}");
    EXPECT_FALSE (session.run (request ("get_input_source_assign_state"))["active"]);

    // The same source has to arrive in two places: as the combo's selected entry and as the
    // processor's type for curve 0.
    const int position = inputSourceTypeToMenuIndex (CurveInputSourceType::firstController + 74);
    EXPECT_EQ (combo (0).getSelectedIndex(), position);
    EXPECT_EQ (session.processor.getCurveInputSourceType (0), CurveInputSourceType::firstController + 74);

    auto& panel = *tab().getPanel (0);
    panel.setSize (900, 520);
    testsupport::savePng (testsupport::renderOver (panel, juce::Colours::darkgrey), "input-source-assigned-cc74.png");
}

TEST_F (InputSourceTools, TheModeEndsWhenItsTabGoes)
{
    ASSERT_TRUE (session.run (request ("trigger_combo_midi_assign", { { "widget_id", comboId (0) } }))["active"]);
    auto& mode = getInputSourceAssignMode();
    ASSERT_TRUE (mode.active);

    // Destroying the editor takes the combo with it. The mode lives on, so the reference stays
    // usable and an offered source must now be turned down.
    session.editor.reset();
    EXPECT_FALSE (mode.active);
    EXPECT_FALSE (mode.offerInput (CurveInputSourceType::pitchBend));
}
} // namespace inputsourcetoolstest
