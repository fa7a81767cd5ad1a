// Normals computed for faces that name none: flat across sharp edges, smooth across shallow ones,
// stored like the file's, never NaN; and the tolerant reading that computes them.
#include "model/normals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/obj.h"
#include "tests/model/model_support.h"

namespace {

using ComputedNormals = ModelRegistries;

OBJ *readTolerant(const std::string &path)
{
    OBJ *model = nullptr;
    consoleOf([&] { model = loadObjectTolerant(path, false); });
    return model;
}

const VERT &cornerNormal(const MESH &mesh, const FACE &face, size_t j)
{
    return mesh.normals.at(face.normalIndex.at(j));
}

float dotWith(const VERT &n, float x, float y, float z)
{
    return n.x * x + n.y * y + n.z * z;
}

TEST_F(ComputedNormals, CubeStaysFlatAndTurnsSmoothPastItsAngle)
{
    OBJ *model = readTolerant(fixture("cube_without_normals.obj"));
    ASSERT_NE(nullptr, model);
    const MESH &cube = *model->meshes.at(0);
    EXPECT_FALSE(model->hasNormals); // the file had none
    // Each corner gets its face's outward normal: one of the six axes.
    for (const FACE &face : cube.faces) {
        ASSERT_EQ(4u, face.normalIndex.size());
        const VERT &first = cornerNormal(cube, face, 0);
        for (size_t j = 0; j < 4; ++j) {
            const VERT &n = cornerNormal(cube, face, j);
            EXPECT_EQ(first.x, n.x);
            EXPECT_EQ(first.y, n.y);
            EXPECT_EQ(first.z, n.z);
            const VERT &p = cube.vertices[face.vertexIndex[j]];
            EXPECT_FLOAT_EQ(0.5f, dotWith(n, p.x, p.y, p.z)); // outward, unit, axis-aligned
        }
    }
    EXPECT_EQ(24u, cube.normals.size()); // three per corner of the cube

    // Computed again for faces without normals only, and with a wider angle the corners of the
    // cube share one normal along their diagonal.
    MESH copy = cube;
    for (FACE &face : copy.faces)
        face.normalIndex.clear();
    copy.normals.clear();
    EXPECT_EQ(6u, computeNormals(&copy, 100));
    EXPECT_EQ(0u, computeNormals(&copy, 100));
    ASSERT_EQ(8u, copy.normals.size());
    for (const FACE &face : copy.faces)
        for (size_t j = 0; j < 4; ++j) {
            const VERT &p = copy.vertices[face.vertexIndex[j]];
            const VERT &n = cornerNormal(copy, face, j);
            EXPECT_NEAR(1, dotWith(n, p.x, p.y, p.z) / std::sqrt(0.75f), 1e-6);
        }
}

TEST_F(ComputedNormals, SphereIsSmoothAndPointsOutward)
{
    OBJ *model = readTolerant(fixture("sphere_without_normals.obj"));
    ASSERT_NE(nullptr, model);
    const MESH &sphere = *model->meshes.at(0);
    // One normal per vertex, shared by every face around it, close to the radial direction.
    EXPECT_EQ(sphere.vertices.size(), sphere.normals.size());
    for (const FACE &face : sphere.faces) {
        for (size_t j = 0; j < face.vertexIndex.size(); ++j) {
            const VERT &p = sphere.vertices[face.vertexIndex[j]];
            const VERT &n = cornerNormal(sphere, face, j);
            const float radius = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            EXPECT_NEAR(1, std::sqrt(dotWith(n, n.x, n.y, n.z)), 1e-5);
            EXPECT_GT(dotWith(n, p.x, p.y, p.z) / radius, 0.98f);
        }
    }
}

TEST_F(ComputedNormals, FileNormalsAreKeptAndDegenerateFacesGetNoNaN)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nvn 0 0 -1\n"
                             "f 1//1 2//1 3//1\n" // named: kept
                             "f 1 2 3\n"          // computed
                             "f 1 2 4\n"          // a line: no area
                             "f 1 2\n"            // two corners
                             "f 3 3 3 3\n";       // one point
    OBJ *model = nullptr;
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    const std::string out = consoleOf(
        [&] { model = readObjectTolerant(text.data(), text.size(), "m.obj", false, noFiles); });
    ASSERT_NE(nullptr, model) << out;
    EXPECT_NE(std::string::npos, out.find("Normais:  1\n")) << "the report tells the file's";
    const MESH &mesh = *model->meshes[0];
    EXPECT_EQ((std::vector<int>{0, 0, 0}), mesh.faces[0].normalIndex);
    EXPECT_EQ(-1.0f, mesh.normals[0].z);
    for (size_t j = 0; j < 3; ++j)
        EXPECT_EQ(1.0f, cornerNormal(mesh, mesh.faces[1], j).z);
    for (size_t f = 2; f < mesh.faces.size(); ++f) {
        const FACE &face = mesh.faces[f];
        ASSERT_EQ(face.vertexIndex.size(), face.normalIndex.size()) << f;
        for (size_t j = 0; j < face.normalIndex.size(); ++j) {
            const VERT &n = cornerNormal(mesh, face, j);
            EXPECT_EQ(0.0f, n.x);
            EXPECT_EQ(0.0f, n.y);
            EXPECT_EQ(0.0f, n.z);
        }
    }
    // The degenerate faces do not bend the normals of the sound face that shares their corners.
    EXPECT_EQ(1.0f, cornerNormal(mesh, mesh.faces[1], 0).z);

    // Vertices far out and faces naming vertices a mesh lacks: still no NaN.
    MESH odd;
    odd.vertices = {VERT{3e38f, 0, 0}, VERT{-3e38f, 3e38f, 0}, VERT{0, -3e38f, 0}};
    odd.faces.resize(2);
    odd.faces[0].n = 3;
    odd.faces[0].vertexIndex = {0, 1, 2};
    odd.faces[1].n = 3;
    odd.faces[1].vertexIndex = {0, 1, 7};
    EXPECT_EQ(2u, computeNormals(&odd));
    for (const VERT &n : odd.normals)
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    EXPECT_EQ(1.0f, cornerNormal(odd, odd.faces[0], 0).z);
    EXPECT_EQ(0.0f, cornerNormal(odd, odd.faces[1], 0).z);
}

} // namespace
