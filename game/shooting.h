// Shooting: a held mouse button charges a shot every tick, the release fires a small sphere
// from the eye along the view, one unit of ammunition per shot.
#pragma once

#include "game/state.h"

// Full charge: one second of play (60 ticks of 50).
const float SHOT_MAX_CHARGE = 3000;

void onMouseButton(int button, int state, int x, int y);
void fireProjectile();
// The charge step of a game tick: +50 while charging, capped at 3000.
void chargeShot();
// A missed shot that has rolled out of play comes to rest: see shooting.cpp. Run after each
// world step.
void restProjectilesOutOfPlay();
