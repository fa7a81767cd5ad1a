// Shape descriptors: filled on the stack for one createActor call, defaulted by their
// constructors. isValid says whether the engine can simulate the shape.
#pragma once

#include "physics/nx/NxFoundation.h"
#include "physics/nx/NxMeshDesc.h"

typedef NxU16 NxMaterialIndex;
typedef NxU16 NxCollisionGroup;

enum NxShapeType {
    NX_SHAPE_PLANE = 0,
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_WHEEL = 4,
    NX_SHAPE_CONVEX = 5,
    NX_SHAPE_MESH = 6,
    NX_SHAPE_HEIGHTFIELD = 7,
    NX_SHAPE_RAW_MESH = 8,
    NX_SHAPE_COMPOUND = 9,
    NX_SHAPE_COUNT,
};

class NxShapeDesc {
public:
    virtual ~NxShapeDesc() {}

    NxShapeType getType() const { return type; }
    virtual bool isValid() const;
    virtual NxReal volume() const { return 0; } ///< cubic world units; 0 for shapes without one

    NxMat34 localPose;              ///< pose in the actor's frame
    NxU32 shapeFlags = 0;
    NxCollisionGroup group = 0;
    NxMaterialIndex materialIndex = 0;
    NxReal skinWidth = -1;          ///< world units; negative takes the engine's default
    void *userData = nullptr;       ///< copied to NxShape::userData
    const char *name = nullptr;

protected:
    explicit NxShapeDesc(NxShapeType t) : type(t) {}
    NxShapeDesc(const NxShapeDesc &) = default;
    NxShapeDesc &operator=(const NxShapeDesc &) = default;

private:
    NxShapeType type;
};

class NxPlaneShapeDesc : public NxShapeDesc {
public:
    NxPlaneShapeDesc() : NxShapeDesc(NX_SHAPE_PLANE) {}
    bool isValid() const override;

    NxVec3 normal{0, 1, 0}; ///< plane normal; need not be unit length, must not be zero
    NxReal d = 0;           ///< points x on the plane satisfy normal . x = d (unit normal)
};

class NxSphereShapeDesc : public NxShapeDesc {
public:
    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
    bool isValid() const override;
    NxReal volume() const override;

    NxReal radius = 1; ///< world units, > 0
};

class NxBoxShapeDesc : public NxShapeDesc {
public:
    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
    bool isValid() const override;
    NxReal volume() const override;

    NxVec3 dimensions{1, 1, 1}; ///< half extents, world units, each >= 0
};

class NxCapsuleShapeDesc : public NxShapeDesc {
public:
    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
    bool isValid() const override;
    NxReal volume() const override;

    NxReal radius = 1; ///< world units, > 0
    NxReal height = 1; ///< distance between the two end-sphere centres along local Y, >= 0
};

class NxConvexShapeDesc : public NxShapeDesc {
public:
    NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) {}
    bool isValid() const override;
    NxReal volume() const override;

    NxConvexMesh *meshData = nullptr; ///< created by NxPhysicsSDK::createConvexMesh
    NxU32 meshFlags = 0;
};

class NxTriangleMeshShapeDesc : public NxShapeDesc {
public:
    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
    bool isValid() const override;

    NxTriangleMesh *meshData = nullptr; ///< created by NxPhysicsSDK::createTriangleMesh
    NxU32 meshFlags = 0;
    NxMeshPagingMode meshPagingMode = NX_MESH_PAGING_MANUAL;
};

/// A wheel is drawn but takes no part in collisions: the layer keeps its radius and steering
/// angle for the renderer and the actor's other shapes do the colliding.
class NxWheelShapeDesc : public NxShapeDesc {
public:
    NxWheelShapeDesc() : NxShapeDesc(NX_SHAPE_WHEEL) {}
    bool isValid() const override;

    NxReal radius = 1;         ///< world units, > 0
    NxReal suspensionTravel = 1;
    NxReal steerAngle = 0;     ///< radians
    NxReal motorTorque = 0;
    NxReal brakeTorque = 0;
};
