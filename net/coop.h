// A game played together over the network: one host and up to three joiners on ENet. Every
// machine runs the same ticks in the same order from every player's input (lockstep): no state
// is sent, only input, and once a second the machines compare their state hashes.
//
// The host is the hub: joiners talk only to it, and it passes each player's input on to the
// others. Its word settles what every machine must agree on: who is in the game, the tick at
// which a player leaves, the tick after which the game ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/setup.h"
#include "game/tick.h"

// The port a host listens on and a joiner calls when none is given.
const std::uint16_t COOP_DEFAULT_PORT = 47600;
// The most bytes of model files a host sends a joiner, all models together.
const std::uint64_t COOP_MAX_MODEL_BYTES = std::uint64_t(64) << 20;
// A peer silent this long (ms) counts as gone.
const int COOP_SILENCE_MS = 5000;
// The time limits of what a peer may keep the others waiting for (ms): a caller's hello; a
// transfer of models with no progress; a joiner's world loaded after the start, until its first
// input; a player's input overdue, after which it is dropped as gone. Only time this machine
// listened counts (a frame that took long does not).
const int COOP_HELLO_MS = 5000;
const int COOP_TRANSFER_STALL_MS = 10000;
const int COOP_LOAD_MS = 30000;
const int COOP_OVERDUE_MS = 10000;
// A wait for a player's input this long is shown (CoopSession::waitLine).
const int COOP_WAIT_SHOWN_MS = 1000;

// The exit status of a joiner whose game went out of step with the host's.
const int OUT_OF_STEP_STATUS = 3;

class CoopSession {
public:
    virtual ~CoopSession() = default;

    // Host: listens on bindAddress (empty: every interface) at port for players. setup is the
    // game: the seed, the models (paths on this machine, hashes filled in) and, first of its
    // players, this machine's own. Null with one line in error when it cannot listen.
    static std::unique_ptr<CoopSession> host(const std::string &bindAddress, std::uint16_t port,
                                             const GameSetup &setup, std::string &error);
    // Joiner: calls the host and says who this player is; returns once the host has taken it
    // in, or null with one line in error (no host there, another program version, a full game,
    // a game already begun). Models it lacks are then received into modelFolder, a folder of
    // this machine's own (created when missing).
    static std::unique_ptr<CoopSession> join(const std::string &hostName, std::uint16_t port,
                                             const PlayerSetup &me, const std::string &modelFolder,
                                             std::string &error);

    // Sends and receives what is due, waiting at most timeoutMs for traffic. Call it every frame
    // and in every wait.
    virtual void service(int timeoutMs) = 0;
    // Runs work on this thread while the network is served on another (loading a world): the
    // others keep hearing this machine. work must not touch the session.
    virtual void serviceDuring(const std::function<void()> &work) = 0;

    // Before the game: the players in so far, the host first.
    virtual std::vector<PlayerSetup> players() const = 0;
    // Host: begins the game with the players in now; false, nothing done, with fewer than two
    // (a game played together needs a second player) or once begun.
    virtual bool start() = 0;
    // The game has begun and this machine has every model: setup() is the game's, each model a
    // file on this machine, and localPlayer() this machine's player number.
    virtual bool started() const = 0;
    virtual const GameSetup &setup() const = 0;
    virtual int localPlayer() const = 0;
    // While a joiner receives models: "receiving models: 3.1 of 12.0 MB"; empty otherwise.
    virtual std::string progressLine() const = 0;

    // Once the game has begun. This machine's input for its next tick: one call per tick, in
    // order; the session schedules it inputDelay() ticks ahead and sends it.
    virtual void submitLocalInput(const TickInput &input) = 0;
    // The next tick's input, one per player in player order, once every player's has come;
    // false while one is missing (or the game has ended). leaving: the players who left the
    // game at this tick (their input is empty from it on).
    virtual bool nextTick(std::vector<TickInput> &inputs, std::vector<int> &leaving) = 0;
    // After the tick ran: its number (gTickCount after it) and gameStateHash().
    virtual void tickRan(std::uint64_t tick, std::uint64_t stateHash) = 0;
    // While the game has waited COOP_WAIT_SHOWN_MS or more for a player's input: "waiting for
    // Bea (3 s)"; empty otherwise.
    virtual std::string waitLine() const = 0;
    // Ticks of delay between a player's input and the tick it belongs to.
    virtual int inputDelay() const = 0;
    // Host: the port it listens on (the one the system chose when asked for 0); joiner: the
    // port it called.
    virtual std::uint16_t port() const = 0;

    // Lines for standard error since the last call, in order ("fortress: NAME left", ...).
    virtual std::vector<std::string> takeLines() = 0;
    // Host: the game ends; every machine ends after the same tick. A joiner may already have run
    // the ticks the host has sent its input for (inputDelay() of them past the host's), so the
    // game ends after the last of those: the host runs them too (keep running ticks until
    // ended()), its later input is dropped.
    virtual void endGame() = 0;
    // The game is over for this machine (every tick up to the end ran, the host left, or the
    // game went out of step); status is the exit status it ends with.
    virtual bool ended(int &status) const = 0;
    // This player leaves (Esc, the window closed, a signal): the others are told at once.
    virtual void leave() = 0;
};
