// The best games: their order and the ten kept, the file's text read back, damaged files, a
// write killed at random moments, and the real program's --scores.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/scores.h"
#include "app/settings.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using testfiles::readAll;
using testfiles::writeAll;

std::string scratch(const std::string &name)
{
    return testfiles::scratch("scores_test", name);
}

BestGame game(int points, const std::string &date = "2026-12-16 07:00")
{
    BestGame g;
    g.points = points;
    g.waves = points / 2 + 1;
    g.minutes = 1.5;
    g.date = date;
    g.name = "Ana";
    g.models = "crate.obj, ramp.obj";
    return g;
}

std::vector<int> pointsOf(const std::vector<BestGame> &games)
{
    std::vector<int> points;
    for (const BestGame &g : games)
        points.push_back(g.points);
    return points;
}

} // namespace

TEST(BestGames, TenKeptBestFirstEarlierFirstOnATie)
{
    std::vector<BestGame> games;
    for (int points : {5, 12, -3, 7, 7, 0, 30, 1, 2, 3})
        EXPECT_TRUE(insertBestGame(games, game(points, "game " + std::to_string(points))));
    EXPECT_EQ(pointsOf(games), (std::vector<int>{30, 12, 7, 7, 5, 3, 2, 1, 0, -3}));
    EXPECT_FALSE(insertBestGame(games, game(-3, "late"))); // a tie with the last does not push it out
    EXPECT_TRUE(insertBestGame(games, game(7, "third seven")));
    EXPECT_EQ(pointsOf(games), (std::vector<int>{30, 12, 7, 7, 7, 5, 3, 2, 1, 0}));
    EXPECT_EQ(games[4].date, "third seven");
    // Written and read back: the same table.
    std::vector<BestGame> read;
    std::string why;
    ASSERT_TRUE(parseScores(formatScores(games), read, why)) << why;
    EXPECT_EQ(pointsOf(read), pointsOf(games));
    EXPECT_EQ(read[0].models, "crate.obj, ramp.obj");
    EXPECT_EQ(read[0].name, "Ana");
    EXPECT_DOUBLE_EQ(read[0].minutes, 1.5);
    EXPECT_EQ(read[0].waves, 16);
}

