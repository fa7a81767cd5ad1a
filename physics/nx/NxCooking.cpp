// Cooking: checks a descriptor, computes the hull of a convex point cloud (reduced to the points
// that hold the most volume when it has too many vertices), and writes the result in the
// layer's cooked byte format.
#include "physics/nx/NxCooking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>

#include "physics/nx/NxMeshes.h"

namespace {

int gCookingOpen = 0; ///< NxInitCooking calls not yet closed

// Points closer than this to the hull's surface (or, for the refusals, to one line or plane)
// count as on it. Far above the rounding of float coordinates, far below any detail a body
// shows.
const double HULL_TOLERANCE = 1e-5; // of the largest extent
// The most vertices a computed hull keeps: the points a model's body hands over (255) always
// fit whole, and the reader takes one more.
const NxU32 MAX_COOKED_HULL_VERTICES = 255;

bool refuseCook(const char *function, const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n", function, why.c_str());
    return false;
}

// Adds b to an expansion (components that do not overlap, smallest first) without rounding:
// the sum of the components stays the exact sum of everything added.
void growExpansion(double *e, int &count, double b)
{
    double q = b;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        double sum = q + e[i];
        double bigPart = sum - q;
        double error = (q - (sum - bigPart)) + (e[i] - bigPart);
        q = sum;
        if (error != 0)
            e[kept++] = error;
    }
    if (q != 0)
        e[kept++] = q;
    count = kept;
}

// The sign of det[a - p, b - p, c - p], computed without error: the 4 x 4 determinant with rows
// (point, 1) expanded into its 24 products of three coordinates. A product of two floats is
// exact in a double, the third factor's rounding error comes from a fused multiply-add.
int exactOrientation(const float *a, const float *b, const float *c, const float *p)
{
    const float *rows[4] = {a, b, c, p};
    int order[4] = {0, 1, 2, 3};
    double e[64];
    int count = 0;
    int parity = 1;
    // Heap's algorithm visits all 24 column orders, each differing from the last by one swap.
    int loop[4] = {0, 0, 0, 0};
    auto addTerm = [&]() {
        // The row whose column is 3 (the column of ones) contributes the factor 1.
        double factors[3];
        int k = 0;
        for (int row = 0; row < 4; ++row)
            if (order[row] != 3)
                factors[k++] = rows[row][order[row]];
        double pair = factors[0] * factors[1];
        double product = pair * factors[2];
        double error = std::fma(pair, factors[2], -product);
        growExpansion(e, count, parity * product);
        growExpansion(e, count, parity * error);
    };
    addTerm();
    for (int i = 1; i < 4;) {
        if (loop[i] < i) {
            std::swap(order[i % 2 ? loop[i] : 0], order[i]);
            parity = -parity;
            addTerm();
            ++loop[i];
            i = 1;
        } else {
            loop[i] = 0;
            ++i;
        }
    }
    if (count == 0)
        return 0;
    return e[count - 1] > 0 ? 1 : -1;
}

// Which side of the plane of the counter-clockwise triangle abc the point p lies on: 1 in front
// (outside a hull whose face it is), -1 behind, 0 in the plane; exact for every input. A
// double-precision determinant decides unless it is within its rounding bound of zero.
int side(const float *a, const float *b, const float *c, const float *p)
{
    double adx = a[0] - double(p[0]), bdx = b[0] - double(p[0]), cdx = c[0] - double(p[0]);
    double ady = a[1] - double(p[1]), bdy = b[1] - double(p[1]), cdy = c[1] - double(p[1]);
    double adz = a[2] - double(p[2]), bdz = b[2] - double(p[2]), cdz = c[2] - double(p[2]);
    double bc = bdx * cdy, cb = cdx * bdy, ca = cdx * ady, ac = adx * cdy, ab = adx * bdy,
           ba = bdx * ady;
    double det = adz * (bc - cb) + bdz * (ca - ac) + cdz * (ab - ba);
    double permanent = (std::fabs(bc) + std::fabs(cb)) * std::fabs(adz) +
                       (std::fabs(ca) + std::fabs(ac)) * std::fabs(bdz) +
                       (std::fabs(ab) + std::fabs(ba)) * std::fabs(cdz);
    // Shewchuk's first-stage bound for this determinant over double inputs.
    const double EPSILON = std::ldexp(1.0, -53);
    double bound = (7 + 56 * EPSILON) * EPSILON * permanent;
    if (det > bound)
        return -1;
    if (det < -bound)
        return 1;
    return -exactOrientation(a, b, c, p);
}

