// The real game in a virtual X server, played with real X input and judged by what its
// window shows: the HUD lines are compared with the same texts drawn by the HUD code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/frame.h"
#include "app/hud.h"
#include "common/gl.h"
#include "tests/support/gl_window.h"
#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const char kBanner[] = "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";

struct Region {
    int x0, y0, x1, y1;
};
const Region kAmmoRegion = {915, 0, 1024, 26};
const Region kBannerRegion = {140, 20, 700, 46}; // right of the points line

// White/non-white mask of a region.
using Mask = std::vector<bool>;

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

// The mask a text drawn by the HUD code leaves in a region, from our own window.
Mask referenceMask(int x, int y, const char *text, Region r)
{
    testwin::open(1024, 768);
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

// The ammunition count the window shows, from the masks of "Ammo : N " for N below the size
// of the table; -1 when none matches.
int shownAmmo(const xscreen::Image &image, const std::vector<Mask> &ammo)
{
    Mask shown = maskOf(image, kAmmoRegion);
    for (std::size_t n = 0; n < ammo.size(); ++n)
        if (shown == ammo[n])
            return int(n);
    return -1;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(GameWindow, PlayedWithRealInput)
{
    std::vector<Mask> ammo;
    for (int n = 0; n < 200; ++n)
        ammo.push_back(referenceMask(921, 20, ("Ammo : " + std::to_string(n) + " ").c_str(), kAmmoRegion));
    testwin::close(); // out of the way of the game's window

    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_BINARY);
    ASSERT_TRUE(x.findWindow(kTitle, 20000));
    EXPECT_EQ(x.windowWidth(), 1024);
    EXPECT_EQ(x.windowHeight(), 768);
    x.movePointer(512, 300);

    // The first tick brings a wave and its five rounds: 10 becomes 15.
    EXPECT_TRUE(waitFor([&] { return shownAmmo(x.grab(), ammo) == 15; }, 20000));

    // Press and release a button: one shot, one round less. Waves come every 601 frames, which
    // is a few seconds here, so one may add its five rounds meanwhile.
    int before = shownAmmo(x.grab(), ammo);
    ASSERT_GE(before, 15);
    x.button(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.button(1, false);
    EXPECT_TRUE(waitFor([&] {
        int now = shownAmmo(x.grab(), ammo);
        return now == before - 1 || now == before + 5 - 1;
    }, 10000));

    // p shows the banner, the next p takes it away.
    auto bannerShown = [&] {
        xscreen::Image image = x.grab();
        return image.whiteCount(kBannerRegion.x0, kBannerRegion.y0, kBannerRegion.x1, kBannerRegion.y1) > 50;
    };
    EXPECT_FALSE(bannerShown());
    x.key("p");
    EXPECT_TRUE(waitFor(bannerShown, 10000));
    x.key("p");
    EXPECT_TRUE(waitFor([&] { return !bannerShown(); }, 10000));

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
}
