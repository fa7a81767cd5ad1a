#include "game/player.h"

#include <cmath>

#include "common/check.h"
#include "game/fortress.h"

namespace {

const float kPi = 3.1415927f;
const float kForwardStep = 0.3f; // world units per key press
const float kOtherStep = 0.2f;
const float kPitchMin = 300, kPitchMax = 400;

// Moves the eye along (dx, dz) in the ground plane unless that would leave the fortress top.
void step(Player &player, float length, float dx, float dz)
{
    float x = player.eye[0] + length * dx;
    float z = player.eye[2] + length * dz;
    if (isMoveBlocked(x, z))
        return;
    player.eye[0] = x;
    player.eye[2] = z;
}

} // namespace

int playerIndex(const Player &player)
{
    int i = 0;
    while (i < MAX_PLAYERS && &player != &gPlayers[i])
        ++i;
    FORTRESS_CHECK(i < MAX_PLAYERS);
    return i;
}

void turnViewBy(Player &player, int dx, int dy)
{
    player.yaw += player.lookSensitivity * dx;
    player.pitch += (player.invertLook ? -player.lookSensitivity : player.lookSensitivity) * dy;
    if (player.pitch > kPitchMax)
        player.pitch = kPitchMax;
    else if (player.pitch < kPitchMin)
        player.pitch = kPitchMin;
}

void applyPlayerKey(Player &player, unsigned char key)
{
    float theta = player.yaw / 180.0f * kPi;
    float s = std::sin(theta), c = std::cos(theta);
    switch (key) {
    case 'p':
        gPaused = !gPaused;
        gPausedBy = gPaused ? playerIndex(player) : -1;
        return;
    case 'z': player.projectileType = 1; return;
    case 'x': player.projectileType = 2; return;
    case 'c': player.projectileType = 3; return;
    case 'v': player.projectileType = 4; return;
    default: break;
    }
    if (gPaused)
        return;
    switch (key) {
    case 'w': step(player, kForwardStep, s, -c); break;  // forward F = (sin, -cos)
    case 's': step(player, kOtherStep, -s, c); break;    // back -F
    case 'd': step(player, kOtherStep, c, s); break;     // right R = (cos, sin)
    case 'a': step(player, kOtherStep, -c, -s); break;   // left -R
    default: break;
    }
}

void turnViewBy(int dx, int dy)
{
    turnViewBy(gPlayer, dx, dy);
}

void applyPlayerKey(unsigned char key)
{
    applyPlayerKey(gPlayer, key);
}

void playerLeaves(int player)
{
    if (player < 0 || player >= gPlayerCount)
        return;
    Player &leaving = gPlayers[player];
    leaving.present = false;
    leaving.buttonsHeld = 0;
    leaving.charging = false;
    leaving.shotPower = 0;
}

bool isMoveBlocked(float x, float z)
{
    if (!gFortress)
        return false;
    const NxVec3 &c = gFortress->position, &h = gFortress->halfExtents;
    return x >= c.x + h.x || x <= c.x - h.x || z >= c.z + h.z || z <= c.z - h.z;
}
