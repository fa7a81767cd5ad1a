/*
 * Builds actors from descriptors on the stack, which need to last only until createActor returns;
 * gScene must exist before either factory is called.
 */
#include "physics/factories.h"

#include "common/check.h"
#include "physics/scene.h"

NxActor *createSphereActor(NxVec3 position, float radius, float mass, NxMaterialIndex materialIndex)
{
    NxActorDesc actorDesc;
    NxBodyDesc bodyDesc;
    NxSphereShapeDesc sphereDesc;
    sphereDesc.radius = radius;
    sphereDesc.localPose.t = NxVec3(0, 0, 0);
    sphereDesc.materialIndex = materialIndex;
    actorDesc.shapes.push_back(&sphereDesc);
    // Having a body makes the actor dynamic; its mass stays 0, so the actor's weight comes from
    // density times shape volume.
    actorDesc.body = &bodyDesc;
    // Density from the mass, so spheres of any radius made with one mass weigh the same.
    actorDesc.density = NxGetUtilLib()->NxComputeSphereDensity(radius, mass);
    actorDesc.globalPose.t = position;
    FORTRESS_CHECK(actorDesc.isValid());
    return gScene->createActor(actorDesc);
}

NxActor *createBoxActor(NxVec3 position, NxVec3 halfExtents)
{
    NxActorDesc actorDesc;
    NxBoxShapeDesc boxDesc;
    // Half sizes: (1, 2, 3) makes a box 2 by 4 by 6.
    boxDesc.dimensions = halfExtents;
    boxDesc.localPose.t = NxVec3(0, 0, 0);
    actorDesc.shapes.push_back(&boxDesc);
    // With no body set the actor is static, so density can stay 0.
    actorDesc.globalPose.t = position;
    FORTRESS_CHECK(actorDesc.isValid());
    return gScene->createActor(actorDesc);
}
