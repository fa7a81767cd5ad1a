// A ten-minute game (36,000 ticks) and an hour-long one replayed headless the way a user replays
// one: `fortress --headless --replay FILE`, timed from outside. The figures are game seconds per
// wall second for each, and how much more a tick's world step costs in the hour's last minute
// than in its first: a long game must play as the first minute does. Each game runs in a process
// of its own (this program again, with --minutes), so the second starts from a fresh world. The game is first played here, against the real rules, by a scripted player with a
// fixed seed, and recorded: it sweeps the view with the mouse, walks now and then, charges shots
// of 0.2 to 1 s and fires whenever it has ammunition, changes projectile type, pauses twice for a
// few seconds. Most shots miss, so the field fills with projectiles that roll and then rest, as
// in a long game. The played game is timed by section, minute by minute: the input, the rules
// and the world step; the world step's total is the reference printed next to the figure, the
// speed the replay would have if nothing but the world step cost anything. The replay's last
// line must be the played game's.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "game/contacts.h"
#include "game/events.h"
#include "game/fortress.h"
#include "game/player.h"
#include "game/recording.h"
#include "game/shooting.h"
#include "game/tick.h"
#include "game/waves.h"
#include "game/world.h"
#include "physics/scene.h"

namespace {

const std::uint32_t kWaveSeed = 20240611;   // the waves' seed, recorded with the game
const std::uint32_t kPlayerSeed = 7;        // the scripted player's choices
const int kTicksPerSecond = 60;
const int kTicksPerMinute = 60 * kTicksPerSecond;
const double kGoal = 30;                    // game seconds per wall second, ten minutes
const double kGoalHour = 100;               // game seconds per wall second, an hour
const double kGoalGrowth = 2;               // world step of the hour's last minute / its first
const double kPi = 3.14159265358979;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds of this process, and of its children that have ended: next to a wall time, they
// tell whether the machine was busy with something else meanwhile.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// mt19937's output is the same everywhere; the standard distributions are not, so the
// player's draws are made from it by hand.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    double unit() { return engine_() / 4294967296.0; }
    int between(int lo, int hi) { return lo + int(unit() * (hi - lo + 1)); }
    bool chance(double p) { return unit() < p; }

private:
    std::mt19937 engine_;
};

// Heading in degrees, as gYaw counts it, from the eye toward (x, z): forward is (sin, -cos).
double headingTo(float x, float z)
{
    return std::atan2(double(x - gCameraPos[0]), -double(z - gCameraPos[2])) * 180 / kPi;
}

// Plays like a person at the mouse and keyboard, reading the game as it stands before each tick.
class ScriptedPlayer {
public:
    explicit ScriptedPlayer(std::uint32_t seed) : draw_(seed)
    {
        pauseAt_[0] = draw_.between(8000, 14000);
        pauseAt_[1] = draw_.between(22000, 30000);
    }

    TickInput next(int tick)
    {
        TickInput input;
        if (pausedLeft_ > 0) {
            // A pause: the player waits, then resumes.
            if (--pausedLeft_ == 0)
                key(input, 'p');
            return input;
        }
        if (nextPause_ < 2 && tick >= pauseAt_[nextPause_] && chargeLeft_ == 0) {
            ++nextPause_;
            pausedLeft_ = draw_.between(120, 420);
            key(input, 'p');
            return input;
        }
        walk(input);
        if (draw_.chance(1.0 / 1500))
            changeProjectile(input);
        look(input);
        shoot(input);
        return input;
    }

    int pauses() const { return nextPause_; }

private:
    static void key(TickInput &input, char k) { input.events.push_back({InputKind::key, k, 0}); }

    void walk(TickInput &input)
    {
        if (walkLeft_ == 0 && draw_.chance(1.0 / 700)) {
            static const char keys[] = "wwwsad";
            walkKey_ = keys[draw_.between(0, 5)];
            walkLeft_ = draw_.between(20, 90);
        }
        if (walkLeft_ > 0) {
            // Key repeat: one press every other tick while the key is held.
            if (walkLeft_ % 2 == 0)
                key(input, walkKey_);
            --walkLeft_;
        }
    }

