/*
 * Defines the rules' shared state and returns it to its start values. resetGame calls
 * resetGameState once the old world is released and before initPhysics, whose initGame reads
 * gWaveSeed and gPlayerCount. It also runs once during static initialisation. gFortress is left
 * alone, so the pointer carries over between games.
 */
#include "game/state.h"

#include "common/check.h"

Player gPlayers[MAX_PLAYERS];
int gPlayerCount;
int gLocalPlayer;
int gPausedBy;

// Their start values are resetGameState's.
std::uint64_t gTickCount;
std::uint32_t gWaveSeed;
bool gPaused;
int gPoints;
int gAmmo;
int gDamage;
int gWaveTimer;
int gWaveInterval;
int gSpawnChance;
float gEnemyForce;
std::vector<Enemy> gEnemies;
Fortress *gFortress = nullptr;
std::vector<NxVec3> gSpawnPoints;
std::vector<GameEvent> gGameEvents;

void resetGameState(const GameSetup &setup)
{
    // A list of one is refused: a player alone is an empty list, which leaves the count at 1
    // below.
    FORTRESS_CHECK(setup.players.size() != 1 && setup.players.size() <= std::size_t(MAX_PLAYERS));
    for (Player &player : gPlayers)
        player = Player{};
    gPlayer.lookSensitivity = setup.sensitivity;
    gPlayer.invertLook = setup.invertY;
    gPlayerCount = 1;
    for (std::size_t i = 0; i < setup.players.size(); ++i) {
        gPlayers[i].lookSensitivity = setup.players[i].sensitivity;
        gPlayers[i].invertLook = setup.players[i].invertY;
        gPlayerCount = int(i + 1);
    }
    gLocalPlayer = 0;
    gPausedBy = -1;
    gTickCount = 0;
    gWaveSeed = setup.seed;
    gPaused = false;
    gPoints = 0;
    gAmmo = 10;
    gDamage = 0;
    gWaveTimer = 0;
    gWaveInterval = 600;
    gSpawnChance = 50;
    gEnemyForce = 20;
    gEnemies.clear();
    // initGame appends its eight points, so a second game would otherwise have sixteen.
    gSpawnPoints.clear();
    gGameEvents.clear();
}

namespace {
// A process begins at a game's start, for whatever reads the state before its first resetGame.
[[maybe_unused]] const bool kAtStart = (resetGameState(GameSetup{}), true);
} // namespace
