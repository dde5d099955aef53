#pragma once

// The X server as the tests see a hosted editor: what its window shows, and the pointer's
// events. Kept apart from the tests because Xlib's macros clash with JUCE's names.
//
// Other test programs open windows on the same display meanwhile and may cover ours: the
// window's contents are kept off the screen (composite redirection), and pointer events are
// sent to the window itself, so neither depends on what lies on top.

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace xscreen
{
class Screen
{
public:
    /** Connects to the display that $DISPLAY names. */
    Screen();
    ~Screen();

    bool isOpen() const noexcept;

    /** Has the server keep what the window and the windows inside it show, whatever covers
        them. Call once the window exists, before its first capture. */
    void keepContents (void* nativeWindow) const;

    /** What the window and the windows inside it show now, in an area of the window (all of
        it when empty). */
    juce::Image capture (void* nativeWindow, juce::Rectangle<int> area = {}) const;

    /** A left click at a position in the window, delivered to the innermost window there. */
    void click (void* nativeWindow, juce::Point<int> position) const;

    /** The pointer moving to a position in the window, without a button. */
    void movePointer (void* nativeWindow, juce::Point<int> position) const;

    /** A key pressed and released (an X key symbol, XK_Return...), delivered to the innermost
        window at a position in the window. */
    void pressKey (void* nativeWindow, juce::Point<int> position, unsigned long keySymbol) const;

    /** Where a window lies on the screen. */
    juce::Rectangle<int> screenBounds (void* nativeWindow) const;

    /** The mapped top-level windows this process made (a menu, a dialog): their native handles. */
    std::vector<void*> windowsOfThisProcess() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace xscreen
