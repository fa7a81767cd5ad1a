// The scene: actors, materials, contact reports and the fixed-step simulation.
#pragma once

#include "physics/nx/NxActor.h"
#include "physics/nx/NxMaterial.h"

enum NxSimulationType {
    NX_SIMULATION_SW = 0,
    NX_SIMULATION_HW = 1,
};

enum NxTimeStepMethod {
    NX_TIMESTEP_FIXED = 0,    ///< the step is cut into equal sub-steps of maxTimestep
    NX_TIMESTEP_VARIABLE = 1, ///< the step is cut into up to maxIter equal parts
};

enum NxSimulationStatus {
    NX_RIGID_BODY_FINISHED = (1 << 0),
    NX_ALL_FINISHED = NX_RIGID_BODY_FINISHED,
};

enum NxContactPairFlag {
    NX_IGNORE_PAIR = (1 << 0),
    NX_NOTIFY_ON_START_TOUCH = (1 << 1), ///< the only notification the layer delivers
    NX_NOTIFY_ON_END_TOUCH = (1 << 2),
    NX_NOTIFY_ON_TOUCH = (1 << 3),
};

class NxSceneDesc {
public:
    NxVec3 gravity;                           ///< world units / s^2
    NxSimulationType simType = NX_SIMULATION_SW;
    NxReal maxTimestep = 1.0f / 60.0f;        ///< seconds per sub-step
    NxU32 maxIter = 8;                        ///< most sub-steps per simulate call
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;

    void setToDefault() { *this = NxSceneDesc(); }
    bool isValid() const;
};

/// One reported pair. isDeletedActor[i] is true when actors[i] was released earlier in the
/// same batch of reports; such a pointer must not be used.
class NxContactPair {
public:
    NxActor *actors[2] = {nullptr, nullptr};
    bool isDeletedActor[2] = {false, false};
    NxVec3 sumNormalForce;   ///< not computed by this layer; always zero
    NxVec3 sumFrictionForce; ///< not computed by this layer; always zero
};

/// An actor that the last step moved, with its pose at the end of the step.
class NxActiveTransform {
public:
    NxActor *actor = nullptr;
    void *userData = nullptr; ///< the actor's
    NxMat34 actor2World;
};

class NxUserContactReport {
public:
    virtual void onContactNotify(NxContactPair &pair, NxU32 events) = 0;

protected:
    virtual ~NxUserContactReport() {}
};

class NxScene {
public:
    virtual void setGravity(const NxVec3 &gravity) = 0;
    virtual void getGravity(NxVec3 &gravity) = 0;
    virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                           NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;

    // The material at an index; one distinct material per index, created on first use with
    // restitution 0 and friction 0.5.
    virtual NxMaterial *getMaterialFromIndex(NxMaterialIndex index) = 0;

    // A new actor from a valid descriptor, or null (and nothing created) otherwise.
    virtual NxActor *createActor(const NxActorDesc &desc) = 0;
    // Releases an actor of this scene. Inside onContactNotify the destruction waits until
    // the batch of reports ends; a second release of the same actor is ignored, and so is an
    // actor the scene does not hold.
    virtual void releaseActor(NxActor &actor) = 0;
    virtual NxU32 getNbActors() const = 0;
    virtual NxActor **getActors() = 0; ///< live actors in creation order; valid until the scene changes

    virtual void setUserContactReport(NxUserContactReport *callback) = 0;
    virtual NxUserContactReport *getUserContactReport() const = 0;
    // Symmetric: (a, b) and (b, a) name the same pair.
    virtual void setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags) = 0;
    virtual NxU32 getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const = 0;

    // Advances the world by elapsedTime in sub-steps; reports wait for fetchResults.
    virtual void simulate(NxReal elapsedTime) = 0;
    virtual void flushStream() = 0;
    // True once the step has finished; delivers the step's start-touch reports on the calling
    // thread, inside this call.
    virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32 *errorState = nullptr) = 0;
    virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
    // The actors that the last step moved: every dynamic actor awake in it (and perhaps a few
    // that stayed asleep), found without looking at the resting ones. Valid until the scene
    // changes; null with a count of 0 when there are none.
    virtual NxActiveTransform *getActiveTransforms(NxU32 &nbTransformsOut) = 0;

protected:
    virtual ~NxScene() {}
};
