#pragma once

// Input as the X server delivers it: XTest's synthetic devices, so keys go where the server's
// input focus is, as a user's would. Kept apart from the tests because Xlib's macros clash
// with JUCE's names.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace realxinput
{
class Input
{
public:
    /** Connects to the display that $DISPLAY names; not open without XTest there. */
    Input();
    ~Input();

    bool isOpen() const noexcept;

    /** The pointer moving to a point on the screen. */
    void movePointer (juce::Point<int> screenPosition) const;

    /** A button (1 left, 3 right) going down, or up, where the pointer is. */
    void pressButton (unsigned int button = 1) const;
    void releaseButton (unsigned int button = 1) const;

    /** A key pressed and released (an X key symbol, XK_Return...). */
    void pressKey (unsigned long keySymbol) const;

    /** A key going down, or up, alone: a modifier held over a click (XK_Shift_L...). */
    void holdKey (unsigned long keySymbol) const;
    void releaseKey (unsigned long keySymbol) const;

    /** The server's input focus on the root window, as when the window that had it closes. */
    void focusRoot() const;
    /** The server's input focus on a window, as a window manager gives it when the window
        that had it closes. */
    void focusWindow (unsigned long window) const;

    /** The X window that has the input focus. */
    unsigned long focusedWindow() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace realxinput
