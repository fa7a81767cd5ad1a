// Meshes drawn in large batches look exactly as when every face is its own primitive: each model
// (the fixtures, models other tools exported, a generated textured rock) in each drawing mode is
// drawn both ways in a 1024 x 768 window, lit as the game lights its world, and the two frames
// must be equal byte for byte. So must a display list recorded from the batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/gl.h"
#include "model/draw.h"
#include "model/obj.h"
#include "tests/model/model_support.h"
#include "tests/support/generated_model.h"
#include "tests/support/gl_window.h"

namespace {

const int kWidth = 1024, kHeight = 768;

bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class Batches : public ModelRegistries {
protected:
    void SetUp() override
    {
        // A window of its own: the other model tests leave theirs small, with state of their own.
        testwin::close();
        testwin::open(kWidth, kHeight);
        ModelRegistries::SetUp();
        // The game's fixed state: depth, colour material, culling, light 0 with its colours.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat ambient[] = {0.0f, 0.1f, 0.5f, 0.0f};
        const GLfloat diffuse[] = {0.7f, 0.7f, 0.7f, 0.0f};
        const GLfloat specular[] = {0.5f, 0.5f, 0.5f, 0.0f};
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override
    {
        gDrawFaceByFace = false;
        ModoDesenho('t');
        MostraNormais(false);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        ModelRegistries::TearDown();
        testwin::close();
    }

    // Looks at the model from a corner above it, filling most of the window.
    static void frame(OBJ *model)
    {
        VERT l, h;
        objectBounds(model, l, h);
        const float lo[3] = {l.x, l.y, l.z}, hi[3] = {h.x, h.y, h.z};
        float radius = 0;
        for (int k = 0; k < 3; ++k)
            radius += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
        radius = radius > 0 ? std::sqrt(radius) : 1;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, double(kWidth) / kHeight, 0.1 * radius, 10 * radius);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -2 * radius);
        glRotatef(25, 1, 0, 0);
        glRotatef(-35, 0, 1, 0);
        glTranslatef(-(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -(lo[2] + hi[2]) / 2);
    }

    // The model drawn the game's way (material colours, textures, corner or face normals).
    static testwin::Pixels drawn(OBJ *model, bool cornerNormals, bool faceByFace)
    {
        gDrawFaceByFace = faceByFace;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(0.43f, 0.5f, 0.56f);
        glNormal3f(0, 0, 1);
        for (MESH *mesh : model->meshes)
            DesenhaMesh(mesh, true, cornerNormals, -1);
        gDrawFaceByFace = false;
        return testwin::readBack();
    }

    // Where two frames differ: the count and the first pixel, for the failure message.
    static std::string difference(const testwin::Pixels &a, const testwin::Pixels &b)
    {
        if (a.rgb.size() != b.rgb.size())
            return "frames of different sizes";
        std::size_t count = 0, first = a.rgb.size();
        for (std::size_t i = 0; i < a.rgb.size(); ++i)
            if (a.rgb[i] != b.rgb[i]) {
                ++count;
                first = std::min(first, i);
            }
        if (count == 0)
            return "";
        const std::size_t pixel = first / 3;
        char text[160];
        std::snprintf(text, sizeof text, "%zu bytes differ; first at x %zu, y %zu from the bottom",
                      count, pixel % kWidth, pixel / kWidth);
        return text;
    }

    static int litPixels(const testwin::Pixels &p)
    {
        int lit = 0;
        for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
            lit += p.rgb[i] || p.rgb[i + 1] || p.rgb[i + 2];
        return lit;
    }
};

struct ModelCase {
    std::string path;
    std::string label;
};

std::vector<ModelCase> modelCases(const std::string &scratch)
{
    std::vector<ModelCase> cases;
    for (const char *name : {"cube.obj", "textured_quad.obj", "uses_materials.obj",
                             "sphere_without_normals.obj", "cube_without_normals.obj", "corners.obj",
                             "two_objects.obj", "relative_indices.obj",
                             "missing_texture.obj", "textured_options.obj"})
        cases.push_back({fixtureDir() + name, name});
    for (const char *name : {"spider.obj", "WusonOBJ.obj", "concave_polygon.obj", "regr01.obj",
                             "testmixed.obj", "cube_usemtl.obj", "box.obj"})
        cases.push_back({std::string("/usr/share/assimp/models/OBJ/") + name, name});
    cases.push_back({std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj",
                     "crate.obj"});
    testmodel::GeneratedModel rock;
    std::string error;
    if (testmodel::writeBumpySphere(scratch, "rock", 20000, rock, error))
        cases.push_back({rock.objPath, "generated rock"});
    else
        ADD_FAILURE() << error;
    return cases;
}

// Every model, every mode: the batched frame is the face-by-face frame.
TEST_F(Batches, FramesEqualFaceByFaceInEveryMode)
{
    char scratch[] = "/tmp/fortress_batchesXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(scratch));
    const struct {
        char mode;
        bool faceNormals; // the normals replaced by one per face, drawn without corner normals
    } modes[] = {{'t', false}, {'s', false}, {'w', false}, {'t', true}, {'s', true}, {'w', true}};

    for (const ModelCase &model : modelCases(scratch)) {
        SCOPED_TRACE(model.label);
        ASSERT_TRUE(exists(model.path)) << "missing " << model.path
                                        << " (fixture or Debian package assimp-testmodels)";
        for (const auto &m : modes) {
            SCOPED_TRACE(std::string("mode ") + m.mode + (m.faceNormals ? ", face normals" : ""));
            OBJ *obj = nullptr;
            consoleOf([&] { obj = loadObjectTolerant(model.path, true); });
            ASSERT_NE(nullptr, obj);
            if (m.faceNormals)
                GeraNormaisObjeto(obj);
            ModoDesenho(m.mode);
            frame(obj);
            const testwin::Pixels faceByFace = drawn(obj, !m.faceNormals, true);
            const testwin::Pixels batched = drawn(obj, !m.faceNormals, false);
            EXPECT_GT(litPixels(faceByFace), 0) << "nothing drawn";
            EXPECT_EQ("", difference(faceByFace, batched));
            clear();
        }
    }
    std::remove((std::string(scratch) + "/rock.obj").c_str());
    std::remove((std::string(scratch) + "/rock.mtl").c_str());
    std::remove((std::string(scratch) + "/rock.jpg").c_str());
    rmdir(scratch);
}

// A display list recorded from the batches replays the same frame, and later changes of the
// drawing mode do not reach it until the list is recorded again.
TEST_F(Batches, DisplayListOfBatchesReplaysTheSameFrame)
{
    const std::string path = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";
    OBJ *obj = nullptr;
    consoleOf([&] { obj = loadObjectTolerant(path, true); });
    ASSERT_NE(nullptr, obj);
    ModoDesenho('t');
    frame(obj);
    const testwin::Pixels faceByFace = drawn(obj, true, true);
    CriaListas(obj);
    const testwin::Pixels recorded = drawn(obj, true, false);
    ModoDesenho('w');
    const testwin::Pixels replayed = drawn(obj, true, false);
    EXPECT_EQ("", difference(faceByFace, recorded));
    EXPECT_EQ("", difference(faceByFace, replayed));
    ApagaListas(obj);
}

} // namespace
