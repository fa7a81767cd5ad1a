#include "game/fortress.h"

#include <cstdlib>
#include <ctime>

#include "app/controls.h"
#include "physics/factories.h"
#include "physics/world.h"

Fortress *gFortress = nullptr;
std::vector<NxVec3> gSpawnPoints;

namespace {
const double kEyeHeight = 1.8; // world units above the fortress top
}

void initGame()
{
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    createFortress();
    createSpawnPoints();
    gScene->setActorGroupPairFlags(ACTOR_GROUP_FORTRESS, ACTOR_GROUP_ENEMY, NX_NOTIFY_ON_START_TOUCH);
    gScene->setActorGroupPairFlags(ACTOR_GROUP_PROJECTILE, ACTOR_GROUP_ENEMY, NX_NOTIFY_ON_START_TOUCH);
    gCameraPos[0] = 0;
    gCameraPos[1] = static_cast<float>(gFortress->halfExtents.y + kEyeHeight);
    gCameraPos[2] = 0;
}

void createFortress()
{
    // The record outlives every frame; the game never frees it, so it is made only once.
    if (!gFortress)
        gFortress = new Fortress{NxVec3(0, 0, 0), NxVec3(5, 3, 5), nullptr};
    gFortress->actor = createBoxActor(gFortress->position, gFortress->halfExtents);
    gFortress->actor->setGroup(ACTOR_GROUP_FORTRESS);
}

void createSpawnPoints()
{
    const NxVec3 points[] = {
        NxVec3(100, 0, 100), NxVec3(100, 0, 0),  NxVec3(100, 0, -100), NxVec3(0, 0, 100),
        NxVec3(0, 0, -100),  NxVec3(-100, 0, 100), NxVec3(-100, 0, 0), NxVec3(-100, 0, -100),
    };
    for (const NxVec3 &p : points)
        gSpawnPoints.push_back(p);
}
