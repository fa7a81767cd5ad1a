// The regions that static boxes and large spheres hide from the eye, built once a frame from
// the GL matrices and state, and the test that a shape lies wholly inside one of them.
#include "render/occlusion.h"

#include <algorithm>
#include <cmath>

#include "common/gl.h"

namespace {

// Float geometry wanders by millionths of its size and the unit sphere's vertices lie a hair
// past radius 1; the same slack as the view-volume test (world units, a fraction of the radius).
const float ABSOLUTE_SLACK = 0.01f;
const float RELATIVE_SLACK = 0.001f;

// A shape must clear the outline planes by this fraction of its distance from the eye: a
// thousandth of a radian, most of a pixel at the game's window size and hundreds of times the
// shift of an edge that the renderer's sub-pixel snapping (1/256 pixel) and rounding can cause.
const float ANGULAR_SLACK = 0.001f;

// Steps of the depth buffer that must lie between the box and a shape behind it, far above the
// rounding of depth interpolated across a triangle.
const double DEPTH_STEPS = 16;

// The faces of the unit sphere as drawn (12 slices of 30 degrees, 12 stacks of 15 degrees) lie
// at least 0.9582 from its centre (cos 15 x cos 7.5 and a little more), so the drawn sphere
// encloses the ball of this fraction of its radius.
const float ENCLOSED_FRACTION = 0.957f;

// The eye, in world units, and what the projection asks of a shape that is to hide something.
struct Camera {
    NxVec3 eye;
    double nearReach = 0;  ///< farthest point of the near clipping rectangle from the eye
    double depthSlack = 0; ///< distance needed behind a face per squared distance from the eye
};

// A box or a sphere covers what lies behind it only when its fragments always land, opaque, in
// the depth buffer and its faces towards the eye are the ones drawn.
bool stateLetsShapesHide()
{
    if (!glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_ALPHA_TEST) ||
        glIsEnabled(GL_BLEND) || glIsEnabled(GL_POLYGON_OFFSET_FILL))
        return false;
    GLboolean depthWrites = GL_FALSE;
    GLint depthFunction = 0, polygonModes[2] = {0, 0};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    if (!depthWrites || (depthFunction != GL_LESS && depthFunction != GL_LEQUAL) ||
        polygonModes[0] != GL_FILL || polygonModes[1] != GL_FILL)
        return false;
    if (glIsEnabled(GL_CULL_FACE)) {
        // Box and sphere faces wind counter-clockwise seen from outside.
        GLint culled = 0, front = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &culled);
        glGetIntegerv(GL_FRONT_FACE, &front);
        if (culled != GL_BACK || front != GL_CCW)
            return false;
    }
    return true;
}

// The eye and the depth resolution of a camera that only turns (a rotation and a translation)
// and a perspective projection (glFrustum, gluPerspective); false for any other.
bool readCamera(Camera &camera)
{
    double m[16], p[16], range[2];
    GLint depthBits = 0;
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetDoublev(GL_DEPTH_RANGE, range);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);

    // Columns of a rotation are orthonormal; the eye is where the matrix sends to the origin.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
            if (!(std::fabs(dot - (i == j ? 1 : 0)) < 1e-4))
                return false;
        }
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
        return false;
    for (int c = 0; c < 3; ++c)
        camera.eye[c] = float(-(m[4 * c] * m[12] + m[4 * c + 1] * m[13] + m[4 * c + 2] * m[14]));

    // Eye depth d = -z: window depth is an affine function of 1/d, p[14] / d in the clip range.
    if (p[2] != 0 || p[3] != 0 || p[6] != 0 || p[7] != 0 || p[11] != -1 || p[15] != 0)
        return false;
    if (!(p[0] > 0 && p[5] > 0 && p[14] < 0))
        return false;
    double nearDepth = p[14] / (p[10] - 1);
    double depthScale = std::fabs(range[1] - range[0]) / 2; // window depth per clip unit
    if (!(nearDepth > 0) || !std::isfinite(nearDepth) || !(depthScale > 0) || depthBits <= 0)
        return false;
    // Slopes of the view's edges; rays within the view make at most this angle's cosine with
    // the view axis, so a gap along a ray keeps that share of itself as a gap in eye depth.
    double tanX = (1 + std::fabs(p[8])) / p[0], tanY = (1 + std::fabs(p[9])) / p[5];
    double cosine = 1 / std::sqrt(1 + tanX * tanX + tanY * tanY);
    camera.nearReach = nearDepth / cosine;
    // Between eye depths d1 < d2 <= D the window depth grows by depthScale |p14| (d2 - d1) / D^2
    // at least; DEPTH_STEPS steps of the buffer need this much gap per D^2.
    camera.depthSlack = DEPTH_STEPS * std::ldexp(1.0, -depthBits) / (depthScale * std::fabs(p[14]) * cosine);
    return std::isfinite(camera.depthSlack);
}