// A triangle of the hull under construction, counter-clockwise seen from outside, with the
// points that lie more than the tolerance in front of it.
struct Face {
    NxU32 v[3];
    int next[3];                ///< the face across edge v[i] -> v[i + 1]
    double normal[3], offset;   ///< unit normal; normal . x = offset on the plane
    bool wellShaped = false;    ///< normal true enough that a distance past the tolerance is sure
    std::vector<NxU32> outside; ///< points in front of this face and of no other one kept
    NxU32 farthest = 0;         ///< the outside point farthest from the plane
    double farthestDistance = 0;
    bool alive = true;
    int seen = 0;         ///< stamp of the last search that reached this face
    bool visible = false; ///< seen by the point being added (valid while seen is current)
};

// Builds the hull of a point cloud one point at a time, always adding the point farthest in
// front of a face: the early points are the ones that hold the most volume, so stopping at a
// vertex budget keeps a good approximation. Side tests are exact, so every step is the true
// hull of the points added so far; only the choice of which points to add uses the tolerance.
class HullBuilder {
public:
    HullBuilder(const std::vector<float> &points, double tolerance)
        : points(points), tolerance(tolerance)
    {
    }

    // Empty on success; the reason otherwise (a cloud too thin to have a hull).
    std::string build(NxU32 maxVertices);
    nx::MeshGeometry geometry() const;

private:
    const float *point(NxU32 i) const { return &points[3 * size_t(i)]; }
    double distance(const Face &f, NxU32 i) const
    {
        const float *p = point(i);
        return f.normal[0] * p[0] + f.normal[1] * p[1] + f.normal[2] * p[2] - f.offset;
    }
    bool inFront(int f, NxU32 i) const
    {
        const Face &face = faces[f];
        return side(point(face.v[0]), point(face.v[1]), point(face.v[2]), point(i)) > 0;
    }
    double distanceToFace(int f, NxU32 i) const;
    int addFace(NxU32 a, NxU32 b, NxU32 c);
    void assign(NxU32 i, const std::vector<int> &candidates);
    void queueFace(int f);
    bool addPoint(int from);

    const std::vector<float> &points;
    double tolerance; ///< world units
    std::vector<Face> faces;
    std::priority_queue<std::pair<double, int>> queue; ///< (farthest distance, face)
    NxU32 vertexCount = 0;
    int step = 0;                 ///< stamp for the searches over faces
    std::vector<int> searchStack; ///< kept between searches to save allocations
};

