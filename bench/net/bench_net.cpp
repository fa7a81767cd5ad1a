// A game played together by two headless programs (`fortress --headless --host/--join --bot`),
// each player a scripted bot, over the loopback address through a relay of our own: once as the
// loopback carries it and once at 100 ms each way with a tenth of the datagrams lost. The relay
// counts every byte both ways. The figures:
//   bytes per player per second B  the UDP payload both ways, per player and second of game
//                                  (the lossy run, which resends the most)
//   added ticks of delay D         the ticks between a player's input and the tick it plays in
//                                  on every machine, as the host chose it for 100 ms each way,
//                                  with the ticks the game waited for input beside it
//   co-op replay speed X           game seconds per wall second of `--headless --replay` of the
//                                  host's recording, the median of three, interleaved with a
//                                  replay of the host's bot alone (the reference: the same
//                                  player's ticks in a game played alone)
// Every machine must end on the same line as the other and as the replays.
//
//     bench_net [--minutes M]   a game of M minutes (default 10); each run takes about that long
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/recording.h"
#include "tests/support/process.h"
#include "tests/support/udp_relay.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kTicksPerMinute = 3600;

std::string scratch(const std::string &name)
{
    return std::string(NET_BENCH_FOLDER) + "/" + name;
}

// A bot that plays like a person: sweeps the view, walks now and then, charges and fires, changes
// projectile; seeded, so that the same game is played every run.
std::vector<TickInput> botTicks(int minutes, std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto draw = [&random](int below) { return int(random() % std::uint32_t(below)); };
    std::vector<TickInput> ticks(std::size_t(minutes) * kTicksPerMinute);
    int charge = 0;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        std::vector<InputEvent> &events = ticks[t].events;
        if (draw(3) == 0)
            events.push_back({InputKind::turn, draw(21) - 10, draw(5) - 2});
        if (draw(90) == 0)
            events.push_back({InputKind::key, "wasd"[draw(4)], 0});
        if (draw(600) == 0)
            events.push_back({InputKind::key, "zxcv"[draw(4)], 0});
        if (charge == 0 && draw(60) == 0) {
            events.push_back({InputKind::press, 0, 0});
            charge = 12 + draw(48);
        } else if (charge > 0 && --charge == 0) {
            events.push_back({InputKind::release, 0, 0});
        }
    }
    return ticks;
}

// The bot's ticks as a recording of a game played alone; false with the reason in error.
bool writeBot(const std::string &path, const std::vector<TickInput> &ticks, std::string &error)
{
    RecordingWriter writer([] { return 0.0; });
    if (!writer.open(path, RecordingHeader(), error))
        return false;
    for (const TickInput &tick : ticks)
        if (!writer.writeTick(tick))
            return error = writer.error(), false;
    return writer.close() || (error = writer.error(), false);
}

std::string lastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

int ticksOf(const std::string &endLine)
{
    return std::atoi(endLine.c_str() + std::strlen("ticks "));
}

int inputDelayOf(const std::string &err)
{
    const char *marker = "input delay ";
    const std::size_t at = err.find(marker);
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + std::strlen(marker));
}

struct Played {
    bool ok = false;
    std::string line, hostRecording;
    double bytesPerPlayerSecond = 0;
    int inputDelay = 0;
    double waitedTicks = 0; // wall time beyond the game's ticks, in ticks
};

