// The game's state, all of it: every variable the rules read and change, with its unit and the
// value a game begins with. resetGame (game/world.h) begins every game from these values, and
// nothing else in game/ keeps state of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "game/setup.h"
#include "physics/nx/NxPhysics.h"

// What happened in play that the player should see or hear (game/events.h posts them).
enum class GameEventKind {
    shot,        ///< a projectile fired; strength is its charge, 0 to 1
    emptyClick,  ///< a release with no ammunition left: nothing fired
    hit,         ///< a projectile removed an enemy: a point scored
    enemyReachedFortress, ///< an enemy reached the fortress: a point lost, damage taken
    wave,        ///< a wave of enemies spawned; position is the middle of the spawned ones
};

struct GameEvent {
    GameEventKind kind;
    NxVec3 position;     ///< world units, where it happened
    float strength = 1;  ///< 0 to 1 (the charge of a shot; 1 for the others)
    int player = 0;      ///< who shot, clicked or hit; 0 for the others
};

struct Enemy {
    NxVec3 direction;          ///< direction of the push
    NxActor *actor = nullptr;  ///< may be null
    float force = 0;           ///< strength by which direction is multiplied
};

struct Fortress {
    NxVec3 position;        ///< centre of the box, world units
    NxVec3 halfExtents;     ///< half size along x, y, z, world units
    NxActor *actor = nullptr; ///< the static box; owned by the scene
};

// The mouse buttons of the game, numbered as a recording keeps them. The window translates its
// own buttons into these; the wheel is none of them.
enum class GameButton : std::int32_t { left = 0, middle = 1, right = 2 };
const std::int32_t GAME_BUTTON_COUNT = 3;

inline bool isGameButton(std::int32_t button)
{
    return button >= 0 && button < GAME_BUTTON_COUNT;
}

// One player: the eye on the fortress top, the view, the projectile chosen, the buttons held, the
// shot being charged and the look options. A game begins with a Player{} and the setup's look
// options; resetGame then stands the eye on the fortress.
struct Player {
    // Eye position, world units; resetGame puts a player alone at (0, 4.8, 0) and players
    // together each near a corner of the fortress top (initGame).
    float eye[3] = {0, 0, 0};
    float yaw = 0;                ///< heading in degrees; never wrapped; 0 looks along -z
    // Tilt in degrees, positive looks down; kept in [300, 400]. 15 degrees down, written inside
    // that interval so that the first motion does not snap the view up to 300.
    float pitch = 375;
    int projectileType = 1;       ///< 1 to 4
    unsigned buttonsHeld = 0;     ///< the game buttons held (GameButton), a bit each
    float shotPower = 0;          ///< charge of the shot being prepared, 0 to SHOT_MAX_CHARGE
    bool charging = false;        ///< a button is held since the last shot
    float lookSensitivity = 0.8f; ///< degrees of turn per pixel of pointer motion
    bool invertLook = false;      ///< moving the mouse up looks down
    int hits = 0;                 ///< enemies this player's shots removed
    bool present = true;          ///< false from the tick the player left the game
};

// The players of this game in player order (the same on every machine of a game played
// together); the first gPlayerCount are in the game. gPlayer and the names below are the first
// player, the only one of a game played alone.
extern Player gPlayers[MAX_PLAYERS];
extern int gPlayerCount; ///< players in the game, those who left included; 1 (setup.players)
extern int gLocalPlayer; ///< the player this machine shows and whose input it gathers; 0
extern int gPausedBy;    ///< the player whose p paused the game; -1 when not paused
inline Player &gPlayer = gPlayers[0];

// The player this machine shows: the view, the listener, the extras.
inline Player &localPlayer()
{
    return gPlayers[gLocalPlayer];
}

// The player's fields under the names the rest of the game and the window use for them.
inline float (&gCameraPos)[3] = gPlayer.eye;
inline float &gYaw = gPlayer.yaw;
inline float &gPitch = gPlayer.pitch;
inline int &gProjectileType = gPlayer.projectileType;
inline float &gShotPower = gPlayer.shotPower;
inline bool &gCharging = gPlayer.charging;

// The game as a whole; the start value of each is the one resetGame gives it.
extern std::uint64_t gTickCount; ///< ticks run since the game began, paused ones included; 0
extern std::uint32_t gWaveSeed;  ///< the setup's seed, drawn from by the waves
extern bool gPaused;             ///< p: the rules and the world wait; false
extern int gPoints;              ///< +1 a hit, -1 an enemy at the fortress, may go negative; 0
extern int gAmmo;                ///< shots left; 10
extern int gDamage;              ///< +10 an enemy at the fortress; 0
extern int gWaveTimer;           ///< ticks left before the next wave; 0, so the first tick has one
extern int gWaveInterval;        ///< ticks the timer restarts from after a wave; 600
extern int gSpawnChance;         ///< percent; a point spawns when rand() % 100 <= this; 50
extern float gEnemyForce;        ///< push of new enemies per world unit out (not normalised); 20
extern std::vector<Enemy> gEnemies;        ///< enemies pushed again after every wave; empty
extern Fortress *gFortress;                ///< the fortress; allocated by the first game, kept
extern std::vector<NxVec3> gSpawnPoints;   ///< the eight wave spawn points, on the ground; empty
                                           ///< until initGame appends them
extern std::vector<GameEvent> gGameEvents; ///< posted since the last takeGameEvents; none

// The scene's contact report (game/contacts.h); it holds no state.
class MyContactReport;
extern MyContactReport gContactReport;

// Every variable above back at its start value, the seed from the setup and the look options:
// the setup's for a game played alone, each player's own for a game played together (whose
// setup.players, 2 to MAX_PLAYERS of them, make gPlayerCount). The world itself is resetGame's.
void resetGameState(const GameSetup &setup);
