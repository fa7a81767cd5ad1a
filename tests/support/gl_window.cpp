/*
 * Keeps one GLUT window and lets tests set its size and read its pixels. The size is taken from
 * the reshape callback, not from the request: opening or resizing runs the event loop until the
 * callback has reported the wanted size, and the read-back uses that same size. The state is
 * file-level and has no locks, so the calls belong on one thread.
 */
#include "tests/support/gl_window.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "common/gl.h"

namespace testwin {
namespace {

int gWindow = 0;
// Zeroed on close, so that the next open() waits for the new window's own reshape.
int gWidth = 0, gHeight = 0;

void onReshape(int w, int h)
{
    gWidth = w;
    gHeight = h;
    glViewport(0, 0, w, h);
}

// GLUT needs a display callback; an empty one leaves what the test has drawn in place.
void onDisplay() {}

void waitForSize(int w, int h)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((gWidth != w || gHeight != h) && std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (gWidth != w || gHeight != h) {
        std::fprintf(stderr, "test window: no reshape to %dx%d (got %dx%d)\n", w, h, gWidth, gHeight);
        std::abort();
    }
}

} // namespace

void open(int w, int h)
{
    // glutInit may run only once per process, even when the window is closed and opened again.
    static bool glutReady = false;
    if (!glutReady) {
        int argc = 1;
        char name[] = "fortress-test";
        char *argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
        glutReady = true;
    }
    if (gWindow == 0) {
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
        glutInitWindowSize(w, h);
        glutInitWindowPosition(0, 0);
        gWindow = glutCreateWindow("fortress test");
        glutDisplayFunc(onDisplay);
        glutReshapeFunc(onReshape);
    } else if (gWidth != w || gHeight != h) {
        glutReshapeWindow(w, h);
    }
    waitForSize(w, h);
}

void close()
{
    if (gWindow == 0)
        return;
    glutDestroyWindow(gWindow);
    gWindow = 0;
    gWidth = gHeight = 0;
    pump(100);
}

void resize(int w, int h)
{
    open(w, h);
}

int width() { return gWidth; }
int height() { return gHeight; }

Rgb Pixels::atTop(int x, int yFromTop) const
{
    // OpenGL's first row is the bottom one: with height 600, yFromTop 0 is row 599. Nothing checks
    // the range, so x and yFromTop must lie inside the image.
    int row = height - 1 - yFromTop;
    const std::uint8_t *p = &rgb[(std::size_t(row) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

int Pixels::count(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb c = atTop(x, y);
            bool same = true;
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(c[k]) - int(colour[k])) > tolerance)
                    same = false;
            n += same;
        }
    return n;
}

Pixels readBack()
{
    glFinish();
    Pixels p;
    p.width = gWidth;
    p.height = gHeight;
    p.rgb.resize(std::size_t(gWidth) * gHeight * 3);
    // The default alignment of 4 pads rows: 101 pixels would take 304 bytes instead of 303 and
    // overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, gWidth, gHeight, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    return p;
}

void pump(int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace testwin
