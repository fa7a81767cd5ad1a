// The game's world: a game begins in a new SDK and scene with the game's materials, ground and
// contact report; one fixed step per tick; release at exit.
#pragma once

#include <string>
#include <vector>

#include "game/setup.h"
#include "game/state.h"
#include "physics/scene.h"

// How a game's models become bodies in its scene: a window reads them with their pictures and
// keeps them for drawing, a game with no window keeps the bodies alone. False with one line in
// error when a model cannot go in.
using ModelBodyMaker = bool (*)(const std::vector<ModelPlacement> &models, std::string &error);

// Begins a game, the only way one begins: the previous game's world released, the state at its
// start (game/state.h) with the setup's seed and look options, a new world (initPhysics), then
// the setup's models made into bodies by makeBodies, which a setup with models needs. Empty
// when the game began; otherwise the line makeBodies gave.
std::string resetGame(const GameSetup &setup, ModelBodyMaker makeBodies = nullptr);

void initPhysics();
void setupMaterials();
// The game's world in the scene: waves seeded, fortress, spawn points, scored contacts, the eyes:
// a player alone in the middle of the fortress top, players together one at each corner.
void initGame();
// One tick's rules and world step; returns at once while paused.
void stepPhysics();
void releasePhysics();
