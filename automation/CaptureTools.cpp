/*
 * Paints components into memory images, either to store them as PNG or to time the paint, and
 * turns paint times into statistics. A capture request goes from its file name through the output
 * folder to renderComponentToPng, which encodes the whole picture in memory before it touches the
 * disk. The paints run on the live components, so they belong on the message thread.
 */
#include "automation/CaptureTools.h"

#include "automation/CommandInterface.h"
#include "automation/RequestValues.h"
#include "common/EnvironmentFlag.h"
#include "common/ProductVersion.h"
#include "persistence/FileFraming.h"
#include "persistence/JsonText.h"
#include "processor/CorvaneAudioProcessor.h"

#include <algorithm>
#include <numeric>

namespace capturetools
{
namespace
{
    bool writeTextReplacing (const juce::File& target, const juce::String& text)
    {
        return fileframing::writeThroughTemporaryFile (
                   target, [&] (juce::OutputStream& out) { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
                   "Could not write the file")
            .ok;
    }

    juce::String markdownReport (const juce::var& report)
    {
        juce::String md;
        md << "# UI performance report" << "\r\n\r\n"
           << "Generated " << report["generated_at"].toString() << ", " << report["build_configuration"].toString()
           << " build " << report["build_number"].toString() << ", " << report["width"].toString() << " x "
           << report["height"].toString() << " pixels, " << report["warmup_samples"].toString() << " warm-up paints.\r\n\r\n"
           << "| Tab | Samples | Min ms | Median ms | Mean ms | P95 ms | Max ms |\r\n"
           << "|---|---|---|---|---|---|---|\r\n";

        if (const auto* tabs = report["tabs"].getArray())
            for (const auto& tab : *tabs)
            {
                const auto& render = tab["render"];
                md << "| " << tab["index"].toString() << " " << tab["name"].toString().replace ("|", "\\|") << " | "
                   << render["samples"].toString();
                for (const char* key : { "minimum_ms", "median_ms", "mean_ms", "p95_ms", "maximum_ms" })
                    md << " | " << juce::String (static_cast<double> (render[key]), 3);
                md << " |\r\n";
            }

        return md;
    }
}

bool renderComponentToPng (juce::Component& component, const RenderCaptureRequest& request)
{
    // Checked before the image is made, as an image needs at least one pixel each way. An editor
    // that has no size yet fails here.
    if (request.width < 1 || request.height < 1)
        return false;

    // Cleared to black, which is what shows where a background of alpha 0 is not filled and the
    // component paints nothing: an RGB image has no transparency to keep.
    juce::Image image (juce::Image::RGB, request.width, request.height, true);
    {
        // The inner block ends the Graphics object before the image is read, so drawing that a
        // renderer still holds back has reached the pixels when they are encoded.
        juce::Graphics g (image);
        g.reduceClipRegion (0, 0, request.width, request.height);
        if (request.background.getAlpha() != 0)
            g.fillAll (request.background);
        component.paintEntireComponent (g, true);
    }

    // Encoding into memory first means that an encoder failure returns before any file has been
    // created.
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;

    const auto& file = request.file;
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;
    if (! request.replaceExisting && file.exists())
        return false;

    return fileframing::writeThroughTemporaryFile (
               file, [&] (juce::OutputStream& out) { return out.write (png.getData(), png.getDataSize()); },
               "Could not write the capture", juce::TemporaryFile::useHiddenFile)
        .ok;
}

juce::String sanitiseForFileName (const juce::String& text)
{
    juce::String result (text);
    // One pass per listed character; "_" is not in the list, so no pass alters the work of an
    // earlier one. "Osc 1: A/B" becomes "Osc_1__A_B". The length stays the same, but different
    // texts can meet: "a.b" and "a b" both give "a_b".
    for (const char* c = "\\/:*?\"<>|. "; *c != 0; ++c)
        result = result.replaceCharacter ((juce::juce_wchar) *c, '_');
    return result;
}

juce::File captureOutputFolder()
{
    // getChildFile returns an absolute path unchanged, so an absolute value is used as it stands,
    // while "shots" becomes the folder shots below the working folder.
    const auto configured = juce::String::fromUTF8 (readEnvironmentString ("FELLMOOR_CAPTURE_DIR").c_str());
    if (configured.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (configured);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("dev/corvane-ux");
}

double timeSoftwarePaint (juce::Component& component, int width, int height, juce::Colour background)
{
    // Sizes below 1 are raised to 1, so a component without a size can still be timed. The pixels
    // are left uncleared, since the fill below overwrites them when the background is opaque.
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), false);

