// Actors: descriptors (one call long) and the actor interface the scene hands out.
#pragma once

#include <vector>

#include "physics/nx/NxShape.h"

typedef NxU16 NxActorGroup;

enum NxBodyFlag {
    NX_BF_DISABLE_GRAVITY = (1 << 0),
    NX_BF_FROZEN_POS_X = (1 << 1),
    NX_BF_FROZEN_POS_Y = (1 << 2),
    NX_BF_FROZEN_POS_Z = (1 << 3),
    NX_BF_FROZEN_ROT_X = (1 << 4),
    NX_BF_FROZEN_ROT_Y = (1 << 5),
    NX_BF_FROZEN_ROT_Z = (1 << 6),
    NX_BF_KINEMATIC = (1 << 7), ///< moved by the application, not by forces
};

enum NxForceMode {
    NX_FORCE,           ///< mass * distance / time^2, acts over the whole next step
    NX_IMPULSE,         ///< mass * distance / time, applied at once
    NX_VELOCITY_CHANGE, ///< distance / time, applied at once
    NX_SMOOTH_IMPULSE,  ///< an impulse spread over the next step
    NX_SMOOTH_VELOCITY_CHANGE,
    NX_ACCELERATION,    ///< distance / time^2, acts over the whole next step
};

/// The dynamic part of an actor. A body takes its mass from `mass` when that is positive,
/// otherwise from the actor's density times the volume of its shapes.
class NxBodyDesc {
public:
    NxReal mass = 0;                  ///< kg; 0 = computed from the actor's density
    NxVec3 linearVelocity;            ///< world units / s
    NxVec3 angularVelocity;           ///< rad / s
    NxReal linearDamping = 0;
    NxReal angularDamping = 0.05f;
    NxReal sleepLinearVelocity = -1;  ///< world units / s; negative takes the default (0.8)
    NxReal sleepAngularVelocity = -1; ///< rad / s; negative takes the default (1.0)
    NxU32 flags = 0;                  ///< NxBodyFlag

    void setToDefault() { *this = NxBodyDesc(); }
    bool isValid() const;
};

/// An actor: its shapes (borrowed for the call), an optional body (dynamic when present),
/// its pose, density and group.
class NxActorDesc {
public:
    std::vector<NxShapeDesc *> shapes;
    const NxBodyDesc *body = nullptr; ///< null: static actor
    NxReal density = 0;               ///< kg / cubic world unit, used when body->mass is 0
    NxMat34 globalPose;
    NxActorGroup group = 0;
    const char *name = nullptr;
    void *userData = nullptr;

    void setToDefault() { *this = NxActorDesc(); }
    // Valid when there is at least one shape, every shape is valid, a dynamic actor has a
    // positive mass or density and no plane or triangle-mesh shape, and the pose is finite.
    bool isValid() const;
};

class NxScene;

class NxActor {
public:
    virtual NxScene &getScene() const = 0;

    virtual void setName(const char *name) = 0; ///< copied
    virtual const char *getName() const = 0;
    virtual void setGroup(NxActorGroup group) = 0;
    virtual NxActorGroup getGroup() const = 0;

    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;
    virtual NxQuat getGlobalOrientationQuat() const = 0;
    virtual void setGlobalPose(const NxMat34 &pose) = 0;
    virtual void setGlobalPosition(const NxVec3 &position) = 0;
    virtual void setGlobalOrientationQuat(const NxQuat &orientation) = 0;

    virtual NxU32 getNbShapes() const = 0;
    virtual NxShape *const *getShapes() const = 0;

    virtual bool isDynamic() const = 0;
    virtual NxReal getMass() const = 0; ///< kg; 0 for a static actor
    virtual bool readBodyFlag(NxBodyFlag flag) const = 0;
    virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
    virtual void clearBodyFlag(NxBodyFlag flag) = 0;

    virtual NxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const NxVec3 &velocity) = 0;
    virtual NxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const NxVec3 &velocity) = 0;
    // Forces (NX_FORCE, NX_ACCELERATION) act over the whole next simulate step; a sleeping
    // body is woken first when wakeup is set, otherwise the force is dropped.
    virtual void addForce(const NxVec3 &force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;

    virtual bool isSleeping() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;

    void *userData = nullptr;

protected:
    virtual ~NxActor() {}
};
