// The game's HUD read off a grabbed screen: a counter's number is found by comparing the white
// pixels of its region with the same text drawn by the HUD code in a window of the test's own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/xscreen.h"

namespace hudread {

struct Region {
    int x0, y0, x1, y1;
};
// Where the counters and the frame rate of a 1024 x 768 window stand.
const Region AMMO_REGION = {860, 0, 1024, 26};
const Region FRAME_RATE_REGION = {0, 735, 200, 768};

// White/non-white mask of a region.
using Mask = std::vector<bool>;

Mask maskOf(const xscreen::Image &image, Region r);
// Masks of a text with each number from 0 to count - 1 in it, drawn at (x, y) by the HUD code;
// x < 0 puts the text's right end at the HUD's right margin. The drawing window is closed again,
// out of the way of the game's.
std::vector<Mask> numberMasks(int x, int y, const std::string &before, const std::string &after,
                              int count, Region r);
// The number a region shows, from the masks of numberMasks; -1 when none matches.
int shownNumber(const xscreen::Image &image, const std::vector<Mask> &masks, Region r);

// The ammunition line, 0 to 199 rounds.
std::vector<Mask> ammoMasks();
int shownAmmo(const xscreen::Image &image, const std::vector<Mask> &ammo);
// The same read straight off the window: only the line's region is grabbed.
int shownAmmo(xscreen::Display &x, const std::vector<Mask> &ammo);

} // namespace hudread
