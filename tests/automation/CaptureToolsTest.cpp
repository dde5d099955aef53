/*
 * Checks how a component becomes a PNG file, from the statistics, file names and output folder to
 * the rendering, a timed paint and the capture_render command. Painted supplies a picture whose
 * pixels are known in advance; the tests write it to a temporary folder, load the file back and
 * compare single pixels. The fixture near the end sends JSON text through CommandInterface and
 * finds the result in the folder named by an environment variable. Environment variables, the
 * file-size limit and a signal handler belong to the whole process, so tests running at the same
 * time in one process would disturb each other.
 */
#include "automation/CaptureTools.h"
#include "automation/CommandInterface.h"
#include "persistence/PresetBrowserModel.h"
#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/WidgetWireRegistry.h"

#include "automation/PipeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <numeric>
#include <random>
#include <sys/resource.h>

namespace capturetoolstest
{
/** Paints a red square on the left half and counts its paints. */
class Painted : public juce::Component
{
public:
    // The right half stays unpainted, so whatever lies behind the component shows there. At width
    // 40, columns 0 to 19 turn red and 20 to 39 keep the background.
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, getWidth() / 2, getHeight());
    }

    int paints = 0;
};

juce::Image loadPng (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

TEST (CaptureToolsTest, StatisticsTakeTheUpperMedianAndTheNearestRankOfTheSortedSamples)
{
    // n, one-based p95 rank
    const int cases[][2] = { { 3, 3 }, { 20, 19 }, { 40, 38 }, { 100, 95 }, { 120, 114 } };
    // The fixed seed makes a failure repeatable, and the shuffle hands over unsorted samples, so
    // the function has to sort for itself.
    std::mt19937 shuffle (7);

    for (const auto& c : cases)
    {
        const int n = c[0];
        SCOPED_TRACE (n);
        std::vector<double> samples ((size_t) n);
        std::iota (samples.begin(), samples.end(), 1.0); // sample k is k ms
        std::shuffle (samples.begin(), samples.end(), shuffle);

        const auto stats = capturetools::computeRenderStatistics (samples);
        const auto& keys = stats.getDynamicObject()->getProperties();
        // The reads by index below need all six keys; they also pin the order in which the keys
        // were added.
        ASSERT_EQ (keys.size(), 6);
        EXPECT_EQ (keys.getName (0).toString(), "samples");
        EXPECT_EQ (keys.getName (5).toString(), "maximum_ms");

        EXPECT_EQ ((int) stats["samples"], n);
        EXPECT_DOUBLE_EQ ((double) stats["minimum_ms"], 1.0);
        EXPECT_DOUBLE_EQ ((double) stats["maximum_ms"], n);
        // Integer division picks the upper of two middle samples: 20 / 2 + 1 is 11, where
        // averaging 10 and 11 would give 10.5. For 3 samples it gives 2, the true middle.
        EXPECT_DOUBLE_EQ ((double) stats["median_ms"], n / 2 + 1);
        EXPECT_DOUBLE_EQ ((double) stats["mean_ms"], (n + 1) / 2.0);
        // The rank is 0.95 * n rounded up: 2.85 becomes 3 for three samples, while exactly 19 must
        // stay 19 for twenty, so a rounding error upwards would show.
        EXPECT_DOUBLE_EQ ((double) stats["p95_ms"], c[1]);
    }
}

TEST (CaptureToolsTest, FileNamesLoseTheElevenCharactersAFileSystemOrAShellMisreads)
{
    EXPECT_EQ (capturetools::sanitiseForFileName ("ss.main width"), "ss_main_width");
    // Nine of the eleven characters are here; the dot and the space are in the line above. Each
    // becomes one underscore, so the length does not change.
    EXPECT_EQ (capturetools::sanitiseForFileName ("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ (capturetools::sanitiseForFileName (juce::String::fromUTF8 ("Gr\xc3\xbc\x6e-_#1")),
               juce::String::fromUTF8 ("Gr\xc3\xbc\x6e-_#1"));
    EXPECT_EQ (capturetools::sanitiseForFileName ("run 1.a_knob_drag_3"), "run_1_a_knob_drag_3");
}

TEST (CaptureToolsTest, TheCaptureFolderComesFromTheEnvironmentOrTheHomeFolder)
{
    testsupport::TempFolder home;
    // HOME points into a temporary folder, so the fallback path can be predicted and the real home
    // folder is not involved.
    testsupport::ScopedEnvironment homeVariable ("HOME", home.get().getFullPathName());
    {
        testsupport::ScopedEnvironment unset ("FELLMOOR_CAPTURE_DIR", "");
        EXPECT_EQ (capturetools::captureOutputFolder(), home["dev/corvane-ux"]);
        // Asking for the path creates nothing, and renderComponentToPng makes no folder either.
        EXPECT_FALSE (capturetools::captureOutputFolder().exists());
    }
    {
        testsupport::ScopedEnvironment absolute ("FELLMOOR_CAPTURE_DIR", home["shots"].getFullPathName());
        EXPECT_EQ (capturetools::captureOutputFolder(), home["shots"]);
    }
    {
        testsupport::ScopedEnvironment relative ("FELLMOOR_CAPTURE_DIR", "shots/today");
        // A relative value is resolved against the working directory, not against HOME.
        EXPECT_EQ (capturetools::captureOutputFolder(), juce::File::getCurrentWorkingDirectory().getChildFile ("shots/today"));
    }
}

TEST (CaptureToolsTest, ACaptureShowsWhatTheComponentAndItsChildrenPaintOverTheBackground)
{
    testsupport::TempFolder folder;
    Painted parent, child;
    parent.setBounds (0, 0, 40, 20);
    // The child covers columns 30 to 39 and paints 30 to 34 red. Column 37 is therefore left bare
    // by both components, and column 25 lies in the parent's bare half, outside the child.
    child.setBounds (30, 0, 10, 10);
    parent.addAndMakeVisible (child);
    parent.setAlpha (0.2f); // its own alpha is ignored

    const auto file = folder["grey.png"];
    ASSERT_TRUE (capturetools::renderComponentToPng (parent, { file, 40, 20, capturetools::editorBackground, true }));
    auto image = loadPng (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getHeight(), 20);
    // Pure red proves that the alpha of 0.2 was not applied; otherwise the red would be mixed with
    // the grey behind it.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (25, 5).getARGB(), 0xff555555u);
    EXPECT_EQ (image.getPixelAt (32, 5).getARGB(), 0xffff0000u); // the child's own left half
    EXPECT_EQ (image.getPixelAt (37, 5).getARGB(), 0xff555555u);

    // Transparent black fills nothing: the image starts black and has no alpha channel.
    const auto bare = folder["bare.png"];
    ASSERT_TRUE (capturetools::renderComponentToPng (parent, { bare, 40, 20, juce::Colour(), true }));
    image = loadPng (bare);
    EXPECT_EQ (image.getPixelAt (25, 5).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffff0000u);
}

TEST (CaptureToolsTest, CapturesFailWithoutTouchingAnythingWhenTheyCannotBeWritten)
{
    testsupport::TempFolder folder;
    Painted component;
    component.setBounds (0, 0, 8, 8);
    // Replacing is allowed by default here, so a refusal below cannot be blamed on the rule that
    // protects existing files.
    const auto request = [] (const juce::File& f, int w = 8, int h = 8) { return RenderCaptureRequest { f, w, h, {}, true }; };

    // Below one pixel there is no image.
    EXPECT_FALSE (capturetools::renderComponentToPng (component, request (folder["empty.png"], 0, 8)));
    EXPECT_FALSE (folder["empty.png"].exists());

    // The folder is never made.
    EXPECT_FALSE (capturetools::renderComponentToPng (component, request (folder["missing/shot.png"])));
    EXPECT_FALSE (folder["missing"].exists());

    // A path naming a folder keeps the folder, empty or not.
    ASSERT_TRUE (folder["taken.png"].createDirectory());
    EXPECT_FALSE (capturetools::renderComponentToPng (component, request (folder["taken.png"])));
    EXPECT_TRUE (folder["taken.png"].isDirectory());

    // A default-constructed file has no path, so there is nowhere to write.
    EXPECT_FALSE (capturetools::renderComponentToPng (component, request (juce::File())));

    // Without replaceExisting an existing file stays.
    ASSERT_TRUE (folder["kept.png"].replaceWithText ("old"));
    EXPECT_FALSE (capturetools::renderComponentToPng (component, { folder["kept.png"], 8, 8, {}, false }));
    EXPECT_EQ (folder["kept.png"].loadFileAsString(), "old");

    // The two entries are taken.png and kept.png, which the test made itself.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    // A temporary file with a leading dot would escape the count above, so hidden names are
    // counted separately.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (CaptureToolsTest, AnExistingFileIsReplacedButSurvivesAFailedWrite)
{
    testsupport::TempFolder folder;
    Painted component;
    component.setBounds (0, 0, 64, 64);
    const auto file = folder["shot.png"];
    ASSERT_TRUE (file.replaceWithText ("old"));

    ASSERT_TRUE (capturetools::renderComponentToPng (component, { file, 64, 64, capturetools::editorBackground, true }));
    EXPECT_EQ (loadPng (file).getWidth(), 64);

    const auto previous = file.loadFileAsString();
    {
        // A file-size limit makes the write itself fail, after the file could be opened.
        struct rlimit saved {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // beyond the limit returns an error that the code under test can handle.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit tiny = saved;
        // Sixteen bytes is less than the signature and header chunk of a PNG take together, so no
        // image fits. Only the soft limit is lowered, which lets the process raise it again
        // without privileges.
        tiny.rlim_cur = 16;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);

        // The result is kept and checked after the limit is lifted, because a failure message
        // written to a log file would run into the same limit.
        const bool written = capturetools::renderComponentToPng (component, { file, 32, 32, juce::Colours::blue, true });

        ::setrlimit (RLIMIT_FSIZE, &saved);
        // The limit is raised before the handler returns; the other way round, a write in between
        // could still kill the process.
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (written);
    }
    EXPECT_EQ (file.loadFileAsString(), previous);
    // The failed capture was 32 pixels wide, so a width of 64 identifies the earlier image.
    EXPECT_EQ (loadPng (file).getWidth(), 64);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1); // no temporary left behind
}

TEST (CaptureToolsTest, ATimedPaintPaintsTheComponentOnce)
{
    Painted component;
    component.setBounds (0, 0, 300, 200);
    const auto ms = capturetools::timeSoftwarePaint (component, 300, 200, capturetools::editorBackground);
    // One paint means that no warm-up paint is made and that the time covers real painting. The
    // upper time bound is loose so that slow machines pass.
    EXPECT_EQ (component.paints, 1);
    EXPECT_GE (ms, 0.0);
    EXPECT_LT (ms, 10000.0);
}

class CaptureCommandTest : public ::testing::Test
{
protected:
    CaptureCommandTest()
    {
        // The command takes its image size from the editor, so the editor needs its bounds before
        // a capture.
        editor->setBounds (0, 0, 120, 80);
        ci = std::make_unique<CommandInterface> (*editor, processor, model, dataFolder, registry);
    }

    // The callback writes to local variables, so the reply has to arrive before executeCommand
    // returns. The count catches a missing reply as well as a second one.
    juce::var dispatch (const juce::String& text)
    {
        juce::var result;
        int replies = 0;
        ci->executeCommand (text, [&] (const juce::var& value) { result = value; ++replies; });
        EXPECT_EQ (replies, 1) << text;
        return result;
    }

    testsupport::ScopedUserDataFolder userData;
    pipetestsupport::ScopedSocketFolder sockets;
    testsupport::TempFolder captures;
    // Members are built in order of declaration: captures has to exist before its path is put into
    // the variable.
    testsupport::ScopedEnvironment captureFolder { "FELLMOOR_CAPTURE_DIR", captures.get().getFullPathName() };
    CorvaneAudioProcessor processor;
    std::unique_ptr<Painted> editor = std::make_unique<Painted>();
    PresetBrowserModel model;
    std::string dataFolder;
    WidgetWireRegistry registry;
    // Declared last and so destroyed first, while the editor, processor and model it was given
    // still exist.
    std::unique_ptr<CommandInterface> ci;
};

TEST_F (CaptureCommandTest, CaptureRenderWritesTheEditorAtItsSizeIntoTheCaptureFolder)
{
    auto reply = dispatch ("{\"command\": \"capture_render\"}");
    ASSERT_TRUE ((bool) reply["success"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["output_path"].toString(), captures["fellmoor_render.png"].getFullPathName());
    auto image = loadPng (captures["fellmoor_render.png"]);
    EXPECT_EQ (image.getWidth(), 120);
    EXPECT_EQ (image.getHeight(), 80);
    // Column 100 lies beyond the red half, which ends at 59, so the command fills in the same grey
    // as the direct captures above.
    EXPECT_EQ (image.getPixelAt (100, 10).getARGB(), 0xff555555u);

    reply = dispatch ("{\"command\": \"capture_render\", \"filename\": \"shot\"}");
    EXPECT_EQ (reply["output_path"].toString(), captures["shot"].getFullPathName()); // no extension added
    EXPECT_TRUE (captures["shot"].existsAsFile());

    // The name may contain a folder, but that folder is not created, so the render fails and the
    // reply carries an error in place of a path.
    reply = dispatch ("{\"command\": \"capture_render\", \"filename\": \"nowhere/shot.png\"}");
    EXPECT_EQ (juce::JSON::toString (reply, true), "{\"success\": false, \"error\": \"Failed to render component\"}");
}
} // namespace capturetoolstest
