// The unit primitives and the plane, box, sphere and capsule shapes built from them. Sizes come
// from glScalef on shared constant geometry, so every shape of a kind draws the same vertices.
#include "render/primitives.h"

#include <cmath>
#include <vector>

#include "common/gl.h"

const float PLANE_SQUARE_DROP = 0.1f;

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

// Draws an interleaved position + normal table.
void drawInterleaved(const float *table, GLenum mode, GLsizei vertexCount)
{
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), table);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), table + 3);
    glDrawArrays(mode, 0, vertexCount);
}

} // namespace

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

bool planeSquare(NxShape *shape, NxVec3 &normal, float &offset)
{
    NxPlane plane = shape->isPlane()->getPlane();
    normal = plane.normal;
    if (normal.normalize() == 0)
        return false;
    offset = plane.d - PLANE_SQUARE_DROP;
    return true;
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
    glTranslatef(0, -PLANE_SQUARE_DROP, 0);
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
    // GLUT rebuilds the sphere's vertices on every call; a display list of that same geometry
    // skips the rebuilding. A list belongs to the GL context it was compiled in, and each GLUT
    // window has a context of its own, so the list is kept per window. GLUT never reuses a
    // window number, so a window made again gets a new list too.
    struct WindowList {
        int window;
        GLuint list;
    };
    static std::vector<WindowList> lists;
    static WindowList last = {0, 0};

    int window = glutGetWindow();
    if (window != last.window || last.list == 0) {
        last = {window, 0};
        for (const WindowList &entry : lists)
            if (entry.window == window)
                last = entry;
    }
    if (last.list == 0) {
        GLuint list = glGenLists(1);
        if (list == 0) {
            glutSolidSphere(1.0, 12, 12); // no list names left: draw it directly
            return;
        }
        glNewList(list, GL_COMPILE);
        glutSolidSphere(1.0, 12, 12);
        glEndList();
        last = {window, list};
        lists.push_back(last);
    }
    glCallList(last.list);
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