int HullBuilder::addFace(NxU32 a, NxU32 b, NxU32 c)
{
    Face f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.next[0] = f.next[1] = f.next[2] = -1;
    const float *pa = point(a), *pb = point(b), *pc = point(c);
    double u[3] = {double(pb[0]) - pa[0], double(pb[1]) - pa[1], double(pb[2]) - pa[2]};
    double w[3] = {double(pc[0]) - pa[0], double(pc[1]) - pa[1], double(pc[2]) - pa[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A sliver too thin for its normal to survive rounding gets no points; the exact side
    // tests still place it, and its neighbours' points cover the space in front of it.
    double scale = length > 0 ? 1 / length : 0;
    // The cross product's rounding tilts the normal by about 1e-16 over the sine of the angle
    // at the first corner: with that sine above 1e-6 the tilt stays under 1e-9 rad, and the
    // distances it gives are off by far less than the tolerance.
    double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    f.wellShaped = length > 1e-6 * std::sqrt(uu * ww);
    for (int k = 0; k < 3; ++k)
        f.normal[k] = n[k] * scale;
    f.offset = f.normal[0] * pa[0] + f.normal[1] * pa[1] + f.normal[2] * pa[2];
    faces.push_back(std::move(f));
    return int(faces.size()) - 1;
}

// Gives point i to a face it lies in front of, the one it lies farthest in front of, or drops
// it when it lies within the tolerance of the hull. The candidates are the faces it may newly
// lie in front of (a point outside the hull lies in front of one of them). Beyond a sharp edge a
// point can lie far from the hull yet close to the planes of all the faces there, so a point
// close to the planes is measured against the faces themselves; those it lies in front of form
// one patch, found with exact side tests.
void HullBuilder::assign(NxU32 i, const std::vector<int> &candidates)
{
    int best = -1;
    double bestDistance = -HUGE_VAL;
    for (int f : candidates) {
        double d = distance(faces[f], i);
        if (d > bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    if (bestDistance < -tolerance)
        return; // inside, with room to spare for rounding
    if (!(bestDistance > tolerance && (faces[best].wellShaped || inFront(best, i)))) {
        // Near a face's triangle is near the hull: the common case, settled at once.
        if (distanceToFace(best, i) <= tolerance)
            return;
        ++step;
        std::vector<int> &stack = searchStack;
        stack.clear();
        for (int f : candidates)
            if (faces[f].seen != step) {
                faces[f].seen = step;
                if (distance(faces[f], i) >= -tolerance && inFront(f, i))
                    stack.push_back(f);
            }
        best = -1;
        bestDistance = -HUGE_VAL;
        double nearest = HUGE_VAL;
        while (!stack.empty()) {
            int f = stack.back();
            stack.pop_back();
            double d = distance(faces[f], i);
            if (d > bestDistance) {
                bestDistance = d;
                best = f;
            }
            nearest = std::min(nearest, distanceToFace(f, i));
            for (int g : faces[f].next)
                if (faces[g].seen != step) {
                    faces[g].seen = step;
                    if (inFront(g, i))
                        stack.push_back(g);
                }
        }
        if (best < 0 || nearest <= tolerance)
            return;
    }
    Face &f = faces[best];
    f.outside.push_back(i);
    // The farthest point is tried first; one only just in front of the planes still counts.
    double priority = std::max(bestDistance, 0.0);
    if (f.outside.size() == 1 || priority > f.farthestDistance) {
        f.farthestDistance = priority;
        f.farthest = i;
        // A face already queued is queued again with its new farthest point.
        if (std::find(candidates.begin(), candidates.end(), best) == candidates.end())
            queueFace(best);
    }
}

// Distance from point i to the triangle of face f (world units).
double HullBuilder::distanceToFace(int f, NxU32 i) const
{
    // The closest point of the triangle: a corner, a point of an edge, or inside (Ericson,
    // Real-Time Collision Detection, 5.1.5).
    const Face &face = faces[f];
    auto vec = [](const float *from, const float *to, double out[3]) {
        for (int k = 0; k < 3; ++k)
            out[k] = double(to[k]) - from[k];
    };
    auto dot = [](const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const float *a = point(face.v[0]), *b = point(face.v[1]), *c = point(face.v[2]), *p = point(i);
    double ab[3], ac[3], ap[3], bp[3], cp[3];
    vec(a, b, ab);
    vec(a, c, ac);
    vec(a, p, ap);
    vec(b, p, bp);
    vec(c, p, cp);
    double d1 = dot(ab, ap), d2 = dot(ac, ap), d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp),
           d6 = dot(ac, cp);
    double v = 0, w = 0; // the closest point is a + v ab + w ac
    double va = d3 * d6 - d5 * d4, vb = d5 * d2 - d1 * d6, vc = d1 * d4 - d3 * d2;
    if (d1 <= 0 && d2 <= 0) {
    } else if (d3 >= 0 && d4 <= d3) {
        v = 1;
    } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        v = d1 / (d1 - d3);
    } else if (d6 >= 0 && d5 <= d6) {
        w = 1;
    } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        w = d2 / (d2 - d6);
    } else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        v = 1 - w;
    } else {
        double sum = va + vb + vc;
        v = vb / sum;
        w = vc / sum;
    }
    double gap[3];
    for (int k = 0; k < 3; ++k)
        gap[k] = ap[k] - v * ab[k] - w * ac[k];
    return std::sqrt(dot(gap, gap));
}

void HullBuilder::queueFace(int f)
{
    if (!faces[f].outside.empty())
        queue.push({faces[f].farthestDistance, f});
}

std::string HullBuilder::build(NxU32 maxVertices)
{
    NxU32 count = NxU32(points.size() / 3);
    auto squaredDistance = [&](NxU32 i, NxU32 j) {
        double d = 0;
        for (int k = 0; k < 3; ++k)
            d += (double(point(i)[k]) - point(j)[k]) * (double(point(i)[k]) - point(j)[k]);
        return d;
    };
    // The start: the farthest pair of the six axis extremes, the point farthest from their line,
    // and the point farthest from the plane of those three.
    NxU32 extremes[6] = {0, 0, 0, 0, 0, 0};
    for (NxU32 i = 1; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            if (point(i)[k] < point(extremes[2 * k])[k])
                extremes[2 * k] = i;
            if (point(i)[k] > point(extremes[2 * k + 1])[k])
                extremes[2 * k + 1] = i;
        }
    NxU32 a = 0, b = 0;
    double widest = 0;
    for (NxU32 i : extremes)
        for (NxU32 j : extremes)
            if (squaredDistance(i, j) > widest) {
                widest = squaredDistance(i, j);
                a = i;
                b = j;
            }
    if (!(widest > 0))
        return "all points coincide";

    double axis[3], length = std::sqrt(widest);
    for (int k = 0; k < 3; ++k)
        axis[k] = (double(point(b)[k]) - point(a)[k]) / length;
    NxU32 c = a;
    double farthest = 0;
    for (NxU32 i = 0; i < count; ++i) {
        double d[3], along = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = double(point(i)[k]) - point(a)[k];
            along += d[k] * axis[k];
        }
        double off = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
        if (off > farthest) {
            farthest = off;
            c = i;
        }
    }
    if (!(std::sqrt(farthest) > tolerance))
        return "the points lie on one line";

    int first = addFace(a, b, c);
    NxU32 d = a;
    farthest = 0;
    for (NxU32 i = 0; i < count; ++i) {
        double distanceToPlane = std::fabs(distance(faces[first], i));
        if (distanceToPlane > farthest) {
            farthest = distanceToPlane;
            d = i;
        }
    }
    if (!(farthest > tolerance))
        return "the points lie in one plane";

    // The first tetrahedron, wound so that d lies behind abc and every face looks outward.
    faces.clear();
    faces.reserve(16 * size_t(maxVertices)); // a step adds about six faces and removes four
    if (side(point(a), point(b), point(c), point(d)) > 0)
        std::swap(b, c);
    const NxU32 corners[4][3] = {{a, b, c}, {b, a, d}, {c, b, d}, {a, c, d}};
    for (const auto &t : corners)
        addFace(t[0], t[1], t[2]);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k)
            for (int g = 0; g < 4; ++g)
                for (int j = 0; j < 3; ++j)
                    if (faces[g].v[j] == faces[f].v[(k + 1) % 3] &&
                        faces[g].v[(j + 1) % 3] == faces[f].v[k])
                        faces[f].next[k] = g;
    vertexCount = 4;

    std::vector<int> all = {0, 1, 2, 3};
    for (NxU32 i = 0; i < count; ++i)
        if (i != a && i != b && i != c && i != d)
            assign(i, all);
    for (int f = 0; f < 4; ++f)
        queueFace(f);

    while (vertexCount < maxVertices && !queue.empty()) {
        auto [farthestDistance, f] = queue.top();
        queue.pop();
        if (!faces[f].alive || farthestDistance != faces[f].farthestDistance)
            continue; // removed, or queued again since
        if (!addPoint(f))
            return "the hull could not be completed"; // a broken invariant, not bad input
    }
    return "";
}

