// Shapes as the engine hands them out: one base with kind tests, one interface per kind.
#pragma once

#include "physics/nx/NxShapeDesc.h"

class NxActor;
class NxPlaneShape;
class NxSphereShape;
class NxBoxShape;
class NxCapsuleShape;
class NxConvexShape;
class NxTriangleMeshShape;
class NxWheelShape;

class NxShape {
public:
    virtual NxShapeType getType() const = 0;
    virtual NxActor &getActor() const = 0;

    // Kind tests: the shape as its typed interface, or null when it is of another kind.
    virtual void *is(NxShapeType type) = 0;
    NxPlaneShape *isPlane() { return static_cast<NxPlaneShape *>(is(NX_SHAPE_PLANE)); }
    NxSphereShape *isSphere() { return static_cast<NxSphereShape *>(is(NX_SHAPE_SPHERE)); }
    NxBoxShape *isBox() { return static_cast<NxBoxShape *>(is(NX_SHAPE_BOX)); }
    NxCapsuleShape *isCapsule() { return static_cast<NxCapsuleShape *>(is(NX_SHAPE_CAPSULE)); }
    NxConvexShape *isConvexMesh() { return static_cast<NxConvexShape *>(is(NX_SHAPE_CONVEX)); }
    NxTriangleMeshShape *isTriangleMesh()
    {
        return static_cast<NxTriangleMeshShape *>(is(NX_SHAPE_MESH));
    }
    NxWheelShape *isWheel() { return static_cast<NxWheelShape *>(is(NX_SHAPE_WHEEL)); }

    virtual NxMat34 getLocalPose() const = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMaterialIndex getMaterial() const = 0;
    virtual NxCollisionGroup getGroup() const = 0;
    virtual const char *getName() const = 0;

    void *userData = nullptr; ///< the descriptor's userData, free for the application

protected:
    virtual ~NxShape() {}
};

class NxPlaneShape : public NxShape {
public:
    virtual NxPlane getPlane() const = 0; ///< unit normal and distance d in world space
};

class NxSphereShape : public NxShape {
public:
    virtual NxReal getRadius() const = 0;
};

class NxBoxShape : public NxShape {
public:
    virtual NxVec3 getDimensions() const = 0; ///< half extents
};

class NxCapsuleShape : public NxShape {
public:
    virtual NxReal getRadius() const = 0;
    virtual NxReal getHeight() const = 0; ///< axis segment between the end-sphere centres (local Y)
};

class NxConvexShape : public NxShape {
public:
    virtual NxConvexMesh &getConvexMesh() = 0;
};

class NxTriangleMeshShape : public NxShape {
public:
    virtual NxTriangleMesh &getTriangleMesh() = 0;
};

class NxWheelShape : public NxShape {
public:
    virtual NxReal getRadius() const = 0;
    virtual NxReal getSteerAngle() const = 0; ///< radians
    virtual void setSteerAngle(NxReal angle) = 0;
};
