// A mesh body: a model of the model library turned into an actor of the scene, either one
// convex hull cooked from the model's extreme points or one static triangle mesh of its faces.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "physics/nx/NxPhysics.h"

// A point of the hull sampling's working list.
struct Point {
    float x, y, z;
};

// The points a convex body's hull is cooked from: the sample of extreme points along the
// axes, or every vertex of the model (the cooker keeps the hull's most telling 255).
enum class HullSource { axisSample, allVertices };

class Mesh {
public:
    // Loads filename, enlarges it by half and cooks it into scene at position. mass (kg) is
    // used by a convex body only; 0 makes it static. A model that cannot be read or cooked
    // leaves the body empty: no actor, nothing drawn.
    Mesh(std::string filename, NxVec3 position, float mass, bool convex, NxPhysicsSDK *sdk,
         NxScene *scene);
    // The same body from a model already read (the tolerant reading, say); a null model leaves
    // the body empty. The model is enlarged in place.
    Mesh(OBJ *model, NxVec3 position, float mass, bool convex, NxPhysicsSDK *sdk, NxScene *scene,
         HullSource source = HullSource::axisSample);

    // Static triangle mesh of the first three corners of every face of model. Null when
    // cooking fails or the scene refuses the actor.
    NxActor *cookTriangleMeshActor(NxVec3 position, NxPhysicsSDK *sdk, NxScene *scene);
    // True when construction made no actor.
    bool isEmpty() const { return actor == nullptr && subMeshActors.empty(); }

    NxActor *actor = nullptr;              ///< owned by the scene
    std::vector<NxActor *> subMeshActors;  ///< one per sub-mesh when filled; may hold null
    OBJ *model = nullptr;                  ///< owned by the model library
    std::vector<NxVec3> hullPoints;        ///< the convex sample, or the cooked hull's vertices
                                           ///< for a hull of all vertices; empty for a triangle mesh
};

// At most 256 points far out along the three axes, more along the longer extents.
std::vector<NxVec3> selectHullPoints(OBJ *model);
// A convex actor cooked from the first 255 points; static when mass is 0. Null when cooking
// fails.
NxActor *cookConvexActor(NxVec3 &position, float mass, std::vector<NxVec3> points,
                         NxPhysicsSDK *sdk, NxScene *scene);
// Every vertex of every mesh of the model, mesh by mesh.
std::vector<NxVec3> modelPoints(const OBJ *model);
