#include "mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <tuple>

#include "common/check.h"
#include "mesh/stream.h"
#include "model/obj.h"

namespace {

const float kModelScale = 1.5f;
const std::size_t kMaxHullPoints = 256;
const NxU32 kMaxCookedPoints = 255;
const NxU32 kPointStride = 3 * sizeof(float);
const NxU32 kTriangleStride = 3 * sizeof(NxU32);

// The descriptors of triangle-mesh shapes. A shape's user data points at its descriptor, from
// which the mesh is drawn, so each one is kept until the program ends.
std::vector<std::unique_ptr<NxTriangleMeshDesc>> &triangleMeshDescs()
{
    static std::vector<std::unique_ptr<NxTriangleMeshDesc>> descs;
    return descs;
}

void appendEnds(std::vector<Point> &hull, const std::vector<Point> &sorted, int share)
{
    const std::size_t n = sorted.size();
    for (int i = 0; i < share; i += 2) {
        hull.push_back(sorted[std::size_t(i)]);
        hull.push_back(sorted[n - 1 - std::size_t(i)]);
    }
}

NxU32 countCooked(const std::vector<NxVec3> &points)
{
    return NxU32(points.size()) < kMaxHullPoints ? NxU32(points.size()) : kMaxCookedPoints;
}

// The convex actor of the hull of the first count points; null, after the cooker's own line on
// standard error, when they make no hull.
NxActor *cookConvex(const NxVec3 &position, float mass, const std::vector<NxVec3> &points,
                    NxU32 count, NxPhysicsSDK *sdk, NxScene *scene)
{
    std::vector<float> packed;
    for (NxU32 i = 0; i < count; ++i) {
        packed.push_back(points[i].x);
        packed.push_back(points[i].y);
        packed.push_back(points[i].z);
    }

    NxConvexMeshDesc convexDesc;
    convexDesc.numVertices = count;
    convexDesc.pointStrideBytes = kPointStride;
    convexDesc.points = packed.data();
    convexDesc.flags = NX_CF_COMPUTE_CONVEX;

    NxConvexShapeDesc convexShapeDesc;
    NxInitCooking();
    MemoryWriteBuffer buffer;
    if (!NxCookConvexMesh(convexDesc, buffer)) {
        NxCloseCooking();
        return nullptr;
    }
    convexShapeDesc.meshData = sdk->createConvexMesh(MemoryReadBuffer(buffer.data, buffer.size));
    NxCloseCooking();
    if (!convexShapeDesc.meshData)
        return nullptr;
    convexShapeDesc.localPose.t = NxVec3(0, 0, 0);

    NxActorDesc actorDesc;
    actorDesc.shapes.push_back(&convexShapeDesc);
    NxBodyDesc bodyDesc;
    if (mass != 0) {
        NxSphere sphere;
        NxGetUtilLib()->NxComputeSphere(sphere, count, points.data());
        actorDesc.body = &bodyDesc;
        actorDesc.density = NxGetUtilLib()->NxComputeSphereDensity(sphere.radius, mass);
    }
    actorDesc.globalPose.t = position;
    return scene->createActor(actorDesc);
}

// The convex actor of the hull of every vertex of the model; hull is given the cooked hull's
// vertices.
NxActor *cookModelHull(const OBJ *model, const NxVec3 &position, float mass, NxPhysicsSDK *sdk,
                       NxScene *scene, std::vector<NxVec3> &hull)
{
    const std::vector<NxVec3> points = modelPoints(model);
    NxActor *actor = cookConvex(position, mass, points, NxU32(points.size()), sdk, scene);
    if (!actor || actor->getNbShapes() == 0 || !actor->getShapes()[0]->isConvexMesh())
        return actor;
    NxConvexMeshDesc cooked;
    actor->getShapes()[0]->isConvexMesh()->getConvexMesh().saveToDesc(cooked);
    hull.clear();
    const float *p = static_cast<const float *>(cooked.points);
    for (NxU32 i = 0; i < cooked.numVertices; ++i)
        hull.push_back(NxVec3(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
    return actor;
}

} // namespace

Mesh::Mesh(std::string filename, NxVec3 position, float mass, bool convex, NxPhysicsSDK *sdk,
           NxScene *scene)
    : Mesh(CarregaObjeto(filename, true), position, mass, convex, sdk, scene)
{
}

Mesh::Mesh(OBJ *loaded, NxVec3 position, float mass, bool convex, NxPhysicsSDK *sdk, NxScene *scene,
           HullSource source)
    : model(loaded)
{
    if (!model)
        return; // the reader has said why, except for a file it could not open
    EscalaObjeto(model, kModelScale);
    if (convex) {
        if (source == HullSource::axisSample) {
            hullPoints = selectHullPoints(model);
            actor = cookConvex(position, mass, hullPoints, countCooked(hullPoints), sdk, scene);
        }
        // The sample repeats a small model's corners, so a solid can look flat in it: its hull
        // then comes from every vertex.
        if (!actor)
            actor = cookModelHull(model, position, mass, sdk, scene, hullPoints);
        if (!actor)
            std::cout << "nao deu essa mesh\n";
    } else {
        actor = cookTriangleMeshActor(position, sdk, scene);
    }
    if (!actor)
        return;
    actor->setName("mesh");
    NxQuat halfTurn;
    halfTurn.fromAngleAxis(180, NxVec3(0, 1, 0));
    actor->setGlobalOrientationQuat(halfTurn);
}

std::vector<NxVec3> selectHullPoints(OBJ *model)
{
    std::vector<Point> points;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices)
            points.push_back({v.x, v.y, v.z});
    const std::size_t count = points.size();
    const std::size_t n = std::min(count, kMaxHullPoints);
    if (count == 0)
        return {};

    // Each list is ordered by its own coordinate. Ties are broken by the other two in a
    // different way per axis, so that the ends of the three lists are different corners of a
    // box-shaped model rather than the same few, which could all lie in one plane.
    auto sortedBy = [&](auto less) {
        std::sort(points.begin(), points.end(), less);
        return points;
    };
    std::vector<Point> sx = sortedBy([](const Point &a, const Point &b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    float ex = std::fabs(sx.back().x - sx.front().x);
    std::vector<Point> sy = sortedBy([](const Point &a, const Point &b) {
        return std::make_tuple(a.y, a.x, -a.z) < std::make_tuple(b.y, b.x, -b.z);
    });
    float ey = std::fabs(sy.back().y - sy.front().y);
    std::vector<Point> sz = sortedBy([](const Point &a, const Point &b) {
        return std::make_tuple(a.z, -a.x, a.y) < std::make_tuple(b.z, -b.x, b.y);
    });
    float ez = std::fabs(sz.back().z - sz.front().z);
    std::cout << "-- " << ex << " " << ey << " " << ez << " -- " << "\n";

    // All points in one place: no extent to share the points by, and no hull to cook.
    float extents = ex + ey + ez;
    if (!(extents > 0) || !std::isfinite(extents))
        return {};
    float k = float(n) / extents;
    int nx = int(ex * k), ny = int(ey * k), nz = int(ez * k);
    if (std::size_t(nx + ny + nz) < n)
        nx += int(n) - (nx + ny + nz);

    std::vector<Point> hull;
    appendEnds(hull, sx, nx);
    appendEnds(hull, sy, ny);
    appendEnds(hull, sz, nz);
    hull.resize(std::min(hull.size(), n));

    std::vector<NxVec3> result;
    for (const Point &p : hull)
        result.push_back(NxVec3(p.x, p.y, p.z));
    return result;
}

NxActor *cookConvexActor(NxVec3 &position, float mass, std::vector<NxVec3> points,
                         NxPhysicsSDK *sdk, NxScene *scene)
{
    NxActor *actor = cookConvex(position, mass, points, countCooked(points), sdk, scene);
    if (!actor)
        std::cout << "nao deu essa mesh\n";
    return actor;
}

std::vector<NxVec3> modelPoints(const OBJ *model)
{
    std::vector<NxVec3> points;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices)
            points.push_back(NxVec3(v.x, v.y, v.z));
    return points;
}


NxActor *Mesh::cookTriangleMeshActor(NxVec3 position, NxPhysicsSDK *sdk, NxScene *scene)
{
    std::vector<NxVec3> vertices;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices)
            vertices.push_back(NxVec3(v.x, v.y, v.z));
    std::vector<float> points;
    for (const NxVec3 &v : vertices) {
        points.push_back(v.x);
        points.push_back(v.y);
        points.push_back(v.z);
    }

    std::cout << model->meshes.size() << "\n";
    std::vector<unsigned int> indices;
    unsigned int offset = 0;
    for (std::size_t s = 0; s < model->meshes.size(); ++s) {
        std::cout << "mesh " << s << "\n";
        const MESH *mesh = model->meshes[s];
        for (const FACE &face : mesh->faces) {
            // Every face counts as one triangle of its first three corners; a face with fewer
            // corners has no triangle to give.
            if (face.vertexIndex.size() < 3)
                continue;
            for (int corner = 0; corner < 3; ++corner)
                indices.push_back(unsigned(face.vertexIndex[std::size_t(corner)]) + offset);
        }
        offset += unsigned(mesh->vertices.size());
    }
    const NxU32 triangles = NxU32(indices.size() / 3);
    std::cout << "totalFaces = " << triangles << "\n";
    std::vector<NxU32> packedIndices(indices.begin(), indices.end());

    auto owned = std::make_unique<NxTriangleMeshDesc>();
    NxTriangleMeshDesc *triangleMeshDesc = owned.get();
    FORTRESS_CHECK(triangleMeshDesc);
    triangleMeshDesc->numVertices = NxU32(vertices.size());
    triangleMeshDesc->pointStrideBytes = kPointStride;
    triangleMeshDesc->points = points.data();
    triangleMeshDesc->numTriangles = triangles;
    triangleMeshDesc->triangleStrideBytes = kTriangleStride;
    triangleMeshDesc->triangles = packedIndices.data();
    triangleMeshDesc->flags = 0;

    NxInitCooking();
    MemoryWriteBuffer buffer;
    NxTriangleMesh *mesh = nullptr;
    if (NxCookTriangleMesh(*triangleMeshDesc, buffer))
        mesh = sdk->createTriangleMesh(MemoryReadBuffer(buffer.data, buffer.size));
    NxCloseCooking();
    if (!mesh)
        return nullptr;
    triangleMeshDescs().push_back(std::move(owned));

    NxTriangleMeshShapeDesc tmsd;
    tmsd.meshData = mesh;
    tmsd.userData = triangleMeshDesc;
    tmsd.localPose.t = NxVec3(0, 0, 0);
    tmsd.meshPagingMode = NX_MESH_PAGING_AUTO;
    FORTRESS_CHECK(tmsd.isValid());

    NxActorDesc actorDesc;
    actorDesc.shapes.push_back(&tmsd);
    actorDesc.globalPose.t = position;
    // From here on the descriptor describes the SDK's copy, which lives as long as the shape.
    mesh->saveToDesc(*triangleMeshDesc);

    FORTRESS_CHECK(actorDesc.isValid());
    // A scene may still refuse the actor; the body then stays empty, as when cooking fails.
    return scene->createActor(actorDesc);
}
