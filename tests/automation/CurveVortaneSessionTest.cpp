/*
 * Drives one running standalone program over its socket, from start to exit code. A vortane path
 * is set on unit 2, read back as text and given to unit 5; then a curve file is saved and parsed
 * again here, and a simulated controller is assigned to a curve's input. The steps share that
 * single process, so later ones build on state left by earlier ones. The program must be serving
 * before the first request, and quitting comes last.
 */
#include "automation/ProgramWindow.h"
#include "automation/StandaloneSession.h"
#include "persistence/ControlCurveFile.h"
#include "persistence/VortanePath.h"
#include "support/PngCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace curvevortanesessiontest
{
// A malformed literal is reported with its text but does not stop the test, since gtest's ASSERT
// macros cannot be used in a function that returns a value.
juce::var parsed (const juce::String& json)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (json, value).wasOk()) << json;
    return value;
}

TEST (CurveVortaneSession, UnitCopiesCurveFilesAndAnInputAssignmentOverTheSocket)
{
    standalonesession::StandaloneSession program;
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();

    // One unit's text makes another its copy.
    VortanePath drawn (VortanePath::attack);
    for (const auto& p : { VortanePoint (0.5f, 0.1f), VortanePoint (0.8f, 0.5f), VortanePoint (0.5f, 0.9f) })
        drawn.appendPoint (p);
    const auto path = drawn.toValueTree().toXmlString();
    ASSERT_TRUE ((bool) program.request ("set_vortane", { { "index", 2 }, { "xml", path }, { "path_type", "attack" } })["success"]);
    const auto two = program.request ("get_vortane", { { "index", 2 } })["xml"].toString();
    ASSERT_TRUE (two.contains ("VortaneData")) << program.lastError;
    const auto set = program.request ("set_vortane", { { "index", 5 }, { "xml", two } });
    EXPECT_TRUE ((bool) set["success"]) << juce::JSON::toString (set);
    // Unit 5 was set without a path_type, so the text alone has to carry what makes the two units
    // read back identically.
    EXPECT_EQ (program.request ("get_vortane", { { "index", 5 } })["xml"].toString(), two);
    EXPECT_EQ ((int) program.request ("get_vortane_points", { { "index", 5 } })["num_points"], 3);

    // A curve file from a description, relative to the program's working folder.
    const auto saved = program.send (parsed (R"({"command": "control_curve.file.save", "path": "curves/ramp.txt",
        "interpolation_mode": "linear", "points": [{"x": 0, "y": 0.1}, {"x": 0.4, "y": 0.8, "is_fixed": true}, {"x": 1, "y": 0.3}]})"));
    ASSERT_TRUE ((bool) saved["success"]) << juce::JSON::toString (saved);
    // The request named ramp.txt, yet the file is expected as ramp.cvv: the extension is replaced,
    // and the folder "curves" is part of the path.
    const auto file = program.workingFolder().getChildFile ("curves/ramp.cvv");
    EXPECT_EQ (saved["path"].toString(), file.getFullPathName());
    juce::FileInputStream in (file);
    ASSERT_TRUE (in.openedOk());
    ControlCurveContent content;
    ASSERT_TRUE (readControlCurveStream (in, content));
    ASSERT_EQ (content.editorTree.getNumChildren(), 3);
    EXPECT_EQ ((double) content.editorTree.getChild (1)["y"], 0.8);
    // The mode sent as "linear" is stored as the number 0.
    EXPECT_EQ ((int) content.editorTree["interpolationMode"], 0);

    // Curve 1's input source from a simulated controller, with the Controllers tab shown.
    ASSERT_TRUE ((bool) program.request ("set_tab", { { "index", 4 } })["success"]);
    program.request ("wait_for_idle");
    const auto started = program.request ("trigger_combo_midi_assign", { { "widget_id", "curve_panel_0.input_source_combo" } });
    ASSERT_TRUE ((bool) started["success"]) << juce::JSON::toString (started);
    EXPECT_EQ (started["target_id"].toString(), "controllers.curve.0.primary_input");
    const auto accepted = program.request ("accept_input_source_assign", { { "type", "cc" }, { "cc", 74 } });
    // Comparing the whole reply also fixes its key order; an accepted source leaves the mode
    // inactive with an empty target.
    EXPECT_EQ (juce::JSON::toString (accepted, true), "{\"success\": true, \"applied\": true, \"active\": false, \"target_id\": \"\"}");
    EXPECT_FALSE ((bool) program.request ("get_input_source_assign_state")["active"]);

    const auto combo = program.request ("get_widget_state", { { "widget_id", "curve_panel_0.input_source_combo" } });
    EXPECT_TRUE (juce::JSON::toString (combo).contains ("74")) << juce::JSON::toString (combo);

    programwindow::ProgramWindow window (program.processId());
    // The picture is optional: with no window found, the test goes on and can still pass.
    if (window.isFound())
    {
        window.keepContents();
        program.request ("wait_for_idle");
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        program.request ("wait_for_idle");
        const auto image = window.capture();
        if (image.isValid())
            testsupport::savePng (image, "CurveVortaneSession-curve1-cc74.png");
    }

    EXPECT_EQ (program.request ("quit")["message"].toString(), "Quitting");
    // Comparing with an optional holding 0 fails both for another exit code and for an empty
    // result.
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace curvevortanesessiontest
