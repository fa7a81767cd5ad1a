// Surface materials, addressed by index. Two touching shapes combine their values by average;
// the simulation uses the dynamic friction coefficient for both sticking and sliding.
#pragma once

#include "physics/nx/NxShapeDesc.h"

class NxMaterial {
public:
    virtual NxMaterialIndex getMaterialIndex() = 0;
    virtual void setRestitution(NxReal restitution) = 0;
    virtual NxReal getRestitution() const = 0;
    virtual void setStaticFriction(NxReal coefficient) = 0;
    virtual NxReal getStaticFriction() const = 0;
    virtual void setDynamicFriction(NxReal coefficient) = 0;
    virtual NxReal getDynamicFriction() const = 0;

protected:
    virtual ~NxMaterial() {}
};
