// Games played together by real programs with no X display: a host and a joiner, each played by
// a bot from a recording, over the loopback address straight and through a relay that delays,
// reorders and drops datagrams. Every machine ends on the same line, which its recording replays
// to; a player who leaves is told to the others; a joiner the host cannot take is refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/replay_world.h"
#include "tests/support/process.h"
#include "tests/support/udp_relay.h"
#include "tests/support/wait_for.h"

namespace {

using S = TickScript;

const int kGameMs = 120000;   // a game of a few seconds, played at the clock's pace, with its lobby
const int kShownWaitMs = 20000;

std::string scratch(const std::string &name)
{
    return std::string(FORTRESS_BINARY_DIR) + "/coop_test_" + name;
}

// The game with DISPLAY unset, its models received into a folder of the test's own.
testproc::Running startFortress(const std::vector<std::string> &args)
{
    std::vector<std::string> all = {"-u", "DISPLAY", "XDG_CACHE_HOME=" + scratch("cache"),
                                    FORTRESS_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return testproc::start("/usr/bin/env", all);
}

testproc::Result fortress(const std::vector<std::string> &args)
{
    testproc::Running running = startFortress(args);
    return testproc::wait(running, kGameMs);
}

// The last line a program wrote.
std::string lastLine(const std::string &out)
{
    std::string text = out;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// A bot's recording: ticks of play in a game played alone, written for --bot.
std::string botRecording(const std::string &name, const std::vector<TickInput> &ticks)
{
    const std::string path = scratch(name + ".bot");
    RecordingHeader header;
    std::string error;
    EXPECT_TRUE(writeRecording(path, header, ticks, error)) << error;
    return path;
}

// The host's player: turns, walks, charges and fires twice; about five seconds.
std::vector<TickInput> hostPlay()
{
    TickScript script;
    script.idle(20).tick({S::turn(40, 0), S::press()}).idle(40).tick({S::release()});
    script.tick(S::keys('a', 4)).tick({S::key('c'), S::press()}).idle(25).tick({S::release()});
    return script.idle(200).ticks();
}

// The joiner's: other turns and shots, ending before the host's.
std::vector<TickInput> joinerPlay()
{
    TickScript script;
    script.idle(10).tick({S::turn(-60, 10), S::key('x'), S::press()}).idle(30);
    script.tick({S::release()}).tick(S::keys('s', 3)).tick({S::turn(15, -5), S::press()});
    return script.idle(20).tick({S::release()}).idle(60).ticks();
}

bool fileHasMoreThan(const std::string &path, long bytes)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && s.st_size > bytes;
}

} // namespace

// Host and joiner end on one line, straight and through 100 ms each way with a tenth of the
// datagrams lost, and each one's recording replays to that line.
TEST(CoopGame, BothMachinesEndOnTheSameLineThatTheirRecordingsReplay)
{
    const std::string hostBot = botRecording("host", hostPlay());
    const std::string joinerBot = botRecording("joiner", joinerPlay());
    struct Case {
        const char *name;
        RelayConditions network;
    };
    const Case cases[] = {{"straight", {}}, {"delayed and lossy", {100, 20, 10, 7}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t port = freeLoopbackUdpPort();
        const bool relayed = c.network.delayMs > 0;
        std::unique_ptr<UdpRelay> relay;
        if (relayed) {
            relay = std::make_unique<UdpRelay>(port, c.network);
            ASSERT_NE(relay->port(), 0) << relay->error();
        }
        const std::string hostRec = scratch("host.rec"), joinerRec = scratch("joiner.rec");
        testproc::Running host =
            startFortress({"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--bot",
                           hostBot, "--name", "ana", "--record", hostRec});
        testproc::Running joiner = startFortress(
            {"--headless", "--join", "127.0.0.1:" + std::to_string(relayed ? relay->port() : port),
             "--bot", joinerBot, "--name", "rui", "--record", joinerRec});
        const testproc::Result joined = testproc::wait(joiner, kGameMs);
        const testproc::Result hosted = testproc::wait(host, kGameMs);
        ASSERT_FALSE(hosted.timedOut);
        ASSERT_FALSE(joined.timedOut);
        EXPECT_EQ(hosted.exitStatus, 0) << hosted.err;
        EXPECT_EQ(joined.exitStatus, 0) << joined.err;
        const std::string line = lastLine(hosted.out);
        EXPECT_EQ(line.rfind("ticks ", 0), 0u) << hosted.out;
        EXPECT_EQ(lastLine(joined.out), line) << joined.err << hosted.err;
        if (relayed) {
            EXPECT_GT(relay->dropped(), 0u);
        }
        for (const std::string &recording : {hostRec, joinerRec}) {
            const testproc::Result replayed = fortress({"--headless", "--replay", recording});
            EXPECT_EQ(replayed.exitStatus, 0) << replayed.err;
            EXPECT_EQ(lastLine(replayed.out), line) << recording;
        }
    }
}

// A joiner that ends (a signal, as a closed terminal sends) is told to the host, which plays on
// to its own end.
TEST(CoopGame, AJoinerWhoLeavesIsToldAndTheHostPlaysOn)
{
    std::vector<TickInput> longPlay = hostPlay();
    longPlay.resize(longPlay.size() + 1500); // 25 s more: the joiner leaves during them
    const std::string hostBot = botRecording("host_long", longPlay);
    const std::string joinerBot = botRecording("joiner_long", joinerPlay());
    const std::uint16_t port = freeLoopbackUdpPort();
    const std::string joinerRec = scratch("leaving.rec");
    std::remove(joinerRec.c_str());
    testproc::Running host = startFortress({"--headless", "--host",
                                            "127.0.0.1:" + std::to_string(port), "--bot", hostBot,
                                            "--name", "ana"});
    testproc::Running joiner = startFortress({"--headless", "--join",
                                              "127.0.0.1:" + std::to_string(port), "--bot",
                                              joinerBot, "--name", "rui", "--record", joinerRec});
    // The recording begins with the game: once it is there, the joiner is playing.
    ASSERT_TRUE(testwait::waitFor([&] { return fileHasMoreThan(joinerRec, 0); }, kShownWaitMs));
    kill(joiner.pid, SIGTERM);
    const testproc::Result left = testproc::wait(joiner, kGameMs);
    const testproc::Result hosted = testproc::wait(host, kGameMs);
    EXPECT_EQ(left.exitStatus, 0) << left.err;
    EXPECT_EQ(hosted.exitStatus, 0) << hosted.err;
    EXPECT_NE(hosted.err.find("fortress: rui left\n"), std::string::npos) << hosted.err;
    EXPECT_EQ(lastLine(hosted.out).rfind("ticks ", 0), 0u) << hosted.out;
}

// Joiners the host cannot take: nobody there, and a game already begun. One line, status 2.
TEST(CoopGame, AJoinerTheHostCannotTakeIsRefusedInOneLine)
{
    const std::uint16_t nobody = freeLoopbackUdpPort();
    const testproc::Result alone =
        fortress({"--headless", "--join", "127.0.0.1:" + std::to_string(nobody), "--bot",
                  botRecording("nobody", joinerPlay())});
    EXPECT_EQ(alone.exitStatus, 2);
    EXPECT_EQ(alone.err,
              "fortress: no Fortress host answers at 127.0.0.1:" + std::to_string(nobody) + "\n");

    const std::uint16_t port = freeLoopbackUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string firstRec = scratch("first.rec");
    std::remove(firstRec.c_str());
    testproc::Running host = startFortress(
        {"--headless", "--host", address, "--bot", botRecording("begun_host", hostPlay())});
    testproc::Running first = startFortress({"--headless", "--join", address, "--bot",
                                             botRecording("begun_first", joinerPlay()), "--record",
                                             firstRec});
    ASSERT_TRUE(testwait::waitFor([&] { return fileHasMoreThan(firstRec, 0); }, kShownWaitMs));
    const testproc::Result late =
        fortress({"--headless", "--join", address, "--bot", botRecording("late", joinerPlay())});
    EXPECT_EQ(late.exitStatus, 2);
    EXPECT_EQ(late.err, "fortress: the game at " + address + " has already begun\n");
    testproc::wait(first, kGameMs);
    testproc::wait(host, kGameMs);
}

// Three and four machines end on the same line, straight and through 100 ms each way with a
// tenth of the datagrams lost: the host stays until every joiner has every tick up to the end.
TEST(CoopGame, ThreeAndFourMachinesEndOnTheSameLine)
{
    const std::string hostBot = botRecording("host", hostPlay());
    const std::string joinerBot = botRecording("joiner", joinerPlay());
    const struct Case {
        int players;
        RelayConditions network;
    } cases[] = {{3, {}}, {4, {}}, {3, {100, 20, 10, 3}}, {4, {100, 20, 10, 5}}};
    for (const Case &c : cases) {
        const bool relayed = c.network.delayMs > 0;
        SCOPED_TRACE(std::to_string(c.players) + (relayed ? " players, lossy" : " players"));
        const std::uint16_t port = freeLoopbackUdpPort();
        std::unique_ptr<UdpRelay> relay;
        if (relayed) {
            relay = std::make_unique<UdpRelay>(port, c.network);
            ASSERT_NE(relay->port(), 0) << relay->error();
        }
        testproc::Running host = startFortress(
            {"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--players",
             std::to_string(c.players), "--bot", hostBot, "--name", "ana"});
        std::vector<testproc::Running> joiners;
        for (int j = 1; j < c.players; ++j)
            joiners.push_back(startFortress(
                {"--headless", "--join",
                 "127.0.0.1:" + std::to_string(relayed ? relay->port() : port), "--bot",
                 joinerBot, "--name", "p" + std::to_string(j)}));
        const testproc::Result hosted = testproc::wait(host, kGameMs);
        ASSERT_FALSE(hosted.timedOut);
        EXPECT_EQ(hosted.exitStatus, 0) << hosted.err;
        const std::string line = lastLine(hosted.out);
        EXPECT_EQ(line.rfind("ticks ", 0), 0u) << hosted.out << hosted.err;
        for (testproc::Running &joiner : joiners) {
            const testproc::Result joined = testproc::wait(joiner, kGameMs);
            ASSERT_FALSE(joined.timedOut);
            EXPECT_EQ(joined.exitStatus, 0) << joined.err;
            EXPECT_EQ(lastLine(joined.out), line) << joined.err;
            EXPECT_NE(joined.err.find("fortress: the host ended the game\n"), std::string::npos)
                << joined.err;
        }
    }
}

// A joiner whose host stops answering while it receives the models ends with the reason and
// status 1 instead of waiting for ever.
TEST(CoopGame, AJoinerWhoseHostStopsDuringTheModelsEndsWithTheReason)
{
    // A small model with a picture of 40 MB beside it: the host checks the model at once (without
    // its pictures), and the picture is long enough on the way to stop the host in.
    const std::string model = scratch("big.obj"), picture = scratch("big.png");
    std::ofstream(scratch("big.mtl")) << "newmtl skin\nmap_Kd coop_test_big.png\n";
    std::ofstream(model) << "mtllib coop_test_big.mtl\nusemtl skin\n"
                         << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    std::ofstream(picture, std::ios::binary) << std::string(40 << 20, 'p');
    const std::string cache = scratch("cache");
    std::system(("rm -rf '" + cache + "/fortress'").c_str());
    const std::uint16_t port = freeLoopbackUdpPort();
    testproc::Running host = startFortress(
        {"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--bot",
         botRecording("host", hostPlay()), "--model", model});
    testproc::Running joiner =
        startFortress({"--headless", "--join", "127.0.0.1:" + std::to_string(port), "--bot",
                       botRecording("joiner", joinerPlay())});
    ASSERT_TRUE(testwait::waitFor(
        [&] { return std::system(("ls '" + cache + "'/fortress/models/*/*.part >/dev/null 2>&1")
                                     .c_str()) == 0; },
        kShownWaitMs));
    kill(host.pid, SIGSTOP);
    const testproc::Result joined = testproc::wait(joiner, kGameMs);
    kill(host.pid, SIGCONT);
    kill(host.pid, SIGTERM);
    testproc::wait(host, kGameMs);
    ASSERT_FALSE(joined.timedOut);
    EXPECT_EQ(joined.exitStatus, 1);
    EXPECT_EQ(joined.err, "fortress: the host left before the game began\n");
    EXPECT_NE(std::system(("ls '" + cache + "'/fortress/models/*/*.part >/dev/null 2>&1").c_str()),
              0);
    std::remove(picture.c_str());
}

// A host's glTF that names a file above its folder: the host (whose own file it is) plays with
// it, the joiner never opens it and ends with the reason.
TEST(CoopGame, AJoinerReadsAHostsModelOnlyInsideItsOwnFolder)
{
    const std::string folder = scratch("above"), model = folder + "/sub/tet.gltf";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/sub'").c_str());
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::uint16_t corners[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    {
        std::ofstream bin(folder + "/tet.bin", std::ios::binary);
        bin.write(reinterpret_cast<const char *>(positions), sizeof positions);
        bin.write(reinterpret_cast<const char *>(corners), sizeof corners);
    }
    std::ofstream(model)
        << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        << R"("buffers":[{"uri":"../tet.bin","byteLength":72}],"bufferViews":[)"
        << R"({"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}],)"
        << R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",)"
        << R"("min":[0,0,0],"max":[1,1,1]},{"bufferView":1,"componentType":5123,"count":12,)"
        << R"("type":"SCALAR"}]})";
    const std::uint16_t port = freeLoopbackUdpPort();
    testproc::Running host = startFortress(
        {"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--bot",
         botRecording("host", hostPlay()), "--model", model, "--name", "ana"});
    const testproc::Result joined =
        fortress({"--headless", "--join", "127.0.0.1:" + std::to_string(port), "--bot",
                  botRecording("joiner", joinerPlay()), "--name", "rui"});
    const testproc::Result hosted = testproc::wait(host, kGameMs);
    EXPECT_EQ(joined.exitStatus, 2) << joined.err;
    EXPECT_NE(joined.err.find("cannot be read: buffer 0 names '../tet.bin', which lies outside "
                              "the model's folder\n"),
              std::string::npos)
        << joined.err;
    EXPECT_EQ(hosted.exitStatus, 0) << hosted.err;
    EXPECT_NE(hosted.err.find("fortress: rui left\n"), std::string::npos) << hosted.err;
}