TEST(BestGames, DamagedTablesAreRefusedWithTheLine)
{
    const std::string head = "fortress best games 1\n";
    const std::string good = "5\t3\t1.50\t2026-12-16 07:00\tAna\t\n";
    struct Case {
        std::string text;
        const char *why;
    };
    const Case cases[] = {
        {"", "line 1 is not 'fortress best games 1'"},
        {"fortress best games 2\n", "line 1 is not"},
        {head + good.substr(0, 10), "the last line is cut short"},
        {head + "5\t3\t1.5\t2026\tAna\n", "line 2: not six fields"},
        {head + "five\t3\t1.5\td\tn\tm\n", "line 2: points, waves or minutes"},
        {head + "5\t-1\t1.5\td\tn\tm\n", "line 2: points, waves or minutes"},
        {head + "5\t3\tnan\td\tn\tm\n", "line 2: points, waves or minutes"},
        {head + "99999999999\t3\t1\td\tn\tm\n", "line 2: points, waves or minutes"},
        {head + "5\t3\t1\td\x01\tn\tm\n", "line 2: a field holds control characters"},
        {head + good + "9\t3\t1\td\tn\tm\n", "line 3: the games are not in order"},
        {head + std::string(11 * good.size(), 'x') + "\n", "line 2: not six fields"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<BestGame> games;
        std::string why;
        EXPECT_FALSE(parseScores(c.text, games, why));
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    std::string eleven = head;
    for (int i = 0; i < 11; ++i)
        eleven += good;
    std::vector<BestGame> games;
    std::string why;
    EXPECT_FALSE(parseScores(eleven, games, why));
    EXPECT_EQ(why, "line 12: more than 10 games");
}

// A damaged table is kept aside for the player, never written over, and a new one begins; a
// file that is no table at all (a folder) is left alone and the game says why.
TEST(BestGames, DamagedFileIsMovedAsideAndANewTableBegins)
{
    const std::string path = scratch("damaged");
    std::remove((path + ".damaged").c_str());
    writeAll(path, "not a table\n");
    std::string why;
    ASSERT_TRUE(recordBestGame(path, game(4), why)) << why;
    EXPECT_EQ(readAll(path + ".damaged"), "not a table\n");
    std::vector<BestGame> games;
    ASSERT_TRUE(loadScores(path, games, why)) << why;
    EXPECT_EQ(pointsOf(games), std::vector<int>{4});

    const std::string missing = scratch("missing/scores");
    std::remove(missing.c_str());
    EXPECT_TRUE(loadScores(missing, games, why));
    EXPECT_TRUE(games.empty());
    ASSERT_TRUE(recordBestGame(missing, game(9), why)) << why; // its folder made
    ASSERT_TRUE(loadScores(missing, games, why));
    EXPECT_EQ(pointsOf(games), std::vector<int>{9});
}

// A game killed while it writes the table: a child process writes two tables by turns as fast
// as it can and is killed at random moments; the file then holds one of the two, whole.
TEST(BestGames, KilledWhileWritingLeavesTheOldTableOrTheNew)
{
    const std::string path = scratch("killed/scores");
    std::vector<BestGame> a, b;
    for (int i = 0; i < BEST_GAMES_KEPT; ++i) {
        insertBestGame(a, game(100 - i));
        insertBestGame(b, game(50 - i, std::string(150, 'b')));
    }
    const std::string textA = formatScores(a), textB = formatScores(b);
    std::string why;
    ASSERT_TRUE(writeFileWhole(path, textA, why)) << why;
    std::mt19937 random(20261216);
    int sawA = 0, sawB = 0;
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                std::string ignored;
                writeFileWhole(path, i % 2 ? textA : textB, ignored);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string text = readAll(path);
        ASSERT_TRUE(text == textA || text == textB) << "round " << round << ": " << text.size()
                                                    << " bytes";
        (text == textA ? sawA : sawB)++;
        std::vector<BestGame> games;
        ASSERT_TRUE(loadScores(path, games, why)) << why;
    }
    // Both tables were caught, so the kills came while the writes went on.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

TEST(BestGames, ProgramPrintsTheTable)
{
    const std::string state = scratch("state");
    ::mkdir(state.c_str(), 0700);
    std::string why;
    std::vector<BestGame> games;
    insertBestGame(games, game(12, "2026-12-15 21:04"));
    insertBestGame(games, game(-2, "2026-12-16 07:10"));
    ASSERT_TRUE(writeFileWhole(state + "/fortress/scores", formatScores(games), why)) << why;
    const testproc::Result r = testproc::run(
        "/usr/bin/env", {"-u", "DISPLAY", "XDG_STATE_HOME=" + state, FORTRESS_BINARY, "--scores"},
        20000);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "    points waves  minutes  date              name          models\n"
              " 1      12     7      1.5  2026-12-15 21:04  Ana           crate.obj, ramp.obj\n"
              " 2      -2     0      1.5  2026-12-16 07:10  Ana           crate.obj, ramp.obj\n");
    // A damaged table: one line on standard error, the table shown empty, the file untouched.
    writeAll(state + "/fortress/scores", "junk\n");
    const testproc::Result damaged = testproc::run(
        "/usr/bin/env", {"-u", "DISPLAY", "XDG_STATE_HOME=" + state, FORTRESS_BINARY, "--scores"},
        20000);
    EXPECT_EQ(damaged.exitStatus, 0);
    EXPECT_EQ(damaged.err, "fortress: best games '" + state + "/fortress/scores' cannot be read: "
                           "line 1 is not 'fortress best games 1'\n");
    EXPECT_EQ(damaged.out, "no games yet\n");
    EXPECT_EQ(readAll(state + "/fortress/scores"), "junk\n");
}
