// What makes a descriptor valid, and the volumes from which actor masses are computed.
#include "physics/nx/NxActor.h"
#include "physics/nx/NxMeshes.h"
#include "physics/nx/NxScene.h"
#include "physics/nx/NxShapeDesc.h"

namespace {

// Refuses infinities as well as NaN; a range test such as radius > 0 would let infinity through by
// itself.
bool finite(NxReal v) { return std::isfinite(v); }

bool finitePose(const NxMat34 &pose)
{
    for (int r = 0; r < 3; ++r)
        if (!pose.M.getRow(r).isFinite())
            return false;
    return pose.t.isFinite();
}

const NxReal kSphereFactor = 4.0f / 3.0f * NxPi;

} // namespace

bool NxShapeDesc::isValid() const
{
    // A negative skinWidth passes without the finite test; zero or more must be finite, and NaN
    // fails both halves.
    return finitePose(localPose) && (skinWidth < 0 || finite(skinWidth));
}

bool NxPlaneShapeDesc::isValid() const
{
    // The normal need not have unit length here, only a length above zero so that it gives a
    // direction.
    return NxShapeDesc::isValid() && normal.isFinite() && normal.magnitudeSquared() > 0 && finite(d);
}

bool NxSphereShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && finite(radius) && radius > 0;
}

NxReal NxSphereShapeDesc::volume() const { return kSphereFactor * radius * radius * radius; }

bool NxBoxShapeDesc::isValid() const
{
    // Zero dimensions are allowed, so a valid box can have no volume.
    return NxShapeDesc::isValid() && dimensions.isFinite() && dimensions.x >= 0 &&
           dimensions.y >= 0 && dimensions.z >= 0;
}

// The dimensions are half extents: (1, 2, 3) is a box of 2 x 4 x 6, volume 48.
NxReal NxBoxShapeDesc::volume() const { return 8 * dimensions.x * dimensions.y * dimensions.z; }

bool NxCapsuleShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && finite(radius) && radius > 0 && finite(height) && height >= 0;
}

NxReal NxCapsuleShapeDesc::volume() const
{
    // The two caps make one whole sphere and height is only the cylinder between them: radius 1
    // and height 2 give 4.19 + 6.28 = 10.47.
    return kSphereFactor * radius * radius * radius + NxPi * radius * radius * height;
}

bool NxConvexShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && meshData != nullptr;
}

NxReal NxConvexShapeDesc::volume() const
{
    // The cast is unchecked, so meshData must point to an nx::ConvexMesh.
    return meshData ? static_cast<const nx::ConvexMesh *>(meshData)->volume() : 0;
}

bool NxTriangleMeshShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && meshData != nullptr;
}

bool NxWheelShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && finite(radius) && radius > 0 && finite(steerAngle);
}

bool NxBodyDesc::isValid() const
{
    return finite(mass) && mass >= 0 && linearVelocity.isFinite() && angularVelocity.isFinite() &&
           finite(linearDamping) && linearDamping >= 0 && finite(angularDamping) &&
           angularDamping >= 0 && finite(sleepLinearVelocity) && finite(sleepAngularVelocity);
}

bool NxActorDesc::isValid() const
{
    if (shapes.empty() || !finitePose(globalPose) || !finite(density) || density < 0)
        return false;
    // Runs before the body is looked at, so the loops below can dereference each shape.
    for (const NxShapeDesc *shape : shapes)
        if (!shape || !shape->isValid())
            return false;
    // Without a body the actor needs neither mass nor volume.
    if (!body)
        return true;
    if (!body->isValid())
        return false;
    bool kinematic = (body->flags & NX_BF_KINEMATIC) != 0;
    for (const NxShapeDesc *shape : shapes) {
        NxShapeType type = shape->getType();
        // Planes and triangle meshes have no inside: they can only be static.
        if (type == NX_SHAPE_PLANE || type == NX_SHAPE_MESH)
            return false;
    }
    // A given mass makes density unnecessary.
    if (kinematic || body->mass > 0)
        return true;
    NxReal volume = 0;
    for (const NxShapeDesc *shape : shapes)
        volume += shape->volume();
    // Mass 0 means that density times the summed volume supplies it: density 2 and a box with half
    // extents 0.5 give 2. A product that overflows is refused.
    return density > 0 && density * volume > 0 && finite(density * volume);
}

bool NxSceneDesc::isValid() const
{
    return gravity.isFinite() && finite(maxTimestep) && maxTimestep > 0 && maxIter > 0;
}
