/*
 * Calls the widget tool handlers directly on the test thread and checks their JSON replies:
 * bounds, state, modulation, size constraints and the component tree dump. Each test changes
 * fixture widgets, sends a request through call and compares the keys in order, then single
 * values. Ids go through the same lookup that prefers wire names, so "clash" means the decoy in
 * the wired panel, while "clash.gain" and its siblings mean children of the unwired panel.
 */
#include "automation/WidgetTools.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"

#include "automation/WidgetToolFixture.h"

#include <gtest/gtest.h>

namespace widgettoolstest
{
/** A modulation source the test controls. */
struct TestModulation : IModulationSource
{
    // 0.75 has an exact binary form, so it survives the step from float to double and can be
    // compared exactly.
    float getModulatedValue (const juce::String&) const override { return 0.75f; }
    // Exactly one id can count as modulated at a time; tests move the modulation by assigning
    // modulatedId.
    bool hasModulation (const juce::String& id) const override { return id == modulatedId; }
    juce::String modulatedId;
};

class WidgetTools : public widgettoolfixture::WidgetToolFixture
{
};

TEST_F (WidgetTools, EveryWidgetToolStartsWithTheSharedIdChecks)
{
    using namespace widgettools;
    // The four handlers share one signature, so a single loop can hold them all to the same
    // messages. A missing id and an empty id are treated alike.
    for (auto handler : { handleGetWidgetBounds, handleGetWidgetState, handleGetWidgetModulationState, handleGetWidgetConstraints })
    {
        EXPECT_EQ (error (call (handler, "{}")), "Missing widget_id");
        EXPECT_EQ (error (call (handler, R"({"widget_id": ""})")), "Missing widget_id");
        EXPECT_EQ (error (call (handler, R"({"widget_id": "no.such"})")), "Widget not found: no.such");
    }
    // The dump stands outside the loop because its widget_id is optional: without one, or with an
    // empty one, it starts at the main component. Only an id that cannot be found is an error.
    EXPECT_EQ (error (call (handleDumpComponentTree, R"({"widget_id": "no.such"})")), "Widget not found: no.such");
}

TEST_F (WidgetTools, BoundsAreRelativeToTheParentAndOnScreenFromTheFramework)
{
    control (1).setBounds (10, 20, 30, 40);
    const auto reply = call (widgettools::handleGetWidgetBounds, R"({"widget_id": "clash.level"})");
    EXPECT_EQ (keys (reply), "success,widget_id,x,y,width,height,screen_x,screen_y");
    EXPECT_EQ ((int) reply["x"], 10);
    EXPECT_EQ ((int) reply["height"], 40);
    const auto expected = control (1).localPointToGlobal (juce::Point<int>());
    EXPECT_EQ ((int) reply["screen_x"], expected.x);
    EXPECT_EQ ((int) reply["screen_y"], expected.y);
    // The panel lies at x 400 and the widget at 10 within it, hence 410. The editor's own screen
    // position is added so that the check does not assume it is at zero.
    EXPECT_EQ ((int) reply["screen_x"], 410 + editor->getScreenX());
}

TEST_F (WidgetTools, StateReportsTheKindKeysOfEachWidget)
{
    dynamic_cast<DialWidget&> (control (0)).setValue (7.5f);
    auto* labelled = dynamic_cast<ComboBoxWidget*> (&control (5));
    // Only this combo box gets the MIDI callbacks. That makes midi_assign_available true and adds
    // the midi_assign_menu_label key, while plain_combo shows the reply without them.
    labelled->midiAssignLabel = [] { return juce::String ("Cancel MIDI Assign"); };
    labelled->onMidiAssign = [] {};
    dynamic_cast<ComboBoxWidget&> (control (4)).setSelectedIndex (1);

    const auto state = [this] (const char* id) { return call (widgettools::handleGetWidgetState, juce::String ("{\"widget_id\": \"") + id + "\"}"); };
    const juce::String common = "success,widget_id,visible,enabled,effective_enabled,bounds,qualified_id,wire_key,bound_param_ids";

    struct Case { const char* id; juce::String keys; };
    // Each kind appends its own keys after the common ones. The last row asks for "clash", which
    // resolves to the decoy, a bare container with no extra keys.
    const Case cases[] = {
        { "clash.gain", common + ",label_text,current_value,current_angle" },
        { "clash.level", common + ",current_value" },
        { "clash.on", common + ",toggle_state" },
        { "clash.go", common + ",button_text,popup_label,latched" },
        { "clash.plain_combo", common + ",selected_index,selected_text,choice_count,midi_assign_available" },
        { "clash.labelled_combo", common + ",selected_index,selected_text,choice_count,midi_assign_available,midi_assign_menu_label" },
        { "clash.shapes", common + ",text" },
        { "clash", common },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keys (state (c.id)), c.keys) << c.id;

    const auto dial = state ("clash.gain");
    EXPECT_DOUBLE_EQ ((double) dial["current_value"], 7.5);
    // The dial sweeps from -135 to 135 degrees over its range of 0 to 10, so 7.5 gives -135 + 0.75
    // * 270 = 67.5.
    EXPECT_DOUBLE_EQ ((double) dial["current_angle"], 67.5);
    EXPECT_EQ (dial["label_text"].toString(), "Gain");
    EXPECT_EQ (juce::JSON::toString (dial["bound_param_ids"], true), "[\"p.gain\"]");
    EXPECT_EQ ((int) dial["bounds"]["x"], control (0).getX());
    EXPECT_EQ ((int) dial["bounds"]["width"], control (0).getWidth());
    // The text comes from the caption child, although the rectangle before it carries the id
    // "label".
    EXPECT_EQ (state ("clash.shapes")["text"].toString(), "Hi");
    EXPECT_EQ (state ("clash.go")["button_text"].toString(), "Go");
    EXPECT_EQ (state ("clash.go")["popup_label"].toString(), "Start");
    EXPECT_EQ (state ("clash.plain_combo")["selected_text"].toString(), "B");
    EXPECT_EQ ((int) state ("clash.plain_combo")["choice_count"], 3);
    EXPECT_FALSE ((bool) state ("clash.plain_combo")["midi_assign_available"]);
    EXPECT_TRUE ((bool) state ("clash.labelled_combo")["midi_assign_available"]);
    EXPECT_EQ (state ("clash.labelled_combo")["midi_assign_menu_label"].toString(), "Cancel MIDI Assign");
    // Nothing has been selected in this box, which is reported as index -1 with an empty text and
    // not as a missing key.
    EXPECT_EQ ((int) state ("clash.labelled_combo")["selected_index"], -1);
    EXPECT_EQ (state ("clash.labelled_combo")["selected_text"].toString(), "");
    EXPECT_EQ (state ("panel_wire")["wire_key"].toString(), "panel_wire");
    // A widget without bindings still reports the key, with an empty array.
    EXPECT_EQ (juce::JSON::toString (state ("clash")["bound_param_ids"], true), "[]");

    // Single precision goes out as its double value.
    dynamic_cast<SliderWidget&> (control (1)).setValue (0.1f);
    // 0.1 has no exact binary form and (double) 0.1f differs slightly from 0.1, so the expected
    // value has to take the same step through float.
    EXPECT_EQ ((double) state ("clash.level")["current_value"], (double) 0.1f);

    // Only the parent was disabled, yet "enabled" is false as well, because JUCE's isEnabled takes
    // the parents into account. Visibility is not affected.
    const auto disabled = state ("off.child");
    EXPECT_FALSE ((bool) disabled["enabled"]);
    EXPECT_FALSE ((bool) disabled["effective_enabled"]);
    EXPECT_TRUE ((bool) disabled["visible"]);
}

TEST_F (WidgetTools, ModulationStateForDialsSlidersAndOtherKinds)
{
    auto& dial = dynamic_cast<DialWidget&> (control (0));
    auto& slider = dynamic_cast<SliderWidget&> (control (1));
    // Moves the dial to a known base value, which base_value must keep reporting apart from any
    // live or modulated value.
    dial.setValue (2.5f);
    const auto modulation = [this] (const char* id)
    { return call (widgettools::handleGetWidgetModulationState, juce::String ("{\"widget_id\": \"") + id + "\"}"); };

    EXPECT_EQ (error (modulation ("clash.on")), "Widget is not a DialWidget or SliderWidget: clash.on");

    auto reply = modulation ("clash.gain");
    // There is no modulated_value key here; it is read only further down, once the source reports
    // modulation for this parameter. Without a separate live id, modulation_param_id equals the
    // bound id.
    EXPECT_EQ (keys (reply), "success,widget_id,component_type,control_type,current_angle,last_modulated_value,"
                             "last_modulated_angle,bound_param_id,modulation_param_id,has_modulation_source,base_value,"
                             "has_modulation");
    EXPECT_EQ (reply["control_type"].toString(), "dial");
    EXPECT_EQ (reply["bound_param_id"].toString(), "p.gain");
    EXPECT_EQ (reply["modulation_param_id"].toString(), "p.gain");
    EXPECT_FALSE ((bool) reply["has_modulation_source"]);
    EXPECT_DOUBLE_EQ ((double) reply["base_value"], 2.5);

    // Sources are locals of the test and are destroyed before the fixture's widgets, so a widget
    // must cope with outliving its source.
    TestModulation source;
    dial.setModulationSource (&source);
    dial.setLiveValue (1.25f);
    reply = modulation ("clash.gain");
    EXPECT_TRUE ((bool) reply["has_modulation_source"]);
    EXPECT_FALSE ((bool) reply["has_modulation"]);
    EXPECT_DOUBLE_EQ ((double) reply["last_modulated_value"], 1.25); // stored as given
    // The live value is taken as a fraction of the sweep, not in the dial's units of 0 to 10.
    // Unlimited, 1.25 would give -135 + 1.25 * 270 = 202.5, so the angle stops at 135 while the
    // value stays as given.
    EXPECT_DOUBLE_EQ ((double) reply["last_modulated_angle"], 135.0);

    source.modulatedId = "p.gain";
    reply = modulation ("clash.gain");
    EXPECT_TRUE ((bool) reply["has_modulation"]);
    EXPECT_DOUBLE_EQ ((double) reply["modulated_value"], 0.75);

    slider.setModulationSource (&source);
    // Separates the id used for modulation from the bound one: the slider remains bound to
    // p.level, but the source is now asked about p.level.live.
    slider.setLiveValueParameterId ("p.level.live");
    reply = modulation ("clash.level");
    // A slider has no rotation, so both angle keys are absent.
    EXPECT_EQ (keys (reply), "success,widget_id,component_type,control_type,last_modulated_value,bound_param_id,"
                             "modulation_param_id,has_modulation_source,base_value,has_modulation");
    EXPECT_EQ (reply["control_type"].toString(), "slider");
    EXPECT_EQ (reply["modulation_param_id"].toString(), "p.level.live");
    // The source still modulates p.gain only, so having a source does not by itself mean being
    // modulated.
    EXPECT_FALSE ((bool) reply["has_modulation"]);
    source.modulatedId = "p.level.live";
    EXPECT_TRUE ((bool) modulation ("clash.level")["has_modulation"]);

    // A source that is gone no longer counts.
    {
        TestModulation shortLived;
        dial.setModulationSource (&shortLived);
    }
    // The inner source was destroyed without being detached from the dial, so the dial has to
    // notice the loss itself and must not use the old pointer.
    EXPECT_FALSE ((bool) modulation ("clash.gain")["has_modulation_source"]);
}

TEST_F (WidgetTools, ConstraintsNullsOptionalKeysAndTheLayoutRule)
{
    const auto constraints = [this] (const juce::String& id, const juce::String& layout = "<none>")
    {
        auto request = "{\"widget_id\": \"" + id + "\"";
        if (layout != "<none>")
            request << ", \"layout\": \"" << layout << "\"";
        return call (widgettools::handleGetWidgetConstraints, request + "}");
    };

    auto reply = constraints ("clash.sized");
    EXPECT_EQ (keys (reply), "success,widget_id,min_width,min_height,prf_width,prf_height,max_width,max_height,h_growth,"
                             "v_growth,h_growth_explicit,v_growth_explicit,enabled,effective_enabled,layout_enabled,"
                             "aspect_ratio,width_group");
    EXPECT_EQ ((int) reply["min_width"], 20);
    // A limit that is not set keeps its key and carries a null value, whereas aspect_ratio, the
    // group names and layout are left out when they do not apply.
    EXPECT_TRUE (reply["max_width"].isVoid());
    EXPECT_EQ ((int) reply["max_height"], 90);
    // The YAML says "conditional" and the reply says "sometimes". The explicit flag tells a growth
    // set in the YAML from the default, as v_growth shows with "never" and false.
    EXPECT_EQ (reply["h_growth"].toString(), "sometimes");
    EXPECT_TRUE ((bool) reply["h_growth_explicit"]);
    EXPECT_EQ (reply["v_growth"].toString(), "never");
    EXPECT_FALSE ((bool) reply["v_growth_explicit"]);
    EXPECT_DOUBLE_EQ ((double) reply["aspect_ratio"], 1.5);
    EXPECT_EQ (reply["width_group"].toString(), "wg");

    // An empty layout counts as none given: no error and no layout key in the reply.
    reply = constraints ("clash.on", "");
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("layout"));
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("aspect_ratio"));
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("height_group"));
    EXPECT_TRUE (reply.getDynamicObject()->hasProperty ("max_width"));
    EXPECT_EQ (error (constraints ("clash.on", "Stereo")), "Unknown layout: Stereo");
    EXPECT_EQ (constraints ("clash.on", "quad")["layout"].toString(), "quad");
    EXPECT_FALSE ((bool) constraints ("off.child")["enabled"]);

    // The rule reads the id as requested: a wire name that holds "width_y".
    auto wired = make ("{template: container, id: w, wire: ss_main_width_y}");
    EXPECT_FALSE ((bool) constraints ("ss_main_width_y", "stereo")["layout_enabled"]);
    EXPECT_TRUE ((bool) constraints ("ss_main_width_y", "quad")["layout_enabled"]);
    EXPECT_FALSE ((bool) constraints ("ss_main_width_y")["layout_enabled"]); // the current layout: stereo
    // This is the same widget as above, but the requested text "w" does not contain the pattern,
    // so stereo no longer disables it.
    EXPECT_TRUE ((bool) constraints ("w", "stereo")["layout_enabled"]);
}