Played playTogether(const char *name, const RelayConditions &network, const std::string &hostBot,
                    const std::string &joinerBot)
{
    Played played;
    const std::uint16_t port = freeLoopbackUdpPort();
    UdpRelay relay(port, network);
    if (relay.port() == 0) {
        std::fprintf(stderr, "%s\n", relay.error().c_str());
        return played;
    }
    played.hostRecording = scratch(std::string(name) + "_host.rec");
    const Clock::time_point start = Clock::now();
    testproc::Running host = testproc::start(
        FORTRESS_PROGRAM, {"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--bot",
                           hostBot, "--name", "host", "--record", played.hostRecording});
    testproc::Running joiner = testproc::start(
        FORTRESS_PROGRAM, {"--headless", "--join", "127.0.0.1:" + std::to_string(relay.port()),
                           "--bot", joinerBot, "--name", "joiner"});
    const int limitMs = 3 * 3600 * 1000;
    const testproc::Result joined = testproc::wait(joiner, limitMs);
    const testproc::Result hosted = testproc::wait(host, limitMs);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    played.line = lastLine(hosted.out);
    if (hosted.exitStatus != 0 || joined.exitStatus != 0 || lastLine(joined.out) != played.line) {
        std::fprintf(stderr, "%s: the machines did not end alike\nhost (%d): %s\n%s\njoiner (%d): %s\n%s\n",
                     name, hosted.exitStatus, played.line.c_str(), hosted.err.c_str(),
                     joined.exitStatus, lastLine(joined.out).c_str(), joined.err.c_str());
        return played;
    }
    const double gameSeconds = ticksOf(played.line) / 60.0;
    played.bytesPerPlayerSecond = double(relay.bytes()) / 2 / gameSeconds;
    played.inputDelay = inputDelayOf(joined.err);
    played.waitedTicks = std::max(0.0, (wall - gameSeconds) * 60);
    std::printf("%-22s %s\n  %.0f bytes per player per second, input delay %d ticks, %.0f datagrams "
                "passed, %.0f lost; %.1f s of wall time for %.1f s of game (with the lobby)\n",
                name, played.line.c_str(), played.bytesPerPlayerSecond, played.inputDelay,
                double(relay.passed()), double(relay.dropped()), wall, gameSeconds);
    played.ok = true;
    return played;
}

// `fortress --headless --replay FILE`: game seconds per wall second, and its last line.
double replaySpeed(const std::string &recording, std::string &line)
{
    const Clock::time_point start = Clock::now();
    const testproc::Result r = testproc::run(FORTRESS_PROGRAM, {"--headless", "--replay", recording},
                                             3600 * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    line = lastLine(r.out);
    if (r.exitStatus != 0)
        return -1;
    return ticksOf(line) / 60.0 / wall;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int minutes = 10;
    if (argc == 3 && std::strcmp(argv[1], "--minutes") == 0 && std::atoi(argv[2]) > 0)
        minutes = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_net [--minutes M]\n");
        return 2;
    }
    std::string error;
    const std::string hostBot = scratch("host.bot"), joinerBot = scratch("joiner.bot");
    if (!writeBot(hostBot, botTicks(minutes, 1), error) ||
        !writeBot(joinerBot, botTicks(minutes, 2), error)) {
        std::fprintf(stderr, "cannot write the bots: %s\n", error.c_str());
        return 1;
    }
    std::printf("a %d-minute game, host and joiner played by bots:\n", minutes);
    const Played straight = playTogether("straight", RelayConditions(), hostBot, joinerBot);
    const Played lossy = playTogether("100 ms, 10 % lost", {100, 10, 10, 3}, hostBot, joinerBot);
    if (!straight.ok || !lossy.ok)
        return 1;

    std::vector<double> together, alone;
    std::string togetherLine, aloneLine;
    for (int round = 0; round < 3; ++round) {
        together.push_back(replaySpeed(lossy.hostRecording, togetherLine));
        alone.push_back(replaySpeed(hostBot, aloneLine));
        if (togetherLine != lossy.line) {
            std::fprintf(stderr, "the replay ended on another line: %s\n", togetherLine.c_str());
            return 1;
        }
    }
    std::printf("replay speed (game seconds per wall second, medians of 3): together %.1f, the "
                "host's bot alone %.1f\n", median(together), median(alone));
    std::printf("goals: B <= 2000, D <= 12, X >= 30\n");
    std::printf("bytes per player per second %.0f\n", lossy.bytesPerPlayerSecond);
    std::printf("added ticks of delay %d (the game waited %.0f ticks in all)\n", lossy.inputDelay,
                lossy.waitedTicks);
    std::printf("co-op replay speed %.1f\n", median(together));
    return 0;
}
