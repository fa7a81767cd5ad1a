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
    gCameraPos[0] = 0;
    gCameraPos[1] = static_cast<float>(gFortress->halfExtents.y + kEyeHeight);
    gCameraPos[2] = 0;
}
