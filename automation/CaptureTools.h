#pragma once

#include "automation/CommandPipeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class CommandInterface;

/** One PNG capture of a component. */
struct RenderCaptureRequest
{
    juce::File file;
    int width = 0;
    int height = 0;
    juce::Colour background;     // alpha 0: nothing is filled before the paint
    bool replaceExisting = true; // false: an existing file is left alone and the capture fails
};

namespace capturetools
{
    /** The fill of editor captures and timed paints; widget captures use transparent black. */
    inline const juce::Colour editorBackground { 0xff555555 };

    /** Paints the component with its children, unscaled and at full alpha, into an RGB image
        and writes it as PNG. The file is written beside the target and then moved over it, so
        a failed capture leaves an existing file as it was. Fails for a size below 1, a folder
        that does not exist (it is never created) or a path that names a folder. */
    bool renderComponentToPng (juce::Component& component, const RenderCaptureRequest& request);

    /** Backslash, slash, colon, asterisk, question mark, double quote, less-than, greater-than,
        vertical bar, full stop and space each become "_". */
    juce::String sanitiseForFileName (const juce::String& text);

    /** $FELLMOOR_CAPTURE_DIR when set (a relative value lies below the working folder), else
        ~/dev/corvane-ux. Computed afresh on every call; never created. */
    juce::File captureOutputFolder();

    /** Milliseconds that one paint of the component into a fresh width x height image took;
        making and releasing the image is outside the timed region. */
    double timeSoftwarePaint (juce::Component& component, int width, int height, juce::Colour background);

    /** {"samples", "minimum_ms", "median_ms", "mean_ms", "p95_ms", "maximum_ms"}: the median is
        the upper middle sample, the 95th percentile the nearest rank. */
    juce::var computeRenderStatistics (std::vector<double> samples);

    /** The folder of the UI performance reports, below the working folder. */
    juce::File uiPerformanceReportFolder();

    void handleCaptureRender (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleCaptureWidgetRender (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
    void handleProfileUiTabs (CommandInterface& ci, const juce::var& request, ReplyCallback reply);
}