void addPlane(Occluders::Region &region, const NxVec3 &normal, float offset)
{
    float *plane = region.planes[region.planeCount++];
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = offset;
}

// The region hidden by one box: behind every face the eye looks at, and inside every plane
// through the eye and an outline edge (an edge between a face in sight and one turned away).
// Points whose line of sight enters the box are exactly these: the region is convex. False when
// the eye is inside the box or so close that the near clipping plane could cut it, or the box
// is flat or mirrored (culling would then keep its inner faces).
bool boxRegion(NxShape *shape, const Camera &camera, Occluders::Region &region)
{
    NxBoxShape *box = shape->isBox();
    if (box == nullptr)
        return false;
    NxVec3 h = box->getDimensions();
    NxMat34 pose = shape->getGlobalPose();
    if (!(h.x > 0 && h.y > 0 && h.z > 0))
        return false;
    NxVec3 axes[3]; // from the centre to the middle of the faces on the + side, world units
    for (int k = 0; k < 3; ++k)
        axes[k] = pose.M.getColumn(k) * h[k];
    const NxVec3 &centre = pose.t;
    if (!(axes[0].dot(axes[1].cross(axes[2])) > 0))
        return false;

    // Face 2k on the + side of axis k, face 2k + 1 on the - side: outward unit normal n and
    // offset o with n . x = o on the face.
    NxVec3 normals[6];
    float offsets[6];
    bool inSight[6];
    float eyeDistance = 0; // a lower bound of the eye's distance from the box
    int facesInSight = 0;
    for (int k = 0; k < 3; ++k) {
        NxVec3 n = axes[(k + 1) % 3].cross(axes[(k + 2) % 3]);
        if (!(n.normalize() > 0))
            return false;
        normals[2 * k] = n;
        offsets[2 * k] = n.dot(centre + axes[k]);
        normals[2 * k + 1] = -n;
        offsets[2 * k + 1] = -n.dot(centre - axes[k]);
    }
    for (int f = 0; f < 6; ++f) {
        float outside = normals[f].dot(camera.eye) - offsets[f];
        if (!std::isfinite(outside))
            return false;
        inSight[f] = outside > 0;
        facesInSight += inSight[f];
        eyeDistance = std::fmax(eyeDistance, outside);
    }
    if (facesInSight == 0 || !(eyeDistance > camera.nearReach * (1 + RELATIVE_SLACK) + ABSOLUTE_SLACK))
        return false;

    region.planeCount = 0;
    for (int f = 0; f < 6; ++f)
        if (inSight[f])
            addPlane(region, -normals[f], offsets[f]);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            int k = 3 - i - j; // the edges between faces of axes i and j run along axis k
            for (int si = 0; si < 2; ++si)
                for (int sj = 0; sj < 2; ++sj) {
                    if (inSight[2 * i + si] == inSight[2 * j + sj])
                        continue;
                    NxVec3 onEdge = centre + axes[i] * (si == 0 ? 1.0f : -1.0f) +
                                    axes[j] * (sj == 0 ? 1.0f : -1.0f);
                    NxVec3 n = (onEdge - camera.eye).cross(axes[k]);
                    // The eye on the edge's own line leaves the plane without a direction.
                    if (!(n.normalize() > 1e-6f * (onEdge - camera.eye).magnitude() * axes[k].magnitude()))
                        return false;
                    float offset = -n.dot(camera.eye);
                    if (n.dot(centre) + offset < 0) {
                        n = -n;
                        offset = -offset;
                    }
                    addPlane(region, n, offset);
                }
        }
    return true;
}

