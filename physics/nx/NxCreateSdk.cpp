// Creation of the SDK object, alone in its file so that a test program can link its own.
#include "physics/nx/NxBullet.h"

NxPhysicsSDK *NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator *, NxUserOutputStream *,
                                 const NxPhysicsSDKDesc &desc, NxSDKCreateError *errorCode,
                                 const char *)
{
    NxSDKCreateError error = NXCE_NO_ERROR;
    if (sdkVersion != NX_PHYSICS_SDK_VERSION)
        error = NXCE_WRONG_VERSION;
    else if (!desc.isValid())
        error = NXCE_DESCRIPTOR_INVALID;
    if (errorCode)
        *errorCode = error;
    return error == NXCE_NO_ERROR ? new nx::PhysicsSDK() : nullptr;
}
