// The SDK object: owns its scenes and the meshes created from cooked bytes.
#include "physics/nx/NxBullet.h"

#include <algorithm>
#include <cstdio>

namespace nx {

PhysicsSDK::~PhysicsSDK()
{
    // Clearing the scenes runs each Scene destructor, which destroys the actors still in it.
    scenes.clear(); // shapes refer to the meshes: scenes go first
    convexMeshes.clear();
    triangleMeshes.clear();
}

NxScene *PhysicsSDK::createScene(const NxSceneDesc &desc)
{
    if (!desc.isValid())
        return nullptr;
    // The vector holds pointers, so its growth never moves a Scene; callers and the world's tick
    // callback keep its address.
    scenes.emplace_back(new Scene(desc));
    return scenes.back().get();
}

void PhysicsSDK::releaseScene(NxScene &scene)
{
    // Matched by address, so a scene this SDK does not own is ignored.
    auto it = std::find_if(scenes.begin(), scenes.end(),
                           [&](const std::unique_ptr<Scene> &s) { return s.get() == &scene; });
    if (it != scenes.end())
        scenes.erase(it);
}

NxConvexMesh *PhysicsSDK::createConvexMesh(const NxStream &stream)
{
    std::unique_ptr<ConvexMesh> mesh = readConvexMesh(stream);
    if (!mesh)
        return nullptr;
    convexMeshes.push_back(std::move(mesh));
    return convexMeshes.back().get();
}

NxTriangleMesh *PhysicsSDK::createTriangleMesh(const NxStream &stream)
{
    std::unique_ptr<TriangleMesh> mesh = readTriangleMesh(stream);
    if (!mesh)
        return nullptr;
    triangleMeshes.push_back(std::move(mesh));
    return triangleMeshes.back().get();
}

// A mesh still used by a shape stays: releasing it would leave the shape without geometry.
template <class Mesh>
static void releaseMesh(std::vector<std::unique_ptr<Mesh>> &meshes, const void *released)
{
    // Raw addresses are compared, which relies on the interface base sitting at the start of the
    // mesh object; another base placed ahead of it would break the match.
    auto it = std::find_if(meshes.begin(), meshes.end(),
                           [&](const std::unique_ptr<Mesh> &m) { return m.get() == released; });
    if (it == meshes.end())
        return;
    // A refused release is not remembered: the mesh stays until a later call finds the count at 0,
    // or until the SDK is destroyed.
    if ((*it)->references > 0) {
        std::fprintf(stderr, "physics: a mesh still used by %u shape(s) was not released\n",
                     unsigned((*it)->references));
        return;
    }
    meshes.erase(it);
}

void PhysicsSDK::releaseConvexMesh(NxConvexMesh &mesh) { releaseMesh(convexMeshes, &mesh); }

void PhysicsSDK::releaseTriangleMesh(NxTriangleMesh &mesh) { releaseMesh(triangleMeshes, &mesh); }

} // namespace nx

void NxReleasePhysicsSDK(NxPhysicsSDK *sdk)
{
    // The interface's destructor is protected, so deletion needs the concrete type; a null sdk
    // does nothing.
    delete static_cast<nx::PhysicsSDK *>(sdk);
}
