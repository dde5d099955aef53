/*
 * Sends pointer, button and key events through XTest, and sets or reads the server's input focus,
 * over one Xlib connection that each Input owns. Without an open display the methods do nothing,
 * so a caller checks isOpen() first. Every method that sends something ends with XSync, which
 * returns once the server has processed the requests; the program that receives the events must
 * still run its own message loop to see them.
 */
#include "RealXInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace realxinput
{
struct Input::Connection
{
    Connection()
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // The member initialiser has already opened the display here. One without XTest is closed
        // and set to null, so a non-null display stands for both.
        if (display != nullptr && ! XTestQueryExtension (display, &event, &error, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    ::Display* display = XOpenDisplay (nullptr);
};

Input::Input() : connection (std::make_unique<Connection>()) {}
Input::~Input() = default;

bool Input::isOpen() const noexcept { return connection->display != nullptr; }

void Input::movePointer (juce::Point<int> at) const
{
    if (auto* display = connection->display)
    {
        // Screen -1 means the screen the pointer is on now.
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
    }
}

void Input::pressButton (unsigned int button) const
{
    if (auto* display = connection->display)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XSync (display, False);
    }
}

void Input::releaseButton (unsigned int button) const
{
    if (auto* display = connection->display)
    {
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        XSync (display, False);
    }
}

void Input::pressKey (unsigned long keySymbol) const
{
    if (auto* display = connection->display)
    {
        // Only the key is looked up, not the modifiers the symbol may need, so a shifted symbol
        // needs holdKey() around this call.
        const auto code = XKeysymToKeycode (display, (KeySym) keySymbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }
}

void Input::holdKey (unsigned long keySymbol) const
{
    if (auto* display = connection->display)
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keySymbol), True, CurrentTime);
        XSync (display, False);
    }
}

void Input::releaseKey (unsigned long keySymbol) const
{
    if (auto* display = connection->display)
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keySymbol), False, CurrentTime);
        XSync (display, False);
    }
}

void Input::focusRoot() const
{
    if (auto* display = connection->display)
    {
        XSetInputFocus (display, DefaultRootWindow (display), RevertToNone, CurrentTime);
        XSync (display, False);
    }
}

void Input::focusWindow (unsigned long window) const
{
    if (auto* display = connection->display)
    {
        // The window must be viewable when the request arrives, or the server answers with a
        // BadMatch error.
        XSetInputFocus (display, (::Window) window, RevertToParent, CurrentTime);
        XSync (display, False);
    }
}

unsigned long Input::focusedWindow() const
{
    ::Window focused = 0;
    int revert = 0;
    // The result stays 0 without a display, and the server may also report None or PointerRoot,
    // which are not windows.
    if (connection->display != nullptr)
        XGetInputFocus (connection->display, &focused, &revert);
    return (unsigned long) focused;
}
} // namespace realxinput
