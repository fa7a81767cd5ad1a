// The real game in a virtual X server, played with real X input and judged by what its
// window shows: the HUD lines are compared with the same texts drawn by the HUD code, the view
// by where the ground lies, the pacing by the time between two waves, the player overlay by its
// colours where it stands. The tests of the classic HUD run the game with --classic.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/frame.h"
#include "app/hud.h"
#include "app/player_extras.h"
#include "common/gl.h"
#include "tests/app/game_screen.h"
#include "tests/app/hud_reading.h"
#include "tests/support/process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const char kBanner[] = "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";

using hudread::ammoMasks;
using hudread::Mask;
using hudread::numberMasks;
using hudread::shownAmmo;
using hudread::shownNumber;
using testwait::waitFor;

const hudread::Region kBannerRegion = {140, 70, 700, 96}; // below the counters
const hudread::Region kFrameRateRegion = hudread::FRAME_RATE_REGION;
// How long the window may take to show what a key, a button or the clock asked for. A bound for
// failing, never a measure: a machine busy with other work draws a frame in seconds, not
// milliseconds, and the waits poll what the window shows.
const int SHOWN_WAIT_MS = 20000;

// Pixels of one colour of the player overlay in [x0, x1) x [y0, y1).
int colourCount(const xscreen::Image &image, OverlayColour colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto &c = image.at(x, y);
            n += c[0] == colour.r && c[1] == colour.g && c[2] == colour.b;
        }
    return n;
}

// The help's text, above the crosshair of a 1024 x 768 window.
bool helpShown(const xscreen::Image &image)
{
    return colourCount(image, HELP_TEXT_COLOUR, 200, 110, 824, 370) > 500;
}

} // namespace

