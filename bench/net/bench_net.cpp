// A game played together by two to four headless programs (`fortress --headless --host/--join
// --bot`), one host and its joiners, each player a scripted bot of its own, over the loopback
// address with every joiner through a relay of our own: once as the loopback carries it and once
// at 100 ms each way with a tenth of the datagrams lost. The relay counts every byte both ways and
// for each joiner apart. The figures:
//   bytes per player per second B  the UDP payload both ways, per player and second of game
//                                  (the lossy run, which resends the most)
//   largest upstream U             the UDP payload each machine sends per second of game, lost
//                                  datagrams too (the host's is all it sends to every joiner);
//                                  the largest machine's, lossy and straight, each machine's
//                                  beside each run
//   added ticks of delay D         the ticks between a player's input and the tick it plays in
//                                  on every machine, as the host chose it for 100 ms each way,
//                                  with the ticks the game waited for input beside it
//   co-op replay speed X           game seconds per wall second of `--headless --replay` of the
//                                  host's recording, the median of three, interleaved with a
//                                  replay of the host's bot alone (the reference: the same
//                                  player's ticks in a game played alone)
// Every machine must end on the same line as the others and as the replays.
//
//     bench_net [--minutes M] [--players N]   a game of M minutes (default 10) for N players
//                                             (2 to 4, default 2); each run takes about M minutes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "game/recording.h"
#include "tests/support/process.h"
#include "tests/support/udp_relay.h"
#include "tests/support/wait_for.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kTicksPerMinute = 3600;
const int kJoinerHeardMs = 60000; // a joiner's first datagram comes as soon as it runs: ample
const int kMaxPlayers = 4;

// The goal for the largest upstream, beside it; four players is the case it is set for.
const char *upstreamGoal(int players)
{
    return players == kMaxPlayers ? ", goal <= 3000" : "";
}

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

// A machine of the game: its name (also its player's) and how it ended.
struct Machine {
    std::string name;
    testproc::Running running;
    testproc::Result result;
};

struct Played {
    bool ok = false;
    std::string line, hostRecording;
    double bytesPerPlayerSecond = 0;
    std::vector<double> upstream; // bytes per second each machine sends, the host first
    double largestUpstream = 0;   // bytes per second
    int inputDelay = 0;
    double waitedTicks = 0; // wall time beyond the game's ticks, in ticks
};

// The machines that did not end as the host did (or failed), each with how; empty when all agree.
std::string differing(const std::vector<Machine> &machines)
{
    const std::string hostLine = lastLine(machines[0].result.out);
    std::string list;
    for (const Machine &m : machines) {
        std::string how;
        if (m.result.exitStatus != 0)
            how = m.result.timedOut ? "timed out" : "exited " + std::to_string(m.result.exitStatus);
        else if (hostLine.rfind("ticks ", 0) != 0)
            how = "ended without the game's line";
        else if (lastLine(m.result.out) != hostLine)
            how = "ended on another line";
        if (!how.empty())
            list += (list.empty() ? "" : ", ") + m.name + " " + how;
    }
    return list;
}

