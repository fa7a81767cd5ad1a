// The view volume from the current GL matrices and the drawn extent of each shape kind.
#include "render/view_volume.h"

#include <cmath>

#include "common/gl.h"
#include "render/primitives.h"

namespace {

// Clip coordinates that GL computes in floats wander from the exact ones by a few millionths
// of their size, and the unit sphere's and cylinder's vertices lie up to a millionth past
// radius 1; this slack (world units, and a fraction of the radius) keeps a shape that only
// grazes a plane drawn.
const float ABSOLUTE_SLACK = 0.01f;
const float RELATIVE_SLACK = 0.001f;

// The unit cylinder's farthest points, on the rim at z = 1, lie this far from its origin (a
// little past the square root of 2, as the table values put the rim a hair past radius 1).
const float CYLINDER_REACH = 1.4143f;

// An upper bound of how far the orientation can stretch a vector: the square root of the
// largest row sum of |M^T M| (Gershgorin). Exactly 1 for a rotation.
float stretchBound(const NxMat33 &m)
{
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += double(m.m[k][i]) * m.m[k][j];
            g[i][j] = sum;
        }
    double largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::fmax(largest, std::fabs(g[i][0]) + std::fabs(g[i][1]) + std::fabs(g[i][2]));
    return float(std::sqrt(largest));
}

} // namespace

bool ViewVolume::excludes(const NxVec3 &centre, float radius) const
{
    float reach = radius * (1 + RELATIVE_SLACK) + ABSOLUTE_SLACK;
    for (const float *p : planes)
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -reach)
            return true;
    return false;
}

ViewVolume currentViewVolume()
{
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    // Rows of projection x model-view; both are stored column by column.
    double row[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[4 * k + r] * modelView[4 * c + k];
            row[r][c] = sum;
        }

    // GL keeps -w <= x, y, z <= w: each bound is a plane w +- x >= 0 and so on.
    ViewVolume view;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            double sign = side == 0 ? 1 : -1;
            double plane[4];
            for (int c = 0; c < 4; ++c)
                plane[c] = row[3][c] + sign * row[axis][c];
            double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (!(length > 0) || !std::isfinite(length) || !std::isfinite(plane[3]))
                continue;
            float *stored = view.planes[2 * axis + side];
            for (int c = 0; c < 4; ++c)
                stored[c] = float(plane[c] / length);
        }
    return view;
}

bool drawnBounds(NxShape *shape, NxVec3 &centre, float &radius)
{
    float reach = 0; // from the pose origin, in the shape's own frame
    switch (shape->getType()) {
    case NX_SHAPE_SPHERE:
        reach = std::fabs(shape->isSphere()->getRadius());
        break;
    case NX_SHAPE_BOX:
        reach = shape->isBox()->getDimensions().magnitude();
        break;
    case NX_SHAPE_CAPSULE: {
        NxCapsuleShape *capsule = shape->isCapsule();
        // End spheres and the body between them stay within the radius of the axis segment.
        reach = std::fabs(capsule->getHeight()) * 0.5f + std::fabs(capsule->getRadius());
        break;
    }
    case NX_SHAPE_WHEEL: {
        NxWheelShape *wheel = shape->isWheel();
        if (wheel == nullptr)
            return false;
        // The cylinder starts half a radius off the origin and reaches CYLINDER_REACH radii
        // from there, however it is steered.
        float r = std::fabs(wheel->getRadius());
        reach = r * (0.5f + CYLINDER_REACH);
        break;
    }
    default:
        return false;
    }
    NxMat34 pose = shape->getGlobalPose();
    centre = pose.t;
    radius = reach * stretchBound(pose.M);
    return std::isfinite(radius) && std::isfinite(centre.x) && std::isfinite(centre.y) &&
           std::isfinite(centre.z);
}

void SkippedDrawing::drawn(NxShape *shape)
{
    if (shape->getType() == NX_SHAPE_BOX)
        boxNormalOwed = false;
}

void SkippedDrawing::skipped(NxShape *shape)
{
    if (shape->getType() == NX_SHAPE_BOX)
        boxNormalOwed = true;
}

void SkippedDrawing::settle()
{
    // drawUnitCube draws its faces from 5 down to 0.
    if (boxNormalOwed)
        glNormal3fv(gCubeNormals[0]);
    boxNormalOwed = false;
}
