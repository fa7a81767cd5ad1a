// Geometric helpers of the engine layer.
#pragma once

#include "physics/nx/NxFoundation.h"

class NxUtilLib {
public:
    // Density at which a solid sphere of the radius weighs the mass: mass / (4/3 pi r^3).
    virtual NxReal NxComputeSphereDensity(NxReal radius, NxReal mass) = 0;
    // A sphere enclosing the points (not always the smallest one).
    virtual void NxComputeSphere(NxSphere &sphere, NxU32 nbVerts, const NxVec3 *verts) = 0;

protected:
    virtual ~NxUtilLib() {}
};

NxUtilLib *NxGetUtilLib();
