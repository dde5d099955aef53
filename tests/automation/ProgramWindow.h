#pragma once

// The top-level window of another process on the test's X display, as the end-to-end tests
// see it. Kept apart from the tests because Xlib's macros clash with JUCE's names.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace programwindow
{
class ProgramWindow
{
public:
    /** Connects to $DISPLAY and looks for the process's viewable top-level window. */
    explicit ProgramWindow (int processId);
    ~ProgramWindow();

    /** Whether the window was found. */
    bool isFound() const noexcept;

    /** Has the server keep what the window shows, whatever covers it (other test programs
        share the display). Call before the drawing that the capture should show. */
    void keepContents();

    /** What the window shows now; an invalid image when it was not found. */
    juce::Image capture() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace programwindow