    void changeProjectile(TickInput &input)
    {
        static const char keys[] = "zxcv";
        int type = draw_.between(1, 3);
        if (type >= gProjectileType)
            ++type;
        key(input, keys[type - 1]);
    }

    // Smooth sweeps: a turn with an eased speed (half a cosine), a rest, the next turn; most
    // toward an enemy, with the aim a few degrees off, some anywhere.
    void look(TickInput &input)
    {
        if (sweepDone_ < sweepTicks_) {
            const double n = sweepTicks_, k = sweepDone_;
            const double share = (std::cos(kPi * k / n) - std::cos(kPi * (k + 1) / n)) / 2;
            yawPixels_ += sweepYaw_ * share / gPlayer.lookSensitivity;
            pitchPixels_ += sweepPitch_ * share / gPlayer.lookSensitivity;
            if (++sweepDone_ == sweepTicks_)
                restLeft_ = draw_.between(10, 120);
        } else if (restLeft_ > 0) {
            --restLeft_;
        } else {
            startSweep();
        }
        const long dx = std::lround(yawPixels_), dy = std::lround(pitchPixels_);
        yawPixels_ -= double(dx);
        pitchPixels_ -= double(dy);
        if (dx != 0 || dy != 0)
            input.events.push_back({InputKind::turn, std::int32_t(dx), std::int32_t(dy)});
    }

    void startSweep()
    {
        double turn = 0;
        const NxActor *enemy = pickEnemy();
        if (enemy) {
            const NxVec3 p = enemy->getGlobalPosition();
            turn = std::remainder(headingTo(p.x, p.z) - gYaw, 360.0) + (draw_.unit() + draw_.unit() - 1) * 6;
            sweepPitch_ = draw_.between(350, 372) - gPitch;
        } else {
            turn = (draw_.chance(0.5) ? 1 : -1) * draw_.between(20, 150);
            sweepPitch_ = draw_.between(345, 380) - gPitch;
        }
        sweepYaw_ = turn;
        sweepTicks_ = draw_.between(15, 30) + int(std::fabs(turn) / 4);
        sweepDone_ = 0;
    }

    // Most of the time an enemy: the nearest or any; sometimes none.
    const NxActor *pickEnemy()
    {
        if (!draw_.chance(0.7))
            return nullptr;
        std::vector<const NxActor *> enemies;
        NxActor **actors = gScene->getActors();
        const NxActor *nearest = nullptr;
        float nearestDistance = 0;
        for (NxU32 i = 0; i < gScene->getNbActors(); ++i) {
            if (actors[i]->getGroup() != ACTOR_GROUP_ENEMY)
                continue;
            enemies.push_back(actors[i]);
            const NxVec3 p = actors[i]->getGlobalPosition();
            const float d = std::hypot(p.x - gCameraPos[0], p.z - gCameraPos[2]);
            if (!nearest || d < nearestDistance) {
                nearest = actors[i];
                nearestDistance = d;
            }
        }
        if (enemies.empty())
            return nullptr;
        return draw_.chance(0.5) ? nearest : enemies[draw_.between(0, int(enemies.size()) - 1)];
    }

    // Charge 0.2 to 1 s, release, a short breath, again, as long as there is ammunition.
    void shoot(TickInput &input)
    {
        if (chargeLeft_ > 0) {
            if (--chargeLeft_ == 0) {
                input.events.push_back({InputKind::release, button_, 0});
                cooldown_ = draw_.between(4, 40);
            }
        } else if (cooldown_ > 0) {
            --cooldown_;
        } else if (gAmmo > 0) {
            const double b = draw_.unit();
            button_ = b < 0.8 ? 0 : b < 0.95 ? 2 : 1;
            input.events.push_back({InputKind::press, button_, 0});
            chargeLeft_ = draw_.between(12, 60);
        }
    }

