// One tick of the game is a function of its input: the window packs what the player did since
// the previous tick (turns, keys, button presses and releases, in order) into a TickInput; the
// tick applies it, runs the rules and steps the world. Recording a game is keeping its inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class InputKind : std::uint8_t {
    turn = 1,    ///< the pointer moved: a = pixels right, b = pixels down
    key = 2,     ///< a game key: a = the key (p, z, x, c, v, w, a, s, d)
    press = 3,   ///< a mouse button went down: a = its GameButton (game/state.h)
    release = 4, ///< a mouse button came up: a as for press
    // In a game played together, the player whose input this is left the game at this tick
    // (playerLeaves); the last event of their input. a is 0.
    leave = 5,
};

struct InputEvent {
    InputKind kind = InputKind::turn;
    std::int32_t a = 0;
    std::int32_t b = 0; ///< used by turn only; 0 otherwise

    bool operator==(const InputEvent &o) const { return kind == o.kind && a == o.a && b == o.b; }
};

struct TickInput {
    std::vector<InputEvent> events; ///< oldest first

    bool operator==(const TickInput &o) const { return events == o.events; }
};

// The keys whose effect is part of the game (and so of a recording): p, z, x, c, v, w, a, s, d.
inline bool isGameKey(unsigned char key)
{
    switch (key) {
    case 'p': case 'z': case 'x': case 'c': case 'v': case 'w': case 'a': case 's': case 'd':
        return true;
    default:
        return false;
    }
}

struct Player;

// Applies the player's input in order: turns the view, walks, pauses, chooses the projectile,
// charges and fires. Nothing for a player who left; leave is the caller's (runPlayersTick).
void applyTickInput(Player &player, const TickInput &input);
// The first player's, for a game played alone.
void applyTickInput(const TickInput &input);
// One tick: applyTickInput, then (unless paused) the game's rules and one world step.
void runTick(const TickInput &input);
// One tick of a game played together: inputs[i] is player i's (gPlayerCount of them). First
// every player whose input holds leave leaves, then each present player's input is applied in
// player order; then, as runTick, the rules and one world step. One player's is runTick's.
void runPlayersTick(const std::vector<TickInput> &inputs);
// Whether the input says its player leaves at this tick.
bool leavesAt(const TickInput &input);
// The inputs of a tick at which these players (by number) leave: each one's input becomes the
// one event leave, for runPlayersTick and the recording alike.
void markLeaving(std::vector<TickInput> &inputs, const std::vector<int> &leaving);

// A hash of every actor's pose and velocity, in the scene's order; in a game played together
// also of every present player's eye, view and charge.
std::uint64_t gameStateHash();
// "ticks N points P ammo A damage D actors K state H": the game as it stands, in one line.
std::string gameSummaryLine();
