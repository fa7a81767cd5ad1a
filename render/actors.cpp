// The per-frame drawing of every actor in the scene: state colours, the shape dispatch, the
// view-volume test that skips what cannot show, and the ground grid.
#include "render/actors.h"

#include "common/gl.h"
#include "physics/scene.h"
#include "render/meshes.h"
#include "render/occlusion.h"
#include "render/primitives.h"
#include "render/shadows.h"

const NxI32 gGridSize = 150;
bool gCullActors = true;
bool gDrawModelShapes = false;

namespace {

// The userData of an actor drawn by its model: an address nothing else hands out.
char gDrawnByModelMark;

bool shapesLeftOut(const NxActor *actor)
{
    return !gDrawModelShapes && isDrawnByModel(actor);
}

// Lit material colours of the motion states (GL_COLOR_MATERIAL takes them from glColor).
const float STATIC_COLOUR[3] = {0.2f, 0.2f, 0.2f};
const float KINEMATIC_COLOUR[3] = {0.2f, 0.2f, 0.2f};
const float SLEEPING_COLOUR[3] = {0.5f, 0.5f, 0.5f};
const float AWAKE_COLOUR[3] = {0.43f, 0.5f, 0.56f};

const float *stateColour(NxActor *actor)
{
    if (!actor->isDynamic())
        return STATIC_COLOUR;
    if (actor->readBodyFlag(NX_BF_KINEMATIC))
        return KINEMATIC_COLOUR;
    if (actor->isSleeping())
        return SLEEPING_COLOUR;
    return AWAKE_COLOUR;
}

// The grid belongs to the ground: the actor whose first shape is a plane. An actor without
// shapes has no first shape to ask.
bool carriesGround(NxActor *actor)
{
    return actor->getNbShapes() > 0 && actor->getShapes()[0]->isPlane() != nullptr;
}

void drawGroundOf(NxActor *actor)
{
    if (carriesGround(actor)) {
        glDisable(GL_LIGHTING);
        drawGroundGrid(gGridSize);
        glEnable(GL_LIGHTING);
    }
}

// Keeps the drawing done in its lifetime out of the bottom rows of the viewport, with the
// scissor test, unless the caller has the test on for its own ends.
class BottomRowsLeftOut {
public:
    explicit BottomRowsLeftOut(int rows)
    {
        if (rows <= 0 || glIsEnabled(GL_SCISSOR_TEST))
            return;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, saved_);
        // Wide and tall beyond the viewport, so that only the rows are cut.
        glScissor(viewport[0] - viewport[2], viewport[1] + rows, 3 * viewport[2], 2 * viewport[3]);
        glEnable(GL_SCISSOR_TEST);
        active_ = true;
    }
    ~BottomRowsLeftOut()
    {
        if (!active_)
            return;
        glDisable(GL_SCISSOR_TEST);
        glScissor(saved_[0], saved_[1], saved_[2], saved_[3]);
    }
    BottomRowsLeftOut(const BottomRowsLeftOut &) = delete;
    BottomRowsLeftOut &operator=(const BottomRowsLeftOut &) = delete;

private:
    bool active_ = false;
    GLint saved_[4] = {0, 0, 0, 0};
};

// The bottom rows in which a box hides all of a plane shape's square.
int hiddenRowsOfSquare(NxShape *shape, const PassVisibility &visibility)
{
    NxVec3 normal;
    float offset;
    if (!planeSquare(shape, normal, offset))
        return 0;
    return hiddenBottomRows(visibility.occluders, normal, offset);
}

// drawGroundOf without the bottom rows in which a box hides all of the grid's plane, y = 0.
void drawVisibleGroundOf(NxActor *actor, const PassVisibility &visibility)
{
    if (!carriesGround(actor))
        return;
    BottomRowsLeftOut leftOut(hiddenBottomRows(visibility.occluders, NxVec3(0, 1, 0), 0));
    drawGroundOf(actor);
}

