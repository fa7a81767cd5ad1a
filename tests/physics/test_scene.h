// A small scene for engine tests: an SDK, one scene with the game's timing, and helpers to
// add bodies and step.
#pragma once

#include <gtest/gtest.h>

#include "physics/nx/NxPhysics.h"

// A test constructs one of these, adds bodies through the helpers and then calls step(). Each
// helper fills descriptors on its own stack and hands them to createActor, whose actor pointer
// must not be used once the TestScene is gone.
struct TestScene {
    NxPhysicsSDK *sdk = nullptr;
    NxScene *scene = nullptr;

    explicit TestScene(NxVec3 gravity = NxVec3(0, -9.8f, 0))
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        NxSceneDesc desc;
        desc.gravity = gravity;
        scene = sdk->createScene(desc);
        // Four sub-steps of 1/240 s add up to the 1/60 s that step() simulates, so the two must
        // change together.
        scene->setTiming(1.0f / 240.0f, 4, NX_TIMESTEP_FIXED);
    }
    ~TestScene() { NxReleasePhysicsSDK(sdk); }

    NxActor *ground(NxMaterialIndex material = 0)
    {
        NxPlaneShapeDesc plane;
        plane.materialIndex = material;
        // With no body in the descriptor the actor is static.
        NxActorDesc desc;
        desc.shapes.push_back(&plane);
        return scene->createActor(desc);
    }

    NxActor *sphere(NxVec3 position, float radius, float mass, NxMaterialIndex material = 0,
                    NxActorGroup group = 0)
    {
        NxSphereShapeDesc shape;
        shape.radius = radius;
        shape.materialIndex = material;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.body = &body;
        // The mass is set through density: radius 3 and mass 5 give 5 / (4/3 * pi * 27), about
        // 0.044.
        desc.density = NxGetUtilLib()->NxComputeSphereDensity(radius, mass);
        desc.globalPose.t = position;
        desc.group = group;
        return scene->createActor(desc);
    }

    NxActor *staticBox(NxVec3 position, NxVec3 halfExtents, NxActorGroup group = 0)
    {
        NxBoxShapeDesc shape;
        // Half sizes: (5, 3, 5) at the origin puts the top face at y = 3.
        shape.dimensions = halfExtents;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = position;
        desc.group = group;
        return scene->createActor(desc);
    }

    // One frame of the game: a 1/60 s step, fetched until finished.
    void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            scene->simulate(1.0f / 60.0f);
            scene->flushStream();
            // Passing false makes the call return at once, so the empty loop polls until the
            // results are in.
            while (!scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
            }
        }
    }
};