    Draw draw_;
    int pauseAt_[2] = {0, 0};
    int nextPause_ = 0;
    int pausedLeft_ = 0;
    int walkLeft_ = 0;
    char walkKey_ = 'w';
    int sweepTicks_ = 0, sweepDone_ = 0, restLeft_ = 0;
    double sweepYaw_ = 0, sweepPitch_ = 0;
    double yawPixels_ = 0, pitchPixels_ = 0;
    int chargeLeft_ = 0, cooldown_ = 0;
    std::int32_t button_ = 0;
};

struct Minute {
    double input = 0, rules = 0, step = 0; // seconds
    unsigned actors = 0, projectiles = 0, resting = 0, enemies = 0;
    int shots = 0;
};

struct Played {
    std::vector<Minute> minutes;
    int shots = 0, hits = 0, reached = 0, waves = 0, pauses = 0, points = 0;
    std::string summary;
};

void countActors(Minute &minute)
{
    NxActor **actors = gScene->getActors();
    minute.actors = gScene->getNbActors();
    for (NxU32 i = 0; i < minute.actors; ++i) {
        const NxActorGroup group = actors[i]->getGroup();
        if (group == ACTOR_GROUP_ENEMY)
            ++minute.enemies;
        if (group == ACTOR_GROUP_PROJECTILE) {
            ++minute.projectiles;
            if (actors[i]->isSleeping())
                ++minute.resting;
        }
    }
}

// Plays the game and records it into path. The tick is runTick's, with its sections timed:
// the input applied, then (unless paused) the rules and one world step.
bool playAndRecord(const std::string &path, int minutes, Played &played)
{
    const int ticks = minutes * kTicksPerMinute;
    RecordingHeader header;
    header.seed = kWaveSeed;
    resetGame(header);
    // A clock that never moves: a paused run of empty ticks is written when it ends, so the file
    // does not depend on how fast this machine plays.
    RecordingWriter writer([] { return 0.0; });
    std::string error;
    if (!writer.open(path, header, error)) {
        std::fprintf(stderr, "bench_replay: %s\n", error.c_str());
        return false;
    }
    ScriptedPlayer player(kPlayerSeed);
    played.minutes.assign(std::size_t(minutes), Minute());
    for (int tick = 0; tick < ticks; ++tick) {
        Minute &minute = played.minutes[std::size_t(tick / kTicksPerMinute)];
        const TickInput input = player.next(tick);
        const Clock::time_point t0 = Clock::now();
        applyTickInput(input);
        const Clock::time_point t1 = Clock::now();
        minute.input += std::chrono::duration<double>(t1 - t0).count();
        if (!gPaused) {
            tickGame();
            const Clock::time_point t2 = Clock::now();
            gScene->simulate(gTimeStep);
            gScene->flushStream();
            while (!gScene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
            }
            restProjectilesOutOfPlay();
            minute.rules += std::chrono::duration<double>(t2 - t1).count();
            minute.step += secondsSince(t2);
        }
        ++gTickCount;
        for (const GameEvent &event : gGameEvents) {
            switch (event.kind) {
            case GameEventKind::shot: ++played.shots; ++minute.shots; break;
            case GameEventKind::hit: ++played.hits; break;
            case GameEventKind::enemyReachedFortress: ++played.reached; break;
            case GameEventKind::wave: ++played.waves; break;
            case GameEventKind::emptyClick: break;
            }
        }
        gGameEvents.clear();
        if (!writer.writeTick(input)) {
            std::fprintf(stderr, "bench_replay: %s\n", writer.error().c_str());
            return false;
        }
        if ((tick + 1) % kTicksPerMinute == 0)
            countActors(minute);
    }
    if (!writer.close()) {
        std::fprintf(stderr, "bench_replay: %s\n", writer.error().c_str());
        return false;
    }
    played.pauses = player.pauses();
    played.points = gPoints;
    played.summary = gameSummaryLine();
    releasePhysics();
    return true;
}

