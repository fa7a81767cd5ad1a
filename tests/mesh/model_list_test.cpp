// Drawing the model list in a real window: each mesh under its own actor's pose, meshes
// without an actor left out, textures off afterwards.
#include <gtest/gtest.h>

#include "common/gl.h"
#include "mesh/model_list.h"
#include "tests/support/gl_window.h"

namespace {

// A 2 x 2 square facing the viewer (+z), centred on its mesh's origin.
MESH *square()
{
    MESH *mesh = new MESH;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &c : corners) {
        VERT v;
        v.x = c[0];
        v.y = c[1];
        mesh->vertices.push_back(v);
    }
    FACE face;
    face.n = 4;
    face.vertexIndex = {0, 1, 2, 3};
    mesh->faces.push_back(face);
    return mesh;
}

NxActor *staticBoxAt(NxScene *scene, NxVec3 at)
{
    NxBoxShapeDesc box;
    NxActorDesc desc;
    desc.shapes.push_back(&box);
    desc.globalPose.t = at;
    return scene->createActor(desc);
}

// Window x of a world point straight ahead of the camera at depth 10, 60-degree view.
int screenX(float worldX, int width, int height)
{
    float halfHeight = 10 * std::tan(30 * NxPi / 180);
    float aspect = float(width) / height;
    return int(width / 2 + worldX / (halfHeight * aspect) * width / 2);
}

} // namespace

TEST(ModelList, SubMeshActorsCarryTheirMeshesAndNullOnesDrawNothing)
{
    const int w = 400, h = 300;
    testwin::open(w, h);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, double(w) / h, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);

    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxScene *scene = sdk->createScene(NxSceneDesc());
    OBJ model;
    for (int i = 0; i < 3; ++i)
        model.meshes.push_back(square());

    Mesh *entry = nullptr;
    {
        testing::internal::CaptureStdout();
        entry = new Mesh("no/such/model.obj", NxVec3(0, 0, 0), 0, true, sdk, scene);
        testing::internal::GetCapturedStdout();
    }
    ASSERT_TRUE(entry->isEmpty());
    entry->model = &model;
    entry->subMeshActors = {staticBoxAt(scene, NxVec3(-4, 0, -10)), nullptr,
                            staticBoxAt(scene, NxVec3(4, 0, -10))};
    // The middle mesh would stand at x = 0 if it were drawn.
    glEnable(GL_TEXTURE_2D);
    drawModel(*entry);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    testwin::Pixels p = testwin::readBack();
    const testwin::Rgb black = {0, 0, 0};
    EXPECT_NE(p.atTop(screenX(-4, w, h), h / 2), black);
    EXPECT_NE(p.atTop(screenX(4, w, h), h / 2), black);
    EXPECT_EQ(p.atTop(screenX(0, w, h), h / 2), black);
    EXPECT_EQ(p.atTop(screenX(-8, w, h), h / 2), black); // beside the first square

    // An entry without sub-mesh actors and without an actor draws nothing and still leaves
    // textures off.
    entry->subMeshActors.clear();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    drawModel(*entry);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    testwin::Pixels empty = testwin::readBack();
    EXPECT_EQ(empty.count(0, 0, w, h, black), w * h);

    for (MESH *m : model.meshes)
        delete m;
    delete entry;
    NxReleasePhysicsSDK(sdk);
}
