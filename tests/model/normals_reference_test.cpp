// computeNormals against the direct computation, which sums over every face around a vertex for
// each corner (tests/model/normals_reference.cpp). On real models the two agree bit for bit:
// normals, their order and every face's indices. Where many faces with widely spread normals
// share a vertex, computeNormals sums them in another order (exactly, in fixed point), so each
// component may differ from the direct double sum by one float rounding: at most 2^-23. Where
// thousands of faces with normals pointing every way meet, it decides the faces near the limit
// angle by regions of directions: close to the direct normals, not equal.
#include "model/normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "model/obj.h"
#include "tests/model/model_support.h"
#include "tests/model/normals_reference.h"

namespace {

using NormalsAgree = ModelRegistries;

const float ANGLES[] = {0, 30, SMOOTH_ANGLE, 90, 150, 180};

std::vector<std::string> objFiles(const std::string &dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0)
                files.push_back(dir + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Read the tolerant way, without touching any material or texture file; null when refused.
OBJ *readGeometry(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    OBJ *model = nullptr;
    consoleOf([&] { model = readObjectTolerant(text.data(), text.size(), path, false, noFiles); });
    return model;
}

// The mesh with the normals of every face (of every second face only, with everySecondOnly) taken away.
MESH withoutNormals(const MESH &mesh, bool everySecondOnly)
{
    MESH copy = mesh;
    for (size_t f = 0; f < copy.faces.size(); ++f)
        if (!everySecondOnly || f % 2 == 1)
            copy.faces[f].normalIndex.clear();
    if (!everySecondOnly)
        copy.normals.clear();
    return copy;
}

bool sameBits(const VERT &a, const VERT &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Normals, their order and every index the same, to the bit.
void expectIdentical(const MESH &expected, const MESH &got)
{
    ASSERT_EQ(expected.normals.size(), got.normals.size());
    for (size_t i = 0; i < expected.normals.size(); ++i)
        ASSERT_TRUE(sameBits(expected.normals[i], got.normals[i]))
            << "normal " << i << ": " << expected.normals[i].x << " " << expected.normals[i].y << " "
            << expected.normals[i].z << " against " << got.normals[i].x << " " << got.normals[i].y
            << " " << got.normals[i].z;
    for (size_t f = 0; f < expected.faces.size(); ++f)
        ASSERT_EQ(expected.faces[f].normalIndex, got.faces[f].normalIndex) << "face " << f;
}

// Every corner's normal within 2^-23 of the reference's, component by component.
void expectClose(const MESH &expected, const MESH &got)
{
    const float tolerance = std::ldexp(1.0f, -23);
    for (size_t f = 0; f < expected.faces.size(); ++f) {
        const FACE &e = expected.faces[f], &g = got.faces[f];
        ASSERT_EQ(e.normalIndex.size(), g.normalIndex.size()) << "face " << f;
        for (size_t j = 0; j < e.normalIndex.size(); ++j) {
            const VERT &a = expected.normals.at(e.normalIndex[j]);
            const VERT &b = got.normals.at(g.normalIndex[j]);
            ASSERT_NEAR(a.x, b.x, tolerance) << "face " << f << " corner " << j;
            ASSERT_NEAR(a.y, b.y, tolerance) << "face " << f << " corner " << j;
            ASSERT_NEAR(a.z, b.z, tolerance) << "face " << f << " corner " << j;
        }
    }
}

// Both computations on copies of mesh; the copies compared by check.
void compare(const MESH &mesh, float angle, void (*check)(const MESH &, const MESH &))
{
    MESH direct = mesh, computed = mesh;
    const size_t expectedFaces = computeNormalsByPairs(&direct, angle);
    EXPECT_EQ(expectedFaces, computeNormals(&computed, angle));
    check(direct, computed);
}

TEST_F(NormalsAgree, RealModelsBitForBit)
{
    const std::string assimp = "/usr/share/assimp/models/OBJ/";
    ASSERT_TRUE(std::ifstream(assimp + "spider.obj")) << assimp
                                                       << " is missing (package assimp-testmodels)";
    std::vector<std::string> files = objFiles(assimp);
    for (const std::string &dir : {fixtureDir(), fixtureDir() + "exporters/"})
        for (const std::string &file : objFiles(dir))
            files.push_back(file);
    size_t models = 0, faces = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        OBJ *model = readGeometry(file);
        if (!model)
            continue; // refused even tolerantly: no geometry to compare
        ++models;
        for (const MESH *mesh : model->meshes) {
            faces += mesh->faces.size();
            for (bool everySecond : {false, true})
                for (float angle : ANGLES) {
                    SCOPED_TRACE(testing::Message() << "angle " << angle << ", every second face "
                                                    << everySecond);
                    compare(withoutNormals(*mesh, everySecond), angle, expectIdentical);
                }
        }
        clear();
    }
    // Not vacuous: most files read, and the large ones (WusonOBJ, regr01, spider) among them.
    EXPECT_GE(models, 40u);
    EXPECT_GT(faces, 8000u);
}

struct Fan {
    MESH mesh;
    size_t centre = 0;
};

// n triangles around the vertex 0 at the origin; rim vertex i at angle 2 pi i / n, radius 1,
// height height(angle). With centreTwice each face is the quadrilateral (0, i, i + 1, 0),
// naming the centre at two corners.
Fan fan(int n, const std::function<float(float)> &height, bool centreTwice = false)
{
    Fan fan;
    fan.mesh.vertices.push_back(VERT());
    for (int i = 0; i < n; ++i) {
        const float a = 2 * 3.14159265f * i / n;
        fan.mesh.vertices.push_back(VERT{std::cos(a), std::sin(a), height(a)});
    }
    for (int i = 0; i < n; ++i) {
        FACE face;
        face.vertexIndex = std::vector<int>{0, 1 + i, 1 + (i + 1) % n};
        if (centreTwice)
            face.vertexIndex.push_back(0);
        face.n = int(face.vertexIndex.size());
        fan.mesh.faces.push_back(face);
    }
    return fan;
}

// The corner of a finely cut box: n triangles in each of the planes x = 0, y = 0 and z = 0
// around the vertex 0 at the origin, all facing outward.
Fan boxCorner(int n)
{
    Fan corner;
    corner.mesh.vertices.push_back(VERT());
    for (int plane = 0; plane < 3; ++plane) {
        const int first = int(corner.mesh.vertices.size());
        for (int i = 0; i <= n; ++i) {
            const float a = 1.5707964f * i / n, p[3] = {0, std::cos(a), std::sin(a)};
            // (0, cos, sin) turned so that the plane's zero axis is x, y or z
            corner.mesh.vertices.push_back(
                VERT{p[(3 - plane) % 3], p[(4 - plane) % 3], p[(5 - plane) % 3]});
        }
        for (int i = 0; i < n; ++i) {
            FACE face;
            face.n = 3;
            face.vertexIndex = std::vector<int>{0, first + i + 1, first + i};
            corner.mesh.faces.push_back(face);
        }
    }
    return corner;
}

// faces triangles whose corners are drawn at random among pool vertices at random places:
// hundreds of faces around each vertex, their normals spread over the whole sphere.
MESH randomFaces(int faces, int pool, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-1, 1);
    std::uniform_int_distribution<int> pick(0, pool - 1);
    MESH mesh;
    for (int v = 0; v < pool; ++v)
        mesh.vertices.push_back(VERT{place(random), place(random), place(random)});
    for (int f = 0; f < faces; ++f) {
        FACE face;
        face.n = 3;
        face.vertexIndex = std::vector<int>{pick(random), pick(random), pick(random)};
        mesh.faces.push_back(face);
    }
    return mesh;
}

// How many different normals the corners at vertex v got.
size_t normalsAt(const MESH &mesh, int v)
{
    std::set<int> used;
    for (const FACE &face : mesh.faces)
        for (size_t j = 0; j < face.normalIndex.size(); ++j)
            if (face.vertexIndex[j] == v)
                used.insert(face.normalIndex[j]);
    return used.size();
}

TEST_F(NormalsAgree, ManyFacesAroundOneVertex)
{
    const struct {
        const char *what;
        Fan fan;
        bool spread; // normals farther apart than 60 degrees around the centre
    } cases[] = {
        {"flat", fan(3000, [](float) { return 0.0f; }), false},
        {"shallow cone", fan(3000, [](float) { return 0.2f; }), false},
        {"steep cone", fan(3000, [](float) { return 1.5f; }), true},
        {"corner of a box", boxCorner(150), true},
        {"saddle", fan(3000, [](float a) { return 0.8f * std::sin(2 * a); }), true},
        {"waves, centre at two corners", fan(1500, [](float a) { return std::sin(3 * a); }, true),
         true},
        {"small waves", fan(400, [](float a) { return 0.3f * std::sin(40 * a) * std::cos(3 * a); }),
         true},
    };
    for (const auto &c : cases)
        for (float angle : ANGLES) {
            SCOPED_TRACE(testing::Message() << c.what << ", angle " << angle);
            MESH direct = c.fan.mesh, computed = c.fan.mesh;
            ASSERT_EQ(computeNormalsByPairs(&direct, angle), computeNormals(&computed, angle));
            expectClose(direct, computed);
            // The centre's corners share one normal exactly when the reference has them do so.
            EXPECT_EQ(normalsAt(direct, 0) == 1, normalsAt(computed, 0) == 1);
            if (angle == SMOOTH_ANGLE) {
                EXPECT_EQ(c.spread, normalsAt(direct, 0) > 1);
            }
        }
}

TEST_F(NormalsAgree, RandomFacesOnFewVertices)
{
    for (const auto &size : {std::make_pair(3000, 40), std::make_pair(4000, 400)})
        for (float angle : ANGLES) {
            SCOPED_TRACE(testing::Message() << size.first << " faces on " << size.second
                                            << " vertices, angle " << angle);
            compare(randomFaces(size.first, size.second, 7), angle, expectClose);
        }
}

// The angle in degrees between the normals a corner gets from the two computations, for every
// corner of a face that has an area.
std::vector<double> anglesApart(const MESH &direct, const MESH &computed)
{
    std::vector<double> apart;
    for (size_t f = 0; f < direct.faces.size(); ++f)
        for (size_t j = 0; j < direct.faces[f].normalIndex.size(); ++j) {
            const VERT &a = direct.normals[direct.faces[f].normalIndex[j]];
            const VERT &b = computed.normals[computed.faces[f].normalIndex[j]];
            if (a.x == 0 && a.y == 0 && a.z == 0)
                continue; // no area: (0, 0, 0) from both, checked elsewhere
            const double cos = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
            apart.push_back(std::acos(std::min(1.0, cos)) * 180 / 3.141592653589793);
        }
    std::sort(apart.begin(), apart.end());
    return apart;
}

// Thousands of faces with normals every way around each vertex: the work stays bounded, and
// what it gives stays close to the direct normals.
TEST_F(NormalsAgree, NormalsEveryWayAroundAVertexStayClose)
{
    const MESH mesh = randomFaces(12000, 40, 3); // about 900 corners on each vertex
    for (float angle : {30.0f, SMOOTH_ANGLE}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        MESH direct = mesh, computed = mesh;
        ASSERT_EQ(computeNormalsByPairs(&direct, angle), computeNormals(&computed, angle));
        const std::vector<double> apart = anglesApart(direct, computed);
        ASSERT_GT(apart.size(), 30000u);
        const double rounding = 0.05; // degrees: float rounding of nearly equal unit vectors
        // Regions were used (the case tests what it means to)...
        EXPECT_GT(apart[apart.size() * 99 / 100], rounding);
        // ...and the normals stay within a few degrees of the direct ones (regions about 8
        // degrees wide here: a face near the limit angle counts or not, moving the sum a little).
        EXPECT_LT(apart[apart.size() / 2], 4.0);
        EXPECT_LT(apart[apart.size() * 9 / 10], 8.0);
        EXPECT_LT(apart[apart.size() * 99 / 100], 13.0);
        EXPECT_LT(apart.back(), 35.0);
    }
}

} // namespace