TEST_F (WidgetTools, GrowthNamesAndTreeLines)
{
    EXPECT_EQ (widgettools::growthName (0), "never");
    EXPECT_EQ (widgettools::growthName (1), "sometimes");
    EXPECT_EQ (widgettools::growthName (2), "always");
    // Values outside 0 to 2 map to "unknown" on either side.
    EXPECT_EQ (widgettools::growthName (3), "unknown");
    EXPECT_EQ (widgettools::growthName (-1), "unknown");

    control (1).setBounds (1, 2, 30, 40);
    EXPECT_EQ (widgettools::describeComponentForTree (control (1)), "clash.level [visible=true, enabled=true, bounds=1,2,30x40]");
    // The panel gets its size from the tab set that shows it, so the expected text is put together
    // from its current bounds instead of fixed numbers.
    EXPECT_EQ (widgettools::describeComponentForTree (*wiredPanel), "panel [wire=panel_wire] [visible=true, enabled=true, bounds="
                                                                       + juce::String (wiredPanel->getX()) + ","
                                                                       + juce::String (wiredPanel->getY()) + ","
                                                                       + juce::String (wiredPanel->getWidth()) + "x"
                                                                       + juce::String (wiredPanel->getHeight()) + "]");
    EXPECT_TRUE (widgettools::describeComponentForTree (*shownToolkitTabs).startsWith ("shown_tabs [tabbed current=0/2] [visible=true"));
    // A plain JUCE component has no widget id, so the line shows "<component>" and its name. The
    // bounds are the ones the fixture set.
    EXPECT_EQ (widgettools::describeComponentForTree (mainTabs), "<component> name=main [visible=true, enabled=true, bounds=0,0,400x300]");
    EXPECT_TRUE (widgettools::describeComponentForTree (*off).endsWith ("[visible=true, enabled=false, bounds=0,0,"
                                                                        + juce::String (off->getWidth()) + "x"
                                                                        + juce::String (off->getHeight()) + "]"));

    const auto dump = [this] (const juce::String& json) { return call (widgettools::handleDumpComponentTree, json); };

    auto reply = dump (R"({"max_depth": 0})");
    EXPECT_EQ (keys (reply), "success,root,widgets_only,max_depth,tree");
    EXPECT_EQ (reply["root"].toString(), "mainComponent");
    EXPECT_TRUE ((bool) reply["widgets_only"]);
    EXPECT_EQ ((int) reply["max_depth"], 0);
    // JUCE components start out invisible and the fixture never shows the editor, hence
    // visible=false. The root gets its line even though it is not a widget and widgets_only is on.
    EXPECT_EQ (reply["tree"].toString(), "- <component> [visible=false, enabled=true, bounds=0,0,900x600]");

    reply = dump (R"({"widget_id": ""})");
    EXPECT_EQ (reply["root"].toString(), "mainComponent");
    // Without max_depth the reply gives -1 and the dump goes all the way down.
    EXPECT_EQ ((int) reply["max_depth"], -1);
    const auto lines = juce::StringArray::fromLines (reply["tree"].toString());
    EXPECT_EQ (lines[0], "- <component> [visible=false, enabled=true, bounds=0,0,900x600]");
    // The tab set gets no line but counts for the indentation.
    EXPECT_TRUE (lines[1].startsWith ("    - panel [wire=panel_wire] ")) << lines[1];
    // Each level adds two spaces: editor 0, tab set 1 (no line), panel 2 with four spaces, inner 3
    // with six.
    EXPECT_TRUE (lines[2].startsWith ("      - panel.inner ")) << lines[2];
    EXPECT_FALSE (reply["tree"].toString().contains ("<component> name=main"));
    EXPECT_FALSE (reply["tree"].toString().endsWith ("\n"));
    EXPECT_TRUE (reply["tree"].toString().contains ("\n  - clash [visible=true"));

    reply = dump (R"({"widgets_only": false, "max_depth": 1})");
    EXPECT_FALSE ((bool) reply["widgets_only"]);
    // At depth 1 with plain components included, the dump is the root's line plus one for each
    // direct child of the editor.
    EXPECT_EQ (juce::StringArray::fromLines (reply["tree"].toString()).size(), 1 + editor->getNumChildComponents());
    EXPECT_TRUE (reply["tree"].toString().contains ("\n  - <component> name=main [visible=true"));

    // "clash" is a wire name first: the root is the wired decoy, which has no children.
    reply = dump (R"({"widget_id": "clash", "max_depth": 1})");
    EXPECT_EQ (reply["root"].toString(), "clash");
    EXPECT_TRUE (reply["tree"].toString().startsWith ("- panel.decoy [wire=clash] "));
    reply = dump (R"({"widget_id": "off", "max_depth": 1})");
    EXPECT_EQ (juce::StringArray::fromLines (reply["tree"].toString()).size(), 2);
    // The child inherits enabled=false from its container; its own flag was never changed.
    EXPECT_TRUE (reply["tree"].toString().contains ("\n  - off.child [visible=true, enabled=false, "));
}
} // namespace widgettoolstest
