#include "bench/frame/model_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "bench/frame/frame_timing.h"
#include "common/gl.h"
#include "mesh/mesh.h"
#include "mesh/model_list.h"
#include "model/obj.h"
#include "physics/scene.h"
#include "render/actors.h"
#include "tests/support/generated_model.h"

namespace {

const NxVec3 kEye(0, 4.8f, 0);           // the player's eye on top of the fortress
const float kPitch = 15;                 // degrees down, the game's starting view
const NxVec3 kModelAt(0, 2, -12);        // world units: ahead of the eye, filling half the view
const float kModelLength = 8;            // world units, the model's longest side once placed
const float kBodyEnlargement = 1.5f;     // a body enlarges its model by half

float longestSide(const OBJ *model)
{
    VERT lo, hi;
    objectBounds(model, lo, hi);
    return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

void placeCamera()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(kPitch, 1, 0, 0);
    glTranslatef(-kEye.x, -kEye.y, -kEye.z);
}

void finishFrame()
{
    glutSwapBuffers();
    glFinish();
}

// The frame as the game draws it: every actor (here the body, whose hull casts the shadow and
// whose shapes the model stands for), then the model list, pulled toward the eye.
void gameFrame(const Mesh &body)
{
    placeCamera();
    glEnable(GL_LIGHTING);
    drawAllActors();
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    drawModel(body);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_LIGHTING);
    finishFrame();
}

// The model's triangles expanded once into plain arrays, drawn with one texture: nothing the
// renderer could skip, the least any drawing of these triangles costs.
struct Floor {
    std::vector<float> positions, normals, texcoords;
    GLuint texture = 0;
    float pose[16];

    Floor(const OBJ *model, const NxActor *actor)
    {
        actor->getGlobalPose().getColumnMajor44(pose);
        for (const MESH *mesh : model->meshes)
            for (const FACE &face : mesh->faces) {
                if (face.material >= 0 && face.material < int(gMaterials.size()) &&
                    gMaterials[face.material]->texture != -1)
                    texture = GLuint(gMaterials[face.material]->texture);
                for (int j = 1; j + 1 < face.n; ++j)
                    for (int corner : {0, j, j + 1}) {
                        const VERT &p = mesh->vertices[face.vertexIndex[corner]];
                        const VERT &n = mesh->normals[face.normalIndex[corner]];
                        const TEXCOORD &t = mesh->texcoords[face.texcoordIndex[corner]];
                        positions.insert(positions.end(), {p.x, p.y, p.z});
                        normals.insert(normals.end(), {n.x, n.y, n.z});
                        texcoords.insert(texcoords.end(), {t.u, t.v});
                    }
            }
    }

    void frame() const
    {
        placeCamera();
        glPushMatrix();
        glMultMatrixf(pose);
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glNormalPointer(GL_FLOAT, 0, normals.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glPopMatrix();
        finishFrame();
    }
};

} // namespace

bool measureModelFrames(const std::string &folder, int triangles, int turns, double turnMs,
                        ModelFrameFigure &figure, std::string &error)
{
    testmodel::GeneratedModel written;
    const std::string name = "rock" + std::to_string(triangles);
    if (!testmodel::writeBumpySphere(folder, name, triangles, written, error))
        return false;
    setReportStream(nullptr); // the library's report would fill the bench's output
    OBJ *model = loadObjectTolerant(written.objPath, true);
    setReportStream(&std::cout);
    if (!model) {
        error = "cannot load '" + written.objPath + "'";
        return false;
    }
    figure = ModelFrameFigure();
    for (const MESH *mesh : model->meshes)
        for (const FACE &face : mesh->faces)
            figure.triangles += std::max(0, face.n - 2);
    // Sized and made a body as the game makes a --model one.
    EscalaObjeto(model, kModelLength / longestSide(model) / kBodyEnlargement);
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    gScene = sdk->createScene(NxSceneDesc());
    Mesh body(model, kModelAt, 10.0f, true, sdk, gScene, HullSource::allVertices);
    if (body.isEmpty()) {
        NxReleasePhysicsSDK(sdk);
        gScene = nullptr;
        error = "the model cooks to no body";
        return false;
    }
    markDrawnByModel(body.actor);
    const Floor floor(body.model, body.actor);

    // The first frames of each make the drawing's arrays and warm the caches.
    const std::vector<FrameCost> costs =
        interleavedMedians({[&] { gameFrame(body); }, [&] { floor.frame(); }}, turns, turnMs);
    figure.gameMs = costs[0].wallMs;
    figure.floorMs = costs[1].wallMs;

    NxReleasePhysicsSDK(sdk);
    gScene = nullptr;
    LiberaObjetos(body.model);
    return true;
}
