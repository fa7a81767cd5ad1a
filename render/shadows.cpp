// Flat shadows straight below each actor: its solid shapes drawn again through a matrix that
// flattens world y to 0, unlit, in one dark colour.
#include "render/shadows.h"

#include "common/gl.h"
#include "render/meshes.h"
#include "render/primitives.h"

const float gShadowMatrix[16] = {
    1, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, 1, 0,
    0, 0, 0, 1,
};

namespace {

// Planes, wheels and triangle meshes cast none; neither does a shape whose own origin lies
// below the ground.
bool castsShadow(NxShape *shape)
{
    switch (shape->getType()) {
    case NX_SHAPE_SPHERE:
    case NX_SHAPE_BOX:
    case NX_SHAPE_CAPSULE:
    case NX_SHAPE_CONVEX:
        return shape->getGlobalPosition().y >= 0;
    default:
        return false;
    }
}

void drawSolidShape(NxShape *shape)
{
    switch (shape->getType()) {
    case NX_SHAPE_SPHERE:
        drawSphereShape(shape);
        break;
    case NX_SHAPE_BOX:
        drawBoxShape(shape);
        break;
    case NX_SHAPE_CAPSULE:
        drawCapsuleShape(shape);
        break;
    case NX_SHAPE_CONVEX:
        drawConvexShape(shape);
        break;
    default:
        break;
    }
}

void beginShadow()
{
    // Multiplied after the camera, so the flattening acts in world coordinates.
    glPushMatrix();
    glMultMatrixf(gShadowMatrix);
    glDisable(GL_LIGHTING);
    glColor4f(0.05f, 0.1f, 0.15f, 0.9f);
}

void endShadow()
{
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

} // namespace

void drawFlatShadow(NxActor *actor)
{
    beginShadow();
    NxShape *const *shapes = actor->getShapes();
    for (NxU32 i = actor->getNbShapes(); i-- > 0;)
        if (castsShadow(shapes[i]))
            drawSolidShape(shapes[i]);
    endShadow();
}

void drawFlatShadow(NxActor *actor, const PassVisibility &visibility, SkippedDrawing &skipped)
{
    bool begun = false;
    NxShape *const *shapes = actor->getShapes();
    for (NxU32 i = actor->getNbShapes(); i-- > 0;) {
        NxShape *shape = shapes[i];
        if (!castsShadow(shape))
            continue;
        // A shadow lies within the body's bounding sphere flattened onto the ground.
        NxVec3 centre;
        float radius;
        if (drawnBounds(shape, centre, radius) &&
            visibility.cannotShow(NxVec3(centre.x, 0, centre.z), radius)) {
            skipped.skipped(shape);
            continue;
        }
        if (!begun) {
            beginShadow();
            begun = true;
        }
        drawSolidShape(shape);
        skipped.drawn(shape);
    }
    if (begun)
        endShadow();
}