// bots[0] plays the host, bots[k] joiner k; every joiner goes through the relay.
Played playTogether(const char *name, const RelayConditions &network,
                    const std::vector<std::string> &bots)
{
    Played played;
    const std::uint16_t port = freeLoopbackUdpPort();
    UdpRelay relay(port, network);
    if (relay.port() == 0) {
        std::fprintf(stderr, "%s\n", relay.error().c_str());
        return played;
    }
    const int players = int(bots.size());
    played.hostRecording = scratch(std::string(name) + "_host.rec");
    std::vector<Machine> machines(bots.size());
    const Clock::time_point start = Clock::now();
    machines[0].name = "host";
    machines[0].running = testproc::start(
        FORTRESS_PROGRAM, {"--headless", "--host", "127.0.0.1:" + std::to_string(port), "--players",
                           std::to_string(players), "--bot", bots[0], "--name", "host", "--record",
                           played.hostRecording});
    int unheard = 0; // the joiner the relay never heard from, if one
    for (int k = 1; k < players && unheard == 0; ++k) {
        // One at a time, each once the relay has heard from the one before: the relay's k-th
        // peer is then joiner k.
        if (k > 1 && !testwait::waitFor(
                         [&] { return relay.peerBytes().size() >= std::size_t(k - 1); },
                         kJoinerHeardMs)) {
            unheard = k - 1;
            break;
        }
        machines[k].name = "joiner" + std::to_string(k);
        machines[k].running = testproc::start(
            FORTRESS_PROGRAM, {"--headless", "--join", "127.0.0.1:" + std::to_string(relay.port()),
                               "--bot", bots[k], "--name", machines[k].name});
    }
    // Collected side by side, so that no machine stalls on a full pipe while another is read.
    const int limitMs = unheard == 0 ? 3 * 3600 * 1000 : 0;
    std::vector<std::future<testproc::Result>> ending;
    for (Machine &m : machines)
        ending.push_back(std::async(std::launch::async,
                                    [&m, limitMs] { return testproc::wait(m.running, limitMs); }));
    for (std::size_t i = 0; i < ending.size(); ++i)
        machines[i].result = ending[i].get();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (unheard != 0) {
        std::fprintf(stderr, "%s: the relay never heard from joiner%d\n%s\n", name, unheard,
                     machines[std::size_t(unheard)].result.err.c_str());
        return played;
    }
    played.line = lastLine(machines[0].result.out);
    const std::string notAlike = differing(machines);
    const std::vector<RelayPeerBytes> peers = relay.peerBytes();
    if (!notAlike.empty() || peers.size() != machines.size() - 1) {
        std::fprintf(stderr, "%s: the machines did not end alike: %s\n", name,
                     notAlike.empty() ? "the relay saw another number of joiners" : notAlike.c_str());
        for (const Machine &m : machines)
            std::fprintf(stderr, "%s (%d): %s\n%s\n", m.name.c_str(), m.result.exitStatus,
                         lastLine(m.result.out).c_str(), m.result.err.c_str());
        return played;
    }
    const double gameSeconds = ticksOf(played.line) / 60.0;
    played.bytesPerPlayerSecond = double(relay.bytes()) / players / gameSeconds;
    double hostSent = 0;
    for (const RelayPeerBytes &peer : peers)
        hostSent += double(peer.toPeer);
    played.upstream.push_back(hostSent / gameSeconds);
    for (const RelayPeerBytes &peer : peers)
        played.upstream.push_back(double(peer.fromPeer) / gameSeconds);
    played.largestUpstream = *std::max_element(played.upstream.begin(), played.upstream.end());
    played.inputDelay = inputDelayOf(machines[0].result.err);
    played.waitedTicks = std::max(0.0, (wall - gameSeconds) * 60);
    std::printf("%-22s %s\n  %.0f bytes per player per second, input delay %d ticks, %.0f datagrams "
                "passed, %.0f lost; %.1f s of wall time for %.1f s of game (with the lobby)\n",
                name, played.line.c_str(), played.bytesPerPlayerSecond, played.inputDelay,
                double(relay.passed()), double(relay.dropped()), wall, gameSeconds);
    std::printf("  upstream bytes per second:");
    for (std::size_t i = 0; i < machines.size(); ++i)
        std::printf("%s %s %.0f", i == 0 ? "" : ",", machines[i].name.c_str(), played.upstream[i]);
    std::printf("; largest %.0f%s\n", played.largestUpstream, upstreamGoal(players));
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
    // Line by line, so that a failure's account on stderr comes after the lines before it.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int minutes = 10, players = 2;
    for (int i = 1; i < argc; i += 2) {
        const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (std::strcmp(argv[i], "--minutes") == 0 && value > 0) {
            minutes = value;
        } else if (std::strcmp(argv[i], "--players") == 0 && value >= 2 && value <= kMaxPlayers) {
            players = value;
        } else {
            std::fprintf(stderr, "usage: bench_net [--minutes M] [--players N]\n"
                                 "  N: 2 to %d players (default 2)\n", kMaxPlayers);
            return 2;
        }
    }
    std::string error;
    std::vector<std::string> bots;
    for (int p = 0; p < players; ++p) {
        bots.push_back(scratch(p == 0 ? "host.bot" : "joiner" + std::to_string(p) + ".bot"));
        if (!writeBot(bots.back(), botTicks(minutes, std::uint32_t(p + 1)), error)) {
            std::fprintf(stderr, "cannot write the bots: %s\n", error.c_str());
            return 1;
        }
    }
    if (players == 2)
        std::printf("a %d-minute game, host and joiner played by bots:\n", minutes);
    else
        std::printf("a %d-minute game, host and %d joiners played by bots:\n", minutes, players - 1);
    const Played straight = playTogether("straight", RelayConditions(), bots);
    const Played lossy = playTogether("100 ms, 10 % lost", {100, 10, 10, 3}, bots);
    if (!straight.ok || !lossy.ok)
        return 1;

    std::vector<double> together, alone;
    std::string togetherLine, aloneLine;
    for (int round = 0; round < 3; ++round) {
        together.push_back(replaySpeed(lossy.hostRecording, togetherLine));
        alone.push_back(replaySpeed(bots[0], aloneLine));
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
    std::printf("largest upstream bytes per second %.0f (straight %.0f)%s\n", lossy.largestUpstream,
                straight.largestUpstream, upstreamGoal(players));
    return 0;
}
