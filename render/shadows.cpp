// Flat shadows straight below each actor: its solid shapes drawn again through a matrix that
// flattens world y to 0, unlit, in one dark colour.
#include "render/shadows.h"

#include "common/gl.h"
#include "render/actors.h"
#include "render/meshes.h"

const float gShadowMatrix[16] = {
    1, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, 1, 0,
    0, 0, 0, 1,
};

void drawFlatShadow(NxActor *actor)
{
    // Multiplied after the camera, so the flattening acts in world coordinates.
    glPushMatrix();
    glMultMatrixf(gShadowMatrix);
    glDisable(GL_LIGHTING);
    glColor4f(0.05f, 0.1f, 0.15f, 0.9f);

    NxShape *const *shapes = actor->getShapes();
    for (NxU32 i = actor->getNbShapes(); i-- > 0;) {
        NxShape *shape = shapes[i];
        // Only shapes whose own origin is on or above the ground cast a shadow.
        if (!(shape->getGlobalPosition().y >= 0))
            continue;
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
            // Planes, wheels and triangle meshes cast none.
            break;
        }
    }

    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
    glPopMatrix();
}
