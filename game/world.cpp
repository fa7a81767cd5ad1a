#include "game/world.h"

#include <cstdio>
#include <cstdlib>

#include "common/check.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/player.h"
#include "game/projectiles.h"
#include "game/shooting.h"
#include "game/waves.h"

namespace {

const double kEyeHeight = 1.8; // world units above the fortress top
const float kCornerInset = 0.5f; // world units between a player's start and the top's two edges

// Where player i of a game played together starts: corners in turn around the top, seen from
// above clockwise from the one at -x, -z, each facing straight out over its own corner (toward
// the wave point 100 units out there). Heading in degrees as Player::yaw counts it.
struct Corner {
    float x, z;   ///< -1 or +1: the side of the top along each axis
    float yaw;
};
const Corner kCorners[MAX_PLAYERS] = {{-1, -1, 315}, {1, -1, 45}, {1, 1, 135}, {-1, 1, 225}};

void setMaterial(NxMaterialIndex index, const MaterialValues &values)
{
    NxMaterial *material = gScene->getMaterialFromIndex(index);
    material->setRestitution(values.restitution);
    material->setStaticFriction(values.staticFriction);
    material->setDynamicFriction(values.dynamicFriction);
}

[[noreturn]] void exitWithError(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "Exiting...\n");
    std::exit(1);
}

} // namespace

std::string resetGame(const GameSetup &setup, ModelBodyMaker makeBodies)
{
    FORTRESS_CHECK(setup.models.empty() || makeBodies);
    releasePhysics();
    resetGameState(setup);
    initPhysics();
    std::string error;
    if (!setup.models.empty() && !makeBodies(setup.models, error))
        return error;
    return {};
}

void initPhysics()
{
    gPhysicsSDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(),
                                     nullptr, NX_DEFAULT_APP_ID);
    if (!gPhysicsSDK)
        exitWithError("Error creating PhysX device.");

    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, -9.8f, 0);
    sceneDesc.simType = NX_SIMULATION_SW;
    gScene = gPhysicsSDK->createScene(sceneDesc);
    // Every step below needs the scene; without one the game cannot run.
    if (!gScene)
        exitWithError("Error creating PhysX scene.");

    gScene->setTiming(gTimeStep / 4.0f, 4, NX_TIMESTEP_FIXED);
    setupMaterials();

    NxPlaneShapeDesc planeDesc;
    NxActorDesc actorDesc;
    actorDesc.shapes.push_back(&planeDesc);
    gScene->createActor(actorDesc);

    gScene->setUserContactReport(&gContactReport);
    initGame();
}

// Index 0 is the default of every shape (ground, fortress); 1 to 4 are the projectile types.
void setupMaterials()
{
    setMaterial(0, GROUND_MATERIAL);
    for (int type = 1; type <= PROJECTILE_TYPE_COUNT; ++type)
        setMaterial(NxMaterialIndex(type), PROJECTILE_TYPES[type - 1].material);
}

void stepPhysics()
{
    if (gPaused)
        return;
    tickGame();
    gScene->simulate(gTimeStep);
    gScene->flushStream();
    while (!gScene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
    }
    restProjectilesOutOfPlay();
}

void releasePhysics()
{
    if (gPhysicsSDK && gScene) {
        gPhysicsSDK->releaseScene(*gScene);
        gScene = nullptr;
    }
    if (gPhysicsSDK) {
        NxReleasePhysicsSDK(gPhysicsSDK);
        gPhysicsSDK = nullptr;
    }
}

void initGame()
{
    std::srand(gWaveSeed);
    createFortress();
    createSpawnPoints();
    gScene->setActorGroupPairFlags(ACTOR_GROUP_FORTRESS, ACTOR_GROUP_ENEMY, NX_NOTIFY_ON_START_TOUCH);
    gScene->setActorGroupPairFlags(ACTOR_GROUP_PROJECTILE, ACTOR_GROUP_ENEMY, NX_NOTIFY_ON_START_TOUCH);
    const float eyeHeight = static_cast<float>(gFortress->halfExtents.y + kEyeHeight);
    if (gPlayerCount == 1) {
        gCameraPos[0] = 0;
        gCameraPos[1] = eyeHeight;
        gCameraPos[2] = 0;
        return;
    }
    const NxVec3 &centre = gFortress->position, &half = gFortress->halfExtents;
    for (int i = 0; i < gPlayerCount; ++i) {
        Player &player = gPlayers[i];
        player.eye[0] = centre.x + kCorners[i].x * (half.x - kCornerInset);
        player.eye[1] = eyeHeight;
        player.eye[2] = centre.z + kCorners[i].z * (half.z - kCornerInset);
        player.yaw = kCorners[i].yaw;
    }
}
