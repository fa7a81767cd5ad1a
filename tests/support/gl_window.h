// A real GLUT window for pixel tests: created once per process, resized on demand, read back
// from the back buffer before any swap.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace testwin {

using Rgb = std::array<std::uint8_t, 3>;

// Makes sure GLUT is initialised and the test window exists with the given client size; waits
// (bounded) until the reshape for that size has been delivered.
void open(int width, int height);
// Destroys the window (the next open() makes a new one), so it no longer covers the screen.
void close();
// Resizes the window and waits for its reshape event.
void resize(int width, int height);
// The current client size as the last reshape reported it.
int width();
int height();

// The back buffer, bottom row first, RGB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Pixel at window coordinates with y measured from the TOP edge, as GLUT reports them.
    Rgb atTop(int x, int yFromTop) const;
    // Number of pixels in the rectangle [x0, x1) x [y0, y1) (top-based y) equal to colour.
    int count(int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 0) const;
};
Pixels readBack();

// Pumps GLUT events for a while (milliseconds), for tests that need the event loop.
void pump(int milliseconds);

} // namespace testwin
