// The game recording in its window, asked to stop by a signal as a desktop or a terminal asks it
// (SIGTERM, SIGINT, SIGHUP): it ends as Esc ends it, the recording closed complete, the last line
// printed, status 0. One game has a model whose material library is a FIFO: the game neither
// blocks on it nor lets it into the recording, whose hash is the model file's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/hash.h"
#include "game/recording.h"
#include "tests/support/process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xscreen.h"

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The last line a run printed, without its newline.
std::string lastLine(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// The crate's geometry with a material library that is a FIFO no one writes to.
std::string modelWithAFifoLibrary()
{
    const std::string folder = FORTRESS_BINARY_DIR;
    const std::string fifo = folder + "/record_window_fifo.mtl";
    std::remove(fifo.c_str());
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string model = folder + "/record_window_fifo.obj";
    std::ofstream(model, std::ios::binary)
        << "mtllib record_window_fifo.mtl\nusemtl wood\n"
        << readAll(std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj");
    return model;
}

// A pole 12 units long along the file's z once enlarged: --up z stands it upright, and it falls.
const std::string kPole = std::string(FORTRESS_SOURCE_DIR) + "/tests/tools/fixtures/pole_z.obj";

} // namespace

TEST(RecordWindow, ASignalEndsTheGameAsEscDoes)
{
    const std::string model = modelWithAFifoLibrary();
    const std::string file = std::string(FORTRESS_BINARY_DIR) + "/record_window_test.rec";
    struct Case {
        int signal;
        bool withModel;
    };
    for (const Case &c : {Case{SIGTERM, true}, Case{SIGINT, false}, Case{SIGHUP, false}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        std::remove(file.c_str());
        std::vector<std::string> args = {"--record", file, "--mute"};
        if (c.withModel)
            args.insert(args.end(), {"--model", model, "--static", "--at", "0,1.5,-20",
                                     "--model", kPole, "--up", "z"});
        testproc::Running game = testproc::start(FORTRESS_BINARY, args);
        // The game runs: its idle ticks reach the file, at most half a second late.
        auto ticksInFile = [&] {
            Recording r;
            std::string error;
            return readRecording(file, r, error) ? r.ticks.size() : 0;
        };
        ASSERT_TRUE(testwait::waitFor([&] { return ticksInFile() >= 30; }, xscreen::WINDOW_WAIT_MS));
        kill(game.pid, c.signal);
        const testproc::Result played = testproc::wait(game, 20000);
        ASSERT_FALSE(played.timedOut);
        EXPECT_EQ(played.signal, 0);
        EXPECT_EQ(played.exitStatus, 0);
        EXPECT_EQ(played.err, "");
        const std::string line = lastLine(played.out);
        ASSERT_EQ(line.rfind("ticks ", 0), 0u) << played.out;

        Recording recording;
        std::string error;
        ASSERT_TRUE(readRecording(file, recording, error)) << error;
        EXPECT_TRUE(recording.complete);
        EXPECT_EQ(line.rfind("ticks " + std::to_string(recording.ticks.size()) + " ", 0), 0u) << line;
        if (c.withModel) {
            ASSERT_EQ(recording.header.models.size(), 2u);
            const std::string bytes = readAll(model);
            EXPECT_EQ(recording.header.models[0].contentHash, hashBytes(bytes.data(), bytes.size()));
            EXPECT_EQ(recording.header.models[0].upAxis, 'y');
            // The pole stands up as it was played (lying, it would rest elsewhere and the
            // replay's state would differ).
            EXPECT_EQ(recording.header.models[1].upAxis, 'z');
        }
        const testproc::Result replayed = testproc::run(
            "/usr/bin/env", {"-u", "DISPLAY", FORTRESS_BINARY, "--headless", "--replay", file}, 120000);
        EXPECT_EQ(replayed.exitStatus, 0);
        EXPECT_EQ(replayed.out, line + "\n");
    }
    for (const std::string &path : {file, model, std::string(FORTRESS_BINARY_DIR) + "/record_window_fifo.mtl"})
        std::remove(path.c_str());
}
