// A model as a scanner or a sculpting tool leaves it, made on the spot for tests and benchmarks:
// a bumpy sphere of many triangles with texture coordinates and normals, one material and a JPEG
// texture, written as OBJ, MTL and JPEG files into a folder.
#pragma once

#include <string>

namespace testmodel {

struct GeneratedModel {
    std::string objPath;  ///< the .obj; the .mtl and the .jpg lie beside it
    int triangles = 0;    ///< faces written, every one a triangle
    int vertices = 0;     ///< positions written
};

// Writes DIR/NAME.obj, NAME.mtl and NAME.jpg: a sphere of radius about 1 (bumps up to 10 %) made
// of at least `triangles` triangles (rounded up to whole rings), wound outward, every corner with
// its texture coordinate and normal, all faces under one material whose map_Kd is the texture
// (a 512 x 512 pattern). The same arguments write the same bytes. False with a reason in error
// when a file cannot be written.
bool writeBumpySphere(const std::string &dir, const std::string &name, int triangles,
                      GeneratedModel &model, std::string &error);

} // namespace testmodel