std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command, its output read whole; false unless it exits with 0.
bool runCommand(const std::string &command, std::string &output)
{
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

std::string lastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

double sum(const std::vector<Minute> &minutes, double Minute::*field)
{
    double total = 0;
    for (const Minute &m : minutes)
        total += m.*field;
    return total;
}

// One game of the given length: played, recorded into path, replayed, with its figures. The
// last line is for the program that ran this one: `case MINUTES SPEED STEP1 STEPLAST`, the replay
// speed and the world step's ms per tick in the first and the last minute.
int runCase(int minutes, const std::string &path)
{
    const std::string program = FORTRESS_PROGRAM;
    const int ticks = minutes * kTicksPerMinute;
    const double gameSeconds = double(ticks) / kTicksPerSecond;

    std::printf("bench_replay: %d minutes of play (%d ticks), waves seed %" PRIu32 ", player seed %" PRIu32
                ", played and recorded here, then replayed by\n  %s --headless --replay %s\n",
                minutes, ticks, kWaveSeed, kPlayerSeed, program.c_str(), path.c_str());
    std::fflush(stdout);

    Played played;
    const Clock::time_point playStart = Clock::now();
    const double playCpuStart = processCpuSeconds();
    if (!playAndRecord(path, minutes, played))
        return 1;
    const double playWall = secondsSince(playStart);
    const double playCpu = processCpuSeconds() - playCpuStart;

    std::printf("\nplayed in this process, a line a game minute: ms per tick (tick = input + rules + world "
                "step),\nshots fired, and the actors at the minute's end\n");
    std::printf("%6s %8s %8s %8s %8s %6s %7s %8s %12s %8s\n", "minute", "tick", "step", "rules", "input",
                "shots", "actors", "enemies", "projectiles", "resting");
    const double ticksPerMinute = kTicksPerMinute;
    for (std::size_t i = 0; i < played.minutes.size(); ++i) {
        const Minute &m = played.minutes[i];
        std::printf("%6zu %8.4f %8.4f %8.4f %8.4f %6d %7u %8u %12u %8u\n", i + 1,
                    (m.input + m.rules + m.step) / ticksPerMinute * 1e3, m.step / ticksPerMinute * 1e3,
                    m.rules / ticksPerMinute * 1e3, m.input / ticksPerMinute * 1e3, m.shots, m.actors, m.enemies,
                    m.projectiles, m.resting);
    }
    const double step = sum(played.minutes, &Minute::step);
    const double rules = sum(played.minutes, &Minute::rules);
    const double input = sum(played.minutes, &Minute::input);
    std::printf("ticks %d, shots fired %d, hits %d, enemies that reached the fortress %d, waves %d, pauses %d, "
                "points %d, actors at the end %u\n",
                ticks, played.shots, played.hits, played.reached, played.waves, played.pauses, played.points,
                played.minutes.back().actors);
    std::printf("played:   %s\n", played.summary.c_str());
    std::printf("played in %.2f s (CPU %.2f s): world step %.2f s, rules %.3f s, input %.3f s, recording and "
                "the player %.2f s\n",
                playWall, playCpu, step, rules, input, playWall - step - rules - input);

    // The replay's parts outside the ticks: reading the file, and a program that starts and ends.
    Recording recording;
    std::string error;
    const Clock::time_point readStart = Clock::now();
    if (!readRecording(path, recording, error)) {
        std::fprintf(stderr, "bench_replay: %s\n", error.c_str());
        return 1;
    }
    const double readSeconds = secondsSince(readStart);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    long fileBytes = -1;
    if (file && std::fseek(file, 0, SEEK_END) == 0)
        fileBytes = std::ftell(file);
    if (file)
        std::fclose(file);
    std::string ignored;
    const Clock::time_point helpStart = Clock::now();
    runCommand(quoted(program) + " --help", ignored);
    const double startSeconds = secondsSince(helpStart);
    std::printf("recording: %ld bytes, %zu ticks, read in %.2f ms; the program starts and ends "
                "(fortress --help) in %.1f ms\n",
                fileBytes, recording.ticks.size(), readSeconds * 1e3, startSeconds * 1e3);
    std::fflush(stdout);

    std::string output;
    const double replayCpuStart = childrenCpuSeconds();
    const Clock::time_point replayStart = Clock::now();
    const bool ran = runCommand(quoted(program) + " --headless --replay " + quoted(path), output);
    const double replayWall = secondsSince(replayStart);
    const double replayCpu = childrenCpuSeconds() - replayCpuStart;
    if (!ran) {
        std::fprintf(stderr, "bench_replay: the replay failed:\n%s", output.c_str());
        return 1;
    }
    const std::string replayed = lastLine(output);
    std::printf("replayed: %s\n", replayed.c_str());
    if (replayed != played.summary) {
        std::printf("the replay does NOT end where the played game ended: the figure below is not "
                    "that game's\n");
    } else {
        std::printf("the replay ends where the played game ended\n");
    }
    const double speed = gameSeconds / replayWall;
    std::printf("replay wall %.2f s (CPU %.2f s) for %.0f game s\n", replayWall, replayCpu, gameSeconds);
    std::printf("reference: the world step alone, timed while playing the same game here, %.2f s: %.1f game s "
                "per wall s; live pace 1.0\n",
                step, gameSeconds / step);
    const double first = played.minutes.front().step / ticksPerMinute * 1e3;
    const double last = played.minutes.back().step / ticksPerMinute * 1e3;
    std::printf("world step ms per tick: minute 1 %.4f, minute %d %.4f\n", first, minutes, last);
    std::printf("case %d %.2f %.5f %.5f\n", minutes, speed, first, last);
    return replayed == played.summary ? 0 : 1;
}

struct CaseResult {
    bool ok = false;
    double speed = 0, firstStep = 0, lastStep = 0; // game s per wall s; ms per tick
};

// Runs one case in a child process, passing its output through, and reads its last line.
CaseResult runChild(const std::string &self, int minutes, const std::string &path)
{
    CaseResult result;
    std::string output;
    const bool ran = runCommand(quoted(self) + " --minutes " + std::to_string(minutes) + " " + quoted(path), output);
    std::fputs(output.c_str(), stdout);
    std::fflush(stdout);
    int m = 0;
    result.ok = ran && std::sscanf(lastLine(output).c_str(), "case %d %lf %lf %lf", &m, &result.speed,
                                   &result.firstStep, &result.lastStep) == 4 && m == minutes;
    return result;
}

} // namespace

