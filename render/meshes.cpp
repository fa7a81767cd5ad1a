// Convex and triangle-mesh shapes drawn as flat-shaded triangles through two shared scratch
// arrays, and wheels drawn as short cylinders.
#include "render/meshes.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>

#include "common/gl.h"
#include "render/primitives.h"

namespace {

// Expanded triangles, three vertices each: positions and the repeated face normal. Shared by
// every mesh and kept for the life of the program; they only grow, so once the largest mesh
// has been drawn no frame allocates.
float *gTriangleVertexBuffer = nullptr;
float *gTriangleNormalBuffer = nullptr;
NxI32 gTriangleBufferCapacity = 0; ///< vertices each array holds

// Triangle count of the last mesh refused for lack of memory, so that a mesh drawn every frame
// reports it once.
int gLastFailedCount = 0;

// Makes room for vertexCount vertices. The new pair is allocated before the old pair is freed,
// so when memory runs out the old arrays and their capacity stay as they were.
bool reserveTriangleBuffers(int vertexCount)
{
    if (gTriangleBufferCapacity >= vertexCount)
        return true;
    std::size_t floats = std::size_t(vertexCount) * 3;
    float *vertices = new (std::nothrow) float[floats];
    float *normals = vertices ? new (std::nothrow) float[floats] : nullptr;
    if (normals == nullptr) {
        delete[] vertices;
        return false;
    }
    delete[] gTriangleVertexBuffer;
    delete[] gTriangleNormalBuffer;
    gTriangleVertexBuffer = vertices;
    gTriangleNormalBuffer = normals;
    gTriangleBufferCapacity = vertexCount;
    return true;
}

} // namespace

void drawConvexShape(NxShape *shape)
{
    NxConvexMeshDesc desc;
    if (!shape->isConvexMesh()->getConvexMesh().saveToDesc(desc))
        return;
    NxMat34 pose = shape->getGlobalPose();
    glPushMatrix();
    multiplyPoseMatrix(pose.t, pose.M);
    drawFlatTriangles(int(desc.numTriangles), static_cast<const NxU32 *>(desc.triangles),
                      static_cast<const float *>(desc.points));
    glPopMatrix();
}

void drawTriangleMeshShape(NxShape *shape)
{
    if (shape->userData == nullptr)
        return;
    NxMat34 pose = shape->getGlobalPose();
    NxTriangleMeshDesc desc = *static_cast<const NxTriangleMeshDesc *>(shape->userData);

    glPushMatrix();
    multiplyPoseMatrix(pose.t, pose.M);
    // A height field is lit by the ambient light alone: GL_LIGHT1 keeps its black defaults.
    bool heightField = desc.heightFieldVerticalAxis != NX_NOT_HEIGHTFIELD;
    if (heightField) {
        glDisable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
    }
    drawFlatTriangles(int(desc.numTriangles), static_cast<const NxU32 *>(desc.triangles),
                      static_cast<const float *>(desc.points));
    if (heightField) {
        glDisable(GL_LIGHT1);
        glEnable(GL_LIGHT0);
    }
    glPopMatrix();
}

void drawWheelShape(NxShape *shape)
{
    NxWheelShape *wheel = shape->isWheel();
    if (wheel == nullptr)
        return;
    glPushMatrix();
    float pose[16];
    shape->getGlobalPose().getColumnMajor44(pose);
    float r = wheel->getRadius();
    float steer = wheel->getSteerAngle(); // radians

    // A cylinder as wide as its radius along the wheel's local X, centred on the pose; it
    // steers about the end of its axle at x = -r/2.
    glMultMatrixf(pose);
    glTranslatef(-r / 2, 0, 0);
    glRotatef(90, 0, 1, 0);
    glRotatef(steer * 57.29578f, 0, 1, 0);
    glScalef(r, r, r);
    drawUnitCylinder();
    glPopMatrix();
}

void drawFlatTriangles(int count, const NxU32 *indices, const float *points)
{
    if (count <= 0)
        return;
    // Each triangle takes 9 floats per array; past INT_MAX / 9 the sizes leave int range.
    int vertexCount = count <= INT_MAX / 9 ? count * 3 : 0;
    if (vertexCount == 0 || !reserveTriangleBuffers(vertexCount)) {
        if (gLastFailedCount != count) {
            std::fprintf(stderr, "drawFlatTriangles: no memory for %d triangles, mesh not drawn\n",
                         count);
            gLastFailedCount = count;
        }
        return;
    }

    float *v = gTriangleVertexBuffer;
    float *n = gTriangleNormalBuffer;
    for (int t = 0; t < count; ++t) {
        const float *p0 = points + 3 * std::size_t(indices[3 * t]);
        const float *p1 = points + 3 * std::size_t(indices[3 * t + 1]);
        const float *p2 = points + 3 * std::size_t(indices[3 * t + 2]);
        for (const float *p : {p0, p1, p2}) {
            *v++ = p[0];
            *v++ = p[1];
            *v++ = p[2];
        }
        NxVec3 a(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]);
        NxVec3 b(p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]);
        NxVec3 normal = a.cross(b);
        normal.normalize(); // a degenerate triangle keeps the zero normal
        for (int k = 0; k < 3; ++k) {
            *n++ = normal.x;
            *n++ = normal.y;
            *n++ = normal.z;
        }
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, gTriangleVertexBuffer);
    glNormalPointer(GL_FLOAT, 0, gTriangleNormalBuffer);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}
