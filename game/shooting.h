// Shooting: a held mouse button charges the player's shot every tick, the release fires a small
// sphere from that player's eye along their view, one unit of the team's ammunition per shot.
#pragma once

#include "game/state.h"

// Full charge: one second of play (60 ticks of 50).
const float SHOT_MAX_CHARGE = 3000;

// A game button pressed (down) or released: kept in the player's buttons held. Whichever it is,
// a press starts the charge; a release fires unless the game is paused, and with no ammunition
// left fires nothing (an empty click) and keeps the charge.
void onGameButton(Player &player, GameButton button, bool down);
// The projectile is tagged with its shooter (its actor's userData is the Player), so that the
// hit it scores counts for them.
void fireProjectile(Player &player);
// The charge step of a game tick for one player: +50 while charging, capped at 3000.
void chargeShot(Player &player);
// The first player's, for a game played alone.
void onGameButton(GameButton button, bool down);
void fireProjectile();
void chargeShot();
// The player whose shot the actor is; -1 for an actor no player fired.
int shooterOf(const NxActor &actor);
// A missed shot that has rolled out of play comes to rest: see shooting.cpp. Run after each
// world step.
void restProjectilesOutOfPlay();
