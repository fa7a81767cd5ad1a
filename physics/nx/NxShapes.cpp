// The shape kinds: each keeps what its getters report and builds its Bullet collision shape.
// Every collision shape carries its material index in its user index, read when contacts form.
#include "physics/nx/NxBullet.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

namespace nx {

// Rotation elements are passed row by row, the order btMatrix3x3's constructor expects, so toNx
// can read them back with getRow and the round trip keeps the pose.
btTransform toBt(const NxMat34 &pose)
{
    btMatrix3x3 basis(pose.M.m[0][0], pose.M.m[0][1], pose.M.m[0][2],
                      pose.M.m[1][0], pose.M.m[1][1], pose.M.m[1][2],
                      pose.M.m[2][0], pose.M.m[2][1], pose.M.m[2][2]);
    return btTransform(basis, toBt(pose.t));
}

NxMat34 toNx(const btTransform &transform)
{
    NxMat34 pose;
    const btMatrix3x3 &basis = transform.getBasis();
    for (int r = 0; r < 3; ++r)
        pose.M.setRow(r, toNx(basis.getRow(r)));
    pose.t = toNx(transform.getOrigin());
    return pose;
}

// The collision shape is not built here: each kind's constructor does that once its own fields are
// set. A null name becomes an empty string, so getName never returns null.
ShapeCore::ShapeCore(Actor &owner, const NxShapeDesc &desc)
    : actor(owner), localPose(desc.localPose), material(desc.materialIndex), group(desc.group),
      name(desc.name ? desc.name : "")
{
}

namespace {

// The shared half of every shape: pose, material, group, name, kind test.
template <class Interface>
class ShapeBase : public Interface, public ShapeCore {
public:
    ShapeBase(Actor &owner, const NxShapeDesc &desc, NxShapeType kind)
        : ShapeCore(owner, desc), type(kind)
    {
        // The this-> is required because userData comes from a base that depends on the template
        // parameter.
        this->userData = desc.userData;
    }

    NxShapeType getType() const override { return type; }
    NxActor &getActor() const override { return actor; }
    void *is(NxShapeType kind) override
    {
        // The cast to Interface comes first because the void pointer loses its type: NxShape's
        // kind tests cast it straight back to that interface, so it must hold exactly that
        // subobject's address. Asking a sphere for NX_SHAPE_BOX gives null.
        return kind == type ? static_cast<void *>(static_cast<Interface *>(this)) : nullptr;
    }
    NxMat34 getLocalPose() const override { return localPose; }
    // Worked out at each call from the actor's current pose, so it follows the actor without any
    // update here.
    NxMat34 getGlobalPose() const override { return actor.getGlobalPose() * localPose; }
    NxVec3 getGlobalPosition() const override { return getGlobalPose().t; }
    NxMaterialIndex getMaterial() const override { return material; }
    NxCollisionGroup getGroup() const override { return group; }
    const char *getName() const override { return name.c_str(); }

protected:
    // Takes ownership of the shape. The material index goes in before the shape is stored, and a
    // kind that never calls this has no collision shape.
    void adopt(btCollisionShape *shape)
    {
        shape->setUserIndex(material);
        collision.reset(shape);
    }

private:
    NxShapeType type;
};

class PlaneShape : public ShapeBase<NxPlaneShape> {
public:
    PlaneShape(Actor &owner, const NxPlaneShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_PLANE), plane(desc.normal, desc.d)
    {
        // The descriptor's normal may have any non-zero length, but Bullet and getPlane need a
        // unit one. The distance is not rescaled: normal (0, 2, 0) with d = 3 means the plane y =
        // 3.
        plane.normal.normalize();
        adopt(new btStaticPlaneShape(toBt(plane.normal), plane.d));
    }

