// What a game begins from: the waves' seed, the player's look options and the models put on the
// battlefield. The command line gives one, and a recording keeps the one its game began from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/nx/NxFoundation.h"

// One model on the battlefield: --model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]
// [--up y|z|x], with a hash of the file's bytes so that a replay can tell when the model has changed since.
struct ModelPlacement {
    std::string path;      ///< as given on the command line
    bool isStatic = false; ///< a static triangle mesh instead of a dynamic convex body
    bool placed = false;   ///< --at was given
    NxVec3 at;             ///< world units; used when placed
    float size = 0;        ///< --size: world units of the longest side; 0 when not given
    float scale = 0;       ///< --scale: factor on top of the usual enlargement; 0 when not given
    char upAxis = 'y';     ///< --up: the file's axis that points up ('x', 'y' or 'z'), turned to +y
    bool upGiven = false;  ///< --up was given (only the command line reads this)
    std::uint64_t contentHash = 0; ///< hashBytes of the whole file; 0 until it is hashed
    /// Received from a host: read only within its own folder and under the limits of received
    /// models. Neither recordings nor messages carry it.
    bool fromPeer = false;
};

// An axis a model's file may have pointing up: 'x', 'y' or 'z'.
inline bool isUpAxis(char axis)
{
    return axis == 'x' || axis == 'y' || axis == 'z';
}

// The most players one game holds: one at each corner of the fortress top.
const int MAX_PLAYERS = 4;

// One player of a game played together: the name the others see and the player's own look
// options, which their turns need on every machine.
struct PlayerSetup {
    std::string name;
    float sensitivity = 0.8f; ///< degrees of turn per pixel of pointer motion
    bool invertY = false;     ///< moving the mouse up looks down
};

struct GameSetup {
    std::uint32_t seed = 1;   ///< seeds the waves' random draws
    float sensitivity = 0.8f; ///< degrees of turn per pixel of pointer motion (--sensitivity)
    bool invertY = false;     ///< --invert-y: moving the mouse up looks down
    std::vector<ModelPlacement> models;
    // A game played together: every player in player order, the host first (2 to MAX_PLAYERS).
    // Empty for a game played alone, whose one player takes the look options above.
    std::vector<PlayerSetup> players;
};
