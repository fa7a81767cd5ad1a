// Models from the command line on the battlefield: the checks made before any window, where a
// model goes without --at, and what a refused body leaves behind; models received from a host,
// held to their folder and to limits they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/models.h"
#include "game/fortress.h"
#include "mesh/model_list.h"
#include "model/obj.h"
#include "model/read_limits.h"
#include "tests/game/game_world.h"
#include "tests/support/fake_scene.h"

namespace {

std::string fixture(const char *name)
{
    return std::string(FORTRESS_SOURCE_DIR) + "/tests/mesh/fixtures/" + name;
}

const std::string kRamp = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/ramp.obj";

// A box model of the given half extents (model units) written to a scratch file. Tests run
// side by side: each names its own file.
std::string writeBox(const std::string &name, float hx, float hy, float hz)
{
    const std::string path = std::string(FORTRESS_BINARY_DIR) + "/" + name;
    std::ofstream out(path);
    for (int i = 0; i < 8; ++i)
        out << "v " << (i & 1 ? hx : -hx) << " " << (i & 2 ? hy : -hy) << " " << (i & 4 ? hz : -hz)
            << "\n";
    out << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    return path;
}

// Longest side of the box around the body's model as it now stands (world units).
float longestSide(const OBJ *model)
{
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], p[k]);
                hi[k] = std::fmax(hi[k], p[k]);
            }
        }
    return std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
}

ModelPlacement request(const std::string &path, bool isStatic = false)
{
    ModelPlacement r;
    r.path = path;
    r.isStatic = isStatic;
    return r;
}

// Distance in the ground plane from p to the segment from a spawn point to the middle.
float distanceToPath(const NxVec3 &p, const NxVec3 &spawn)
{
    const float length2 = spawn.x * spawn.x + spawn.z * spawn.z;
    float t = (p.x * spawn.x + p.z * spawn.z) / length2;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(p.x - t * spawn.x, p.z - t * spawn.z);
}

// A host's models as a joiner keeps them: a folder of the game's received models, each model in
// a folder of its own inside, beside a file of the joiner's own. Removed at the end.
class ReceivedFolder {
public:
    ReceivedFolder()
    {
        char path[] = "/tmp/fortress_receivedXXXXXX";
        EXPECT_NE(nullptr, mkdtemp(path));
        top = path;
        std::filesystem::create_directory(top + "/model");
    }
    ~ReceivedFolder() { std::filesystem::remove_all(top); }
    // Writes bytes at name, below the top folder, and gives its path.
    std::string write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(top + "/" + name, std::ios::binary) << bytes;
        return top + "/" + name;
    }
    std::string top;
};

// A glTF whose one mesh, count positions (all at the origin) as triangles, stands at each of
// the places given: a small file for many vertices.
std::string placedMesh(int count, const std::vector<std::string> &places)
{
    std::string nodes, scene;
    for (std::size_t k = 0; k < places.size(); ++k) {
        nodes += std::string(k ? "," : "") + R"({"mesh":0,"translation":[)" + places[k] + "]}";
        scene += (k ? "," : "") + std::to_string(k);
    }
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)" + scene +
           R"(]}],"nodes":[)" + nodes +
           R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"componentType":5126,"count":)" +
           std::to_string(count) + R"(,"type":"VEC3"}]})";
}

ModelPlacement received(const std::string &path, bool isStatic = false)
{
    ModelPlacement r = request(path, isStatic);
    r.fromPeer = true;
    return r;
}

class Battlefield : public GameWorld {
protected:
    void TearDown() override
    {
        gModels.clear();
        GameWorld::TearDown();
    }
};

} // namespace

