// The SDK object: creates scenes and cooked meshes. One per process is the expected use.
#pragma once

#include "physics/nx/NxScene.h"
#include "physics/nx/NxStream.h"

const NxU32 NX_PHYSICS_SDK_VERSION = 0x02080400;

/// The application identifier passed when the SDK is created when the caller names none.
#define NX_DEFAULT_APP_ID "{00000000-0000-0000-0000-000000000000}"

class NxUserAllocator;    // not used by this layer: memory comes from the C++ heap
class NxUserOutputStream; // not used by this layer: errors go to standard error

enum NxSDKCreateError {
    NXCE_NO_ERROR = 0,
    NXCE_PHYSX_NOT_FOUND = 1,
    NXCE_WRONG_VERSION = 2,
    NXCE_DESCRIPTOR_INVALID = 3,
    NXCE_CONNECTION_ERROR = 4,
    NXCE_RESET_ERROR = 5,
    NXCE_IN_USE_ERROR = 6,
    NXCE_BUNDLE_ERROR = 7,
};

class NxPhysicsSDKDesc {
public:
    NxU32 flags = 0;
    void setToDefault() { *this = NxPhysicsSDKDesc(); }
    bool isValid() const { return true; }
};

class NxPhysicsSDK {
public:
    // A scene from a valid descriptor, or null.
    virtual NxScene *createScene(const NxSceneDesc &desc) = 0;
    virtual void releaseScene(NxScene &scene) = 0;
    virtual NxU32 getNbScenes() const = 0;

    // Meshes from cooked bytes; null (and a message on standard error) for bytes that are not
    // a complete, consistent cooked mesh.
    virtual NxConvexMesh *createConvexMesh(const NxStream &stream) = 0;
    virtual void releaseConvexMesh(NxConvexMesh &mesh) = 0;
    virtual NxTriangleMesh *createTriangleMesh(const NxStream &stream) = 0;
    virtual void releaseTriangleMesh(NxTriangleMesh &mesh) = 0;

protected:
    virtual ~NxPhysicsSDK() {}
};

// The SDK for the requested version, or null when it cannot be created (an unsupported
// version among others); errorCode, when given, receives the reason.
NxPhysicsSDK *NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator *allocator = nullptr,
                                 NxUserOutputStream *outputStream = nullptr,
                                 const NxPhysicsSDKDesc &desc = NxPhysicsSDKDesc(),
                                 NxSDKCreateError *errorCode = nullptr,
                                 const char *applicationId = NX_DEFAULT_APP_ID);
// Releases the SDK with every scene and mesh it still owns.
void NxReleasePhysicsSDK(NxPhysicsSDK *sdk);