    const auto start = juce::Time::getHighResolutionTicks();
    {
        // Created and destroyed between the two clock readings, so setting up the context and
        // finishing its drawing count as part of the paint.
        juce::Graphics g (image);
        g.fillAll (background);
        component.paintEntireComponent (g, true);
    }
    const auto end = juce::Time::getHighResolutionTicks();

    // Ticks over ticks per second gives seconds, times 1000 milliseconds: 2500 ticks at 1000000
    // per second are 2.5 ms.
    return (double) (end - start) / (double) juce::Time::getHighResolutionTicksPerSecond() * 1000.0;
}

juce::var computeRenderStatistics (std::vector<double> samples)
{
    // The vector is this function's own copy, so the caller's order is kept. The minimum, median,
    // percentile and maximum below all depend on the sorting.
    std::sort (samples.begin(), samples.end());
    const auto n = samples.size();

    auto* stats = new juce::DynamicObject();
    stats->setProperty ("samples", (int) n);

    if (n == 0)
    {
        // Without samples the same keys are still sent, as zeros, so readers need no special case;
        // front() and back() must not be called on an empty vector.
        for (const char* key : { "minimum_ms", "median_ms", "mean_ms", "p95_ms", "maximum_ms" })
            stats->setProperty (key, 0.0);
        return juce::var (stats);
    }

    // Nearest rank, in whole numbers: 0.95 * n in floating point can land just above a whole rank.
    const auto p95Rank = (95 * n + 99) / 100;

    stats->setProperty ("minimum_ms", samples.front());
    // Five samples give index 2, the true middle; four also give index 2, the third smallest, with
    // no averaging of the two middle ones.
    stats->setProperty ("median_ms", samples[n / 2]);
    stats->setProperty ("mean_ms", std::accumulate (samples.begin(), samples.end(), 0.0) / (double) n);
    // With 20 samples the rank is (1900 + 99) / 100 = 19, hence index 18. A single sample gives
    // 194 / 100 = 1, index 0, so the index stays inside the vector for every n from 1 up.
    stats->setProperty ("p95_ms", samples[p95Rank - 1]);
    stats->setProperty ("maximum_ms", samples.back());
    return juce::var (stats);
}

juce::File uiPerformanceReportFolder()
{
    return juce::File::getCurrentWorkingDirectory().getChildFile ("documentation/testing/ui-performance");
}

void handleCaptureRender (CommandInterface& ci, const juce::var& request, ReplyCallback reply)
{
    auto fileName = requestvalues::readText (request, "filename");
    if (fileName.isEmpty())
        fileName = "fellmoor_render.png";

    // The folder must exist already. If it does not, the render below fails and the client gets
    // the general error. Requests without a file name share one default name, so a later capture
    // replaces the earlier one.
    const auto file = captureOutputFolder().getChildFile (fileName);
    const bool written = renderComponentToPng (ci.editor, { file, ci.editor.getWidth(), ci.editor.getHeight(), editorBackground, true });

    auto* result = new juce::DynamicObject();
    result->setProperty ("success", written);
    if (written)
        result->setProperty ("output_path", file.getFullPathName());
    else
        result->setProperty ("error", "Failed to render component");
    reply (juce::var (result));
}
} // namespace capturetools
