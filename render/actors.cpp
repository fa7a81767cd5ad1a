// The per-frame drawing of every actor in the scene: state colours, the shape dispatch, planes,
// boxes, spheres, capsules, the ground grid and the shared unit primitives.
#include "render/actors.h"

#include <cmath>

#include "common/gl.h"
#include "physics/world.h"
#include "render/meshes.h"
#include "render/shadows.h"

const NxI32 gGridSize = 150;

const float gPlaneQuad[6 * 6] = {
    -1, 0, -1, 0, 1, 0,
    -1, 0, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 0,
    1, 0, -1, 0, 1, 0,
    -1, 0, -1, 0, 1, 0,
};

const float gCubeNormals[6][3] = {
    {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
};

const NxI32 gCubeFaces[6][4] = {
    {0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3},
};

// Angles in steps of 30 degrees to six decimals; cos 330 is kept as 0.866026 throughout.
const float gCylinderSide[26 * 6] = {
    1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0,
    0.866025, 0.5, 1, 0.866025, 0.5, 1, 0.866025, 0.5, 0, 0.866025, 0.5, 0,
    0.5, 0.866025, 1, 0.5, 0.866025, 1, 0.5, 0.866025, 0, 0.5, 0.866025, 0,
    0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0,
    -0.5, 0.866025, 1, -0.5, 0.866025, 1, -0.5, 0.866025, 0, -0.5, 0.866025, 0,
    -0.866025, 0.5, 1, -0.866025, 0.5, 1, -0.866025, 0.5, 0, -0.866025, 0.5, 0,
    -1, 0, 1, -1, 0, 1, -1, 0, 0, -1, 0, 0,
    -0.866025, -0.5, 1, -0.866025, -0.5, 1, -0.866025, -0.5, 0, -0.866025, -0.5, 0,
    -0.5, -0.866025, 1, -0.5, -0.866025, 1, -0.5, -0.866025, 0, -0.5, -0.866025, 0,
    0, -1, 1, 0, -1, 1, 0, -1, 0, 0, -1, 0,
    0.5, -0.866025, 1, 0.5, -0.866025, 1, 0.5, -0.866025, 0, 0.5, -0.866025, 0,
    0.866026, -0.5, 1, 0.866026, -0.5, 1, 0.866026, -0.5, 0, 0.866026, -0.5, 0,
    1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0,
};
const float gCylinderEndCap[36 * 6] = {
    0.866026, -0.5, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0.5, -0.866025, 1, 0, 1, 1,
    0.5, -0.866025, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, -1, 1, 0, 1, 1,
    0, -1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, -0.5, -0.866025, 1, 0, 1, 1,
    -0.5, -0.866025, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, -0.866025, -0.5, 1, 0, 1, 1,
    -0.866025, -0.5, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, -1, 0, 1, 0, 1, 1,
    -1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, -0.866025, 0.5, 1, 0, 1, 1,
    -0.866025, 0.5, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, -0.5, 0.866025, 1, 0, 1, 1,
    -0.5, 0.866025, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1,
    0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0.5, 0.866025, 1, 0, 1, 1,
    0.5, 0.866025, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0.866025, 0.5, 1, 0, 1, 1,
    0.866025, 0.5, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1,
    1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0.866026, -0.5, 1, 0, 1, 1,
};
const float gCylinderBaseCap[36 * 6] = {
    1, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0.866025, 0.5, 0, 0, -1, 0,
    0.866025, 0.5, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0.5, 0.866025, 0, 0, -1, 0,
    0.5, 0.866025, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -1, 0,
    0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, -0.5, 0.866025, 0, 0, -1, 0,
    -0.5, 0.866025, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, -0.866025, 0.5, 0, 0, -1, 0,
    -0.866025, 0.5, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, -1, 0,
    -1, 0, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, -0.866025, -0.5, 0, 0, -1, 0,
    -0.866025, -0.5, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, -0.5, -0.866025, 0, 0, -1, 0,
    -0.5, -0.866025, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0,
    0, -1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0.5, -0.866025, 0, 0, -1, 0,
    0.5, -0.866025, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0.866026, -0.5, 0, 0, -1, 0,
    0.866026, -0.5, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1, 0,
};

namespace {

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

// Draws an interleaved position + normal table.
void drawInterleaved(const float *table, GLenum mode, GLsizei vertexCount)
{
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), table);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), table + 3);
    glDrawArrays(mode, 0, vertexCount);
}

} // namespace

void drawAllActors()
{
    if (gScene == nullptr)
        return;
    NxU32 count = gScene->getNbActors();
    NxActor **actors = gScene->getActors();
    for (NxU32 i = 0; i < count; ++i) {
        NxActor *actor = actors[i];
        glColor3f(1, 1, 1);
        drawActorShapes(actor);
        drawFlatShadow(actor);
        // The grid belongs to the ground: the actor whose first shape is a plane. An actor
        // without shapes has no first shape to ask.
        if (actor->getNbShapes() > 0 && actor->getShapes()[0]->isPlane() != nullptr) {
            glDisable(GL_LIGHTING);
            drawGroundGrid(gGridSize);
            glEnable(GL_LIGHTING);
        }
    }
}