// Adds the farthest outside point of face `from`: removes the faces it sees, closes the hole
// with a fan of faces from the point to the horizon, and hands the removed faces' points to
// the new ones.
bool HullBuilder::addPoint(int from)
{
    NxU32 p = faces[from].farthest;
    const float *pp = point(p);
    ++step;
    std::vector<int> visible = {from}, stack = {from};
    faces[from].seen = step;
    faces[from].visible = true;
    struct Edge {
        NxU32 from, to;
        int behind; ///< the face that stays, across the edge
    };
    std::vector<Edge> horizon;
    while (!stack.empty()) {
        int f = stack.back();
        stack.pop_back();
        for (int k = 0; k < 3; ++k) {
            int g = faces[f].next[k];
            Face &other = faces[g];
            if (other.seen != step) {
                other.seen = step;
                other.visible =
                    side(point(other.v[0]), point(other.v[1]), point(other.v[2]), pp) > 0;
                if (other.visible) {
                    visible.push_back(g);
                    stack.push_back(g);
                }
            }
            if (!other.visible)
                horizon.push_back({faces[f].v[k], faces[f].v[(k + 1) % 3], g});
        }
    }

    // The horizon of a convex hull seen from outside is one loop: each vertex starts one edge.
    size_t n = horizon.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (horizon[i].from == horizon[j].from || horizon[i].to == horizon[j].to)
                return false;

    std::vector<NxU32> removed;
    for (int f : visible)
        removed.insert(removed.end(), faces[f].v, faces[f].v + 3);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    vertexCount = vertexCount + 1 - NxU32(removed.size() - n);

    std::vector<int> created(n);
    for (size_t i = 0; i < n; ++i) {
        created[i] = addFace(horizon[i].from, horizon[i].to, p);
        Face &behind = faces[horizon[i].behind];
        for (int k = 0; k < 3; ++k)
            if (behind.v[k] == horizon[i].to && behind.v[(k + 1) % 3] == horizon[i].from)
                behind.next[k] = created[i];
        faces[created[i]].next[0] = horizon[i].behind;
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (horizon[j].from == horizon[i].to)
                faces[created[i]].next[1] = created[j];
            if (horizon[j].to == horizon[i].from)
                faces[created[i]].next[2] = created[j];
        }

    for (int f : visible) {
        faces[f].alive = false;
        std::vector<NxU32> orphans = std::move(faces[f].outside);
        faces[f].outside = {};
        for (NxU32 i : orphans)
            if (i != p)
                assign(i, created);
    }
    for (int f : created)
        queueFace(f);
    return true;
}

