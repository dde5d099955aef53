/*
 * Runs the widget tools against the real program in its own process, with requests sent through a
 * session and the effect checked in captures of its window. The single test lists the tabs,
 * switches from Dashboard to Presets, compares pictures from before and after, reads a dial and
 * the component tree, and ends by quitting the program. The order matters: the first picture is
 * only useful if tab 0 was selected beforehand.
 */
#include "automation/ProgramWindow.h"
#include "automation/StandaloneSession.h"
#include "support/PngCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace widgettoolssessiontest
{
/** Differing pixels, sampled on a grid. */
int countDifferences (const juce::Image& a, const juce::Image& b)
{
    int differences = 0;
    // Only the area common to both images is compared, every fourth pixel each way: 400 by 300
    // pixels give 100 * 75 = 7500 samples. An invalid image has size zero and yields 0
    // differences.
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); y += 4)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); x += 4)
            differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differences;
}

juce::Image captureSettled (standalonesession::StandaloneSession& program, const programwindow::ProgramWindow& window)
{
    program.request ("wait_for_idle");
    std::this_thread::sleep_for (std::chrono::milliseconds (500)); // repaints are not waited for
    // The pause gives repaints time to happen, and this second wait covers work that arrived
    // during it.
    program.request ("wait_for_idle");
    return window.capture();
}

TEST (WidgetToolsSession, TabsWidgetStateAndTreeOverTheSocket)
{
    standalonesession::StandaloneSession program;
    ASSERT_TRUE (program.isServing()) << program.lastError << "\n" << program.log();

    const auto listed = program.request ("list_tabs");
    ASSERT_TRUE ((bool) listed["success"]) << program.lastError;
    const auto& main = listed["containers"][0];
    EXPECT_EQ (main["type"].toString(), "juce");
    EXPECT_EQ (main["level"].toString(), "main");
    juce::StringArray names;
    for (const auto& tab : *main["tabs"].getArray())
        names.add (tab["name"].toString());
    EXPECT_EQ (names.joinIntoString (","), "Dashboard,Presets,Editor,Modulators,Controllers,Settings");

    std::unique_ptr<programwindow::ProgramWindow> window;
    // The window may appear later than the socket, so a new search is made up to 50 times with 100
    // ms between them, about five seconds in all.
    for (int attempt = 0; attempt < 50 && (window == nullptr || ! window->isFound()); ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        window = std::make_unique<programwindow::ProgramWindow> (program.processId());
    }
    ASSERT_TRUE (window->isFound());
    window->keepContents();
    // Selects the Dashboard explicitly, so the first picture does not depend on which tab the
    // program opens with.
    ASSERT_TRUE (program.request ("set_tab", { { "index", 0 } })["success"]);
    const auto before = captureSettled (program, *window);

    const auto selected = program.request ("select_tab_by_name", { { "name", "presets" } });
    EXPECT_TRUE ((bool) selected["success"]) << juce::JSON::toString (selected);
    EXPECT_EQ (selected["tab_name"].toString(), "Presets");
    EXPECT_EQ ((int) selected["tab_index"], 1);
    // Asks again in a separate request, so the new index comes from the program's state and not
    // just from the reply to the selection.
    EXPECT_EQ ((int) program.request ("list_tabs")["containers"][0]["current_index"], 1);

    // Repaints are not awaited by any tool: a loaded machine may need several looks.
    auto after = captureSettled (program, *window);
    // Stops as soon as more than 100 samples differ, or after 20 further looks. Each look takes at
    // least half a second, and an invalid capture ends the loop for the assert below to report.
    for (int look = 0; look < 20 && after.isValid() && countDifferences (before, after) <= 100; ++look)
        after = captureSettled (program, *window);
    ASSERT_TRUE (after.isValid());
    testsupport::savePng (after, "WidgetToolsSession-presets-tab.png");
    EXPECT_GT (countDifferences (before, after), 100); // the Presets tab replaced the Dashboard

    const auto dial = program.request ("get_widget_state", { { "widget_id", "pref_master_vol_dial" } });
    ASSERT_TRUE ((bool) dial["success"]) << juce::JSON::toString (dial);
    EXPECT_TRUE (dial["current_value"].isDouble() || dial["current_value"].isInt());
    EXPECT_GE ((double) dial["current_angle"], -135.0);
    EXPECT_LE ((double) dial["current_angle"], 135.0);

    // Depth 0 limits the dump to the root, hence a single line without a line break.
    const auto tree = program.request ("dump_component_tree", { { "max_depth", 0 } });
    EXPECT_TRUE ((bool) tree["success"]);
    EXPECT_EQ (tree["root"].toString(), "mainComponent");
    EXPECT_TRUE (tree["tree"].toString().startsWith ("- "));
    EXPECT_FALSE (tree["tree"].toString().containsChar ('\n'));

    EXPECT_EQ (program.request ("quit")["message"].toString(), "Quitting");
    // The reply to "quit" arrives before the process has ended, so the exit is awaited separately
    // and must give code 0.
    EXPECT_EQ (program.waitForExit (20000), std::optional<int> (0)) << program.log();
}
} // namespace widgettoolssessiontest
