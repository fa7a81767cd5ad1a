// What static boxes and large spheres hide from the eye: a shape whose every point lies behind
// one of them, as seen from the eye, would only draw pixels that it covers nearer, so drawing
// can skip the shape.
#pragma once

#include "physics/nx/NxPhysics.h"
#include "render/view_volume.h"

// The regions that the boxes of static actors hide from the eye of the current camera, each
// the set of points whose line of sight passes through the box: bounded by the planes through
// the eye and the box's outline edges and by the faces the eye looks at. And the cones behind
// the spheres that look largest from the eye: what lies in such a cone and farther than the
// sphere's centre is behind the ball that the drawn sphere's faces enclose.
struct Occluders {
    static const int MAX_BOXES = 4;    ///< the first static boxes of the scene that hide anything
    static const int MAX_PLANES = 9;   ///< 3 faces in sight and 6 outline edges at most
    struct Region {
        // Each plane (a, b, c, d) keeps a x + b y + c z + d >= 0 on the hidden side, (a, b, c)
        // of unit length, so the value is a distance in world units.
        float planes[MAX_PLANES][4] = {};
        int planeCount = 0;
    };
    Region regions[MAX_BOXES];
    int regionCount = 0;

    static const int MAX_BALLS = 32; ///< the spheres that cover the largest angles
    struct Ball {
        NxVec3 direction;     ///< unit vector from the eye to the centre
        float distance = 0;   ///< from the eye to the centre, world units
        float sine = 0;       ///< of the half angle that the enclosed ball covers from the eye
        float cosine = 1;
    };
    Ball balls[MAX_BALLS];
    int ballCount = 0;

    NxVec3 eye;              ///< world units
    float depthSlack = 0;    ///< world units of distance behind a face per squared unit from the eye

    // True when every point within radius (world units) of centre lies behind one of the boxes
    // or balls by a margin that no rounding of the window's pixels or depth values can close.
    bool hide(const NxVec3 &centre, float radius) const;
};

// The rows at the bottom of the current viewport in which every point of the plane
// normal . x = offset (normal of unit length) lies behind one of the boxes, by the margins of
// hide, as far as a pixel beyond the rows: drawing that lies in the plane can leave those rows
// out, since the box covers them nearer. Reads the GL matrices and viewport, which must be the
// ones the occluders were built with. 0 when the eye is not above the plane or no box hides its
// bottom row.
int hiddenBottomRows(const Occluders &occluders, const NxVec3 &normal, float offset);

// The regions of the static box actors among actors and of their spheres within the view,
// seen with the current GL matrices and state. Empty when the drawing state would not let a
// shape cover what lies behind it (no depth test, a camera that stretches, a projection other
// than a perspective, ...).
Occluders currentOccluders(NxActor *const *actors, NxU32 count, const ViewVolume &view);

// What the pass can leave out: shapes wholly outside the view volume or wholly hidden.
struct PassVisibility {
    ViewVolume view;
    Occluders occluders;

    bool cannotShow(const NxVec3 &centre, float radius) const
    {
        return view.excludes(centre, radius) || occluders.hide(centre, radius);
    }
};
