#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xscreen
{
struct Screen::Connection
{
    ::Display* display = XOpenDisplay (nullptr);

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

Screen::Screen() : connection (std::make_unique<Connection>()) {}
Screen::~Screen() = default;

bool Screen::isOpen() const noexcept { return connection->display != nullptr; }

juce::Image Screen::capture (void* nativeWindow) const
{
    auto* display = connection->display;
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    XWindowAttributes attributes {};

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return (juce::uint8) 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255 / (mask >> shift));
    };

    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                                   channel (pixel, image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

juce::Point<int> Screen::originOf (void* nativeWindow) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, (::Window) (juce::pointer_sized_uint) nativeWindow, DefaultRootWindow (display), 0, 0,
                           &x, &y, &child);
    return { x, y };
}

void Screen::movePointer (juce::Point<int> at) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XSync (display, False);
}

void Screen::click (juce::Point<int> at) const
{
    auto* display = connection->display;
    if (display == nullptr)
        return;

    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}
} // namespace xscreen
