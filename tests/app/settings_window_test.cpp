// The real game with a settings file of its own: its window size and key map, what the game
// leaves in the file at its end, and the best games a played game adds and a replay does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>

#include "app/scores.h"
#include "tests/app/game_screen.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {

const char kTitle[] = "Iniciando com a PhysX";
const int kWaitMs = 20000;

using testfiles::readAll;

class SettingsWindow : public ::testing::Test {
protected:
    std::string home = std::string(FORTRESS_BINARY_DIR) + "/settings_window_test";
    std::string conf = home + "/config/fortress/fortress.conf";
    std::string scores = home + "/state/fortress/scores";
    xscreen::Display x;
    testproc::Running game;

    void SetUp() override
    {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/config/fortress");
        // The game started from here reads and writes these folders alone.
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    }
    void TearDown() override
    {
        if (game.pid > 0 && kill(game.pid, 0) == 0)
            testproc::wait(game, 1);
    }
};

} // namespace

// The file sizes the window and moves the sound to n: m does nothing, n mutes, and at the end
// the game writes the sound's new state into the file, keeping the player's lines. The game,
// played live and recorded, enters the best games; its replay with no window adds nothing.
TEST_F(SettingsWindow, FileSizesTheWindowMapsTheKeysAndKeepsWhatChanged)
{
    ASSERT_TRUE(x.ok());
    const std::string text = "# mine\nwindow-size = 420x320\nkey-sound = n\n";
    std::ofstream(conf) << text;
    const std::string recording = home + "/game.rec";
    game = testproc::start(FORTRESS_BINARY, {"--record", recording});
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    EXPECT_EQ(x.windowWidth(), 420);
    EXPECT_EQ(x.windowHeight(), 320);
    x.movePointer(210, 160); // the keyboard follows the pointer without a window manager
    ASSERT_TRUE(gamescreen::firstFrameDrawn(x, kWaitMs));
    x.key("m");
    x.key("n");
    ASSERT_TRUE(gamescreen::inputTaken(x, kWaitMs));
    x.key("Escape");
    const testproc::Result r = testproc::wait(game, kWaitMs);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(readAll(conf), text + "mute = yes\n");

    std::vector<BestGame> games;
    std::string why;
    ASSERT_TRUE(loadScores(scores, games, why)) << why;
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].models, "");
    EXPECT_GE(games[0].waves, 1); // the first tick brings the first wave
    EXPECT_EQ(games[0].date.size(), 16u);
    const std::string table = readAll(scores);

    const testproc::Result replay = testproc::run(
        "/usr/bin/env", {"-u", "DISPLAY", FORTRESS_BINARY, "--headless", "--replay", recording},
        kWaitMs);
    EXPECT_EQ(replay.exitStatus, 0) << replay.err;
    EXPECT_EQ(readAll(scores), table);
}
