// Corner normals for faces without them: each face's normal from all its corners, then per
// corner the average over the faces around its vertex that meet it at a shallow angle. The work
// grows with the number of corners (times a logarithm), however many faces share a vertex.
#include "model/normals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Normal {
    double x = 0, y = 0, z = 0;
};

double dot(const Normal &a, const Normal &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double coordinate(const Normal &a, int k) { return k == 0 ? a.x : k == 1 ? a.y : a.z; }

// Unit length; false (a left unchanged) when a has no length or is not finite.
bool unit(Normal &a)
{
    const double length = std::sqrt(dot(a, a));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    a.x /= length;
    a.y /= length;
    a.z /= length;
    return true;
}

// The corners a face really has: n, unless its vertex list is shorter.
size_t cornerCount(const FACE &face)
{
    return std::min(static_cast<size_t>(face.n < 0 ? 0 : face.n), face.vertexIndex.size());
}

// The unit normal of a polygon by Newell's method: every corner counts, so a bent or concave
// polygon gets its mean plane's normal, and counter-clockwise corners face the viewer as with
// NormalFace. False for fewer than three corners, no area or a vertex outside the mesh. In
// double precision: the products of float coordinates cannot overflow.
bool polygonNormal(const MESH &mesh, const FACE &face, Normal &out)
{
    const size_t corners = cornerCount(face);
    if (corners < 3)
        return false;
    for (size_t j = 0; j < corners; ++j) {
        const int v = face.vertexIndex[j];
        if (v < 0 || static_cast<size_t>(v) >= mesh.vertices.size())
            return false;
    }
    Normal n;
    for (size_t j = 0; j < corners; ++j) {
        const VERT &a = mesh.vertices[face.vertexIndex[j]];
        const VERT &b = mesh.vertices[face.vertexIndex[(j + 1) % corners]];
        n.x += (double(a.y) - b.y) * (double(a.z) + b.z);
        n.y += (double(a.z) - b.z) * (double(a.x) + b.x);
        n.z += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    out = n;
    return unit(out);
}

VERT toFloat(const Normal &n)
{
    VERT v;
    v.x = static_cast<float>(n.x);
    v.y = static_cast<float>(n.y);
    v.z = static_cast<float>(n.z);
    return v;
}

// Up to this many faces around a vertex, each corner sums over all of them (a few dozen dot
// products); more, and the sums come from the tree below.
const size_t FEW_FACES = 64;
// Room for rounding in dot products of unit vectors (about 1e-16 each): a decision taken for a
// whole group of normals at once is taken only when it is clear by more than this.
const double SLACK = 1e-12;
// What the cones of a vertex with m corners may cost in nodes and normals looked at: m times
// (3 log2 m + 16), about what the tree costs where the normals around the vertex lie along a
// curve (a fan, the tip of a cone), so that the whole stays n log n; and 32768 more, so that a
// vertex of a few hundred faces is worked out in full whichever way their normals point. Beyond
// it, see byRegions.
size_t workAllowed(size_t m)
{
    return static_cast<size_t>(double(m) * (3 * std::log2(double(m)) + 16)) + (1 << 15);
}
// Cones measured to tell what all of a vertex's would cost.
const size_t CONE_SAMPLES = 64;
const double PI = 3.14159265358979323846;

// A sum of unit normals in fixed point (2^-62), exact whatever the order of its terms: the
// faces around a vertex that see the same neighbours get the very same normal, however their
// sums were put together.
struct ExactSum {
    __int128 x = 0, y = 0, z = 0;

    void add(const ExactSum &o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
    }
    Normal normal() const
    {
        const double scale = 0x1p-62;
        return Normal{double(x) * scale, double(y) * scale, double(z) * scale};
    }
};

// count times n, n of length 1 (every component within [-1, 1] and a rounding): fits 64 bits.
ExactSum exactSum(const Normal &n, long long count)
{
    ExactSum s;
    s.x = __int128(std::llround(n.x * 0x1p62)) * count;
    s.y = __int128(std::llround(n.y * 0x1p62)) * count;
    s.z = __int128(std::llround(n.z * 0x1p62)) * count;
    return s;
}

// The distinct face normals around one vertex, each with how often it occurs, in a k-d tree
// whose every node holds the exact sum of the normals under it: the normals within an angle of
// a given one are summed from whole nodes, looking at single normals only where the edge of the
// cone crosses a node. Whether a single normal counts is the dot product's plain test, so the
// set summed is the one that testing every pair would find.
class ConeTree
{
public:
    void build(const std::vector<Normal> &points, const std::vector<ExactSum> &weights)
    {
        order_.resize(points.size());
        for (uint32_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
        nodes_.clear();
        sums_.clear();
        if (!order_.empty())
            build(points, weights, 0, static_cast<uint32_t>(order_.size()));
        // The normals in the order of the leaves, so that a leaf reads them in a row.
        points_.resize(points.size());
        weights_.resize(points.size());
        for (size_t i = 0; i < order_.size(); ++i) {
            points_[i] = points[order_[i]];
            weights_[i] = weights[order_[i]];
        }
    }

    // The sum of the normals n with dot(p, n) > cosLimit. work counts the nodes and normals
    // looked at.
    ExactSum sumWithin(const Normal &p, double cosLimit, size_t &work) const
    {
        ExactSum sum;
        if (!nodes_.empty())
            walk(p, cosLimit, sum, work);
        return sum;
    }

private:
    struct Node {
        double centre[3], half[3]; // the box of the normals under the node: middle, half sides
        uint32_t begin, end;       // its normals, in the order of the leaves
        uint32_t children[2];      // none for a leaf
    };
    static const uint32_t LEAF_SIZE = 8; // normals a leaf holds at most
    static const uint32_t NONE = UINT32_MAX;

    uint32_t build(const std::vector<Normal> &points, const std::vector<ExactSum> &weights,
                   uint32_t begin, uint32_t end)
    {
        const uint32_t id = static_cast<uint32_t>(nodes_.size());
        nodes_.emplace_back();
        sums_.emplace_back();
        double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        ExactSum sum;
        for (uint32_t i = begin; i < end; ++i) {
            const Normal &n = points[order_[i]];
            lo[0] = std::min(lo[0], n.x);
            hi[0] = std::max(hi[0], n.x);
            lo[1] = std::min(lo[1], n.y);
            hi[1] = std::max(hi[1], n.y);
            lo[2] = std::min(lo[2], n.z);
            hi[2] = std::max(hi[2], n.z);
            sum.add(weights[order_[i]]);
        }
        Node node{};
        for (int k = 0; k < 3; ++k) {
            node.centre[k] = (lo[k] + hi[k]) / 2;
            node.half[k] = (hi[k] - lo[k]) / 2;
        }
        node.begin = begin;
        node.end = end;
        node.children[0] = node.children[1] = NONE;
        if (end - begin > LEAF_SIZE) {
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (node.half[k] > node.half[axis])
                    axis = k;
            const uint32_t middle = begin + (end - begin) / 2;
            std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                             [&](uint32_t a, uint32_t b) {
                                 return coordinate(points[a], axis) < coordinate(points[b], axis);
                             });
            node.children[0] = build(points, weights, begin, middle);
            node.children[1] = build(points, weights, middle, end);
        }
        nodes_[id] = node;
        sums_[id] = sum;
        return id;
    }

    void walk(const Normal &p, double cosLimit, ExactSum &sum, size_t &work) const
    {
        // Over a node's box, dot(p, n) lies within p . middle -+ |p| . half sides (to a
        // rounding, which SLACK covers).
        const double ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
        uint32_t stack[64]; // the siblings left on the way down: one a level, 30 at most
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const uint32_t id = stack[--top];
            const Node &node = nodes_[id];
            ++work;
            const double middle =
                p.x * node.centre[0] + p.y * node.centre[1] + p.z * node.centre[2];
            const double radius = ax * node.half[0] + ay * node.half[1] + az * node.half[2];
            if (middle - radius - SLACK > cosLimit) {
                sum.add(sums_[id]);
            } else if (middle + radius + SLACK < cosLimit) {
            } else if (node.children[0] == NONE) {
                work += node.end - node.begin;
                for (uint32_t i = node.begin; i < node.end; ++i)
                    if (dot(p, points_[i]) > cosLimit)
                        sum.add(weights_[i]);
            } else {
                stack[top++] = node.children[1];
                stack[top++] = node.children[0];
            }
        }
    }

    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
    std::vector<ExactSum> sums_; // of each node
    std::vector<Normal> points_;
    std::vector<ExactSum> weights_;
};

bool lessNormal(const Normal &a, const Normal &b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

bool equalNormal(const Normal &a, const Normal &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The corner normals at one vertex. The faces around it are faces[0..m), in the order of the
// mesh (a face twice when it has the vertex at two corners); each corner of face faces[i] gets
// the normal result[i].
class VertexNormals
{
public:
    VertexNormals(const std::vector<Normal> &faceNormal, double cosLimit)
        : faceNormal_(faceNormal), cosLimit_(cosLimit)
    {
    }

    void compute(const uint32_t *faces, size_t m, std::vector<VERT> &result)
    {
        result.resize(m);
        if (m <= FEW_FACES) {
            everyPair(faces, m, result);
            return;
        }
        // Gathered once: the faces around a vertex lie anywhere in the mesh.
        normals_.resize(m);
        for (size_t i = 0; i < m; ++i)
            normals_[i] = faceNormal_[faces[i]];
        if (!allTogether(m, result))
            byTree(faces, m, result);
    }

private:
    // Every face against every other, summed in the order of the faces.
    void everyPair(const uint32_t *faces, size_t m, std::vector<VERT> &result) const
    {
        for (size_t i = 0; i < m; ++i) {
            const Normal &own = faceNormal_[faces[i]];
            Normal sum;
            for (size_t k = 0; k < m; ++k) {
                const Normal &other = faceNormal_[faces[k]];
                if (faces[k] == faces[i] || dot(own, other) > cosLimit_) {
                    sum.x += other.x;
                    sum.y += other.y;
                    sum.z += other.z;
                }
            }
            // Wide angles may let opposite faces cancel out: the face's own normal then.
            if (!unit(sum))
                sum = own;
            result[i] = toFloat(sum);
        }
    }

    // A smooth vertex, the usual one: when all the normals lie within half the angle of their
    // mean, every two of them are within the angle and every corner gets the sum of all.
    bool allTogether(size_t m, std::vector<VERT> &result) const
    {
        Normal axis;
        for (size_t k = 0; k < m; ++k) {
            const Normal &n = normals_[k];
            axis.x += n.x;
            axis.y += n.y;
            axis.z += n.z;
        }
        if (!unit(axis))
            return false;
        double leastCos = 1;
        for (size_t k = 0; k < m; ++k)
            leastCos = std::min(leastCos, dot(axis, normals_[k]));
        const double spread = 2 * std::acos(std::max(-1.0, leastCos - SLACK));
        if (!(spread < PI && std::cos(spread) - SLACK > cosLimit_))
            return false;
        std::fill(result.begin(), result.begin() + m, toFloat(axis));
        return true;
    }

    void byTree(const uint32_t *faces, size_t m, std::vector<VERT> &result)
    {
        // The distinct normals, each with its count: equal normals see the same neighbours.
        order_.resize(m);
        for (size_t i = 0; i < m; ++i)
            order_[i] = i;
        std::sort(order_.begin(), order_.end(),
                  [&](size_t a, size_t b) { return lessNormal(normals_[a], normals_[b]); });
        distinct_.clear();
        weights_.clear();
        which_.resize(m);
        for (size_t i = 0; i < m;) {
            const Normal &n = normals_[order_[i]];
            size_t j = i;
            while (j < m && equalNormal(normals_[order_[j]], n))
                which_[order_[j++]] = static_cast<uint32_t>(distinct_.size());
            distinct_.push_back(n);
            weights_.push_back(exactSum(n, static_cast<long long>(j - i)));
            i = j;
        }
        tree_.build(distinct_, weights_);
        // Each distinct normal's cone, when a sample of them says that all of them cost no more
        // than this vertex may.
        const size_t n = distinct_.size(), budget = workAllowed(m);
        sums_.resize(n);
        centres_ = distinct_;
        const size_t sample = std::min<size_t>(n, CONE_SAMPLES);
        size_t work = 0;
        for (size_t k = 0; k < sample; ++k) {
            const size_t d = k * n / sample;
            sums_[d] = tree_.sumWithin(distinct_[d], cosLimit_, work);
        }
        const double perQuery = double(work) / sample;
        if (perQuery * n <= budget) {
            for (size_t k = 0, next = 0; k < n; ++k)
                if (k == next * n / sample && next < sample)
                    ++next; // sampled already
                else
                    sums_[k] = tree_.sumWithin(distinct_[k], cosLimit_, work);
        } else {
            byRegions(budget / perQuery);
        }

        // A face always counts itself, even where the angle test leaves its own normal out.
        for (size_t i = 0; i < m;) {
            size_t j = i; // faces[i..j): the same face, at two corners or more
            while (j < m && faces[j] == faces[i])
                ++j;
            const Normal &own = normals_[i];
            ExactSum s = sums_[which_[i]];
            if (!(dot(centres_[which_[i]], own) > cosLimit_))
                s.add(exactSum(own, static_cast<long long>(j - i)));
            Normal sum = s.normal();
            if (!unit(sum))
                sum = own;
            std::fill(result.begin() + i, result.begin() + j, toFloat(sum));
            i = j;
        }
    }

    // Past that work (thousands of faces whose normals point every way around one vertex, as
    // only a made-up or hostile model has them), the directions are cut into regions, at most
    // as many as the remaining work pays for (each side of a cube divided into g x g squares
    // seen from its centre), and the faces whose normals share a region share one cone, about
    // their mean. So a face whose angle to the corner's face is within a region's width of the
    // limit may count on either side; sums are still of the faces' own normals.
    void byRegions(double queries)
    {
        const int g = static_cast<int>(std::min(64.0, std::max(1.0, std::sqrt(queries / 6))));
        const size_t n = distinct_.size();
        region_.resize(n);
        for (size_t k = 0; k < n; ++k)
            region_[k] = std::make_pair(regionOf(distinct_[k], g), static_cast<uint32_t>(k));
        std::sort(region_.begin(), region_.end());
        size_t work = 0;
        for (size_t i = 0; i < n;) {
            size_t j = i;
            ExactSum total;
            for (; j < n && region_[j].first == region_[i].first; ++j)
                total.add(weights_[region_[j].second]);
            Normal centre = total.normal();
            if (!unit(centre))
                centre = distinct_[region_[i].second];
            const ExactSum sum = tree_.sumWithin(centre, cosLimit_, work);
            for (; i < j; ++i) {
                sums_[region_[i].second] = sum;
                centres_[region_[i].second] = centre;
            }
        }
    }

    // Which square of which side of the cube around the unit sphere n points through.
    static uint32_t regionOf(const Normal &n, int g)
    {
        const double c[3] = {n.x, n.y, n.z};
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(c[k]) > std::fabs(c[axis]))
                axis = k;
        const double major = std::fabs(c[axis]);
        auto square = [&](double t) {
            return std::min(g - 1, std::max(0, static_cast<int>((t / major + 1) / 2 * g)));
        };
        const int side = 2 * axis + (c[axis] < 0);
        return static_cast<uint32_t>((side * g + square(c[(axis + 1) % 3])) * g +
                                     square(c[(axis + 2) % 3]));
    }

    const std::vector<Normal> &faceNormal_;
    const double cosLimit_;
    std::vector<size_t> order_;
    std::vector<uint32_t> which_;
    std::vector<Normal> normals_;            // of the faces around the vertex, in their order
    std::vector<Normal> distinct_, centres_; // centres_: the axis of each one's cone
    std::vector<ExactSum> weights_, sums_;
    std::vector<std::pair<uint32_t, uint32_t>> region_; // of each distinct normal, and which
    ConeTree tree_;
};

bool lessVert(const VERT &a, const VERT &b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

bool equalVert(const VERT &a, const VERT &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Equal normals of one vertex are stored once: result[0..m) grouped into distinct values,
// appended to unicas (each as its first corner has it), and per corner which of them is its
// (counted from the first appended).
void group(const std::vector<VERT> &result, size_t m, std::vector<VERT> &unique, uint32_t *which,
           std::vector<size_t> &order)
{
    const size_t base = unique.size();
    if (m <= FEW_FACES) {
        for (size_t i = 0; i < m; ++i) {
            size_t r = base;
            while (r < unique.size() && !equalVert(unique[r], result[i]))
                ++r;
            if (r == unique.size())
                unique.push_back(result[i]);
            which[i] = static_cast<uint32_t>(r - base);
        }
        return;
    }
    // A smooth vertex gives every corner the same normal: no sorting then.
    size_t same = 1;
    while (same < m && equalVert(result[same], result[0]))
        ++same;
    if (same == m) {
        unique.push_back(result[0]);
        std::fill(which, which + m, 0u);
        return;
    }
    order.resize(m);
    for (size_t i = 0; i < m; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (lessVert(result[a], result[b]))
            return true;
        return !lessVert(result[b], result[a]) && a < b;
    });
    for (size_t i = 0; i < m;) {
        size_t j = i;
        const uint32_t r = static_cast<uint32_t>(unique.size() - base);
        while (j < m && equalVert(result[order[j]], result[order[i]]))
            which[order[j++]] = r;
        unique.push_back(result[order[i]]);
        i = j;
    }
}

} // namespace

size_t computeNormals(MESH *mesh, float maxAngle)
{
    if (!mesh)
        return 0;
    const size_t vertexCount = mesh->vertices.size();
    const size_t faceCount = mesh->faces.size();
    enum Kind : char { hasOwn, flat, zero };
    std::vector<char> kind(faceCount, hasOwn);
    std::vector<Normal> faceNormal(faceCount);
    size_t given = 0;
    // The faces around each vertex, packed: those of vertex v at around[start[v]..start[v + 1]),
    // in the order of the faces.
    std::vector<size_t> start(vertexCount + 1, 0);
    for (size_t f = 0; f < faceCount; ++f) {
        const FACE &face = mesh->faces[f];
        if (!face.normalIndex.empty())
            continue;
        ++given;
        kind[f] = polygonNormal(*mesh, face, faceNormal[f]) ? flat : zero;
        if (kind[f] == flat)
            for (size_t j = 0; j < cornerCount(face); ++j)
                ++start[face.vertexIndex[j] + 1];
    }
    if (given == 0)
        return 0;
    for (size_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    const size_t slots = start[vertexCount];
    // Faces counted in 32 bits: 2^32 of them would take far more memory than a machine has.
    std::vector<uint32_t> around(slots);
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t f = 0; f < faceCount; ++f)
        if (kind[f] == flat)
            for (size_t j = 0; j < cornerCount(mesh->faces[f]); ++j)
                around[next[mesh->faces[f].vertexIndex[j]]++] = static_cast<uint32_t>(f);

    // Per vertex v: its distinct corner normals from unicas[primeira[v]] on, and for each of its
    // slots which of them is the corner's.
    const double cosLimit = std::cos(double(maxAngle) * PI / 180);
    std::vector<VERT> unique;
    unique.reserve(vertexCount); // one for each vertex of a smooth mesh
    std::vector<size_t> firstUnique(vertexCount);
    std::vector<uint32_t> which(slots);
    {
        VertexNormals vertexNormals(faceNormal, cosLimit);
        std::vector<VERT> result;
        std::vector<size_t> order;
        for (size_t v = 0; v < vertexCount; ++v) {
            const size_t m = start[v + 1] - start[v];
            if (m == 0)
                continue;
            vertexNormals.compute(&around[start[v]], m, result);
            firstUnique[v] = unique.size();
            group(result, m, unique, &which[start[v]], order);
        }
    }

    // Stored in the order the faces first use them. A vertex's slots are met in their order,
    // as around was filled.
    const size_t first = mesh->normals.size();
    mesh->normals.reserve(first + unique.size() + 1);
    std::vector<int> stored(unique.size(), -1); // index in normals of unique[k]
    std::copy(start.begin(), start.end() - 1, next.begin());
    int zeroIndex = -1;
    for (size_t f = 0; f < faceCount; ++f) {
        if (kind[f] == hasOwn)
            continue;
        FACE &face = mesh->faces[f];
        if (kind[f] == zero) {
            if (zeroIndex < 0) {
                mesh->normals.push_back(VERT());
                zeroIndex = static_cast<int>(mesh->normals.size() - 1);
            }
            face.normalIndex.assign(face.vertexIndex.size(), zeroIndex);
            continue;
        }
        face.normalIndex.assign(cornerCount(face), 0);
        for (size_t j = 0; j < cornerCount(face); ++j) {
            const int v = face.vertexIndex[j];
            const size_t slot = next[v]++;
            const size_t k = firstUnique[v] + which[slot];
            int &index = stored[k];
            if (index < 0) {
                mesh->normals.push_back(unique[k]);
                index = static_cast<int>(mesh->normals.size() - 1);
            }
            face.normalIndex[j] = index;
        }
    }
    return given;
}

size_t computeObjectNormals(OBJ *model, float maxAngle)
{
    size_t given = 0;
    if (model)
        for (MESH *mesh : model->meshes)
            given += computeNormals(mesh, maxAngle);
    return given;
}
