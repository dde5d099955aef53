/*
 * Finds another process's window on the X display and copies its pixels into a JUCE image. The
 * constructor opens the display and searches once; the window found then is used by the later
 * calls, and without one they do nothing or return an invalid image. To get contents that other
 * windows may cover, redirect the window first, let it draw, and capture after that.
 */
#include "ProgramWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace programwindow
{
namespace
{
// This program is no JUCE application, so Xlib's default handler would end it on an error
// (a window that went away meanwhile); such errors only make the search miss.
int ignoreXErrors (::Display*, ::XErrorEvent*) { return 0; }

// Counts the zero bits below the mask's lowest set bit: 0xff00 gives 8. An empty mask gives 0, and
// the test for it keeps the loop from running forever.
unsigned long lowestBitOf (unsigned long mask)
{
    unsigned long shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

struct ProgramWindow::Connection
{
    ::Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;

    ~Connection()
    {
        // XCloseDisplay must not be given a null display, which is what a failed connection
        // leaves.
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool belongsTo (::Window candidate, ::Atom pidAtom, unsigned long processId) const
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Asks for a single item of the property and accepts it only as one 32-bit number. Xlib
        // hands such items over as unsigned long, even where that type has 64 bits, so the cast
        // below fits.
        const bool read = XGetWindowProperty (display, candidate, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                              &remaining, &data)
                              == Success
                          && data != nullptr && format == 32 && count == 1;
        const bool match = read && *reinterpret_cast<unsigned long*> (data) == processId;
        // Freed whether or not the value was usable, since data may have been set although the
        // format or count was wrong.
        if (data != nullptr)
            XFree (data);

        // A process can own several windows with its id. Unmapped ones and those only one pixel
        // wide or high are passed over.
        XWindowAttributes attributes {};
        return match && XGetWindowAttributes (display, candidate, &attributes) != 0 && attributes.map_state == IsViewable
               && attributes.width > 1 && attributes.height > 1;
    }

    void find (int processId)
    {
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return;

        // XQueryTree lists the root's children from bottom to top, so the loop runs backwards.
        // With a count of 3 it visits 2, 1 and 0, and it stops at the first match.
        for (unsigned int i = count; i-- > 0 && window == 0;) // the topmost first
            if (belongsTo (children[i], pidAtom, (unsigned long) processId))
                window = children[i];
        if (children != nullptr)
            XFree (children);
    }
};

ProgramWindow::ProgramWindow (int processId) : connection (std::make_unique<Connection>())
{
    // The handler applies to the whole process and is set before the search, because a window can
    // vanish between being listed and being asked about.
    XSetErrorHandler (ignoreXErrors);
    if (connection->display != nullptr)
        connection->find (processId);
}

ProgramWindow::~ProgramWindow() = default;

bool ProgramWindow::isFound() const noexcept { return connection->window != 0; }

void ProgramWindow::keepContents()
{
    if (! isFound())
        return;
    // Automatic redirection gives the window its own storage off the screen while the server goes
    // on showing it.
    XCompositeRedirectWindow (connection->display, connection->window, CompositeRedirectAutomatic);
    // Waits until the server has handled the redirection, so that drawing the caller triggers
    // afterwards is kept.
    XSync (connection->display, False);
}

juce::Image ProgramWindow::capture() const
{
    if (! isFound())
        return {};

    auto* display = connection->display;
    XWindowAttributes attributes {};
    // The size is asked for anew on each capture, as the window may have been resized or closed
    // since it was found.
    if (XGetWindowAttributes (display, connection->window, &attributes) == 0)
        return {};

    auto* image = XGetImage (display, connection->window, 0, 0, (unsigned int) attributes.width,
                             (unsigned int) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    // The colour layout comes from the image's own masks. With a red mask of 0xff0000 the shift is
    // 16, so pixel 0x123456 gives red 0x12.
    const auto redShift = lowestBitOf (image->red_mask), greenShift = lowestBitOf (image->green_mask),
               blueShift = lowestBitOf (image->blue_mask);
    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> redShift),
                                                   (juce::uint8) ((pixel & image->green_mask) >> greenShift),
                                                   (juce::uint8) ((pixel & image->blue_mask) >> blueShift)));
        }

    // Frees the pixel data together with the image, so it has to come after the last XGetPixel.
    XDestroyImage (image);
    return result;
}
} // namespace programwindow
