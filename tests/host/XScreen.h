#pragma once

// The X server as a user sees it: what a window shows on the screen, and clicks of the
// pointer. Kept apart from the tests because Xlib's macros clash with JUCE's names.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace xscreen
{
class Screen
{
public:
    /** Connects to the display that $DISPLAY names. */
    Screen();
    ~Screen();

    bool isOpen() const noexcept;

    /** What the window and the windows inside it show on the screen now. */
    juce::Image capture (void* nativeWindow) const;

    /** The window's top left corner in screen coordinates. */
    juce::Point<int> originOf (void* nativeWindow) const;

    /** Moves the pointer to the screen position and clicks the left button there, through the
        server's test extension, as a user's mouse would. */
    void click (juce::Point<int> screenPosition) const;

    /** Moves the pointer to the screen position without a click. */
    void movePointer (juce::Point<int> screenPosition) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace xscreen