// The cone behind a sphere shape that the eye sees through its enclosed ball. False for a
// sphere whose pose stretches or mirrors it, one the near plane could cut, and one whose ball
// covers no more than smallest (the sine of its half angle): that test comes before the costlier
// ones.
bool sphereBall(NxShape *shape, const Camera &camera, float smallest, Occluders::Ball &ball)
{
    NxSphereShape *sphere = shape->isSphere();
    if (sphere == nullptr)
        return false;
    NxMat34 pose = shape->getGlobalPose();
    float enclosed = sphere->getRadius() * ENCLOSED_FRACTION;
    NxVec3 toCentre = pose.t - camera.eye;
    float distance = toCentre.magnitude();
    if (!(enclosed > 0) || !std::isfinite(distance) ||
        !(distance - enclosed > camera.nearReach * (1 + RELATIVE_SLACK) + ABSOLUTE_SLACK) ||
        !(enclosed > smallest * distance))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(pose.M.getColumn(i).dot(pose.M.getColumn(j)) - (i == j ? 1 : 0)) < 1e-4f))
                return false;
    if (!(pose.M.getColumn(0).dot(pose.M.getColumn(1).cross(pose.M.getColumn(2))) > 0))
        return false;
    ball.direction = toCentre / distance;
    ball.distance = distance;
    ball.sine = enclosed / distance;
    ball.cosine = std::sqrt(1 - ball.sine * ball.sine);
    return true;
}

// How far inside a region's planes a ball of the radius, reaching distance from the eye, must
// lie to be hidden.
float margin(const Occluders &occluders, float radius, float distance)
{
    return radius * (1 + RELATIVE_SLACK) + ABSOLUTE_SLACK + ANGULAR_SLACK * distance +
           occluders.depthSlack * distance * distance;
}

bool insideBy(const Occluders::Region &region, const NxVec3 &point, float reach)
{
    for (int p = 0; p < region.planeCount; ++p) {
        const float *plane = region.planes[p];
        if (!(plane[0] * point.x + plane[1] * point.y + plane[2] * point.z + plane[3] >= reach))
            return false;
    }
    return true;
}

} // namespace

bool Occluders::hide(const NxVec3 &centre, float radius) const
{
    if (regionCount == 0 && ballCount == 0)
        return false;
    NxVec3 toCentre = centre - eye;
    float centreDistance = toCentre.magnitude();
    float reach = margin(*this, radius, centreDistance + radius);
    for (int r = 0; r < regionCount; ++r)
        if (insideBy(regions[r], centre, reach))
            return true;

    // Behind a ball: the sphere of radius reach starts beyond the ball's centre, and the angle
    // between the centres plus the angle the sphere covers stays within the ball's half angle.
    // Every line of sight through the sphere then meets the ball's near side first, reach or
    // more before the sphere.
    if (!(centreDistance > reach))
        return false;
    float sine = reach / centreDistance, cosine = std::sqrt(1 - sine * sine);
    for (int b = 0; b < ballCount; ++b) {
        const Ball &ball = balls[b];
        if (centreDistance - reach < ball.distance || sine > ball.sine)
            continue;
        // cos(ball half angle - sphere half angle); the angle between the centres must not exceed it.
        float limit = ball.cosine * cosine + ball.sine * sine;
        if (ball.direction.dot(toCentre) >= limit * centreDistance)
            return true;
    }
    return false;
}

