#include "game/fortress.h"

#include "physics/factories.h"
#include "physics/scene.h"

void createFortress()
{
    // The record outlives every frame; the game never frees it, so it is made only once and
    // filled afresh by every game.
    if (!gFortress)
        gFortress = new Fortress;
    *gFortress = Fortress{NxVec3(0, 0, 0), NxVec3(5, 3, 5), nullptr};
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
