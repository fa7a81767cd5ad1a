/*
 * Finds a program's window by title through the X server, copies its pixels from the screen and
 * injects pointer, button and key events. The search stores the window's position and size, and
 * later calls use those stored values to turn window coordinates into screen ones. So a search
 * must have succeeded before pixels are read or the pointer is placed, and has to be repeated when
 * the window moves or changes size. The connection must have opened before the search.
 */
#include "tests/support/xscreen.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xscreen {
namespace {

::Display *dpy(void *d) { return static_cast<::Display *>(d); }

// The first viewable window with the title, at the screen position (atX, atY) unless that is
// negative.
Window findByTitle(::Display *d, Window w, const std::string &title, int atX, int atY)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            int x = 0, y = 0;
            Window child;
            // The attributes give a position relative to the parent, which may be a window
            // manager's frame, so the origin is translated to root coordinates.
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            if (atX < 0 || (x == atX && y == atY))
                return w;
        }
    }
    // No match here, so the children are searched depth first until one gives a result.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = findByTitle(d, children[i], title, atX, atY);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

int Image::whiteCount(int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const auto &c = at(xx, yy);
            n += c[0] == 255 && c[1] == 255 && c[2] == 255;
        }
    return n;
}

Display::Display() : display(XOpenDisplay(nullptr)) {}

Display::~Display()
{
    if (display)
        XCloseDisplay(dpy(display));
}

bool Display::findWindow(const std::string &title, int timeoutMs, int atX, int atY)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        ::Display *d = dpy(display);
        Window root = DefaultRootWindow(d);
        window = findByTitle(d, root, title, atX, atY);
        if (window) {
            XWindowAttributes a;
            XGetWindowAttributes(d, window, &a);
            Window child;
            XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child);
            width = a.width;
            height = a.height;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Reads the window's area from the screen; the parts off the screen read black.
Image Display::grab()
{
    return grab(0, 0, width, height);
}

Image Display::grab(int wx0, int wy0, int wx1, int wy1)
{
    ::Display *d = dpy(display);
    Image image;
    image.width = width;
    image.height = height;
    // The image keeps the full window size however little is read, so window coordinates index it
    // directly.
    image.rgb.assign(std::size_t(width) * height, {0, 0, 0});
    int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    // Clipped to the request, the window and the screen, because XGetImage fails on an area
    // outside the root window. A window at x = -10 is read from screen column 0, which lands in
    // image column 0 - (-10) = 10.
    int x0 = std::max({x + std::max(wx0, 0), 0}), y0 = std::max({y + std::max(wy0, 0), 0});
    int x1 = std::min({x + std::min(wx1, width), screenW}), y1 = std::min({y + std::min(wy1, height), screenH});
    if (x1 <= x0 || y1 <= y0)
        return image;
    // Reading the root window gives what is on the screen, including another window that covers
    // this one.
    XImage *xi = XGetImage(d, DefaultRootWindow(d), x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                           AllPlanes, ZPixmap);
    if (!xi)
        return image;
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            unsigned long p = XGetPixel(xi, xx - x0, yy - y0);
            // The shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 gives 0x33, 0x66
            // and 0x99.
            image.rgb[std::size_t(yy - y) * width + (xx - x)] = {
                std::uint8_t((p & xi->red_mask) >> 16), std::uint8_t((p & xi->green_mask) >> 8),
                std::uint8_t(p & xi->blue_mask)};
        }
    XDestroyImage(xi);
    return image;
}

void Display::movePointer(int wx, int wy)
{
    ::Display *d = dpy(display);
    XTestFakeMotionEvent(d, DefaultScreen(d), x + wx, y + wy, CurrentTime);
    // Xlib buffers requests; without the flush the event could stay unsent until a later call.
    XFlush(d);
}

void Display::movePointerBy(int dx, int dy)
{
    ::Display *d = dpy(display);
    XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
    XFlush(d);
}

void Display::button(int number, bool press)
{
    ::Display *d = dpy(display);
    XTestFakeButtonEvent(d, unsigned(number), press, CurrentTime);
    XFlush(d);
}

void Display::key(const char *keysymName)
{
    ::Display *d = dpy(display);
    // Only the key's code is sent, with no modifier, so an upper-case letter presses the same key
    // as its lower-case one.
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

} // namespace xscreen
