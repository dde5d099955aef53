/*
 * Opens a connection to the X server of its own, reads a window's pixels through it and posts
 * made-up pointer and key events to windows. Each public method first checks that the display
 * opened, then hands over to Connection, which finds the innermost window at a point, stamps the
 * event with the server's time and sends it. The real pointer and keyboard focus are never moved.
 * Redirection has to be set up before a capture if the picture is to be independent of windows
 * lying on top.
 */
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <unistd.h>
#include <utility>

namespace
{
// For the whole program: marks it as an application before JUCE opens the display, so that
// JUCE installs its own X error handlers. Without a window manager some window properties
// fail, and Xlib's default handler would end the process. Nothing ever calls the creator.
const bool usesTheFrameworksXErrorHandlers = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // The value itself carries nothing; defining it makes the assignment above run during static
    // initialisation.
    return true;
}();
} // namespace

namespace xscreen
{
namespace
{
::Window windowOf (void* nativeWindow) { return (::Window) (juce::pointer_sized_uint) nativeWindow; }
} // namespace

// Owns the display and a helper window for reading the server's time. The methods here use the
// display unchecked, so callers must test it for null first.
struct Screen::Connection
{
    ::Display* display = XOpenDisplay (nullptr);
    ::Window clock = 0;

    ~Connection()
    {
        if (display == nullptr)
            return;
        // The window can only be destroyed while the connection is still open.
        if (clock != 0)
            XDestroyWindow (display, clock);
        XCloseDisplay (display);
    }

    /** The server's time now: a receiver orders pointer events by it. An empty append to a
        property of a window of our own comes back with the time stamp. */
    ::Time now()
    {
        // Made on the first event sent, so a Screen that only captures has no window. It is never
        // mapped, and property changes are selected at creation so that the first append is
        // already reported.
        if (clock == 0)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = PropertyChangeMask;
            clock = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                   CWEventMask, &attributes);
        }