// drawActorShapes without the shapes that lie wholly outside the view volume or wholly behind
// a static box or a large sphere.
void drawVisibleShapes(NxActor *actor, const PassVisibility &visibility, SkippedDrawing &skipped)
{
    NxShape *const *shapes = actor->getShapes();
    for (NxU32 i = actor->getNbShapes(); i-- > 0;) {
        NxShape *shape = shapes[i];
        if (shapesLeftOut(actor)) {
            skipped.skipped(shape);
            continue;
        }
        NxVec3 centre;
        float radius;
        if (drawnBounds(shape, centre, radius) && visibility.cannotShow(centre, radius)) {
            skipped.skipped(shape);
            continue;
        }
        const float *colour = stateColour(actor);
        glColor3f(colour[0], colour[1], colour[2]);
        bool plane = shape->getType() == NX_SHAPE_PLANE;
        BottomRowsLeftOut leftOut(plane ? hiddenRowsOfSquare(shape, visibility) : 0);
        drawShapeByType(shape);
        skipped.drawn(shape);
    }
}

// The pass with skipping. Nothing outside the volume reaches a pixel anyway, and what a box or
// a sphere hides loses to its nearer depth wherever it would land (so do the ground's square
// and grid in the rows that a box covers), so only the state that drawing leaves behind needs
// care: the colour (white after a shadow, black after the grid) and the normal of the last box,
// which a model drawn later without normals of its own would be lit with.
void drawVisibleActors(NxActor **actors, NxU32 count)
{
    PassVisibility visibility;
    visibility.view = currentViewVolume();
    visibility.occluders = currentOccluders(actors, count, visibility.view);
    SkippedDrawing skipped;
    for (NxU32 i = 0; i < count; ++i) {
        NxActor *actor = actors[i];
        glColor3f(1, 1, 1);
        drawVisibleShapes(actor, visibility, skipped);
        drawFlatShadow(actor, visibility, skipped);
        drawVisibleGroundOf(actor, visibility);
    }
    if (count == 0)
        return;
    skipped.settle();
    if (carriesGround(actors[count - 1]))
        glColor3f(0, 0, 0);
    else
        glColor4f(1, 1, 1, 1);
}

} // namespace

void drawAllActors()
{
    if (gScene == nullptr)
        return;
    NxU32 count = gScene->getNbActors();
    NxActor **actors = gScene->getActors();
    if (gCullActors) {
        drawVisibleActors(actors, count);
        return;
    }
    for (NxU32 i = 0; i < count; ++i) {
        NxActor *actor = actors[i];
        glColor3f(1, 1, 1);
        drawActorShapes(actor);
        drawFlatShadow(actor);
        drawGroundOf(actor);
    }
}

void drawActorShapes(NxActor *actor)
{
    if (shapesLeftOut(actor))
        return;
    NxShape *const *shapes = actor->getShapes();
    NxU32 count = actor->getNbShapes();
    for (NxU32 i = count; i-- > 0;) {
        const float *colour = stateColour(actor);
        glColor3f(colour[0], colour[1], colour[2]);
        drawShapeByType(shapes[i]);
    }
}

void drawShapeByType(NxShape *shape)
{
    switch (shape->getType()) {
    case NX_SHAPE_PLANE:
        drawPlaneShape(shape);
        break;
    case NX_SHAPE_SPHERE:
        drawSphereShape(shape);
        break;
    case NX_SHAPE_BOX:
        drawBoxShape(shape);
        break;
    case NX_SHAPE_CAPSULE:
        drawCapsuleShape(shape);
        break;
    case NX_SHAPE_WHEEL:
        drawWheelShape(shape);
        break;
    case NX_SHAPE_CONVEX:
        drawConvexShape(shape);
        break;
    case NX_SHAPE_MESH:
        drawTriangleMeshShape(shape);
        break;
    default:
        // Height fields and the rest have no drawing.
        break;
    }
}

void drawGroundGrid(int halfExtent)
{
    float n = float(halfExtent);
    glBegin(GL_LINES);
    glColor3f(0, 0, 0);
    for (int i = -halfExtent; i <= halfExtent; ++i) {
        float f = float(i);
        glVertex3f(f, 0, -n);
        glVertex3f(f, 0, n);
        glVertex3f(-n, 0, f);
        glVertex3f(n, 0, f);
    }
    glEnd();
}

void markDrawnByModel(NxActor *actor)
{
    actor->userData = &gDrawnByModelMark;
}

bool isDrawnByModel(const NxActor *actor)
{
    return actor->userData == &gDrawnByModelMark;
}
