// Shooting: a held mouse button charges a shot every tick, the release fires a small sphere
// from the eye along the view, one unit of ammunition per shot.
#pragma once

extern float gShotPower; ///< charge of the shot being prepared, 0 to 3000
extern bool gCharging;   ///< a button is held since the last shot

void onMouseButton(int button, int state, int x, int y);
void fireProjectile();
// The charge step of a game tick: +50 while charging, capped at 3000.
void chargeShot();
