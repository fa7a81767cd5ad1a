// States of the real game's window that a test waits for instead of sleeping: its first frame
// drawn, and every input sent so far taken by the game and drawn. Pure white belongs to the
// HUD's texts alone; the player overlay never uses it.
#pragma once

#include <algorithm>

#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace gamescreen {

// The HUD's counters show: the game's loop runs and has drawn a frame.
inline bool firstFrameDrawn(xscreen::Display &x, int timeoutMs)
{
    return testwait::waitFor([&] {
        const xscreen::Image image = x.grab();
        return image.whiteCount(0, 0, image.width, image.height) > 50;
    }, timeoutMs);
}

// Whether the frame-rate line shows at the window's bottom left.
inline bool frameRateShown(xscreen::Display &x)
{
    const int x1 = std::min(200, x.windowWidth()), y0 = std::max(0, x.windowHeight() - 33);
    const xscreen::Image image = x.grab(0, y0, x1, x.windowHeight());
    return image.whiteCount(0, y0, x1, image.height) > 0;
}

// Everything sent to the game before this call has been taken and drawn when it returns true:
// F1 comes after it in the X server's order, and the first frame that shows the frame-rate
// line turned on or off was drawn after the game took F1 and whatever came before it (a turn,
// a walk or a shot goes into that frame's first tick). F1 is pressed twice, so the window ends
// as it was; the HUD's counters, written before each frame's ticks, show their outcome by the
// second frame. The pointer must be over the window: the keyboard follows it.
inline bool inputTaken(xscreen::Display &x, int timeoutMs)
{
    const bool shown = frameRateShown(x);
    for (bool next : {!shown, shown}) {
        x.key("F1");
        if (!testwait::waitFor([&] { return frameRateShown(x) == next; }, timeoutMs, 20))
            return false;
    }
    return true;
}

} // namespace gamescreen
