// Shooting: a held mouse button charges a shot every tick, the release fires a small sphere
// from the eye along the view, one unit of ammunition per shot.
#pragma once

#include "game/state.h"

// Full charge: one second of play (60 ticks of 50).
const float SHOT_MAX_CHARGE = 3000;

// A game button pressed (down) or released: kept in the player's buttons held. Whichever it is,
// a press starts the charge; a release fires unless the game is paused, and with no ammunition
// left fires nothing (an empty click) and keeps the charge.
void onGameButton(GameButton button, bool down);
void fireProjectile();
// The charge step of a game tick: +50 while charging, capped at 3000.
void chargeShot();
// A missed shot that has rolled out of play comes to rest: see shooting.cpp. Run after each
// world step.
void restProjectilesOutOfPlay();
