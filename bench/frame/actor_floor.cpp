// Vertex buffers (GL 1.5) are declared only with the extension prototypes asked for.
#define GL_GLEXT_PROTOTYPES
#include "bench/frame/actor_floor.h"

#include <utility>

#include "physics/scene.h"
#include "render/actors.h"
#include "render/occlusion.h"
#include "render/primitives.h"
#include "render/shadows.h"
#include "render/view_volume.h"

namespace {

// The pass's lit colours of the motion states and its unlit ground, grid and shadow colours.
const float STATIC_COLOUR[3] = {0.2f, 0.2f, 0.2f};
const float SLEEPING_COLOUR[3] = {0.5f, 0.5f, 0.5f};
const float AWAKE_COLOUR[3] = {0.43f, 0.5f, 0.56f};
const float GROUND_COLOUR[3] = {0.1f, 0.2f, 0.3f};
const float SHADOW_COLOUR[4] = {0.05f, 0.1f, 0.15f, 0.9f};
// Half the side of the ground square that drawGround draws around the origin, so the square is
// 2048 units across.
const float SQUARE_HALF_SIDE = 1024; // world units

// Colour of a shape by its actor's state at the moment of the call. Kinematic bodies count as
// static, and the body flag is read only for dynamic actors. The pointer refers to a constant in
// this namespace, so a Box can keep it.
const float *stateColour(NxActor *actor)
{
    if (!actor->isDynamic() || actor->readBodyFlag(NX_BF_KINEMATIC))
        return STATIC_COLOUR;
    return actor->isSleeping() ? SLEEPING_COLOUR : AWAKE_COLOUR;
}

// Leaves the bottom rows of the viewport out with the scissor test while it lives, as the pass
// leaves out the rows that the fortress hides.
class BottomRows {
public:
    // With rows at zero or below, nothing is touched and the destructor does nothing either.
    explicit BottomRows(int rows)
    {
        if (rows <= 0)
            return;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Only the lower edge of this rectangle cuts; the other three lie well outside the
        // viewport. For a viewport of 1024 x 768 at (0, 0) and 100 rows it is (-1024, 100, 3072,
        // 1536).
        glScissor(viewport[0] - viewport[2], viewport[1] + rows, 3 * viewport[2], 2 * viewport[3]);
        glEnable(GL_SCISSOR_TEST);
        active_ = true;
    }
    ~BottomRows()
    {
        // The test is switched off, not put back to an earlier state. It has to be off when an
        // object is made, and two active objects must not overlap, or the end of one would lift
        // the other's limit.
        if (active_)
            glDisable(GL_SCISSOR_TEST);
    }
    BottomRows(const BottomRows &) = delete;
    BottomRows &operator=(const BottomRows &) = delete;

private:
    bool active_ = false;
};

// Fills a buffer with the vector's data and leaves the target unbound, because while a buffer is
// bound GL reads array pointers as offsets into it. An empty vector gives a buffer of size zero.
template <typename T>
void upload(GLuint buffer, GLenum target, const std::vector<T> &data)
{
    glBindBuffer(target, buffer);
    glBufferData(target, GLsizeiptr(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(target, 0);
}

// The unit sphere's triangles exactly as GL draws drawUnitSphere, read back through feedback
// mode: distinct corners and a triple of indices per triangle, wound counter-clockwise seen from
// outside. False with the reason in error when the feedback is not triangles.
struct UnitSphereTriangles {
    std::vector<float> corners; ///< x, y, z of each distinct corner; its normal is the same
    std::vector<GLuint> indices;
};

bool readUnitSphereTriangles(UnitSphereTriangles &sphere, std::string &error)
{
    // An orthographic view twice the sphere's size onto a 4 x 4 viewport: window x and y are
    // the sphere's own plus 2, window depth (2 - z) / 4; nothing is clipped or culled.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Culling has to be off during the read, since culled triangles give no feedback and the far
    // half of the sphere would be lost.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, 4, 4);
    glDisable(GL_CULL_FACE);
    // A triangle takes 11 values: the token, the corner count and three corners of x, y, z. The
    // 65,536 values therefore hold 5,957 triangles. If they run out, glRenderMode returns a
    // negative number, which the test of values below turns into an error.
    std::vector<GLfloat> feedback(1 << 16);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    drawUnitSphere();
    const GLint values = glRenderMode(GL_RENDER);
    if (culling)
        glEnable(GL_CULL_FACE);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The model-view matrix is still the current mode here, so it is popped first, then the
    // projection. The function ends in model-view mode with the caller's camera back in place,
    // which build relies on when it asks for the view volume.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    sphere = UnitSphereTriangles();
    if (values <= 0) {
        error = "the unit sphere gave no feedback";
        return false;
    }
    for (GLint i = 0; i < values;) {
        // The length is tested before feedback[i + 1] is read, so a record cut short ends in the
        // error and not in a read past the values returned.
        if (GLint(feedback[i]) != GL_POLYGON_TOKEN || i + 11 > values || GLint(feedback[i + 1]) != 3) {
            error = "the unit sphere's feedback is not triangles";
            return false;
        }
        i += 2;
        NxVec3 corner[3];
        for (NxVec3 &c : corner) {
            // Undoes the view's mapping: window (3, 2) at depth 0.5 is the corner (1, 0, 0), and a
            // depth of 0.25 gives z = 1.
            c = NxVec3(feedback[i] - 2, feedback[i + 1] - 2, 2 - 4 * feedback[i + 2]);
            i += 3;
        }
        // Triangles that a strip turns come back in the order they were sent; culling keeps
        // those facing the eye counter-clockwise, so they are wound that way here.
        const NxVec3 normal = (corner[1] - corner[0]).cross(corner[2] - corner[0]);
        // The sphere is centred on the origin, so the sum of the corners points outward. For (1,
        // 0, 0), (0, 0, 1), (0, 1, 0) the normal is (-1, -1, -1) and the product -3: clockwise
        // from outside, so two corners are swapped.
        if (normal.dot(corner[0] + corner[1] + corner[2]) < 0)
            std::swap(corner[1], corner[2]);
        // Corners are shared only when all three floats are equal; one that differs in its last
        // bit merely becomes another vertex. The data pointer is fetched anew for each corner
        // because an insertion may move the vector.
        for (const NxVec3 &c : corner) {
            GLuint index = 0;
            const GLuint count = GLuint(sphere.corners.size() / 3);
            const float *known = sphere.corners.data();
            while (index < count &&
                   !(known[3 * index] == c.x && known[3 * index + 1] == c.y && known[3 * index + 2] == c.z))
                ++index;
            if (index == count)
                sphere.corners.insert(sphere.corners.end(), {c.x, c.y, c.z});
            sphere.indices.push_back(index);
        }
    }
    return true;
}

} // namespace

// Call it once per object: boxes_ and the counts are added to, never cleared, and buffers_ is
// overwritten. Poses, colours and visibility are fixed here, so later movement, sleep or a turned
// camera does not reach draw.
bool ActorFloor::build(std::string &error)
{
    UnitSphereTriangles unit;
    if (!readUnitSphereTriangles(unit, error))
        return false;
    const GLuint unitCorners = GLuint(unit.corners.size() / 3);

    NxActor **actors = gScene->getActors();
    const NxU32 actorCount = gScene->getNbActors();
    // What the pass skips, decided with its own tests from the same matrices; nothing when it
    // draws everything.
    PassVisibility visibility;
    if (gCullActors) {
        visibility.view = currentViewVolume();
        visibility.occluders = currentOccluders(actors, actorCount, visibility.view);
    }
    std::vector<float> positions, normals, colours, shadowPositions, grid;
    std::vector<GLuint> indices, shadowIndices;
    for (NxU32 a = 0; a < actorCount; ++a) {
        NxActor *actor = actors[a];
        NxShape *const *shapes = actor->getShapes();
        // Goes from the last shape to the first, and not at all for an actor without shapes. With
        // three shapes s is 2, 1, 0, so a ground plane, which must be shape 0, comes last.
        for (NxU32 s = actor->getNbShapes(); s-- > 0;) {
            NxShape *shape = shapes[s];
            if (shape->getType() == NX_SHAPE_PLANE) {
                NxVec3 normal;
                float offset;
                // drawGround always draws its square level at -PLANE_SQUARE_DROP, so only a plane
                // that gives exactly this square is accepted. Normal and offset are compared only
                // after planeSquare has succeeded.
                if (s != 0 || !planeSquare(shape, normal, offset) || normal.y != 1 ||
                    offset != -PLANE_SQUARE_DROP) {
                    error = "a plane other than the ground y = 0 as its actor's first shape";
                    return false;
                }
                ground_ = true;
                // The square and the grid lie at different heights, so the number of hidden rows
                // is worked out for each.
                squareRows_ = hiddenBottomRows(visibility.occluders, normal, offset);
                gridRows_ = hiddenBottomRows(visibility.occluders, normal, 0);
                continue;
            }
            if (shape->getType() != NX_SHAPE_SPHERE && shape->getType() != NX_SHAPE_BOX) {
                error = "a shape other than a plane, a box or a sphere";
                return false;
            }
            NxVec3 centre;
            float reach;
            if (!drawnBounds(shape, centre, reach)) {
                error = "a shape without finite bounds";
                return false;
            }
            const bool shown = !visibility.cannotShow(centre, reach);
            // The shadow is judged apart from its shape, by the same reach around the centre
            // dropped to y = 0: either may be in view without the other. A shape whose position is
            // below the ground has none.
            const bool shadow = shape->getGlobalPosition().y >= 0 &&
                                !visibility.cannotShow(NxVec3(centre.x, 0, centre.z), reach);
            const NxMat34 pose = shape->getGlobalPose();
            if (shape->getType() == NX_SHAPE_BOX) {
                Box box;
                pose.getColumnMajor44(box.pose);
                const NxVec3 h = shape->isBox()->getDimensions();
                box.halfExtents[0] = h.x;
                box.halfExtents[1] = h.y;
                box.halfExtents[2] = h.z;
                box.colour = stateColour(actor);
                box.shown = shown;
                box.shadow = shadow;
                boxes_.push_back(box);
                continue;
            }
            // The unit sphere scaled by its radius: GL scales normals by the inverse of the
            // scale and the pass does not normalise them, so they are 1 / r long.
            const float r = shape->isSphere()->getRadius();
            const float *colour = stateColour(actor);
            if (shown) {
                // The sphere's indices start at 0, so they are shifted by the vertices already
                // stored: with 100 corners per sphere, the third sphere's begin at 200.
                const GLuint base = GLuint(positions.size() / 3);
                for (GLuint c = 0; c < unitCorners; ++c) {
                    const NxVec3 u(unit.corners[3 * c], unit.corners[3 * c + 1], unit.corners[3 * c + 2]);
                    // Only the rotation M acts on the normal. With radius 2 and an unturned pose
                    // at (5, 2, 0), the corner (0, 1, 0) becomes the position (5, 4, 0) and the
                    // normal (0, 0.5, 0).
                    const NxVec3 p = pose * (u * r), n = pose.M * (u / r);
                    positions.insert(positions.end(), {p.x, p.y, p.z});
                    normals.insert(normals.end(), {n.x, n.y, n.z});
                    colours.insert(colours.end(), {colour[0], colour[1], colour[2]});
                }
                for (GLuint i : unit.indices)
                    indices.push_back(base + i);
                ++sphereCount_;
            }
            if (shadow) {
                const GLuint base = GLuint(shadowPositions.size() / 3);
                for (GLuint c = 0; c < unitCorners; ++c) {
                    const NxVec3 u(unit.corners[3 * c], unit.corners[3 * c + 1], unit.corners[3 * c + 2]);
                    const NxVec3 p = pose * (u * r);
                    // Dropping y flattens the sphere straight down onto the ground. Shadows are
                    // unlit and of one colour, so they store neither normals nor colours.
                    shadowPositions.insert(shadowPositions.end(), {p.x, 0, p.z});
                }
                for (GLuint i : unit.indices)
                    shadowIndices.push_back(base + i);
                ++shadowCount_;
            }
        }
    }
    // The grid's lines in the order drawGroundGrid sends them.
    const float n = float(gGridSize);
    // Each step adds two lines, one along z and one along x, so a gGridSize of 10 gives 21 steps
    // and 84 vertices.
    for (int i = -gGridSize; i <= gGridSize; ++i) {
        const float f = float(i);
        grid.insert(grid.end(), {f, 0, -n, f, 0, n, -n, 0, f, n, 0, f});
    }
    sphereIndexCount_ = GLsizei(indices.size());
    shadowIndexCount_ = GLsizei(shadowIndices.size());
    gridVertexCount_ = GLsizei(grid.size() / 3);

    // Every failing return lies above this line, so a failed build leaves buffers_ at zero and the
    // destructor has nothing to delete.
    glGenBuffers(BUFFERS, buffers_);
    upload(buffers_[POSITIONS], GL_ARRAY_BUFFER, positions);
    upload(buffers_[NORMALS], GL_ARRAY_BUFFER, normals);
    upload(buffers_[COLOURS], GL_ARRAY_BUFFER, colours);
    upload(buffers_[INDICES], GL_ELEMENT_ARRAY_BUFFER, indices);
    upload(buffers_[SHADOW_POSITIONS], GL_ARRAY_BUFFER, shadowPositions);
    upload(buffers_[SHADOW_INDICES], GL_ELEMENT_ARRAY_BUFFER, shadowIndices);
    upload(buffers_[GRID], GL_ARRAY_BUFFER, grid);
    return true;
}

ActorFloor::~ActorFloor()
{
    if (buffers_[0] != 0)
        glDeleteBuffers(BUFFERS, buffers_);
}

void ActorFloor::drawGround() const
{
    if (!ground_)
        return;
    glDisable(GL_LIGHTING);
    {
        // The inner block ends this limit before the grid sets its own. The corners below run
        // counter-clockwise seen from above, so back-face culling keeps the square.
        BottomRows leftOut(squareRows_);
        const float s = SQUARE_HALF_SIDE, y = -PLANE_SQUARE_DROP;
        glColor3fv(GROUND_COLOUR);
        glBegin(GL_QUADS);
        glVertex3f(-s, y, -s);
        glVertex3f(-s, y, s);
        glVertex3f(s, y, s);
        glVertex3f(s, y, -s);
        glEnd();
    }
    {
        BottomRows leftOut(gridRows_);
        glColor3f(0, 0, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[GRID]);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_LINES, 0, gridVertexCount_);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glEnable(GL_LIGHTING);
}

void ActorFloor::drawBoxes() const
{
    for (const Box &box : boxes_) {
        if (box.shown) {
            glColor3fv(box.colour);
            glPushMatrix();
            glMultMatrixf(box.pose);
            glScalef(box.halfExtents[0], box.halfExtents[1], box.halfExtents[2]);
            drawUnitCube(2.0f);
            glPopMatrix();
        }
        if (!box.shadow)
            continue;
        glDisable(GL_LIGHTING);
        glColor4fv(SHADOW_COLOUR);
        glPushMatrix();
        // The last matrix acts first on a corner: scale, then the box's pose, then the flattening
        // in world space, then the camera. Another order would flatten the box in its own axes.
        glMultMatrixf(gShadowMatrix);
        glMultMatrixf(box.pose);
        glScalef(box.halfExtents[0], box.halfExtents[1], box.halfExtents[2]);
        drawUnitCube(2.0f);
        glPopMatrix();
        glEnable(GL_LIGHTING);
    }
}

void ActorFloor::draw() const
{
    drawGround();
    drawBoxes();

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[POSITIONS]);
    // The pointer call records the buffer bound at that moment, so binding the next buffer does
    // not disturb it; nullptr means offset 0.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[NORMALS]);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[COLOURS]);
    glColorPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[INDICES]);
    glDrawElements(GL_TRIANGLES, sphereIndexCount_, GL_UNSIGNED_INT, nullptr);
    // These arrays belong to the sphere vertices. Left on, the colours would override the shadow
    // colour and shadow indices would pick unrelated entries.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);

    glDisable(GL_LIGHTING);
    // Has to follow the sphere call, since drawing with a colour array leaves the current colour
    // undefined.
    glColor4fv(SHADOW_COLOUR);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[SHADOW_POSITIONS]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[SHADOW_INDICES]);
    glDrawElements(GL_TRIANGLES, shadowIndexCount_, GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_LIGHTING);
}
