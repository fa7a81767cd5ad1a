// A mesh's faces turned into a few large draws: runs of consecutive faces that share a material,
// each a list of triangles (or of outline segments) over one array of distinct corners, in the
// file's order. Made once per mesh and kept with it; drawn with the material and texture state
// that face-by-face drawing would set, so the pixels are the same.
#pragma once

#include <cstddef>
#include <vector>

#include "model/model.h"

// One run of consecutive faces with the same material index, as a range of the index list.
struct MeshRun {
    int material = -1;        // the faces' material index (checked against gMaterials when drawn)
    std::size_t first = 0;    // first index of the run in the index list
    std::size_t count = 0;    // indices in the run
    int lastTexcoord = -1;    // the last texture coordinate a corner of the run names, or -1
    bool texcoordsComplete = true; // every corner of the run names a texture coordinate
};

// What drawing keeps of a mesh. Corners are the distinct (position, normal, texture coordinate)
// triples the faces use; the runs index them.
struct MeshArrays {
    // The mesh as it was when these were made: a replaced or resized vector makes them again.
    const void *vertexData = nullptr, *normalData = nullptr, *texcoordData = nullptr,
               *faceData = nullptr;
    std::size_t vertexCount = 0, normalCount = 0, texcoordCount = 0, faceCount = 0;
    bool cornerNormals = true;

    // False when a face leans on GL state from before the mesh (a corner's normal missing before
    // any other corner gave one): such a mesh is drawn face by face.
    bool drawable = true;
    bool hasNormals = false;    // corners carry normals; otherwise the current normal lights all
    bool hasTexcoords = false;  // the mesh has texture coordinates at all
    int finalNormal = -1;       // the normal face-by-face drawing leaves current, or -1

    std::vector<float> positions, normals, texcoords; // 3, 3 and 2 floats per corner
    std::vector<unsigned> triangles;                  // corner indices, three per triangle
    std::vector<MeshRun> triangleRuns;
    bool segmentsMade = false;                        // outlines are made at their first draw
    std::vector<unsigned> segments;                   // corner indices, two per outline segment
    std::vector<MeshRun> segmentRuns;
};

// The arrays for drawing the mesh with corner normals or with one normal per face, with the
// outline segments when asked; made again when the mesh's vectors have changed since (or after
// updateMesh).
const MeshArrays &meshArrays(MESH *mesh, bool cornerNormals, bool outlines);
