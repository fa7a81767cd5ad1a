// The X screen as a player sees it: find a top-level window by title, read its pixels from
// the screen, and send it real input events through XTest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xscreen {

struct Image {
    int width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> rgb; ///< row by row from the top
    const std::array<std::uint8_t, 3> &at(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
    // Pure white pixels in [x0, x1) x [y0, y1).
    int whiteCount(int x0, int y0, int x1, int y1) const;
};

// How long a test waits for a program's window: the program usually shows it within a second,
// but under a full test run on two cores its start can take many times that.
const int WINDOW_WAIT_MS = 60000;

class Display {
public:
    Display();
    ~Display();
    bool ok() const { return display != nullptr; }

    // Waits up to timeoutMs for a viewable window with the title (at the screen position
    // (atX, atY) when given: two programs' windows may share a title); true when found.
    bool findWindow(const std::string &title, int timeoutMs, int atX = -1, int atY = -1);
    int windowX() const { return x; }
    int windowY() const { return y; }
    int windowWidth() const { return width; }
    int windowHeight() const { return height; }
    Image grab();
    // The same with only [x0, x1) x [y0, y1) of the window read, the rest black: quicker.
    Image grab(int x0, int y0, int x1, int y1);

    void movePointer(int wx, int wy); ///< window coordinates
    void movePointerBy(int dx, int dy); ///< from wherever the pointer is, as a mouse moves it
    void button(int number, bool press); ///< 1 to 3 the real buttons, 4 and 5 the wheel
    void key(const char *keysymName);  ///< press and release, e.g. "p", "Escape"

private:
    void *display = nullptr;
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

} // namespace xscreen
