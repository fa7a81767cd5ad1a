// Hand-built actors, shapes, meshes and a scene for drawing tests: each shape reports exactly
// the pose and size the test gives it, so a picture can be checked against known geometry.
#pragma once

#include <utility>
#include <vector>

#include "physics/nx/NxPhysics.h"
#include "physics/scene.h"
#include "tests/support/fake_scene.h"

namespace fake {

inline NxMat34 at(float x, float y, float z, const NxMat33 &orientation = NxMat33())
{
    return NxMat34(orientation, NxVec3(x, y, z));
}

// Rotation by degrees about the world Y axis.
inline NxMat33 turnY(float degrees)
{
    NxQuat q;
    q.fromAngleAxis(degrees, NxVec3(0, 1, 0));
    NxMat33 m;
    m.fromQuat(q);
    return m;
}

// Packed points (3 floats each) and triangles (3 indices each), counter-clockwise outside.
struct Geometry {
    std::vector<float> points;
    std::vector<NxU32> triangles;
    int triangleCount() const { return int(triangles.size() / 3); }
};

// An axis-aligned block from lo to hi, 12 outward triangles.
inline Geometry block(NxVec3 lo, NxVec3 hi)
{
    Geometry g;
    for (int i = 0; i < 8; ++i) {
        g.points.push_back(i & 1 ? hi.x : lo.x);
        g.points.push_back(i & 2 ? hi.y : lo.y);
        g.points.push_back(i & 4 ? hi.z : lo.z);
    }
    // Corner index = x + 2y + 4z; each quad listed counter-clockwise seen from outside.
    const NxU32 quads[6][4] = {
        {2, 6, 7, 3}, {0, 1, 5, 4}, {1, 3, 7, 5}, {0, 4, 6, 2}, {4, 5, 7, 6}, {0, 2, 3, 1},
    };
    for (const auto &q : quads)
        g.triangles.insert(g.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    return g;
}

// count small triangles in the plane y = 0, facing up, one per unit step of x from x0.
inline Geometry floorTriangles(int count, float x0)
{
    Geometry g;
    for (int i = 0; i < count; ++i) {
        float x = x0 + float(i);
        NxU32 base = NxU32(g.points.size() / 3);
        g.points.insert(g.points.end(), {x, 0, 0, x, 0, 0.8f, x + 0.8f, 0, 0.8f});
        g.triangles.insert(g.triangles.end(), {base, base + 1, base + 2});
    }
    return g;
}

// Centre of the i-th triangle of floorTriangles.
inline NxVec3 floorTriangleCentre(int i, float x0)
{
    return NxVec3(x0 + float(i) + 0.27f, 0, 0.53f);
}

class ConvexMesh : public NxConvexMesh {
public:
    explicit ConvexMesh(Geometry g) : geometry(std::move(g)) {}
    bool saveToDesc(NxConvexMeshDesc &desc) const override
    {
        desc.numVertices = NxU32(geometry.points.size() / 3);
        desc.numTriangles = NxU32(geometry.triangleCount());
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = geometry.points.data();
        desc.triangles = geometry.triangles.data();
        return true;
    }
    NxU32 getReferenceCount() override { return 1; }

    Geometry geometry;
};

class TriangleMesh : public NxTriangleMesh {
public:
    bool saveToDesc(NxTriangleMeshDesc &) const override { return false; }
    NxU32 getReferenceCount() override { return 1; }
};

// A triangle-mesh descriptor over a geometry, as the mesh bodies leave it in a shape's userData.
inline NxTriangleMeshDesc describe(const Geometry &g, NxU32 heightFieldAxis = NX_NOT_HEIGHTFIELD)
{
    NxTriangleMeshDesc desc;
    desc.numVertices = NxU32(g.points.size() / 3);
    desc.numTriangles = NxU32(g.triangleCount());
    desc.pointStrideBytes = 12;
    desc.triangleStrideBytes = 12;
    desc.points = g.points.data();
    desc.triangles = g.triangles.data();
    desc.heightFieldVerticalAxis = heightFieldAxis;
    return desc;
}

// The common part of every fake shape: a fixed world pose and the kind tests.
template <class Kind, NxShapeType TYPE>
class Shape : public Kind {
public:
    explicit Shape(const NxMat34 &worldPose) : pose(worldPose) {}

    NxShapeType getType() const override { return TYPE; }
    NxActor &getActor() const override { return *owner; }
    void *is(NxShapeType type) override
    {
        return type == TYPE ? static_cast<Kind *>(this) : nullptr;
    }
    NxMat34 getLocalPose() const override { return pose; }
    NxMat34 getGlobalPose() const override { return pose; }
    NxVec3 getGlobalPosition() const override { return pose.t; }
    NxMaterialIndex getMaterial() const override { return 0; }
    NxCollisionGroup getGroup() const override { return 0; }
    const char *getName() const override { return "fake"; }

    NxMat34 pose;
    NxActor *owner = nullptr;
};

class Plane : public Shape<NxPlaneShape, NX_SHAPE_PLANE> {
public:
    Plane(NxVec3 normal, float d) : Shape(NxMat34()), plane(normal, d) {}
    NxPlane getPlane() const override { return plane; }
    NxPlane plane;
};

class Sphere : public Shape<NxSphereShape, NX_SHAPE_SPHERE> {
public:
    Sphere(float r, const NxMat34 &pose) : Shape(pose), radius(r) {}
    NxReal getRadius() const override { return radius; }
    float radius;
};

class Box : public Shape<NxBoxShape, NX_SHAPE_BOX> {
public:
    Box(NxVec3 halfExtents, const NxMat34 &pose) : Shape(pose), half(halfExtents) {}
    NxVec3 getDimensions() const override { return half; }
    NxVec3 half;
};

class Capsule : public Shape<NxCapsuleShape, NX_SHAPE_CAPSULE> {
public:
    Capsule(float r, float h, const NxMat34 &pose) : Shape(pose), radius(r), height(h) {}
    NxReal getRadius() const override { return radius; }
    NxReal getHeight() const override { return height; }
    float radius, height;
};

class Convex : public Shape<NxConvexShape, NX_SHAPE_CONVEX> {
public:
    Convex(Geometry g, const NxMat34 &pose) : Shape(pose), mesh(std::move(g)) {}
    NxConvexMesh &getConvexMesh() override { return mesh; }
    ConvexMesh mesh;
};

// userData is left to the test: null, or a descriptor it keeps alive.
class TriangleMeshShape : public Shape<NxTriangleMeshShape, NX_SHAPE_MESH> {
public:
    TriangleMeshShape(NxTriangleMeshDesc *desc, const NxMat34 &pose) : Shape(pose)
    {
        userData = desc;
    }
    NxTriangleMesh &getTriangleMesh() override { return mesh; }
    TriangleMesh mesh;
};

class Wheel : public Shape<NxWheelShape, NX_SHAPE_WHEEL> {
public:
    Wheel(float r, float steerRadians, const NxMat34 &pose)
        : Shape(pose), radius(r), steer(steerRadians)
    {
    }
    NxReal getRadius() const override { return radius; }
    NxReal getSteerAngle() const override { return steer; }
    void setSteerAngle(NxReal angle) override { steer = angle; }
    float radius, steer;
};

// A height field, one of the kinds the drawing has no case for.
class HeightField : public Shape<NxShape, NX_SHAPE_HEIGHTFIELD> {
public:
    explicit HeightField(const NxMat34 &pose) : Shape(pose) {}
};

enum class Motion { Static, Kinematic, Sleeping, Awake };

class Actor : public NxActor {
public:
    Actor(std::vector<NxShape *> shapeList, Motion state = Motion::Static)
        : shapes(std::move(shapeList)), motion(state)
    {
    }

    NxScene &getScene() const override { return *gScene; }
    void setName(const char *) override {}
    const char *getName() const override { return "fake"; }
    void setGroup(NxActorGroup) override {}
    NxActorGroup getGroup() const override { return 0; }
    NxMat34 getGlobalPose() const override { return NxMat34(); }
    NxVec3 getGlobalPosition() const override { return NxVec3(); }
    NxMat33 getGlobalOrientation() const override { return NxMat33(); }
    NxQuat getGlobalOrientationQuat() const override { return NxQuat(); }
    void setGlobalPose(const NxMat34 &) override {}
    void setGlobalPosition(const NxVec3 &) override {}
    void setGlobalOrientationQuat(const NxQuat &) override {}
    NxU32 getNbShapes() const override { return NxU32(shapes.size()); }
    NxShape *const *getShapes() const override { return shapes.empty() ? nullptr : shapes.data(); }
    bool isDynamic() const override { return motion != Motion::Static; }
    NxReal getMass() const override { return isDynamic() ? 1.0f : 0.0f; }
    bool readBodyFlag(NxBodyFlag flag) const override
    {
        return flag == NX_BF_KINEMATIC && motion == Motion::Kinematic;
    }
    void raiseBodyFlag(NxBodyFlag) override {}
    void clearBodyFlag(NxBodyFlag) override {}
    NxVec3 getLinearVelocity() const override { return NxVec3(); }
    void setLinearVelocity(const NxVec3 &) override {}
    NxVec3 getAngularVelocity() const override { return NxVec3(); }
    void setAngularVelocity(const NxVec3 &) override {}
    void addForce(const NxVec3 &, NxForceMode, bool) override {}
    bool isSleeping() const override { return motion == Motion::Sleeping; }
    void wakeUp() override {}
    void putToSleep() override {}

    std::vector<NxShape *> shapes;
    Motion motion;
};

} // namespace fake