// The live faces over their own vertices, numbered in the input's order; the coordinates are
// the input's, unrounded.
nx::MeshGeometry HullBuilder::geometry() const
{
    nx::MeshGeometry g;
    std::vector<NxU32> used;
    for (const Face &f : faces)
        if (f.alive)
            used.insert(used.end(), f.v, f.v + 3);
    std::vector<NxU32> corners = used;
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (NxU32 i : used)
        g.points.insert(g.points.end(), point(i), point(i) + 3);
    for (NxU32 i : corners)
        g.triangles.push_back(NxU32(std::lower_bound(used.begin(), used.end(), i) - used.begin()));
    return g;
}

// The hull of packed points, at most MAX_COOKED_HULL_VERTICES vertices, as closed outward
// triangles; empty with the reason for a cloud that spans no volume.
nx::MeshGeometry hullOf(const std::vector<float> &points, std::string &problem)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i < points.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], double(points[i]));
        hi[i % 3] = std::max(hi[i % 3], double(points[i]));
    }
    double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    HullBuilder builder(points, HULL_TOLERANCE * extent);
    problem = builder.build(MAX_COOKED_HULL_VERTICES);
    return problem.empty() ? builder.geometry() : nx::MeshGeometry();
}

// Drops the points no triangle uses and renumbers the rest in their order.
void dropUnusedPoints(nx::MeshGeometry &g)
{
    std::vector<NxU32> renumber(g.vertexCount(), ~NxU32(0));
    std::vector<float> kept;
    for (NxU32 &i : g.triangles) {
        if (renumber[i] == ~NxU32(0)) {
            renumber[i] = NxU32(kept.size() / 3);
            kept.insert(kept.end(), &g.points[3 * size_t(i)], &g.points[3 * size_t(i)] + 3);
        }
        i = renumber[i];
    }
    g.points = std::move(kept);
}

} // namespace

bool NxInitCooking(NxUserAllocator *, NxUserOutputStream *)
{
    ++gCookingOpen;
    return true;
}

void NxCloseCooking()
{
    if (gCookingOpen > 0)
        --gCookingOpen;
}

bool NxCookConvexMesh(const NxConvexMeshDesc &desc, NxStream &stream)
{
    const char *function = "NxCookConvexMesh";
    if (gCookingOpen == 0)
        return refuseCook(function, "cooking is not open (call NxInitCooking first)");
    std::string problem = nx::convexDescProblem(desc);
    if (!problem.empty())
        return refuseCook(function, problem);

    nx::MeshGeometry mesh = nx::packConvexDesc(desc);
    if (desc.flags & NX_CF_COMPUTE_CONVEX) {
        mesh = hullOf(mesh.points, problem);
        if (!problem.empty())
            return refuseCook(function, problem);
    } else {
        dropUnusedPoints(mesh);
    }
    problem = nx::convexGeometryProblem(mesh);
    if (!problem.empty())
        return refuseCook(function, problem);
    nx::writeConvexMesh(mesh, stream);
    return true;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc &desc, NxStream &stream)
{
    const char *function = "NxCookTriangleMesh";
    if (gCookingOpen == 0)
        return refuseCook(function, "cooking is not open (call NxInitCooking first)");
    std::string problem = nx::triangleMeshDescProblem(desc);
    if (!problem.empty())
        return refuseCook(function, problem);
    nx::writeTriangleMesh(nx::packTriangleMeshDesc(desc), stream);
    return true;
}
