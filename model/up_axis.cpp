// Quarter turns that bring a model's up axis to +y.
#include "model/up_axis.h"

namespace {

// A quarter turn about x: +z goes to +y, +y to -z.
void zUp(VERT &v)
{
    const float y = v.y;
    v.y = v.z;
    v.z = -y;
}

// A quarter turn about z: +x goes to +y, +y to -x.
void xUp(VERT &v)
{
    const float x = v.x;
    v.x = -v.y;
    v.y = x;
}

} // namespace

bool turnUpAxis(OBJ *model, char axis)
{
    if (!model || (axis != 'x' && axis != 'y' && axis != 'z'))
        return false;
    if (axis == 'y')
        return true;
    void (*turn)(VERT &) = axis == 'z' ? zUp : xUp;
    for (MESH *mesh : model->meshes) {
        for (VERT &v : mesh->vertices)
            turn(v);
        for (VERT &n : mesh->normals)
            turn(n);
        mesh->drawArrays.reset(); // drawn afresh, turned
    }
    return true;
}
