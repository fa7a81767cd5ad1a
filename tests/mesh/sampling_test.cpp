// The hull sample: how many points each axis gives, and in which order.
#include <gtest/gtest.h>

#include <algorithm>

#include "mesh/mesh.h"

namespace {

// Wraps the vertices in a model with a single mesh that has no faces, so the sample can depend on
// vertex positions alone. The model is allocated here, and each test hands it to LiberaObjeto at
// its end.
OBJ *modelOf(const std::vector<VERT> &vertices)
{
    OBJ *model = new OBJ;
    model->meshes.push_back(new MESH);
    model->meshes[0]->vertices = vertices;
    return model;
}

VERT vert(float x, float y, float z)
{
    VERT v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Takes the vector by value, so the caller's order stays as it was. std::sort is not stable:
// vertices equal on the axis may come out in any order, so a point-by-point comparison needs
// distinct values on that axis.
std::vector<VERT> sortedBy(std::vector<VERT> v, float VERT::*axis)
{
    std::sort(v.begin(), v.end(), [axis](const VERT &a, const VERT &b) { return a.*axis < b.*axis; });
    return v;
}

// The both-ends order: first, last, third, third from last, ...
void expectEnds(const std::vector<NxVec3> &h, std::size_t at, const std::vector<VERT> &sorted, int share)
{
    std::size_t n = sorted.size();
    // Both counters advance by two, one pair per step. With 100 vertices and a share of 50 the
    // pairs are 0 and 99, 2 and 97, up to 48 and 51.
    for (int i = 0, k = 0; i < share; i += 2, k += 2) {
        ASSERT_LT(at + k + 1, h.size());
        EXPECT_EQ(h[at + k].x, sorted[std::size_t(i)].x);
        EXPECT_EQ(h[at + k].y, sorted[std::size_t(i)].y);
        EXPECT_EQ(h[at + k + 1].x, sorted[n - 1 - std::size_t(i)].x);
        EXPECT_EQ(h[at + k + 1].y, sorted[n - 1 - std::size_t(i)].y);
    }
}

} // namespace

TEST(HullSample, FlatModelTakesHalfFromXHalfFromY)
{
    std::vector<VERT> v;
    // 37 has no common factor with 100, so y takes 100 different values and its sorted order is
    // unambiguous, yet differs from the order in x.
    for (int i = 0; i < 100; ++i)
        v.push_back(vert(i * 10.0f / 99, ((i * 37) % 100) * 10.0f / 99, 0)); // extents 10, 10, 0
    OBJ *model = modelOf(v);
    testing::internal::CaptureStdout();
    std::vector<NxVec3> h = selectHullPoints(model);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- 10 10 0 -- \n");
    ASSERT_EQ(h.size(), 100u);
    expectEnds(h, 0, sortedBy(v, &VERT::x), 50);
    expectEnds(h, 50, sortedBy(v, &VERT::y), 50);
    LiberaObjeto(model);
}

TEST(HullSample, TenPointsWithEqualExtentsAreCutToTen)
{
    // The factors 3 and 7 share no divisor with 10, so each axis holds 0 to 9 once and every
    // extent is 9.
    std::vector<VERT> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(vert(float(i), float((i * 3) % 10), float((i * 7) % 10)));
    OBJ *model = modelOf(v);
    testing::internal::CaptureStdout();
    std::vector<NxVec3> h = selectHullPoints(model);
    testing::internal::GetCapturedStdout();
    // shares 3, 3, 3 raised to 4, 3, 3: four points from each axis, cut to ten
    ASSERT_EQ(h.size(), 10u);
    std::vector<VERT> sx = sortedBy(v, &VERT::x), sy = sortedBy(v, &VERT::y), sz = sortedBy(v, &VERT::z);
    // Four from x and four from y leave room for two of the four from z, so its list stops after
    // the first pair.
    const VERT expected[] = {sx[0], sx[9], sx[2], sx[7], sy[0], sy[9], sy[2], sy[7], sz[0], sz[9]};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(h[i].x, expected[i].x) << i;
        EXPECT_EQ(h[i].y, expected[i].y) << i;
        EXPECT_EQ(h[i].z, expected[i].z) << i;
    }
    LiberaObjeto(model);
}

TEST(HullSample, ManyVerticesGive256)
{
    std::vector<VERT> v;
    // The decimal digits of i become grid coordinates: 345 gives x 5, y 8, z 9. Each axis value
    // repeats a hundred times, so only the number of points is checked, not their order.
    for (int i = 0; i < 1000; ++i)
        v.push_back(vert(float(i % 10), float((i / 10) % 10) * 2, float(i / 100) * 3));
    OBJ *model = modelOf(v);
    testing::internal::CaptureStdout();
    EXPECT_EQ(selectHullPoints(model).size(), 256u);
    testing::internal::GetCapturedStdout();
    LiberaObjeto(model);
}

TEST(HullSample, NoVerticesOrOnePlaceGiveNoPoints)
{
    OBJ *empty = modelOf({});
    EXPECT_TRUE(selectHullPoints(empty).empty());
    // Three vertices in one place have zero extent on every axis. The extents are still printed,
    // but no point is chosen.
    OBJ *dot = modelOf({vert(1, 2, 3), vert(1, 2, 3), vert(1, 2, 3)});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(selectHullPoints(dot).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-- 0 0 0 -- \n");
    LiberaObjeto(empty);
    LiberaObjeto(dot);
}
