// Link-time stand-in: an SDK that cannot be created.
#include "physics/nx/NxPhysicsSDK.h"

NxPhysicsSDK *NxCreatePhysicsSDK(NxU32, NxUserAllocator *, NxUserOutputStream *,
                                 const NxPhysicsSDKDesc &, NxSDKCreateError *errorCode, const char *)
{
    if (errorCode)
        *errorCode = NXCE_PHYSX_NOT_FOUND;
    return nullptr;
}