// bench_replay [FOLDER]: both games, their recordings in FOLDER (ten_minutes.rec, sixty_minutes.rec).
// bench_replay --minutes N [FILE]: one game of N minutes, recorded into FILE.
int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--minutes") {
        const int minutes = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
        if (minutes < 1 || minutes > 600) {
            std::fprintf(stderr, "bench_replay: --minutes takes 1 to 600\n");
            return 2;
        }
        return runCase(minutes, args.size() > 2 ? args[2] : std::string(REPLAY_FOLDER) + "/game.rec");
    }
    const std::string folder = args.empty() ? std::string(REPLAY_FOLDER) : args[0];
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "bench_replay: cannot find its own program\n");
        return 1;
    }
    const CaseResult ten = runChild(self, 10, folder + "/ten_minutes.rec");
    std::printf("\n");
    const CaseResult hour = runChild(self, 60, folder + "/sixty_minutes.rec");
    if (!ten.ok || !hour.ok) {
        std::fprintf(stderr, "bench_replay: a game failed or its replay did not end where it was played\n");
        return 1;
    }
    std::printf("\ngoals: replay speed >= %.0f (ten minutes), >= %.0f (an hour); step cost minute 60 / minute 1 "
                "<= %.0f\n",
                kGoal, kGoalHour, kGoalGrowth);
    std::printf("replay speed %.1f\n", ten.speed);
    std::printf("replay speed 60 min %.1f\n", hour.speed);
    std::printf("step cost minute 60 / minute 1 %.2f\n", hour.lastStep / hour.firstStep);
    return 0;
}
