/*
 * Starts the whole program and puts it through one long session of requests: a render capture, a
 * profile of the tabs, a traced mouse drag and a quit. Replies are checked against the files the
 * program leaves in its home and working folders. The order matters, since the captured image is
 * later compared with the size in the profile report, and the drag needs the editor that the
 * double-click brings up.
 */
#include "automation/StandaloneSession.h"

#include <gtest/gtest.h>

#include <set>

namespace captureandmousesessiontest
{
/** Distinct colours in a coarse grid over the image: a plain fill has one. */
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    // Looks at every seventh pixel both ways, so a 70 by 70 image gives 10 by 10 samples. Details
    // between them are missed, which makes the count a lower bound.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

TEST (CaptureAndMouseSession, TheProgramCapturesDragsWithRenderTracesProfilesItsTabsAndQuits)
{
    standalonesession::StandaloneSession program ({}, { { "FELLMOOR_CAPTURE_DIR", "" } });
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();
    const auto captures = program.homeFolder().getChildFile ("dev/corvane-ux");
    // Made before the first capture, which is then expected to land in it.
    ASSERT_TRUE (captures.createDirectory());

    const auto capture = program.request ("capture_render");
    ASSERT_TRUE (capture["success"]) << juce::JSON::toString (capture) << program.lastError;
    EXPECT_EQ (capture["output_path"].toString(), captures.getChildFile ("fellmoor_render.png").getFullPathName());
    const auto image = juce::ImageFileFormat::loadFrom (captures.getChildFile ("fellmoor_render.png"));
    // A blank or almost plain picture has too few colours and fails here.
    EXPECT_GT (distinctColours (image), 8);

    // Asks for three samples without warm-up; the report read below must state the same 3.
    const auto profile = program.request ("profile_ui_tabs", { { "samples", 3 }, { "warmup_samples", 0 } }, 60000);
    ASSERT_TRUE (profile["success"]) << juce::JSON::toString (profile) << program.lastError;
    const auto reports = program.workingFolder().getChildFile ("documentation/testing/ui-performance");
    EXPECT_EQ (profile["json_report"].toString(), reports.getChildFile ("latest-report.json").getFullPathName());
    EXPECT_TRUE (reports.getChildFile ("latest-report.md").existsAsFile());
    const auto history = reports.getChildFile ("history");
    // The wildcard covers the part of the name that differs from run to run. One profile must
    // leave exactly one JSON report and one Markdown report in the history.
    EXPECT_EQ (history.getNumberOfChildFiles (juce::File::findFiles, "ui-performance-*-release-build-4109.json"), 1);
    EXPECT_EQ (history.getNumberOfChildFiles (juce::File::findFiles, "*.md"), 1);
    const auto report = juce::JSON::parse (reports.getChildFile ("latest-report.json"));
    ASSERT_GT ((int) profile["tab_count"], 1);
    // Stops the test here if the counts differ, before the first tab's entry is read.
    ASSERT_EQ (report["tabs"].size(), (int) profile["tab_count"]);
    EXPECT_EQ ((int) report["tabs"][0]["render"]["samples"], 3);
    EXPECT_EQ (report["product_version"].toString(), "1.0.9");

    // The report's size is the editor's.
    EXPECT_GT ((int) report["width"], 100);
    EXPECT_EQ (image.getWidth(), (int) report["width"]);
    EXPECT_EQ (image.getHeight(), (int) report["height"]);

    // Double-clicking a layer thumbnail shows the surround editor (whichever tab the start chose),
    // so its dials lie in the tree where the render trace finds them.
    ASSERT_TRUE (program.request ("simulate_mouse_double_click", { { "widget_id", "ov_surr_1" } })["success"]) << program.lastError;
    // The dial and the parameter it moves have different ids, so the trace is given both: one to
    // read values, the other to capture pictures.
    juce::Array<juce::var> parameterIds { "master_panner_extent_x" }, renderIds { "ss_main_width_x" };
    const auto drag = program.request ("simulate_mouse_drag", { { "widget_id", "ss_main_width_x" }, { "start_y", 0.1 }, { "end_y", 0.9 },
                                                                { "trace_parameter_ids", parameterIds },
                                                                { "trace_render_widget_ids", renderIds },
                                                                { "trace_render_prefix", "e2e drag.1" } });
    ASSERT_TRUE (drag["success"]) << juce::JSON::toString (drag) << program.lastError;
    const auto* records = drag["drag_trace"].getArray();
    ASSERT_NE (records, nullptr) << juce::JSON::toString (drag);
    // Eleven records are expected, with one picture for each as a single widget is traced. The
    // last is the mouse-up, numbered 10, which fits a count from 0.
    ASSERT_EQ (records->size(), 11);
    const auto first = (double) records->getFirst()["parameters"]["master_panner_extent_x"];
    const auto last = (double) records->getLast()["parameters"]["master_panner_extent_x"];
    // The first and last values must differ, which shows that the drag reached the parameter and
    // not just the widget.
    EXPECT_NE (first, last);
    for (const auto& record : *records)
        EXPECT_TRUE (record["render_captures"][0]["success"]) << juce::JSON::toString (record);
    // The prefix "e2e drag.1" appears in the file names as "e2e_drag_1": the space and the dot
    // become underscores.
    EXPECT_EQ (captures.getNumberOfChildFiles (juce::File::findFiles, "e2e_drag_1_ss_main_width_x_*.png"), 11);
    EXPECT_TRUE (captures.getChildFile ("e2e_drag_1_ss_main_width_x_mouse_up_10.png").existsAsFile());

    const auto quit = program.request ("quit");
    EXPECT_EQ (juce::JSON::toString (quit, true), R"({"success": true, "message": "Quitting"})");
    // The reply to the quit comes while the program is still there to send it, so the end is
    // waited for separately. A program that does not exit in time gives no code and fails like one
    // with a code other than 0.
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace captureandmousesessiontest
