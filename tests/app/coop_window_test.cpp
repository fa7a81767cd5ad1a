// Two real game windows on one screen playing together, each driven by X input as its player
// drives it: the joiner turns to face the host and sees the host's figure; the host turns, and
// the figure's head turns on the joiner's screen; the host fires, steps aside, and the joiner
// sees the shot lying where the host stood. The host's Esc ends the game on both machines with
// the same line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/app/game_screen.h"
#include "tests/support/process.h"
#include "tests/support/udp_relay.h"
#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const int kWidth = 500, kHeight = 375; // each window, side by side on the 1024 x 768 screen
const int kJoinerX = 512;
const int kShownWaitMs = 20000;
const int kEndMs = 60000;

std::string scratch(const std::string &name)
{
    return std::string(FORTRESS_BINARY_DIR) + "/coop_window_test_" + name;
}

std::string lastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

bool exists(const std::string &path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// The host's figure as the joiner sees it: the pixels of player 0's red (lit or in shade) in
// the view above the crosshair, and the pale visor's among them (white to pale blue as the light
// falls on it), with their mean columns.
struct Figure {
    int body = 0, visor = 0;
    double bodyX = 0, visorX = 0;
};

Figure hostFigure(const xscreen::Image &image)
{
    Figure f;
    // Below the overlay's lines, above the enemy ring and right of the help: the figure stands
    // there, in the middle of the view that faces it.
    for (int y = 95; y < 250; ++y)
        for (int x = image.width / 2 - 50; x < image.width / 2 + 50; ++x) {
            const auto &c = image.at(x, y);
            if (c[0] > 120 && c[1] < 70 && c[2] < 70) {
                ++f.body;
                f.bodyX += x;
            } else if (c[0] > 120 && c[1] > 150 && c[2] > 200 &&
                       !(c[0] == 255 && c[1] == 255 && c[2] == 255)) { // not the crosshair
                ++f.visor;
                f.visorX += x;
            }
        }
    if (f.body)
        f.bodyX /= f.body;
    if (f.visor)
        f.visorX /= f.visor;
    return f;
}

// Pixels of the window's [x0, x1) x [y0, y1) that differ from the same pixels of before.
int changed(const xscreen::Image &before, const xscreen::Image &after, int x0, int y0, int x1,
            int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(after.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(after.width, x1); ++x) {
            const auto &a = before.at(x, y), &b = after.at(x, y);
            n += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
        }
    return n;
}

} // namespace