TEST(GameWindow, PlayedWithRealInput)
{
    std::vector<Mask> ammo = ammoMasks();

    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_BINARY, {"--classic"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    EXPECT_EQ(x.windowWidth(), 1024);
    EXPECT_EQ(x.windowHeight(), 768);
    x.movePointer(512, 300);

    // The first tick brings a wave and its five rounds: 10 becomes 15. Classic: no help.
    EXPECT_TRUE(waitFor([&] { return shownAmmo(x, ammo) == 15; }, 20000));
    EXPECT_FALSE(helpShown(x.grab()));

    // Wheel notches, both ways, fire nothing: the next wave is ten seconds away.
    for (int wheel : {4, 5}) {
        x.button(wheel, true);
        x.button(wheel, false);
    }
    ASSERT_TRUE(gamescreen::inputTaken(x, 20000));
    EXPECT_EQ(shownAmmo(x, ammo), 15);

    // Press and release a button: one shot, one round less. A wave may add its five rounds
    // meanwhile.
    int before = shownAmmo(x, ammo);
    ASSERT_GE(before, 15);
    x.button(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.button(1, false);
    EXPECT_TRUE(waitFor([&] {
        int now = shownAmmo(x, ammo);
        return now == before - 1 || now == before + 5 - 1;
    }, SHOWN_WAIT_MS));

    // p shows the banner, the next p takes it away.
    auto bannerShown = [&] {
        xscreen::Image image = x.grab();
        return image.whiteCount(kBannerRegion.x0, kBannerRegion.y0, kBannerRegion.x1, kBannerRegion.y1) > 50;
    };
    EXPECT_FALSE(bannerShown());
    x.key("p");
    EXPECT_TRUE(waitFor(bannerShown, SHOWN_WAIT_MS));
    x.key("p");
    EXPECT_TRUE(waitFor([&] { return !bannerShown(); }, SHOWN_WAIT_MS));

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
}

namespace {

bool isBlack(const std::array<std::uint8_t, 3> &c)
{
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
}

// Pixels that differ between two grabs in the band of the view between the HUD's counters and
// the crosshair.
int changedPixels(const xscreen::Image &a, const xscreen::Image &b)
{
    int changed = 0;
    for (int y = 120; y < 360; ++y)
        for (int x = 0; x < a.width; ++x)
            changed += a.at(x, y) != b.at(x, y);
    return changed;
}

} // namespace

TEST(GameWindow, StartsLookingAtTheGroundAndTurnsWithoutLimit)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_BINARY, {"--classic"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));

    // One pixel to the right of where the game put the pointer: the view turns by 0.8 degrees
    // and still looks 15 degrees down, so the ground fills the window from above the middle to
    // the bottom and only the sky above it is black.
    x.movePointer(513, 384);
    ASSERT_TRUE(gamescreen::inputTaken(x, xscreen::WINDOW_WAIT_MS));
    xscreen::Image view = x.grab();
    // Columns clear of the HUD texts and the crosshair; the grid's lines are black, its cells
    // are not, so a row is ground when most of it is coloured.
    auto isGround = [&](int y) {
        int coloured = 0;
        for (int x = 600; x < 800; ++x)
            coloured += !isBlack(view.at(x, y));
        return coloured > 100;
    };
    int horizon = -1;
    for (int y = 60; y < 768 && horizon < 0; ++y)
        if (isGround(y))
            horizon = y;
    EXPECT_GT(horizon, 150);
    EXPECT_LT(horizon, 384);
    // Below it ground down to the bottom edge, but for the grid's lines that run across.
    int groundRows = 0;
    for (int y = std::max(horizon, 0); y < 768; ++y)
        groundRows += isGround(y);
    EXPECT_GT(groundRows, (768 - horizon) * 9 / 10);

    // Paused, nothing moves but the view. Thirty turns of 100 pixels (80 degrees) each carry the
    // pointer across three window widths; every one of them still turns the view.
    x.key("p");
    ASSERT_TRUE(gamescreen::inputTaken(x, 20000));
    xscreen::Image before = x.grab();
    for (int turn = 0; turn < 30; ++turn) {
        for (int i = 0; i < 4; ++i) { // a mouse moving for a tenth of a second
            x.movePointerBy(25, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ASSERT_TRUE(gamescreen::inputTaken(x, 20000)) << "turn " << turn;
        xscreen::Image after = x.grab();
        EXPECT_GT(changedPixels(before, after), 2000) << "turn " << turn;
        before = after;
    }

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(GameWindow, KeepsWallClockTimeAndShowsTheFrameRateOnF1)
{
    std::vector<Mask> ammo = ammoMasks();
    // "N fps", or "N fps (slowed)" while the machine is too busy to keep up with the clock.
    const int rateY = hudLayout(1024, 768).frameRate.y;
    std::vector<Mask> rates = numberMasks(HUD_FRAME_RATE_X, rateY, "", " fps", 200, kFrameRateRegion);
    std::vector<Mask> slowedRates = numberMasks(HUD_FRAME_RATE_X, rateY, "", " fps (slowed)", 200,
                                                kFrameRateRegion);
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    auto shownRate = [&] {
        const xscreen::Image image = x.grab();
        return std::max(shownNumber(image, rates, kFrameRateRegion),
                        shownNumber(image, slowedRates, kFrameRateRegion));
    };
    testproc::Running game = testproc::start(FORTRESS_BINARY, {"--classic"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(512, 384);

    // The first wave comes with the first tick, the second 601 ticks later. Ticks never run
    // ahead of the clock, so that is at least ten seconds of wall-clock time; a machine too slow
    // to keep up only makes it longer. The margin covers the time a grab takes.
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(waitFor([&] { return shownAmmo(x, ammo) == 15; }, 20000));
    Clock::time_point first = Clock::now();

    x.key("F1");
    EXPECT_TRUE(waitFor([&] { return shownRate() > 0; }, SHOWN_WAIT_MS));
    x.key("F1");
    EXPECT_TRUE(waitFor([&] {
        xscreen::Image image = x.grab();
        return image.whiteCount(kFrameRateRegion.x0, kFrameRateRegion.y0, kFrameRateRegion.x1,
                                kFrameRateRegion.y1) == 0;
    }, SHOWN_WAIT_MS));

    ASSERT_TRUE(waitFor([&] { return shownAmmo(x, ammo) == 20; }, 60000));
    double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    EXPECT_GE(seconds, 601.0 / 60.0 - 0.3);

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_EQ(r.exitStatus, 0);
}

namespace {

// The first row from the top, at or below fromRow, where the ground fills most of the columns
// [x0, x1); -1 when none does.
int horizonRow(const xscreen::Image &view, int x0, int x1, int fromRow)
{
    for (int y = fromRow; y < view.height; ++y) {
        int coloured = 0;
        for (int x = x0; x < x1; ++x)
            coloured += !isBlack(view.at(x, y));
        if (coloured > (x1 - x0) / 2)
            return y;
    }
    return -1;
}

} // namespace

// A window smaller than the screen: the pointer leaves it and comes back in at each edge, far
// from where it left. The first motion inside is the new starting point and turns nothing; the
// view keeps looking where it looked. Turning works on from there.
TEST(GameWindow, PointerComingIntoASmallWindowTurnsNothing)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game =
        testproc::start(FORTRESS_BINARY, {"--classic", "-geometry", "400x300+300+200"});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    ASSERT_EQ(x.windowWidth(), 400);
    ASSERT_EQ(x.windowHeight(), 300);
    // Columns right of the crosshair, rows below the counters; 15 degrees down the horizon
    // lies about 70 pixels above the middle.
    const int x0 = 240, x1 = 390, top = 60;
    auto horizon = [&] { return horizonRow(x.grab(), x0, x1, top); };
    ASSERT_TRUE(waitFor([&] { return horizon() > top; }, 20000));
    x.movePointer(200, 150);
    ASSERT_TRUE(gamescreen::inputTaken(x, 20000));
    const int level = horizon();
    EXPECT_GT(level, top);
    EXPECT_LT(level, 150);

    struct Entry { const char *edge; int x, y; };
    for (Entry e : {Entry{"top", 200, 2}, Entry{"bottom", 200, 297}, Entry{"left", 2, 150},
                    Entry{"right", 397, 150}, Entry{"top corner", 396, 3}}) {
        SCOPED_TRACE(e.edge);
        const xscreen::Image before = x.grab();
        x.movePointer(-150, -150); // out, onto the screen beside the window
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a while outside
        x.movePointer(e.x, e.y);   // and in again
        ASSERT_TRUE(gamescreen::inputTaken(x, 20000));
        const xscreen::Image after = x.grab();
        EXPECT_EQ(horizonRow(after, x0, x1, top), level);
        // The ground's grid where it was: only the enemies rolling on it changed pixels.
        int changed = 0;
        for (int y = level; y < 290; ++y)
            for (int xx = 0; xx < 400; ++xx)
                changed += before.at(xx, y) != after.at(xx, y);
        EXPECT_LT(changed, 400 * (290 - level) / 10);
    }

    // Still turning: 20 pixels down look 16 degrees further down, the horizon rises.
    x.movePointer(200, 150);
    ASSERT_TRUE(gamescreen::inputTaken(x, 20000));
    x.movePointerBy(0, 20);
    EXPECT_TRUE(waitFor([&] {
        const int now = horizon();
        return now >= 0 && now < level - 40;
    }, SHOWN_WAIT_MS));

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
}

// Without --classic: the help shows for the first five seconds of play and on h; a held button
// shows the charge meter under the crosshair, filling in a second of play.
TEST(GameWindow, HelpAtTheStartAndOnHAndTheChargeMeterWhileAButtonIsHeld)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_BINARY);
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(waitFor([&] { return helpShown(x.grab()); }, 20000));
    const Clock::time_point shown = Clock::now();
    // 300 ticks of play, never ahead of the clock.
    ASSERT_TRUE(waitFor([&] { return !helpShown(x.grab()); }, 60000));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - shown).count(), 300.0 / 60.0 - 0.5);
    x.movePointer(512, 384);
    x.key("h");
    EXPECT_TRUE(waitFor([&] { return helpShown(x.grab()); }, SHOWN_WAIT_MS));
    x.key("h");
    EXPECT_TRUE(waitFor([&] { return !helpShown(x.grab()); }, SHOWN_WAIT_MS));

    // The meter's inside: 58 x 5 pixels below the crosshair of a 1024 x 768 window.
    const HudPoint crosshair = hudLayout(1024, 768).crosshair;
    const int mx0 = crosshair.x + METER_LEFT + 1, my0 = crosshair.y + METER_TOP + 1;
    auto filled = [&] {
        return colourCount(x.grab(), METER_FILL_COLOUR, mx0, my0, mx0 + METER_WIDTH - 2,
                           my0 + METER_HEIGHT - 2);
    };
    EXPECT_EQ(filled(), 0);
    x.button(1, true);
    EXPECT_TRUE(waitFor([&] { return filled() == (METER_WIDTH - 2) * (METER_HEIGHT - 2); }, SHOWN_WAIT_MS));
    x.button(1, false);
    EXPECT_TRUE(waitFor([&] { return filled() == 0; }, SHOWN_WAIT_MS));

    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
}
