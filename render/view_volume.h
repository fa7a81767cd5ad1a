// What the window can show: the six planes of the current projection and camera, and the
// bounding spheres of shapes as they are drawn, so that drawing can skip what lies outside.
#pragma once

#include "physics/nx/NxPhysics.h"

// The volume that OpenGL clips to, in the frame the model-view matrix maps from (the world,
// when read right after the camera transform).
struct ViewVolume {
    // Each plane (a, b, c, d) keeps a x + b y + c z + d >= 0 inside, with (a, b, c) of unit
    // length so that the value is a distance in world units. A plane that the matrices leave
    // without a direction is stored as all zeros and excludes nothing.
    float planes[6][4] = {};

    // True when every point within radius (world units) of centre lies outside one plane, so
    // that nothing drawn inside that sphere can reach a pixel.
    bool excludes(const NxVec3 &centre, float radius) const;
};

// The view volume of the current GL_PROJECTION and GL_MODELVIEW matrices.
ViewVolume currentViewVolume();

// A sphere holding everything that drawShapeByType draws for the shape, in world units. False
// for kinds whose extent is not known without walking their vertices (planes, convex and
// triangle meshes, height fields), and for poses that are not finite: those are always drawn.
bool drawnBounds(NxShape *shape, NxVec3 &centre, float &radius);

// What a pass that skips shapes outside the view volume owes the GL state. A box is drawn with
// immediate-mode normals and leaves the normal of its last face as GL's current normal; every
// other shape draws from vertex arrays (the sphere's display list holds GLUT's arrays), after
// which GL leaves the current normal undefined and Mesa leaves it as it was. A model drawn
// after the pass without normals of its own is lit with that normal.
struct SkippedDrawing {
    bool boxNormalOwed = false; ///< a box was skipped after the last box drawn

    void drawn(NxShape *shape);
    void skipped(NxShape *shape);
    // Sets the normal that the skipped box would have left, if one is owed.
    void settle();
};