TEST(CoopWindow, EachPlayerSeesTheOtherTurnAndShoot)
{
    xscreen::Display host, joiner;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(joiner.ok());
    const std::string address = "127.0.0.1:" + std::to_string(freeLoopbackUdpPort());
    const std::string begun = scratch("joiner.rec");
    std::remove(begun.c_str());
    const std::string cache = "XDG_CACHE_HOME=" + scratch("cache");
    testproc::Running hosting = testproc::start(
        "/usr/bin/env", {cache, FORTRESS_BINARY, "--host", address, "--players", "2", "--name",
                         "ana", "--mute", "-geometry", "500x375+0+0"});
    testproc::Running joining = testproc::start(
        "/usr/bin/env", {cache, FORTRESS_BINARY, "--join", address, "--name", "rui", "--mute",
                         "--record", begun, "-geometry", "500x375+512+0"});
    ASSERT_TRUE(host.findWindow(kTitle, xscreen::WINDOW_WAIT_MS, 0, 0));
    ASSERT_TRUE(joiner.findWindow(kTitle, xscreen::WINDOW_WAIT_MS, kJoinerX, 0));
    ASSERT_EQ(joiner.windowWidth(), kWidth);
    // The joiner's recording begins with the game.
    ASSERT_TRUE(testwait::waitFor([&] { return exists(begun); }, xscreen::WINDOW_WAIT_MS));

    // The players start at the corners at -x and +x of the top's -z side, each looking out over
    // its own: the joiner turns 135 degrees to its left (169 pixels at 0.8 degrees a pixel) to
    // face the host.
    joiner.movePointer(kWidth / 2, kHeight / 2);
    ASSERT_TRUE(gamescreen::inputTaken(joiner, kShownWaitMs));
    for (int i = 0; i < 13; ++i)
        joiner.movePointerBy(-13, 0);
    ASSERT_TRUE(gamescreen::inputTaken(joiner, kShownWaitMs));
    Figure before;
    ASSERT_TRUE(testwait::waitFor([&] {
        before = hostFigure(joiner.grab());
        return before.body > 150 && before.visor > 0;
    }, kShownWaitMs)) << "body " << before.body << ", visor " << before.visor;
    // Looking out over its corner, the host shows the joiner its right side: the visor is at the
    // figure's right edge as the joiner sees it.
    EXPECT_GT(before.visorX, before.bodyX + 3);

    // The host turns to face the joiner: on the joiner's screen the visor comes round to the
    // middle of the head.
    host.movePointer(kWidth / 2, kHeight / 2);
    ASSERT_TRUE(gamescreen::inputTaken(host, kShownWaitMs));
    for (int i = 0; i < 13; ++i)
        host.movePointerBy(13, 0);
    ASSERT_TRUE(gamescreen::inputTaken(host, kShownWaitMs));
    Figure facing;
    EXPECT_TRUE(testwait::waitFor([&] {
        facing = hostFigure(joiner.grab());
        return facing.visor > 3 && std::abs(facing.visorX - facing.bodyX) < 3;
    }, kShownWaitMs)) << "visor at " << facing.visorX << ", body at " << facing.bodyX;

    // A tap fires with no charge: the shot drops from the host's eye to the host's feet. Then
    // the host steps aside, and the shot lies where the figure stood.
    const xscreen::Image standing = joiner.grab();
    host.button(1, true);
    host.button(1, false);
    ASSERT_TRUE(gamescreen::inputTaken(host, kShownWaitMs));
    for (int i = 0; i < 4; ++i)
        host.key("d"); // 0.8 units to the host's right: the joiner's left
    ASSERT_TRUE(gamescreen::inputTaken(host, kShownWaitMs));
    Figure aside;
    ASSERT_TRUE(testwait::waitFor([&] {
        aside = hostFigure(joiner.grab());
        return aside.body > 60 && aside.bodyX < facing.bodyX - 15;
    }, kShownWaitMs)) << "the figure stays at " << aside.bodyX;
    // The shot, pale in the light, where the figure stood: the column of the figure's middle,
    // which its visor has left with it, the crosshair's pure white left out.
    const int column = int(facing.bodyX);
    const xscreen::Image after = joiner.grab();
    int shotPixels = 0;
    for (int y = 95; y < 260; ++y)
        for (int x = column - 8; x <= column + 8; ++x) {
            const auto &c = after.at(x, y);
            const bool crosshair = std::abs(x - kWidth / 2) <= 12 && std::abs(y - kHeight / 2) <= 12;
            shotPixels += !crosshair && c[0] > 160 && c[1] > 190 && c[2] > 220;
        }
    EXPECT_GT(shotPixels, 6);
    EXPECT_GT(changed(standing, after, column - 30, 95, column + 30, 260), 50);

    // The host's Esc ends the game for both, on the same line.
    host.key("Escape");
    const testproc::Result hosted = testproc::wait(hosting, kEndMs);
    const testproc::Result joined = testproc::wait(joining, kEndMs);
    EXPECT_EQ(hosted.exitStatus, 0) << hosted.err;
    EXPECT_EQ(joined.exitStatus, 0) << joined.err;
    EXPECT_EQ(lastLine(hosted.out).rfind("ticks ", 0), 0u) << hosted.out;
    EXPECT_EQ(lastLine(joined.out), lastLine(hosted.out)) << hosted.err << joined.err;
    EXPECT_NE(joined.err.find("fortress: the host ended the game\n"), std::string::npos)
        << joined.err;
}
