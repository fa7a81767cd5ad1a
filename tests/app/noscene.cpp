// Link-time stand-in: an SDK that exists but refuses to create a scene.
#include "physics/nx/NxPhysicsSDK.h"

namespace {
class NoSceneSDK : public NxPhysicsSDK {
public:
    NxScene *createScene(const NxSceneDesc &) override { return nullptr; }
    void releaseScene(NxScene &) override {}
    NxU32 getNbScenes() const override { return 0; }
    NxConvexMesh *createConvexMesh(const NxStream &) override { return nullptr; }
    void releaseConvexMesh(NxConvexMesh &) override {}
    NxTriangleMesh *createTriangleMesh(const NxStream &) override { return nullptr; }
    void releaseTriangleMesh(NxTriangleMesh &) override {}
};
NoSceneSDK gNoSceneSDK;
} // namespace

NxPhysicsSDK *NxCreatePhysicsSDK(NxU32, NxUserAllocator *, NxUserOutputStream *,
                                 const NxPhysicsSDKDesc &, NxSDKCreateError *, const char *)
{
    return &gNoSceneSDK;
}

// The stand-in is not the layer's own object: releasing it must do nothing.
void NxReleasePhysicsSDK(NxPhysicsSDK *) {}