        const auto atom = XInternAtom (display, "FELLMOOR_TEST_CLOCK", False);
        XChangeProperty (display, clock, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event {};
        // Blocks until the notice arrives, and sends the buffered append first. Each call makes
        // one change and takes one notice, so no older time stamp stays queued.
        XWindowEvent (display, clock, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    /** The innermost mapped window at a position in the window, and the position in it. */
    std::pair<::Window, juce::Point<int>> innermost (::Window window, juce::Point<int> at) const
    {
        // Goes down one level per turn until no mapped child holds the point. With a child at (10,
        // 5), the point (30, 20) becomes (20, 15) inside it.
        for (;;)
        {
            int x = 0, y = 0;
            ::Window child = 0, unused = 0;
            // Source and target are the same window, so the position stays as it is and only the
            // child is of interest.
            XTranslateCoordinates (display, window, window, at.x, at.y, &x, &y, &child);
            if (child == 0)
                return { window, at };

            XTranslateCoordinates (display, window, child, at.x, at.y, &x, &y, &unused);
            window = child;
            at = { x, y };
        }
    }

    /** Fills what pointer and key events share for the innermost window at position (which
        receives the event), stamped with the server's time. */
    template <typename Event>
    void address (Event& event, int type, ::Window top, juce::Point<int> position)
    {
        const auto [target, at] = innermost (top, position);
        event.type = type;
        event.display = display;
        event.window = target;
        event.root = DefaultRootWindow (display);
        event.time = now();
        event.x = at.x;
        event.y = at.y;
        event.same_screen = True;
    }

    void send (XEvent& event, long mask)
    {
        // With propagation on, the event climbs to an ancestor if nobody selected it on the
        // target. The sync waits until the server has processed the request, not until the
        // receiver has handled the event.
        XSendEvent (display, event.xany.window, True, mask, &event);
        XSync (display, False);
    }

    void sendPointerEvent (::Window top, juce::Point<int> position, int type, unsigned int state)
    {
        XEvent event {};
        // Button and motion events have the same layout up to the state field, so the button view
        // fills both.
        auto& common = event.xbutton;
        address (common, type, top, position);

        ::Window unused = 0;
        XTranslateCoordinates (display, common.window, common.root, common.x, common.y, &common.x_root, &common.y_root,
                               &unused);
        common.subwindow = 0;
        common.state = state;
        common.button = Button1;

        if (type == MotionNotify)
        {
            // Shares its place with the button number written above, so it must be set after it.
            event.xmotion.is_hint = NotifyNormal;
            send (event, PointerMotionMask);
        }
        else
        {
            send (event, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
        }
    }

    void sendKeyEvent (::Window top, juce::Point<int> position, int type, unsigned long keySymbol)
    {
        XEvent event {};
        auto& key = event.xkey;
        address (key, type, top, position);
        // The modifier state stays zero, so the key arrives as if no Shift or Control were held.
        key.keycode = XKeysymToKeycode (display, (KeySym) keySymbol);
        send (event, type == KeyPress ? KeyPressMask : KeyReleaseMask);
    }
};

Screen::Screen() : connection (std::make_unique<Connection>()) {}
Screen::~Screen() = default;

// Construction does not report a failed connection; this does. The other methods then do nothing
// or return an empty result.
bool Screen::isOpen() const noexcept { return connection->display != nullptr; }

void Screen::keepContents (void* nativeWindow) const
{
    auto* display = connection->display;
    int event = 0, error = 0;
    if (display == nullptr || ! XCompositeQueryExtension (display, &event, &error))
        return;

    // Automatic redirection keeps the contents in a separate buffer while the server still draws
    // the window on the screen.
    XCompositeRedirectWindow (display, windowOf (nativeWindow), CompositeRedirectAutomatic);
    XSync (display, False);
}

juce::Image Screen::capture (void* nativeWindow, juce::Rectangle<int> area) const
{
    auto* display = connection->display;
    const auto window = windowOf (nativeWindow);
    XWindowAttributes attributes {};

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    const juce::Rectangle<int> whole (attributes.width, attributes.height);
    // XGetImage fails for an area reaching outside the window. In an 800 x 600 window, an area of
    // 200 x 200 at (700, 500) shrinks to 100 x 100, so the picture can be smaller than asked for.
    area = area.isEmpty() ? whole : area.getIntersection (whole);
    if (area.isEmpty())
        return {};

    auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                             AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // An empty mask has no set bit, and the loop below would never end.
        if (mask == 0)
            return (juce::uint8) 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        // Scales a channel of any width to 0..255: mask 0xf800 gives shift 11 and a maximum of 31,
        // so a value of 16 becomes 131.
        return (juce::uint8) (((pixel & mask) >> shift) * 255 / (mask >> shift));
    };

    // Left uncleared because the loops set every pixel.
    juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                                   channel (pixel, image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

void Screen::click (void* nativeWindow, juce::Point<int> position) const
{
    if (connection->display == nullptr)
        return;

    connection->sendPointerEvent (windowOf (nativeWindow), position, ButtonPress, 0);
    // The state tells which buttons were down before the event: none for the press, the left one
    // for the release.
    connection->sendPointerEvent (windowOf (nativeWindow), position, ButtonRelease, Button1Mask);
}

void Screen::movePointer (void* nativeWindow, juce::Point<int> position) const
{
    if (connection->display != nullptr)
        connection->sendPointerEvent (windowOf (nativeWindow), position, MotionNotify, 0);
}
} // namespace xscreen

namespace xscreen
{
void Screen::pressKey (void* nativeWindow, juce::Point<int> position, unsigned long keySymbol) const
{
    if (connection->display == nullptr)
        return;

    connection->sendKeyEvent (windowOf (nativeWindow), position, KeyPress, keySymbol);
    connection->sendKeyEvent (windowOf (nativeWindow), position, KeyRelease, keySymbol);
}

juce::Rectangle<int> Screen::screenBounds (void* nativeWindow) const
{
    auto* display = connection->display;
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, windowOf (nativeWindow), &attributes) == 0)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    // The window's own origin, expressed in the root window's coordinates, is its place on the
    // screen.
    XTranslateCoordinates (display, windowOf (nativeWindow), DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

std::vector<void*> Screen::windowsOfThisProcess() const
{
    std::vector<void*> found;
    auto* display = connection->display;
    if (display == nullptr)
        return found;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    // The framework marks each of its windows with the process id.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    // The atom is only looked up, not created. If it does not exist, no window can carry the
    // property and the loop is skipped.
    for (unsigned int i = 0; i < count && pidAtom != None; ++i)
    {
        XWindowAttributes attributes {};
        // A window may have gone since the list was fetched; the call then returns 0 and the
        // window is passed over.
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Xlib hands over 32-bit property items as longs, even where a long has 64 bits, hence the
        // cast.
        if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) getpid())
            found.push_back ((void*) (juce::pointer_sized_uint) children[i]);

        if (data != nullptr)
            XFree (data);
    }

    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace xscreen