TEST(ModelCheck, RefusesWhatCannotBecomeABodyWithOneLine)
{
    const std::string badFace = std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/bad_vertex_index.obj";
    struct Case {
        ModelPlacement model;
        std::string error;
    };
    // Sizes past what the world's bodies take: before, the static one stopped the program with a
    // failed check whose line the held-back output swallowed.
    ModelPlacement scaled = request(fixture("cube.obj"), true), sized = request(fixture("cube.obj"));
    scaled.scale = 1e20f;
    sized.size = 1e25f;
    const std::string cube = fixture("cube.obj");
    const Case cases[] = {
        {scaled, "model '" + cube + "' would be 3e+20 units long at --scale 1e+20: the world "
                 "takes models up to 1000 units long"},
        {sized, "model '" + cube + "' cannot be 1e+25 units long: the world takes models up to "
                "1000 units long"},
        {request(fixture("missing.obj")),
         "cannot read model '" + fixture("missing.obj") + "': No such file or directory"},
        {request(fixture("")),
         "cannot read model '" + fixture("") + "': the path is a folder, not a file"},
        {request(fixture("no_vertices.obj")),
         "model '" + fixture("no_vertices.obj") + "' cannot be read: the model has no vertices"},
        {request(badFace),
         "model '" + badFace + "' cannot be read: face with a vertex that does not exist (7) on line 5"},
        {request(fixture("one_point.obj")),
         "model '" + fixture("one_point.obj") + "' cannot become a body: its vertices all lie in one place"},
        {request(fixture("floor.obj")),
         "model '" + fixture("floor.obj") +
             "' cannot become a body: NxCookConvexMesh: the points lie in one plane"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkModel(c.model), c.error);
    // A flat model is a fine floor as a static triangle mesh; a cube is fine either way, and
    // so is the ramp, a solid of six corners.
    EXPECT_EQ(checkModel(request(fixture("floor.obj"), true)), "");
    EXPECT_EQ(checkModel(request(fixture("cube.obj"))), "");
    EXPECT_EQ(checkModel(request(fixture("cube.obj"), true)), "");
    EXPECT_EQ(checkModel(request(kRamp)), "");
    sized.size = 1000; // the longest the world takes
    scaled.scale = 300; // 900 units
    EXPECT_EQ(checkModel(sized), "");
    EXPECT_EQ(checkModel(scaled), "");
}

// A model received from a host reads nothing outside its own folder and is held to the limits
// of received models, each refusal one line; the same files of this machine's own read as ever.
TEST(ModelCheck, AReceivedModelKeepsToItsFolderAndItsLimits)
{
    ReceivedFolder folder;
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    folder.write("outside.bin", std::string(reinterpret_cast<const char *>(triangle), 36));
    const std::string box = writeBox("received_box.obj", 1, 2, 3);
    const std::string escaping = folder.write(
        "model/escaping.gltf",
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("buffers":[{"uri":"../outside.bin","byteLength":36}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}]})");
    const std::string linked = folder.top + "/model/linked.obj";
    ASSERT_EQ(0, symlink(box.c_str(), linked.c_str()));
    const std::string placed =
        folder.write("model/placed.gltf", placedMesh(30000, std::vector<std::string>(36, "1,2,3")));
    const struct {
        ModelPlacement model;
        std::string error;
    } cases[] = {
        {received(escaping, true), "model '" + escaping + "' cannot be read: buffer 0 names "
                                   "'../outside.bin', which lies outside the model's folder"},
        {request(escaping, true), ""},
        {received(linked), "cannot read model '" + linked + "': the path leads out of the folder " +
                               folder.top + "/model"},
        {request(linked), ""},
        {received(placed), "model '" + placed + "' cannot be read: the scene holds more than " +
                               std::to_string(RECEIVED_MAX_VERTICES) + " vertices"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkModel(c.model), c.error) << c.model.path << (c.model.fromPeer ? " received" : "");
}

// A host's models share the limits for received models: two that fit them together play, and
// a third is refused for what the two before it left; the joiner's own models take nothing.
TEST_F(Battlefield, AHostsModelsShareTheLimitsForReceivedModels)
{
    ReceivedFolder folder;
    // 4 places, not in one plane: a body of all the vertices has a hull.
    const std::vector<std::string> corners = {"0,0,0", "1,0,0", "0,1,0", "0,0,1"};
    const int count = int(RECEIVED_MAX_VERTICES / 2 / corners.size()); // half the vertices
    const std::string half = folder.write("model/half.gltf", placedMesh(count, corners));
    std::string error;
    ASSERT_TRUE(addModelBodies({request(half), received(half), received(half)}, error)) << error;
    EXPECT_FALSE(addModelBodies({received(half), received(half), received(half)}, error));
    EXPECT_EQ(error, "model '" + half + "' cannot be read: the scene holds more than 0 vertices "
                     "(read within what the host's earlier models left of the limits for received "
                     "models)");
}

TEST_F(Battlefield, ModelsTakeTheSizeAskedForAndALongOneIsShown30UnitsLong)
{
    const std::string huge = writeBox("huge_box_sized.obj", 95, 20, 40); // 190 units long
    const std::string tiny = writeBox("tiny_box_sized.obj", 0.1f, 0.02f, 0.05f); // 0.2 long
    const std::string gltf = std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/gltf/cube.glb";
    struct Case {
        ModelPlacement model;
        float longest;      // world units once on the battlefield
        std::string notice; // the line that tells the player the model is shown another size
    };
    ModelPlacement sized = request(huge), scaled = request(fixture("cube.obj"), true),
                 plain = request(fixture("cube.obj")), tinySized = request(tiny),
                 tinyScaled = request(tiny), gltfSized = request(gltf);
    sized.size = 4;
    scaled.scale = 2;
    tinySized.size = 0.1f;
    tinyScaled.scale = 1;
    gltfSized.size = 7;
    const auto resized = [](const std::string &path, const char *from, const char *to) {
        return "model '" + path + "' would be " + from + " units long; it is shown " + to +
               " units long (--size L gives it another length)";
    };
    const Case cases[] = {
        {request(huge), 30, resized(huge, "285", "30")},
        {request(huge, true), 30, resized(huge, "285", "30")},
        {sized, 4, ""},
        {scaled, 6, ""}, // the 2-unit cube enlarged by half, then doubled
        {plain, 3, ""},
        {request(tiny), 0.5f, resized(tiny, "0.3", "0.5")},
        {request(tiny, true), 0.5f, resized(tiny, "0.3", "0.5")},
        {tinySized, 0.1f, ""}, // asked for: shown as small as asked
        {tinyScaled, 0.3f, ""},
        {request(gltf), 1.5f, ""}, // glTF: its 1-unit cube enlarged by half
        {gltfSized, 7, ""},
    };
    for (const Case &c : cases) {
        std::string notice;
        EXPECT_EQ(checkModel(c.model, &notice), "");
        EXPECT_EQ(notice, c.notice) << c.model.path;
        std::string error;
        ASSERT_TRUE(addModels({c.model}, error)) << error;
        EXPECT_NEAR(longestSide(gModels.back().model), c.longest, 1e-3f * c.longest);
        // What collides is as large as what shows (every model here is longest along x).
        float lo = 1e30f, hi = -1e30f;
        for (const NxVec3 &p : gModels.back().hullPoints) {
            lo = std::fmin(lo, p.x);
            hi = std::fmax(hi, p.x);
        }
        if (!c.model.isStatic) {
            EXPECT_NEAR(hi - lo, c.longest, 1e-3f * c.longest);
        }
        gModels.clear();
    }
}

TEST_F(Battlefield, ALargeModelStandsClearOfTheEnemiesPaths)
{
    const std::string huge = writeBox("huge_box_placed.obj", 95, 20, 40);
    std::string error;
    ASSERT_TRUE(addModels({request(huge), request(huge, true)}, error)) << error;
    for (const Mesh &body : gModels) {
        const NxVec3 at = body.actor->getGlobalPosition();
        // 30 x 6.3 x 12.6 once shown: its reach around its middle is half the diagonal of the
        // ground box, and the largest enemy (radius 3) passes beside it.
        const float reach = std::hypot(15.0f, 6.3158f);
        for (const NxVec3 &spawn : gSpawnPoints)
            EXPECT_GT(distanceToPath(at, spawn), reach + 3) << at.x << " " << at.z;
        EXPECT_LT(at.z, -15);
        EXPECT_LT(at.magnitude(), 90.0f); // short of the far end of the view
    }
}

TEST_F(Battlefield, TheRampFallsAndRestsOnOneOfItsFaces)
{
    ModelPlacement ramp = request(kRamp);
    ramp.placed = true;
    ramp.at = NxVec3(0, 6, -30); // dropped from 6 units up
    std::string error;
    ASSERT_TRUE(addModels({ramp}, error)) << error;
    NxActor *actor = gModels[0].actor;
    ASSERT_TRUE(actor->isDynamic());
    for (int i = 0; i < 600 && !actor->isSleeping(); ++i)
        stepPhysics();
    EXPECT_LT(actor->getLinearVelocity().magnitude(), 0.05f);
    // Its corners where the body now stands: the lowest lie on the ground, and at least three
    // of them do, so it rests on a face, not balanced on an edge or a corner.
    const NxMat34 pose = actor->getGlobalPose();
    std::vector<float> heights;
    for (const NxVec3 &p : gModels[0].hullPoints)
        heights.push_back((pose * p).y);
    ASSERT_EQ(heights.size(), 6u);
    std::sort(heights.begin(), heights.end());
    EXPECT_NEAR(heights[0], 0, 0.05f);
    EXPECT_NEAR(heights[2], 0, 0.05f);
    EXPECT_GT(heights[5], 1.0f); // still a solid, not squashed into the ground
}

TEST_F(Battlefield, ModelsGoOnTheGroundClearOfTheFortressAndTheEnemiesPaths)
{
    const std::vector<ModelPlacement> requests = {
        request(fixture("cube.obj")), request(fixture("cube.obj"), true),
        request(fixture("rock.obj")), request(fixture("cube.obj"), true)};
    std::string error;
    ASSERT_TRUE(addModels(requests, error)) << error;
    ASSERT_EQ(gModels.size(), 4u);
    for (std::size_t i = 0; i < gModels.size(); ++i) {
        const Mesh &body = gModels[i];
        ASSERT_TRUE(body.actor);
        NxVec3 at = body.actor->getGlobalPosition();
        // In front of the player's first view (-z), well beyond the fortress.
        EXPECT_LT(at.z, -15) << i;
        // Clear of every path by more than the body's own reach (the cube is 3 units wide).
        for (const NxVec3 &spawn : gSpawnPoints)
            EXPECT_GT(distanceToPath(at, spawn), 3.0f) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT((gModels[j].actor->getGlobalPosition() - at).magnitude(), 5.0f) << i << " " << j;
    }
    // The static cube stands on the ground: its lowest corner (-1 enlarged by half) at y = 0.
    EXPECT_FLOAT_EQ(gModels[1].actor->getGlobalPosition().y, 1.5f);
    EXPECT_TRUE(gModels[0].actor->isDynamic());
    EXPECT_FALSE(gModels[1].actor->isDynamic());
    // The dynamic cube, dropped from just above, settles on the ground where it was put.
    NxVec3 start = gModels[0].actor->getGlobalPosition();
    for (int i = 0; i < 120; ++i)
        stepPhysics();
    NxVec3 rest = gModels[0].actor->getGlobalPosition();
    EXPECT_NEAR(rest.y, 1.5f, 0.05f);
    EXPECT_NEAR(rest.x, start.x, 0.05f);
    EXPECT_NEAR(rest.z, start.z, 0.05f);
}

TEST_F(Battlefield, AtPlacesTheModelsOrigin)
{
    ModelPlacement r = request(fixture("cube.obj"), true);
    r.placed = true;
    r.at = NxVec3(12, 7, -30);
    std::string error;
    ASSERT_TRUE(addModels({r}, error)) << error;
    ASSERT_EQ(gModels.size(), 1u);
    EXPECT_EQ(gModels[0].actor->getGlobalPosition(), NxVec3(12, 7, -30));
}

TEST_F(Battlefield, ABodyTheSceneRefusesLeavesNothingInTheList)
{
    fake::Scene refusing({});
    for (bool isStatic : {false, true}) {
        std::string error;
        EXPECT_FALSE(addModels({request(fixture("cube.obj"), isStatic)}, error));
        EXPECT_EQ(error, "model '" + fixture("cube.obj") +
                             "' cannot become a body: the scene takes no actor for it");
        EXPECT_TRUE(gModels.empty());
    }
}

// Where each corner of the body's box shows in the game's start view, in a window of the given
// shape; the box is the body's model where the body stands.
std::vector<NxVec3> shownCorners(const Mesh &body, float widthOverHeight)
{
    VERT lo, hi;
    objectBounds(body.model, lo, hi);
    StartView view = gameStartView();
    view.widthOverHeight = widthOverHeight;
    view.farPlane = modelsViewDepth();
    std::vector<NxVec3> shown;
    const NxMat34 pose = body.actor->getGlobalPose();
    for (int corner = 0; corner < 8; ++corner) {
        const NxVec3 p = pose * NxVec3(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                       corner & 4 ? hi.z : lo.z);
        NxVec3 s;
        if (projectPoint(view, p, s))
            shown.push_back(s);
    }
    return shown;
}

// A model without --at shows whole in the first view, whatever its size and shape, in the
// game's 1024 x 768 window and in a wider 1280 x 720 one: every corner of its box lies inside
// the window, and nearer than the far plane the frame takes for these models.
TEST_F(Battlefield, ADefaultPlaceShowsTheWholeModelAtTheStart)
{
    struct Case {
        const char *name;
        float hx, hy, hz; // half extents as the file has them
        float size;       // --size, or 0
        char up;
        bool deeper; // the view must reach past its usual 100 units
    };
    const Case cases[] = {
        {"tiny", 0.01f, 0.01f, 0.01f, 0, 'y', false},
        {"cube", 1, 1, 1, 0, 'y', false},
        {"crate_30", 95, 95, 95, 0, 'y', true}, // shown 30 units long
        {"wall_30", 95, 20, 1, 0, 'y', false},
        {"deep_30", 1, 5, 95, 0, 'y', false},
        {"tower_30", 2, 95, 2, 0, 'y', true},
        {"z_up_tower", 2, 2, 95, 0, 'z', true},
        {"cube_100", 1, 1, 1, 100, 'y', true},
        {"tower_1000", 1, 10, 1, 1000, 'y', true},
        {"plate_1000", 10, 0.5f, 10, 1000, 'y', true},
        {"crate_1000", 1, 1, 1, 1000, 'y', true},
    };
    const float windowShapes[] = {1024.0f / 768.0f, 1280.0f / 720.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelPlacement m = request(writeBox(std::string("view_") + c.name + ".obj", c.hx, c.hy, c.hz), true);
        m.size = c.size;
        m.upAxis = c.up;
        // The first model goes right of the view's middle, the second left.
        std::string error;
        ASSERT_TRUE(addModels({m, m}, error)) << error;
        ASSERT_EQ(gModels.size(), 2u);
        for (const Mesh &body : gModels)
            for (float widthOverHeight : windowShapes) {
                const std::vector<NxVec3> shown = shownCorners(body, widthOverHeight);
                ASSERT_EQ(shown.size(), 8u) << "a corner behind the eye";
                for (const NxVec3 &s : shown) {
                    EXPECT_LE(std::fabs(s.x), 1.0f) << widthOverHeight;
                    EXPECT_LE(std::fabs(s.y), 1.0f) << widthOverHeight;
                    EXPECT_LE(std::fabs(s.z), 1.0f) << widthOverHeight;
                }
            }
        EXPECT_GT(gModels[0].actor->getGlobalPosition().x, 0);
        EXPECT_LT(gModels[1].actor->getGlobalPosition().x, 0);
        // Models that fit in the frame's own 100 units leave its far plane there.
        EXPECT_EQ(modelsViewDepth() > 100.0f, c.deeper) << modelsViewDepth();
        gModels.clear();
    }
}