    // The plane in world space: the local plane carried through the shape's pose.
    NxPlane getPlane() const override
    {
        NxMat34 pose = getGlobalPose();
        NxVec3 n = pose.M * plane.normal;
        // The local plane's point nearest the origin is carried into world space, and its
        // projection on the turned normal gives the new distance. With normal (0, 1, 0), d = 2 and
        // a pose that only lifts by 3, the point is (0, 5, 0) and the distance 5.
        NxVec3 onPlane = pose * (plane.normal * plane.d);
        return NxPlane(n, n.dot(onPlane));
    }

private:
    NxPlane plane;
};

class SphereShape : public ShapeBase<NxSphereShape> {
public:
    SphereShape(Actor &owner, const NxSphereShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_SPHERE), radius(desc.radius)
    {
        adopt(new btSphereShape(radius));
    }
    NxReal getRadius() const override { return radius; }

private:
    NxReal radius;
};

class BoxShape : public ShapeBase<NxBoxShape> {
public:
    BoxShape(Actor &owner, const NxBoxShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_BOX), dimensions(desc.dimensions)
    {
        // Bullet's box also takes half extents, so the dimensions pass unscaled: (1, 1, 1) makes a
        // cube of side 2.
        adopt(new btBoxShape(toBt(dimensions)));
    }
    NxVec3 getDimensions() const override { return dimensions; }

private:
    NxVec3 dimensions;
};

class CapsuleShape : public ShapeBase<NxCapsuleShape> {
public:
    CapsuleShape(Actor &owner, const NxCapsuleShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_CAPSULE), radius(desc.radius), height(desc.height)
    {
        // Bullet's height also runs between the end-sphere centres, so radius 1 and height 1 make
        // a capsule 3 units long overall.
        adopt(new btCapsuleShape(radius, height)); // axis along local Y
    }
    NxReal getRadius() const override { return radius; }
    NxReal getHeight() const override { return height; }

private:
    NxReal radius, height;
};

class ConvexShape : public ShapeBase<NxConvexShape> {
public:
    ConvexShape(Actor &owner, const NxConvexShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_CONVEX), mesh(static_cast<ConvexMesh *>(desc.meshData))
    {
        const MeshGeometry &g = mesh->geometry();
        // The hull copies the points, read as three packed floats each, so it does not refer to
        // the mesh's arrays afterwards.
        auto *hull = new btConvexHullShape(g.points.data(), int(g.vertexCount()), 3 * sizeof(float));
        hull->setMargin(0.01f); // the hull shape grows by its margin: keep it close to the mesh
        hull->optimizeConvexHull();
        adopt(hull);
        // Counted last, so a constructor that throws earlier leaves the count unchanged; the
        // destructor takes it back.
        ++mesh->references;
    }
    ~ConvexShape() override { --mesh->references; }
    NxConvexMesh &getConvexMesh() override { return *mesh; }

private:
    // Not owned: the mesh must outlive the shape, whose destructor still writes to it.
    ConvexMesh *mesh;
};

class TriangleMeshShape : public ShapeBase<NxTriangleMeshShape> {
public:
    TriangleMeshShape(Actor &owner, const NxTriangleMeshShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_MESH), mesh(static_cast<TriangleMesh *>(desc.meshData))
    {
        const MeshGeometry &g = mesh->geometry();
        // Bullet keeps pointers into the mesh's index and point arrays instead of copying them, so
        // those arrays must stay in place while this shape lives. The casts only satisfy its
        // non-const int interface.
        indexed.reset(new btTriangleIndexVertexArray(
            int(g.triangleCount()), reinterpret_cast<int *>(const_cast<NxU32 *>(g.triangles.data())),
            3 * sizeof(NxU32), int(g.vertexCount()), const_cast<float *>(g.points.data()),
            3 * sizeof(float)));
        // Builds the bounding volume tree from the triangles now, so the index array must already
        // be filled. The flag asks for quantized, more compact tree nodes.
        adopt(new btBvhTriangleMeshShape(indexed.get(), true));
        ++mesh->references;
    }
    ~TriangleMeshShape() override
    {
        // The collision shape lives in the base, which is destroyed after this class's members.
        // Dropping it here keeps it from outliving the index array it points to.
        collision.reset();
        --mesh->references;
    }
    NxTriangleMesh &getTriangleMesh() override { return *mesh; }

private:
    TriangleMesh *mesh;
    std::unique_ptr<btTriangleIndexVertexArray> indexed;
};

// A wheel is drawn but does not collide: it has no Bullet shape.
class WheelShape : public ShapeBase<NxWheelShape> {
public:
    // Never calls adopt, so collision stays empty and code that reaches a wheel through coreOf
    // must allow for that.
    WheelShape(Actor &owner, const NxWheelShapeDesc &desc)
        : ShapeBase(owner, desc, NX_SHAPE_WHEEL), radius(desc.radius), steerAngle(desc.steerAngle)
    {
    }
    NxReal getRadius() const override { return radius; }
    NxReal getSteerAngle() const override { return steerAngle; }
    void setSteerAngle(NxReal angle) override { steerAngle = angle; }

private:
    NxReal radius, steerAngle;
};

} // namespace

// The caller owns the result and gives it back through destroyShape. The downcasts rely on the
// type tag that each descriptor's constructor sets. Kinds without a class here, such as height
// fields, return null.
NxShape *createShape(Actor &owner, const NxShapeDesc &desc)
{
    switch (desc.getType()) {
    case NX_SHAPE_PLANE: return new PlaneShape(owner, static_cast<const NxPlaneShapeDesc &>(desc));
    case NX_SHAPE_SPHERE: return new SphereShape(owner, static_cast<const NxSphereShapeDesc &>(desc));
    case NX_SHAPE_BOX: return new BoxShape(owner, static_cast<const NxBoxShapeDesc &>(desc));
    case NX_SHAPE_CAPSULE: return new CapsuleShape(owner, static_cast<const NxCapsuleShapeDesc &>(desc));
    case NX_SHAPE_CONVEX: return new ConvexShape(owner, static_cast<const NxConvexShapeDesc &>(desc));
    case NX_SHAPE_MESH:
        return new TriangleMeshShape(owner, static_cast<const NxTriangleMeshShapeDesc &>(desc));
    case NX_SHAPE_WHEEL: return new WheelShape(owner, static_cast<const NxWheelShapeDesc &>(desc));
    default: return nullptr;
    }
}

// Every shape the layer creates derives from ShapeCore through ShapeBase.
ShapeCore &coreOf(NxShape &shape)
{
    // NxShape and ShapeCore are unrelated bases of the same object, so only a dynamic_cast can
    // cross from one to the other.
    return *dynamic_cast<ShapeCore *>(&shape);
}

void destroyShape(NxShape *shape)
{
    // NxShape's destructor is protected, so deletion goes through ShapeCore. A null shape stays
    // null through the cast, and deleting it does nothing.
    delete dynamic_cast<ShapeCore *>(shape);
}

} // namespace nx