Occluders currentOccluders(NxActor *const *actors, NxU32 count, const ViewVolume &view)
{
    Occluders occluders;
    Camera camera;
    if (!stateLetsShapesHide() || !readCamera(camera))
        return occluders;
    occluders.eye = camera.eye;
    occluders.depthSlack = float(camera.depthSlack);
    for (NxU32 i = 0; i < count && occluders.regionCount < Occluders::MAX_BOXES; ++i) {
        NxActor *actor = actors[i];
        if (actor->isDynamic())
            continue;
        NxShape *const *shapes = actor->getShapes();
        for (NxU32 s = 0; s < actor->getNbShapes() && occluders.regionCount < Occluders::MAX_BOXES; ++s)
            if (shapes[s]->getType() == NX_SHAPE_BOX &&
                boxRegion(shapes[s], camera, occluders.regions[occluders.regionCount]))
                ++occluders.regionCount;
    }

    // The spheres within the view that cover the largest angles, largest first.
    Occluders::Ball *balls = occluders.balls;
    int &ballCount = occluders.ballCount;
    auto larger = [](const Occluders::Ball &a, const Occluders::Ball &b) { return a.sine > b.sine; };
    for (NxU32 i = 0; i < count; ++i) {
        NxActor *actor = actors[i];
        NxShape *const *shapes = actor->getShapes();
        for (NxU32 s = 0; s < actor->getNbShapes(); ++s) {
            Occluders::Ball ball;
            float smallest = ballCount == Occluders::MAX_BALLS ? balls[ballCount - 1].sine : 0;
            if (shapes[s]->getType() != NX_SHAPE_SPHERE || !sphereBall(shapes[s], camera, smallest, ball))
                continue;
            NxVec3 centre = camera.eye + ball.direction * ball.distance;
            if (view.excludes(centre, ball.sine * ball.distance))
                continue;
            if (ballCount == Occluders::MAX_BALLS)
                --ballCount;
            Occluders::Ball *at = std::upper_bound(balls, balls + ballCount, ball, larger);
            std::move_backward(at, balls + ballCount, balls + ballCount + 1);
            *at = ball;
            ++ballCount;
        }
    }
    return occluders;
}

int hiddenBottomRows(const Occluders &occluders, const NxVec3 &normal, float offset)
{
    float height = normal.dot(occluders.eye) - offset;
    if (occluders.regionCount == 0 || !(height > 0))
        return 0;
    double m[16], p[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return 0;

    // Where the line of sight through a window point (pixel units) meets the plane; false when
    // it does not, going down to it from the eye. The projection is a perspective and the camera
    // only turns, as the occluders were built.
    auto meet = [&](double x, double y, NxVec3 &point) {
        double eyeX = (2 * (x - viewport[0]) / viewport[2] - 1 + p[8]) / p[0];
        double eyeY = (2 * (y - viewport[1]) / viewport[3] - 1 + p[9]) / p[5];
        NxVec3 direction;
        for (int c = 0; c < 3; ++c)
            direction[c] = float(m[4 * c] * eyeX + m[4 * c + 1] * eyeY - m[4 * c + 2]);
        float down = -normal.dot(direction);
        if (!(down > 0))
            return false;
        point = occluders.eye + direction * (height / down);
        return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
    };
    // The plane seen through the rows, widened by a pixel on every side for the fragments of
    // lines, is the quadrilateral that the corner lines of sight meet. The margin is a convex
    // function of the point (of its distance from the eye and that distance squared), so the
    // points that clear a region's planes by it form a convex set: the corners decide for all.
    auto hidden = [&](int rows) {
        double left = viewport[0] - 1.0, right = viewport[0] + viewport[2] + 1.0;
        double bottom = viewport[1] - 1.0, top = viewport[1] + rows + 1.0;
        NxVec3 corners[4];
        if (!meet(left, bottom, corners[0]) || !meet(right, bottom, corners[1]) ||
            !meet(right, top, corners[2]) || !meet(left, top, corners[3]))
            return false;
        for (int r = 0; r < occluders.regionCount; ++r) {
            int c = 0;
            while (c < 4 && insideBy(occluders.regions[r], corners[c],
                                     margin(occluders, 0, (corners[c] - occluders.eye).magnitude())))
                ++c;
            if (c == 4)
                return true;
        }
        return false;
    };
    // Fewer rows are hidden whenever more are: the largest count, by halving.
    if (hidden(viewport[3]))
        return viewport[3];
    int hid = 0, shown = viewport[3];
    while (shown - hid > 1) {
        int rows = (hid + shown) / 2;
        (hidden(rows) ? hid : shown) = rows;
    }
    return hid;
}
