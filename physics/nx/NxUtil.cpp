// The engine layer's geometric helpers.
#include "physics/nx/NxUtilLib.h"

#include <algorithm>

namespace {

class UtilLib : public NxUtilLib {
public:
    NxReal NxComputeSphereDensity(NxReal radius, NxReal mass) override
    {
        return mass / (4.0f / 3.0f * NxPi * radius * radius * radius);
    }

    // Ritter's bounding sphere: an extreme pair seeds it, every point outside grows it.
    void NxComputeSphere(NxSphere &sphere, NxU32 count, const NxVec3 *points) override
    {
        sphere = NxSphere();
        if (count == 0 || !points)
            return;
        const NxVec3 &p0 = points[0];
        NxU32 far1 = 0;
        for (NxU32 i = 1; i < count; ++i)
            if ((points[i] - p0).magnitudeSquared() > (points[far1] - p0).magnitudeSquared())
                far1 = i;
        NxU32 far2 = far1;
        for (NxU32 i = 0; i < count; ++i)
            if ((points[i] - points[far1]).magnitudeSquared() >
                (points[far2] - points[far1]).magnitudeSquared())
                far2 = i;
        NxVec3 center = (points[far1] + points[far2]) * 0.5f;
        NxReal radius = (points[far2] - center).magnitude();
        for (NxU32 i = 0; i < count; ++i) {
            NxReal d = (points[i] - center).magnitude();
            if (d > radius) {
                NxReal grown = (radius + d) * 0.5f;
                center += (points[i] - center) * ((grown - radius) / d);
                radius = grown;
            }
        }
        // Rounding in the updates can leave a point a hair outside: cover it.
        for (NxU32 i = 0; i < count; ++i)
            radius = std::max(radius, (points[i] - center).magnitude());
        sphere.center = center;
        sphere.radius = radius;
    }
};

} // namespace

NxUtilLib *NxGetUtilLib()
{
    static UtilLib lib;
    return &lib;
}
