/*
 * Finds a number on screen by lookup: numberMasks has referenceMask draw one mask per number, and
 * shownNumber compares the screen's mask with them in turn, so a mask's index is its number. Both
 * sides must walk the region in the same row order and count only pure 255, 255, 255 as white.
 */
#include "tests/app/hud_reading.h"

#include "app/frame.h"
#include "app/hud.h"
#include "app/text.h"
#include "common/gl.h"
#include "tests/support/gl_window.h"

namespace hudread {

namespace {

Mask referenceMask(int x, int y, const char *text, Region r)
{
    testwin::open(1024, 768);
    // Measured for each text, so a longer number starts further left.
    if (x < 0)
        x = hudLayout(1024, 768).rightMargin - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, text);
    reshapeWindow(1024, 768);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginOverlay();
    glColor3f(1, 1, 1);
    drawText(x, y, 0, GLUT_BITMAP_HELVETICA_18, text);
    endOverlay();
    testwin::Pixels p = testwin::readBack();
    Mask m;
    for (int yy = r.y0; yy < r.y1; ++yy)
        for (int xx = r.x0; xx < r.x1; ++xx) {
            testwin::Rgb c = p.atTop(xx, yy);
            m.push_back(c[0] == 255 && c[1] == 255 && c[2] == 255);
        }
    return m;
}

} // namespace

Mask maskOf(const xscreen::Image &image, Region r)
{
    Mask m;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const auto &c = image.at(x, y);
            m.push_back(c[0] == 255 && c[1] == 255 && c[2] == 255);
        }
    return m;
}

std::vector<Mask> numberMasks(int x, int y, const std::string &before, const std::string &after,
                              int count, Region r)
{
    std::vector<Mask> masks;
    for (int n = 0; n < count; ++n)
        masks.push_back(referenceMask(x, y, (before + std::to_string(n) + after).c_str(), r));
    // referenceMask leaves its window open; one close serves the whole run.
    testwin::close();
    return masks;
}

int shownNumber(const xscreen::Image &image, const std::vector<Mask> &masks, Region r)
{
    Mask shown = maskOf(image, r);
    for (std::size_t n = 0; n < masks.size(); ++n)
        if (shown == masks[n])
            return int(n);
    return -1;
}

std::vector<Mask> ammoMasks()
{
    // The trailing blank counts in the width, so the digits end short of the margin.
    return numberMasks(-1, HUD_AMMO_Y, "Ammo : ", " ", 200, AMMO_REGION);
}

int shownAmmo(const xscreen::Image &image, const std::vector<Mask> &ammo)
{
    return shownNumber(image, ammo, AMMO_REGION);
}

int shownAmmo(xscreen::Display &x, const std::vector<Mask> &ammo)
{
    // maskOf still asks for window coordinates, from (860, 0), not from the grabbed piece's own
    // corner.
    return shownAmmo(x.grab(AMMO_REGION.x0, AMMO_REGION.y0, AMMO_REGION.x1, AMMO_REGION.y1), ammo);
}

} // namespace hudread