void drawActorShapes(NxActor *actor)
{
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

void multiplyPoseMatrix(const NxVec3 &position, const NxMat33 &orientation)
{
    float m[16];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            m[4 * c + r] = orientation.m[r][c];
        m[4 * c + 3] = 0;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    m[15] = 1;
    glMultMatrixf(m);
}

void drawPlaneShape(NxShape *shape)
{
    NxPlane plane = shape->isPlane()->getPlane();
    NxVec3 n = plane.normal;
    // A plane without a direction has no square to draw.
    if (n.normalize() == 0)
        return;

    // Two tangents completing the normal to a right-handed basis; the branch keeps the
    // square root away from zero.
    NxVec3 t1, t2;
    if (std::fabs(n.z) > 0.70710677f) {
        float a = n.y * n.y + n.z * n.z;
        float k = 1.0f / std::sqrt(a);
        t1.set(0, -n.z * k, n.y * k);
        t2.set(a * k, -n.x * t1.z, n.x * t1.y);
    } else {
        float a = n.x * n.x + n.y * n.y;
        float k = 1.0f / std::sqrt(a);
        t1.set(-n.y * k, n.x * k, 0);
        t2.set(-n.z * t1.y, n.z * t1.x, a * k);
    }
    NxMat33 orientation;
    orientation.setColumn(0, t2);
    orientation.setColumn(1, n);
    orientation.setColumn(2, t1);

    // A 2048-unit square a little below the plane, so that shadows and the grid lying in
    // the plane stay visible on top of it.
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    multiplyPoseMatrix(n * plane.d, orientation);
    glTranslatef(0, -0.1f, 0);
    glScalef(1024, 1, 1024);
    drawPlaneQuad();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

void drawBoxShape(NxShape *shape)
{
    NxMat34 pose = shape->getGlobalPose();
    glPushMatrix();
    multiplyPoseMatrix(pose.t, pose.M);
    NxVec3 h = shape->isBox()->getDimensions();
    glScalef(h.x, h.y, h.z);
    drawUnitCube(2.0f);
    glPopMatrix();
}

void drawSphereShape(NxShape *shape)
{
    NxMat34 pose = shape->getGlobalPose();
    glPushMatrix();
    multiplyPoseMatrix(pose.t, pose.M);
    float r = shape->isSphere()->getRadius();
    glScalef(r, r, r);
    drawUnitSphere();
    glPopMatrix();
}

void drawCapsuleShape(NxShape *shape)
{
    NxMat34 pose = shape->getGlobalPose();
    NxCapsuleShape *capsule = shape->isCapsule();
    float r = capsule->getRadius();
    float h = capsule->getHeight();

    glPushMatrix();
    multiplyPoseMatrix(pose.t, pose.M);

    glPushMatrix();
    glTranslatef(0, h * 0.5f, 0);
    glScalef(r, r, r);
    drawUnitSphere();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0, -h * 0.5f, 0);
    glScalef(r, r, r);
    drawUnitSphere();
    glPopMatrix();

    // The cylinder's Z axis turned onto -Y: its z = 0 end at +h/2, its z = 1 end at -h/2.
    glPushMatrix();
    glTranslatef(0, h * 0.5f, 0);
    glScalef(r, h, r);
    glRotatef(90, 1, 0, 0);
    drawUnitCylinder();
    glPopMatrix();

    glPopMatrix();
}

void drawPlaneQuad()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    drawInterleaved(gPlaneQuad, GL_TRIANGLES, 6);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void drawUnitCube(float edge)
{
    float s = edge / 2;
    float corners[8][3];
    for (int i = 0; i < 8; ++i) {
        corners[i][0] = i < 4 ? -s : s;
        corners[i][1] = (i == 2 || i == 3 || i == 6 || i == 7) ? s : -s;
        corners[i][2] = (i == 1 || i == 2 || i == 5 || i == 6) ? s : -s;
    }
    for (int face = 5; face >= 0; --face) {
        glBegin(GL_QUADS);
        glNormal3fv(gCubeNormals[face]);
        for (int k = 0; k < 4; ++k)
            glVertex3fv(corners[gCubeFaces[face][k]]);
        glEnd();
    }
}

void drawUnitSphere()
{
    // GLUT rebuilds the sphere's vertices on every call; a display list of that same geometry,
    // compiled on first use in the current context, skips the rebuilding.
    static GLuint sphereList = 0;
    if (sphereList == 0) {
        sphereList = glGenLists(1);
        if (sphereList == 0) {
            glutSolidSphere(1.0, 12, 12); // no list names left: draw it directly
            return;
        }
        glNewList(sphereList, GL_COMPILE);
        glutSolidSphere(1.0, 12, 12);
        glEndList();
    }
    glCallList(sphereList);
}

void drawUnitCylinder()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    drawInterleaved(gCylinderSide, GL_TRIANGLE_STRIP, 26);
    drawInterleaved(gCylinderEndCap, GL_TRIANGLES, 36);
    drawInterleaved(gCylinderBaseCap, GL_TRIANGLES, 36);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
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
