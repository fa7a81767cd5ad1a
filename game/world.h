// The game's world: SDK and scene at start with the game's materials, ground and contact
// report, one fixed step per tick, release at exit.
#pragma once

#include "game/state.h"
#include "physics/scene.h"

void initPhysics();
void setupMaterials();
// The game's world in the scene: waves seeded, fortress, spawn points, scored contacts, the eye.
void initGame();
// One tick's rules and world step; returns at once while paused.
void stepPhysics();
void releasePhysics();
