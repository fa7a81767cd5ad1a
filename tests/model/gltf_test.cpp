// glTF reading without a window: the fixtures in each form, with their transforms, index sizes,
// strips and materials, malformed files refused with a line that names them, extensions, the
// up axis, and real models exported by other tools (Debian's assimp-testmodels).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/gltf.h"
#include "model/obj.h"
#include "model/read_limits.h"
#include "model/up_axis.h"
#include "tests/model/model_support.h"

namespace {

std::string gltfFixture(const std::string &name)
{
    return fixture("gltf/" + name);
}

// Reads in binary mode so that a .glb's bytes arrive unchanged. A file that cannot be opened gives
// an empty string rather than an error, so a wrong path shows up later, when the reader refuses
// the bytes.
std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Textures handed to the test's loader instead of OpenGL: the names asked for, and a texture
// of a known name returned for each.
std::vector<std::string> gAskedTextures;
// One object stands for every texture a test asks for, so its id cannot tell two textures apart;
// the names kept in gAskedTextures do that.
TEX gFakeTexture;

// The flag is ignored. The pointer leads to a global, so it stays valid after the call, and the id
// of 77 is what tests look for in a material to see that the loader's answer reached it.
TEX *recordTexture(const std::string &name, bool)
{
    gAskedTextures.push_back(name);
    gFakeTexture.id = 77;
    return &gFakeTexture;
}

// Does nothing, so a reading with these loaders gets its materials from the model's own bytes.
void noLibrary(const std::string &, const std::string &, bool) {}

const Loaders kRecording{noLibrary, recordTexture};

class Gltf : public ModelRegistries {
protected:
    void SetUp() override
    {
        // The registries are reset first by the base class. The list of asked names is a global of
        // this file that outlives a test, so it has to be emptied here or one test would see the
        // names of the one before.
        ModelRegistries::SetUp();
        gAskedTextures.clear();
    }
    // Reads the file through the library's own entry points: the bytes choose the reader.
    static OBJ *load(const std::string &path, bool tolerant, std::string *console = nullptr)
    {
        // The bytes are held here until the reading returns. The path still goes along with them:
        // it names the model in messages and is where relative buffer and image names start from.
        const std::string bytes = bytesOf(path);
        OBJ *model = nullptr;
        // The reading runs inside consoleOf, which gives back what was printed meanwhile; the
        // model leaves the lambda through the captured variable.
        const std::string out = consoleOf([&] {
            model = tolerant ? readObjectTolerant(bytes.data(), bytes.size(), path, false, kRecording)
                             : readObject(bytes.data(), bytes.size(), path, false, kRecording);
        });
        if (console)
            *console = out;
        return model;
    }
};

// The tolerance is absolute. Near 12, the largest coordinate checked here, neighbouring floats lie
// about 1e-6 apart, so 1e-5 leaves room for a few rounding steps of a transform and no more.
void expectNear(const VERT &v, float x, float y, float z, const char *what)
{
    EXPECT_NEAR(v.x, x, 1e-5) << what;
    EXPECT_NEAR(v.y, y, 1e-5) << what;
    EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// Takes the direction from the first three corners in their order, so a face wound the other way
// gives the opposite normal. The face needs at least three corners with valid indices: nothing is
// checked here.
VERT faceNormal(const MESH &mesh, const FACE &face)
{
    VERT n;
    NormalFace(mesh.vertices[size_t(face.vertexIndex[0])], mesh.vertices[size_t(face.vertexIndex[1])],
               mesh.vertices[size_t(face.vertexIndex[2])], n);
    return n;
}

TEST_F(Gltf, CubeReadsTheSameInEveryForm)
{
    for (const char *name : {"cube.gltf", "cube_embedded.gltf", "cube.glb"}) {
        SCOPED_TRACE(name);
        for (bool tolerant : {false, true}) {
            OBJ *model = loadObjectTolerant(gltfFixture(name), false);
            // The tolerant reading runs in both rounds. In the strict round its model is freed and
            // CarregaObjeto's takes its place, so the checks below see one model from each entry
            // point.
            if (!tolerant) {
                LiberaObjetos(model);
                model = CarregaObjeto(gltfFixture(name), false);
            }
            ASSERT_NE(nullptr, model) << refusalReason();
            ASSERT_EQ(1u, model->meshes.size());
            const MESH &mesh = *model->meshes[0];
            EXPECT_EQ("cube", mesh.name);
            // Six sides of four corners each: corners are not shared between sides, because each
            // side has its own normal. Two triangles a side make the 12 faces.
            EXPECT_EQ(24u, mesh.vertices.size());
            ASSERT_EQ(12u, mesh.faces.size());
            VERT low, high;
            ASSERT_TRUE(objectBounds(model, low, high));
            // A cube of side 1 around (1, 2, 3) spans 0.5 to 1.5, 1.5 to 2.5 and 2.5 to 3.5.
            // Bounds still around the origin would mean that the node's translation was lost.
            expectNear(low, 0.5f, 1.5f, 2.5f, "low corner, moved by the node");
            expectNear(high, 1.5f, 2.5f, 3.5f, "high corner");
            // Every face winds outward and its file normals agree with its winding.
            for (const FACE &face : mesh.faces) {
                ASSERT_EQ(3, face.n);
                ASSERT_EQ(3u, face.normalIndex.size());
                const VERT wound = faceNormal(mesh, face);
                const VERT &given = mesh.normals[size_t(face.normalIndex[0])];
                // For two vectors of length 1 the dot product is 1 when they point the same way
                // and -1 when the winding is reversed, so this checks both the direction and the
                // length of the file's normal.
                EXPECT_NEAR(1.0f, wound.x * given.x + wound.y * given.y + wound.z * given.z, 1e-5);
                const VERT &corner = mesh.vertices[size_t(face.vertexIndex[0])];
                // The corner is taken from the cube's centre (1, 2, 3) and measured along the
                // normal. For corner (1.5, 2.5, 3.5) and normal (1, 0, 0) that is 0.5; a normal
                // pointing inward would give -0.5.
                EXPECT_GT((corner.x - 1) * given.x + (corner.y - 2) * given.y +
                              (corner.z - 3) * given.z, 0.4f);
            }
            ASSERT_GE(mesh.faces[0].material, 0);
            // A face holds an index into the global material list, not a material, so the check at
            // 0 or above must come first.
            const MAT &mat = *gMaterials[size_t(mesh.faces[0].material)];
            EXPECT_FLOAT_EQ(0.25f, mat.diffuse[0]);
            EXPECT_FLOAT_EQ(0.5f, mat.diffuse[1]);
            EXPECT_FLOAT_EQ(0.75f, mat.diffuse[2]);
            EXPECT_FLOAT_EQ(1.0f, mat.diffuse[3]);
            EXPECT_EQ(-1, mat.texture);
            LiberaObjetos(model);
        }
    }
}

// The content chooses the reader: a glTF named .obj is glTF, from a file or from memory.
TEST_F(Gltf, ContentNotNameChoosesTheReader)
{
    const std::string path = temporaryFile(bytesOf(gltfFixture("cube_embedded.gltf")));
    const std::string named = path + ".obj";
    // The new name ends in .obj although the bytes are glTF JSON, so a choice by extension would
    // send them to the OBJ reader.
    ASSERT_EQ(0, rename(path.c_str(), named.c_str()));
    OBJ *model = nullptr;
    consoleOf([&] { model = CarregaObjeto(named, false); });
    ASSERT_NE(nullptr, model) << refusalReason();
    EXPECT_EQ(12u, model->meshes[0]->faces.size());
    unlink(named.c_str());
    const std::string glb = bytesOf(gltfFixture("cube.glb"));
    // Here the name belongs to no file that the test made. The reading can still succeed because a
    // .glb carries its buffer within the bytes handed over.
    consoleOf([&] { model = readObject(glb.data(), glb.size(), "model.obj", false, kRecording); });
    ASSERT_NE(nullptr, model) << refusalReason();
    EXPECT_EQ(24u, model->meshes[0]->vertices.size());
}

// Every index size and none give the same square, v turned to run up the image, and each image
// reaches the loader under its name.
TEST_F(Gltf, QuadInEveryIndexSize)
{
    const std::string dir = fixtureDir() + "gltf/";
    // The name a picture is expected to reach the loader by: a file beside the model goes by its
    // own path, while one inside the model goes by the model's path, then "#image " and its index.
    const std::map<std::string, std::string> images = {
        {"quad_u8.gltf", dir + "quadrants.png"},
        {"quad_u16.gltf", dir + "quad_u16.gltf#image 0"},
        {"quad_u32.glb", dir + "quad_u32.glb#image 0"},
        {"quad_none.gltf", dir + "top_white.jpg"}};
    for (const auto &[name, image] : images) {
        SCOPED_TRACE(name);
        // The list is compared whole below, so names left from the previous fixture would make it
        // fail.
        gAskedTextures.clear();
        OBJ *model = load(gltfFixture(name), false);
        ASSERT_NE(nullptr, model) << refusalReason();
        const MESH &mesh = *model->meshes[0];
        ASSERT_EQ(2u, mesh.faces.size());
        for (const FACE &face : mesh.faces) {
            ASSERT_EQ(3u, face.texcoordIndex.size());
            for (int k = 0; k < 3; ++k) {
                const VERT &v = mesh.vertices[size_t(face.vertexIndex[size_t(k)])];
                const TEXCOORD &t = mesh.texcoords[size_t(face.texcoordIndex[size_t(k)])];
                // The corner at (x, y) shows the image at ((x + 1) / 2, (y + 1) / 2) from its
                // bottom left corner.
                EXPECT_FLOAT_EQ((v.x + 1) / 2, t.u);
                // glTF counts v from the top of the image, so the reader has to store 1 - v. The
                // square's top left corner (-1, 1) has v = 0 in glTF's terms and must come out as
                // (0, 1) here.
                EXPECT_FLOAT_EQ((v.y + 1) / 2, t.v);
            }
            // Without normals in the file, each face gets its own, facing +z as it winds.
            expectNear(mesh.normals[size_t(face.normalIndex[0])], 0, 0, 1, "flat normal");
        }
        // Comparing the whole list also shows that the picture was asked for once, although two
        // faces use its material.
        EXPECT_EQ(std::vector<std::string>{image}, gAskedTextures);
        const MAT &mat = *gMaterials[size_t(mesh.faces[0].material)];
        // 77 is the id recordTexture gives, so the material took its texture from the loader's
        // answer.
        EXPECT_EQ(77, mat.texture);
        EXPECT_FLOAT_EQ(1.0f, mat.diffuse[3]) << "alpha is kept for BLEND only";
        LiberaObjetos(model);
        // Freeing the model is followed by emptying the registries, so that the next fixture
        // registers its own material and texture.
        LiberaMateriaisTexturas();
    }
}

// The transforms must be applied from the leaf outward. In another order the numbers differ:
// moving by 10 before scaling by 2, for instance, would put the leaf at 20 and not at 10.
TEST_F(Gltf, NestedNodesApplyEveryTransform)
{
    OBJ *model = load(gltfFixture("nested.gltf"), false);
    ASSERT_NE(nullptr, model) << refusalReason();
    ASSERT_EQ(1u, model->meshes.size());
    const MESH &mesh = *model->meshes[0];
    EXPECT_EQ("leaf", mesh.name);
    ASSERT_EQ(3u, mesh.vertices.size());
    // Moved by (0, 0, 1), scaled by 2, turned a quarter about +y, moved by (10, 0, 0).
    expectNear(mesh.vertices[0], 12, 0, 0, "corner 0");
    // Traced from (1, 0, 0): moved to (1, 0, 1), scaled to (2, 0, 2), turned about +y, which takes
    // (x, y, z) to (z, y, -x), to (2, 0, -2), and moved to (12, 0, -2).
    expectNear(mesh.vertices[1], 12, 0, -2, "corner 1");
    expectNear(mesh.vertices[2], 12, 2, 0, "corner 2");
    ASSERT_EQ(1u, mesh.faces.size());
    // The triangle faces +z in its own space and the quarter turn about +y takes +z to +x. The
    // moves and the even scale leave a direction as it is, and the normal must still have length
    // 1.
    expectNear(mesh.normals[size_t(mesh.faces[0].normalIndex[0])], 1, 0, 0, "turned normal");
    const MAT &mat = *gMaterials[size_t(mesh.faces[0].material)];
    // The file's alpha reaches the material here, unlike in the quads, whose alpha comes out as 1.
    EXPECT_FLOAT_EQ(0.5f, mat.diffuse[3]);
    EXPECT_FLOAT_EQ(1.0f, mat.diffuse[1]);
}

TEST_F(Gltf, StripsAndFansBecomeTrianglesFacingAlikeAndLinesAreSkipped)
{
    std::string console;
    OBJ *model = load(gltfFixture("strips.gltf"), true, &console);
    ASSERT_NE(nullptr, model) << refusalReason();
    const MESH &mesh = *model->meshes[0];
    // In a strip, corners taken in plain order would face by turns one way and the other. Two
    // corners of each second triangle are therefore exchanged: corners 0 to 3 give (0, 1, 2) and
    // then (1, 3, 2). The first two faces must agree on -z and the other three on +z.
    ASSERT_EQ(5u, mesh.faces.size());
    for (size_t f = 0; f < 5; ++f)
        expectNear(faceNormal(mesh, mesh.faces[f]), 0, 0, f < 2 ? -1 : 1, "winding");
    EXPECT_NE(std::string::npos,
              console.find("Aviso! glTF " + gltfFixture("strips.gltf") +
                           ": primitives of points or lines are not drawn (1)\n"))
        << console;
}

// Packs three bytes into a 24-bit number and writes it as four digits of six bits. A last group
// that is short is filled up with '='. The single byte 0xFF gives 63 and 48, the digits '/' and
// 'w', and so "/w==".
std::string base64Of(const std::string &bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast through uint8_t matters where char is signed: a byte of 0x80 or more would
        // otherwise widen to a negative number, whose high ones would spoil the bytes already
        // placed above it.
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= std::uint8_t(bytes[i + 2]);
        base64 += kDigits[(n >> 18) & 63];
        base64 += kDigits[(n >> 12) & 63];
        // The third digit needs the second byte and the fourth digit the third, so a missing byte
        // turns its digit into padding.
        base64 += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        base64 += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return base64;
}

// A small glTF document: a triangle over one buffer of three positions and three 16-bit indices,
// with parts of it replaced by each case.
struct Doc {
    // Nine floats take 36 bytes and the three indices 6, which the padding brings from 42 to 44.
    // Cases below write these numbers out by hand, so changing the defaults means changing them
    // too.
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<std::uint16_t> indices = {0, 1, 2};
    std::string nodes = R"([{"mesh":0}])";
    // A run of members without braces of its own, unlike nodes, which is a complete JSON list.
    std::string scene = R"("scene":0,"scenes":[{"nodes":[0]}])";
    // The numbers are positions in the accessor list that text() writes: 0 is positionAccessor and
    // 1 is indexAccessor.
    std::string primitive = R"({"attributes":{"POSITION":0},"indices":1})";
    // In glTF 5126 stands for 32-bit floats and 5123, used for the indices, for unsigned 16-bit
    // numbers. The counts are fixed text: they do not follow the two vectors when a case changes
    // their size.
    std::string positionAccessor = R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"})";
    std::string indexAccessor = R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"})";
    // A replacement is the complete list with its brackets.
    std::string views;   // empty: the two views over the buffer
    // A replacement goes inside the list's brackets, so it may hold several entries parted by
    // commas.
    std::string buffer;  // empty: the bytes as a data URI
    // Pasted just before the closing brace, so it has to begin with a comma.
    std::string extra;   // more members of the document

    // The buffer's bytes: the positions, then the indices, padded to four bytes.
    std::string bytes() const
    {
        // The values are copied as they lie in memory, which is the little-endian order glTF asks
        // for when the machine is little-endian too.
        std::string bytes(reinterpret_cast<const char *>(positions.data()), positions.size() * 4);
        bytes.append(reinterpret_cast<const char *>(indices.data()), indices.size() * 2);
        while (bytes.size() % 4)
            bytes += '\0';
        return bytes;
    }

    std::string text() const
    {
        // The local string already hides the method of the same name within its own initialiser,
        // hence the this->.
        const std::string bytes = this->bytes();
        const std::string base64 = base64Of(bytes);
        // The length of the positions, 36 by default, serves twice: as the length of view 0 and as
        // the offset at which view 1, the indices, begins.
        const std::string p = std::to_string(positions.size() * 4);
        // The buffer's byteLength is that of the padded bytes, 44, while the default views cover
        // 36 and 6 of them. Nothing checks the pasted parts, which is what lets a case write a
        // document that breaks the format.
        return R"({"asset":{"version":"2.0"},)" + scene + R"(,"nodes":)" + nodes +
               R"(,"meshes":[{"primitives":[)" + primitive + R"(]}],"buffers":[)" +
               (buffer.empty() ? R"({"uri":"data:application/octet-stream;base64,)" + base64 +
                                     R"(","byteLength":)" + std::to_string(bytes.size()) + "}"
                               : buffer) +
               R"(],"bufferViews":)" +
               (views.empty() ? R"([{"buffer":0,"byteOffset":0,"byteLength":)" + p +
                                    R"(},{"buffer":0,"byteOffset":)" + p +
                                    R"(,"byteLength":)" + std::to_string(indices.size() * 2) +
                                    "}]"
                              : views) +
               R"(,"accessors":[)" + positionAccessor + "," + indexAccessor + "]" + extra + "}";
    }
};

// The unchanged document has to read: otherwise the refusals in the next test could come from the
// document itself and not from the part that each case replaces.
TEST_F(Gltf, TheTriangleDocumentReads)
{
    const std::string path = temporaryFile(Doc().text());
    OBJ *model = nullptr;
    consoleOf([&] { model = CarregaObjeto(path, false); });
    // Removed before the check, so that a failed reading leaves no file behind. The buffer is a
    // data URI, so the document needs no second file.
    unlink(path.c_str());
    ASSERT_NE(nullptr, model) << refusalReason();
    EXPECT_EQ(1u, model->meshes[0]->faces.size());
}

TEST_F(Gltf, MalformedFilesAreRefusedWithTheirReason)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        Doc doc;
        // A part of the refusal, looked for with find, so a case need not spell out text that
        // comes from the JSON or glTF library.
        std::string reason;
    };
    std::vector<Case> cases;
    // Starts from a fresh document, lets the case change it in place and keeps a copy, so one
    // case's damage does not reach the next. The last parameter is auto because each lambda passed
    // has a type of its own.
    auto add = [&cases](const char *what, std::string reason, auto change) {
        Doc doc;
        change(doc);
        cases.push_back({what, doc, std::move(reason)});
    };
    // Three positions allow the indices 0 to 2.
    add("index out of range", "index 5 names a vertex that does not exist (the primitive has 3)",
        [](Doc &d) { d.indices = {0, 1, 5}; });
    add("missing .bin", "missing.bin", [](Doc &d) {
        d.buffer = R"({"uri":"missing.bin","byteLength":44})";
    });
    add("wrong accessor type", "position accessor 0 is VEC2, not VEC3", [](Doc &d) {
        d.positionAccessor = R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC2"})";
    });
    add("wrong component type", "index accessor 1 has component type 5126, which does not fit it",
        [](Doc &d) {
            d.indexAccessor = R"({"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"})";
        });
    // View 0 claims 400 bytes of a buffer of 44, while view 1 stays as it was, so the reason can
    // come from view 0 alone.
    add("view past its buffer", "buffer view 0 lies past the end of buffer 0 (44 bytes)",
        [](Doc &d) {
            d.views = R"([{"buffer":0,"byteLength":400},{"buffer":0,"byteOffset":36,"byteLength":6}])";
        });
    // Thirty elements of 12 bytes need 360 bytes and the view has 36.
    add("accessor past its view",
        "position accessor 0 (30 elements) lies past the end of buffer view 0", [](Doc &d) {
            d.positionAccessor = R"({"bufferView":0,"componentType":5126,"count":30,"type":"VEC3"})";
        });
    // The offset fits in 32 bits without a sign but not with one, so arithmetic in a signed int
    // would take it for a negative number and miss that it lies past the view.
    add("accessor offset past its view",
        "position accessor 0 (3 elements) lies past the end of buffer view 0", [](Doc &d) {
            d.positionAccessor =
                R"({"bufferView":0,"byteOffset":4000000000,"componentType":5126,"count":3,"type":"VEC3"})";
        });
    add("stride shorter than an element", "buffer view 0 has a byteStride of 4 for elements of 12 bytes",
        [](Doc &d) {
            d.views = R"([{"buffer":0,"byteLength":36,"byteStride":4},{"buffer":0,"byteOffset":36,"byteLength":6}])";
        });
    // Node 0 holds node 1, which holds node 0 again: a walk that did not notice would not end.
    add("node inside itself", "node 0 is inside itself", [](Doc &d) {
        d.nodes = R"([{"children":[1]},{"children":[0],"mesh":0}])";
    });
    // There is no cycle here: roots 0 and 1 both name node 2. glTF gives a node one parent at
    // most, so the second arrival is refused.
    add("node reached twice", "node 2 is reached twice", [](Doc &d) {
        d.nodes = R"([{"children":[2]},{"children":[2]},{"mesh":0}])";
        d.scene = R"("scene":0,"scenes":[{"nodes":[0,1]}])";
    });
    add("child that does not exist", "node 9 does not exist",
        [](Doc &d) { d.nodes = R"([{"children":[9],"mesh":0}])"; });
    add("mesh that does not exist", "node 0 names mesh 4, which does not exist",
        [](Doc &d) { d.nodes = R"([{"mesh":4}])"; });
    // The vector is flat, three numbers to a position: element 4 is the y of position 1, and
    // element 8 in the next case is the z of position 2.
    add("position not a number", "position 1 is not a finite number",
        [nan](Doc &d) { d.positions[4] = nan; });
    add("position infinite", "position 2 is not a finite number",
        [](Doc &d) { d.positions[8] = std::numeric_limits<float>::infinity(); });
    // 2e9 is finite and passes the check before; the limit on size is a rule of its own.
    add("position beyond 1e9", "coordinate beyond the limit of 1e9",
        [](Doc &d) { d.positions[3] = 2e9f; });
    // The stored positions are small. The x of 1 passes the limit once the node's scale makes it
    // 1e10, so the placed coordinate is what counts.
    add("scale beyond 1e9", "coordinate beyond the limit of 1e9",
        [](Doc &d) { d.nodes = R"([{"mesh":0,"scale":[1e10,1,1]}])"; });
    // JSON has no infinity: a number too large for a double is refused as it is parsed.
    add("matrix not finite", "number overflow parsing '1e999'", [](Doc &d) {
        d.nodes = R"([{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,1e999,0,0,1]}])";
    });
    add("matrix too short", "node 0 has a matrix of 3 numbers, not 16",
        [](Doc &d) { d.nodes = R"([{"mesh":0,"matrix":[1,0,0]}])"; });
    // 4000000000 indices would make over 1.3 thousand million triangles. The view is far too short
    // for them as well, but the count is refused first, before any space would be needed for it.
    add("huge count", "the scene holds more than 16777216 faces", [](Doc &d) {
        d.indexAccessor =
            R"({"bufferView":1,"componentType":5123,"count":4000000000,"type":"SCALAR"})";
    });
    // One placement has 3000000 vertices and is under the limit of 16777216; ten have 30000000.
    // The limit is therefore on the sum over the placements, not on a single mesh.
    add("one mesh shown too often", "the scene holds more than 16777216 vertices", [](Doc &d) {
        d.positionAccessor = R"({"bufferView":0,"componentType":5126,"count":3000000,"type":"VEC3"})";
        std::string nodes = "[";
        for (int k = 0; k < 10; ++k)
            nodes += std::string(k ? "," : "") + R"({"mesh":0})";
        d.nodes = nodes + "]";
        d.scene = R"("scene":0,"scenes":[{"nodes":[0,1,2,3,4,5,6,7,8,9]}])";
    });
    add("attribute that does not exist", "position accessor 9 does not exist",
        [](Doc &d) { d.primitive = R"({"attributes":{"POSITION":9},"indices":1})"; });
    // The extension stands in both lists. Being in extensionsRequired is what refuses the model;
    // one that is merely used gives a warning, as a later test shows.
    add("required extension", "it requires the extension KHR_draco_mesh_compression, which is not read here",
        [](Doc &d) {
            d.extra = R"(,"extensionsUsed":["KHR_draco_mesh_compression"],"extensionsRequired":["KHR_draco_mesh_compression"])";
        });
    add("sparse accessor", "position accessor 0 is sparse, which is not read here", [](Doc &d) {
        d.positionAccessor = R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                             R"("sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123},)"
                             R"("values":{"bufferView":0}}})";
    });
    // tinygltf hands an image's buffer view on unchecked: the reader checks it.
    add("image view past its buffer", "image buffer view 2 lies past the end of its buffer",
        [](Doc &d) {
            d.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
            // The third view starts at 40 and asks for 64 bytes, so it would end at 104 in a
            // buffer of 44.
            d.views = R"([{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
                      R"({"buffer":0,"byteOffset":40,"byteLength":64}])";
            // The whole chain from material to texture to image to view is written out, so that
            // the picture is one the primitive uses.
            d.extra = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
                      R"("textures":[{"source":0}],"images":[{"bufferView":2,"mimeType":"image/png"}])";
        });
    // tinygltf reads "extras" by recursion: so deep a nest would overflow the stack.
    add("JSON nested too deep", "its JSON nests arrays and objects deeper than 256 levels",
        [](Doc &d) {
            // The brackets balance, so the JSON is well formed and its depth is the one thing to
            // refuse.
            d.extra = R"(,"extras":)" + std::string(300000, '[') + std::string(300000, ']');
        });
    // glTF numbers its primitive modes from 0 to 6.
    add("unknown primitive mode", "a primitive has mode 9, which does not exist",
        [](Doc &d) { d.primitive = R"({"attributes":{"POSITION":0},"indices":1,"mode":9})"; });
    add("default scene missing", "the default scene 3 does not exist",
        [](Doc &d) { d.scene = R"("scene":3,"scenes":[{"nodes":[0]}])"; });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.doc.text();
        const std::string path = temporaryFile(text);
        // Being tolerant does not extend to these faults: both entry points must refuse, and for
        // the same reason.
        for (bool tolerant : {false, true}) {
            OBJ *model = nullptr;
            const std::string console = consoleOf([&] {
                model = tolerant ? loadObjectTolerant(path, false) : CarregaObjeto(path, false);
            });
            EXPECT_EQ(nullptr, model);
            EXPECT_NE(std::string::npos, refusalReason().find(c.reason)) << refusalReason();
            // One line names the file and the reason.
            const std::string line = "Erro! glTF " + path + " recusado: ";
            const size_t at = console.find(line);
            // An assertion, because the position is used next: the value find gives for no match
            // would wrap around when the length is added and cut the text at a wrong place.
            ASSERT_NE(std::string::npos, at) << console;
            const std::string rest = console.substr(at + line.size());
            // The rest runs to the end of the output, so this also fails when a second line
            // follows or the reason holds a line break.
            EXPECT_EQ(refusalReason() + "\n", rest);
        }
        unlink(path.c_str());
    }
}

// Cut and damaged binary files: tinygltf's reason, on one line naming the file.
TEST_F(Gltf, DamagedGlbIsRefused)
{
    const std::string glb = bytesOf(gltfFixture("cube.glb"));
    // The cuts leave the four magic bytes, the file header with the first chunk's header (12 + 8
    // bytes), the first 100 bytes, and the file without its last four.
    for (size_t size : {size_t(4), size_t(20), size_t(100), glb.size() - 4}) {
        SCOPED_TRACE(size);
        OBJ *model = nullptr;
        const std::string console =
            consoleOf([&] { model = readObject(glb.data(), size, "cut.glb", false, kRecording); });
        EXPECT_EQ(nullptr, model);
        EXPECT_FALSE(refusalReason().empty());
        EXPECT_NE(std::string::npos, console.find("Erro! glTF cut.glb recusado: ")) << console;
    }
    // A binary chunk that claims its own 8 bytes of header more than the file holds, in a file
    // whose length is right: tinygltf would read past the end of the bytes.
    std::string longer = glb;
    std::uint32_t json = 0, binary = 0;
    // A .glb begins with a 12-byte header. The JSON chunk's length stands at 12, its type at 16
    // and its text from 20, so the binary chunk's length stands at 20 plus the length of the JSON.
    // The numbers are copied with memcpy because the bytes of a string are not uint32_t objects.
    std::memcpy(&json, longer.data() + 12, 4);
    std::memcpy(&binary, longer.data() + 20 + json, 4);
    binary += 8;
    // Just the chunk's own length is changed: the file's length in the header still agrees with
    // the size passed in, so a check of that alone would not notice.
    std::memcpy(&longer[20 + json], &binary, 4);
    OBJ *model = nullptr;
    consoleOf([&] { model = readObject(longer.data(), longer.size(), "long.glb", false, kRecording); });
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ("its binary chunk runs past the end of the file", refusalReason());
}

TEST_F(Gltf, ExtensionsAndAnimationOnlyUsedLoadWithOneWarningEach)
{
    Doc doc;
    // Neither extension is listed as required, which is what allows the model to be drawn without
    // them. The animation has no channels; its presence is enough for the warning.
    doc.extra = R"(,"extensionsUsed":["KHR_draco_mesh_compression","EXT_unknown"],)"
                R"("animations":[{"channels":[],"samplers":[]}])";
    const std::string text = doc.text();
    std::string console;
    OBJ *model = nullptr;
    console = consoleOf([&] {
        model = readObject(text.data(), text.size(), "used.gltf", false, kRecording);
    });
    ASSERT_NE(nullptr, model) << refusalReason();
    // The lines are looked for anywhere in the output, so their order is free.
    for (const char *line :
         {"Aviso! glTF used.gltf: extension KHR_draco_mesh_compression is not read: the model is "
          "drawn without it\n",
          "Aviso! glTF used.gltf: extension EXT_unknown is not read: the model is drawn without "
          "it\n",
          "Aviso! glTF used.gltf: animations are not played: the model is drawn at rest\n"})
        EXPECT_NE(std::string::npos, console.find(line)) << console;
}

// A texture that cannot be decoded: the strict reading refuses the model, the tolerant one draws
// the material without it.
TEST_F(Gltf, ImageThatCannotBeDecoded)
{
    Doc doc;
    doc.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
    doc.extra = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
                R"("textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,iVBORw0KGgo="}])";
    const std::string text = doc.text();
    OBJ *model = nullptr;
    consoleOf([&] { model = readObject(text.data(), text.size(), "bad.gltf", false, kRecording); });
    EXPECT_EQ(nullptr, model);
    // The model came from memory under a plain name, and the picture's name is built on it in the
    // same way as for a file.
    EXPECT_EQ("image 0 (bad.gltf#image 0) cannot be read", refusalReason());
    const std::string console = consoleOf([&] {
        model = readObjectTolerant(text.data(), text.size(), "bad.gltf", false, kRecording);
    });
    ASSERT_NE(nullptr, model) << refusalReason();
    EXPECT_EQ(-1, gMaterials[size_t(model->meshes[0]->faces[0].material)]->texture);
    // The console text is matched byte by byte: \xe3 is the Latin-1 byte for a with a tilde. The o
    // after it is no hexadecimal digit, so the escape ends where it should.
    EXPECT_NE(std::string::npos,
              console.find("Aviso! Textura bad.gltf#image 0 n\xe3o pode ser carregada: o material "
                           "fica sem textura.\n"))
        << console;
    // The picture is found unreadable before the loader is asked for a texture, so there is no
    // name to record.
    EXPECT_TRUE(gAskedTextures.empty());
}

// KHR_materials_pbrSpecularGlossiness's diffuse colour and texture stand for the base colour's.
TEST_F(Gltf, GlossinessMaterialGivesItsDiffuseColourAndTexture)
{
    Doc doc;
    doc.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
    // The base colour is white, so the four values checked below can come from nowhere but the
    // extension, and BLEND is set so that the alpha of 0.4 is kept. The indices cross on purpose:
    // texture 0 leads to image 1, so taking a texture's index for an image's would ask for
    // quadrants.png.
    doc.extra = R"(,"extensionsUsed":["KHR_materials_pbrSpecularGlossiness"],)"
                R"("materials":[{"alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]},)"
                R"("extensions":{"KHR_materials_pbrSpecularGlossiness":{"diffuseFactor":[0.1,0.2,0.3,0.4],)"
                R"("diffuseTexture":{"index":0}}}}],"textures":[{"source":1},{"source":0}],)"
                R"("images":[{"uri":"quadrants.png"},{"uri":"data:image/png;base64,)" +
                base64Of(bytesOf(gltfFixture("quadrants.png"))) + R"("}])";
    const std::string text = doc.text();
    OBJ *model = nullptr;
    const std::string console = consoleOf([&] {
        model = readObject(text.data(), text.size(), fixtureDir() + "gltf/m.gltf", false, kRecording);
    });
    ASSERT_NE(nullptr, model) << refusalReason();
    // The extension is listed as used, yet there is no warning, because its diffuse values are
    // read.
    EXPECT_EQ(std::string::npos, console.find("Aviso!")) << console;
    const MAT &mat = *gMaterials[size_t(model->meshes[0]->faces[0].material)];
    EXPECT_FLOAT_EQ(0.1f, mat.diffuse[0]);
    EXPECT_FLOAT_EQ(0.2f, mat.diffuse[1]);
    EXPECT_FLOAT_EQ(0.3f, mat.diffuse[2]);
    EXPECT_FLOAT_EQ(0.4f, mat.diffuse[3]);
    // Image 0 is not asked for: no material used here leads to it.
    EXPECT_EQ(std::vector<std::string>{fixtureDir() + "gltf/m.gltf#image 1"}, gAskedTextures);
    EXPECT_EQ(77, mat.texture);
}

// A box 4 tall along z, turned so that z is up, stands 4 tall along y; the turn is a rotation:
// every face still winds around its turned normal.
TEST_F(Gltf, ZUpModelTurnedStandsAlongY)
{
    OBJ *model = nullptr;
    consoleOf([&] { model = loadObjectTolerant(fixture("z_up.obj"), false); });
    ASSERT_NE(nullptr, model) << refusalReason();
    // A reference, so after each turn the checks below see the turned vertices and normals:
    // turnUpAxis changes the model in place.
    const MESH &mesh = *model->meshes[0];
    const std::vector<VERT> normalsBefore = mesh.normals;
    ASSERT_FALSE(normalsBefore.empty());
    ASSERT_TRUE(turnUpAxis(model, 'z'));
    VERT low, high;
    ASSERT_TRUE(objectBounds(model, low, high));
    // The box measures 1 by 1 by 4, so the long side shows which axis became the upright one.
    EXPECT_FLOAT_EQ(4, high.y - low.y);
    EXPECT_FLOAT_EQ(1, high.x - low.x);
    EXPECT_FLOAT_EQ(1, high.z - low.z);
    EXPECT_FLOAT_EQ(0, low.y) << "it stood on z = 0";
    for (const FACE &face : mesh.faces) {
        const VERT wound = faceNormal(mesh, face);
        const VERT &n = mesh.normals[size_t(face.normalIndex[0])];
        // Exchanging y and z would give the same bounds but is a mirror image: the winding would
        // then run against the normals and the product would be -1 and not 1.
        EXPECT_NEAR(1, wound.x * n.x + wound.y * n.y + wound.z * n.z, 1e-5);
    }
    // The top (+z) face's normal now points up.
    bool up = false;
    for (const VERT &n : mesh.normals)
        up = up || (std::fabs(n.y - 1) < 1e-6f);
    EXPECT_TRUE(up);
    // This turn starts from the model as already turned. It takes x to y and y to -x, so the side
    // that ran from 0 to 4 along y lies from -4 to 0 along x.
    ASSERT_TRUE(turnUpAxis(model, 'x'));
    ASSERT_TRUE(objectBounds(model, low, high));
    EXPECT_FLOAT_EQ(4, high.x - low.x) << "y, the long side, turned to -x";
    // A letter that names no axis and a null model are both answered with false.
    EXPECT_FALSE(turnUpAxis(model, 'w'));
    EXPECT_FALSE(turnUpAxis(nullptr, 'z'));
}

// True for whatever stat can reach, a folder included; a failure for another cause than absence,
// such as a folder that may not be entered, counts as missing too.
bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// glTF files other tools made (Debian's assimp-testmodels): the ones that hold a scene load
// with their faces, those that cannot be read here are refused for the reason that is theirs.
TEST_F(Gltf, RealFilesFromAssimpTestModels)
{
    // The two entries that begin with "../" leave this folder for the glTF one beside it, which
    // holds files of the format's first version.
    const std::string root = "/usr/share/assimp/models/glTF2/";
    struct Real {
        const char *file;
        size_t faces;        // 0: refused
        const char *reason;  // part of the refusal or of a warning
    };
    const Real reals[] = {
        {"BoxTextured-glTF/BoxTextured.gltf", 12, ""},
        {"BoxTextured-glTF-Embedded/BoxTextured.gltf", 12, ""},
        {"BoxTextured-glTF-Binary/BoxTextured.glb", 12, ""},
        {"BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf", 12, ""},
        {"simple_skin/simple_skin.gltf", 8, "skins are not applied"},
        {"glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", 12,
         "morph targets are not applied"},
        {"2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 121496, ""},
        {"ClearCoat-glTF/ClearCoatTest.gltf", 37116,
         "extension KHR_materials_clearcoat is not read"},
        {"IncorrectVertexArrays/Cube.gltf", 46, "primitives of points or lines are not drawn (4)"},
        {"draco/2CylinderEngine.gltf", 0, "KHR_draco_mesh_compression"},
        {"IndexOutOfRange/IndexOutOfRange.gltf", 0, "index 255 names a vertex that does not exist"},
        {"RecursiveNodes/RecursiveNodes.gltf", 0, "node 0 is inside itself"},
        {"MissingBin/BoxTextured.gltf", 0, "File not found : BoxTextured0.bin"},
        {"BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", 0, "position 0 is not a finite number"},
        {"../glTF/TwoBoxes/TwoBoxes.gltf", 0, "it is glTF version 1.0; only glTF 2.0 is read"},
        {"../glTF/BoxTextured-glTF-Binary/BoxTextured.glb", 0,
         "it is binary glTF version 1; only glTF 2.0 is read"},
    };
    for (const Real &real : reals) {
        SCOPED_TRACE(real.file);
        const std::string path = root + real.file;
        // The skip ends the whole test at the first file that is missing, so the entries after it
        // are not tried.
        if (!exists(path))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        OBJ *model = nullptr;
        std::string console;
        model = load(path, true, &console);
        // These files are refused even by the tolerant reading, and there is no model to count
        // faces in.
        if (real.faces == 0) {
            EXPECT_EQ(nullptr, model);
            EXPECT_NE(std::string::npos, refusalReason().find(real.reason)) << refusalReason();
            continue;
        }
        ASSERT_NE(nullptr, model) << refusalReason();
        // Summed over the meshes, since a scene may hold several.
        size_t faces = 0;
        for (const MESH *mesh : model->meshes)
            faces += mesh->faces.size();
        EXPECT_EQ(real.faces, faces);
        EXPECT_NE(std::string::npos, console.find(real.reason)) << console;
    }
}

// The entries of a JSON list: entry, times over.
std::string repeated(const std::string &entry, int times)
{
    // The commas go between the entries, so the result can stand inside a list's brackets or be
    // joined to more entries with a comma.
    std::string list;
    for (int k = 0; k < times; ++k)
        list += (k ? "," : "") + entry;
    return list;
}

// A binary glTF of the JSON and the binary chunk (a multiple of four bytes long).
std::string glbOf(std::string json, const std::string &binary)
{
    // Chunks of a .glb are a multiple of four bytes long. Spaces fill up the JSON because a parser
    // skips them after the closing brace.
    while (json.size() % 4)
        json += ' ';
    std::string out = "glTF";
    // Appends a number as four bytes in the machine's order, which has to be little-endian for the
    // result to be a .glb.
    const auto word = [&out](size_t value) {
        const std::uint32_t v = static_cast<std::uint32_t>(value);
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    word(2);
    // The whole length: 12 bytes of file header and 8 of header for each of the two chunks. A JSON
    // of 5 bytes, padded to 8, with a binary chunk of 44 gives 12 + 8 + 8 + 8 + 44 = 80.
    word(12 + 8 + json.size() + 8 + binary.size());
    word(json.size());
    out += "JSON" + json;
    word(binary.size());
    // The length is given because the fourth byte is zero: appended as a plain C string, the
    // chunk's type would lose it.
    out.append("BIN\0", 4);
    return out + binary;
}

// Read under a limit of three times its bytes, a file that many entries name is held once: a
// copy for each entry would pass the limit. Three files of those bytes pass it.
TEST_F(Gltf, AFileNamedManyTimesIsHeldOnce)
{
    ScratchFolder folder;
    const size_t megabyte = size_t(1) << 20;
    std::string buffer = Doc().bytes();
    // The triangle's 44 bytes stay at the front and zeros fill the rest, so views at the usual
    // offsets still find it.
    buffer.resize(megabyte, '\0');
    for (const char *name : {"model/big.bin", "model/other.bin", "model/third.bin"})
        folder.write(name, buffer);
    // A hard link is the same file under a second name, with no path leading from one to the
    // other: resolving paths would not show that they are one.
    ASSERT_EQ(0, link((folder.model + "big.bin").c_str(), (folder.model + "same.bin").c_str()));
    std::string picture = bytesOf(gltfFixture("quadrants.png"));
    picture.resize(megabyte, '\0'); // after the picture's end, which the decoder never reads
    folder.write("model/big.png", picture);
    const std::string big = R"({"uri":"big.bin","byteLength":1048576})";

    Doc many, names, binary, images, distinct;
    // A hundred copies would take 100 times 2^20 bytes against a limit of three times that.
    many.buffer = repeated(big, 100);
    // The views use the last two names: they read the bytes of the one entry kept.
    names.buffer = repeated(big + R"(,{"uri":"./big.bin","byteLength":1048576},)"
                                  R"({"uri":"same.bin","byteLength":1048576},)"
                                  R"({"uri":"big%2Ebin","byteLength":1048576})",
                            25);
    // The four names repeat in turn, so entry 98 (98 % 4 = 2) is same.bin and entry 99 (99 % 4 =
    // 3) is big%2Ebin, in which %2E is an escaped dot.
    names.views = R"([{"buffer":98,"byteLength":36},{"buffer":99,"byteOffset":36,"byteLength":6}])";
    // Buffers without a uri stand for the .glb's binary chunk. The views use buffers 99 and 50, so
    // later entries must give its bytes as well as the first.
    binary.buffer = repeated(R"({"byteLength":1048576})", 100);
    binary.views = R"([{"buffer":99,"byteLength":36},{"buffer":50,"byteOffset":36,"byteLength":6}])";
    images.buffer = big;
    images.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
    // The material uses texture 99, which names image 99, the last of a hundred entries for the
    // same picture. Buffer and picture held once make 2 MiB, under the limit of 3.
    images.extra = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":99}}}],)"
                   R"("textures":[)" + repeated(R"({"source":0})", 99) + R"(,{"source":99}],)"
                   R"("images":[)" + repeated(R"({"uri":"big.png"})", 100) + "]";
    // Three different files of 1048576 bytes come to 3145728 by themselves, so there is nothing to
    // share that would keep this model under the limit.
    distinct.buffer = big + R"(,{"uri":"other.bin","byteLength":1048576},)"
                            R"({"uri":"third.bin","byteLength":1048576})";
    const struct {
        const char *what;
        std::string file;
        std::string reason; // empty: read
    } cases[] = {
        {"one file named a hundred times", many.text(), ""},
        {"one file by four names", names.text(), ""},
        {"a .glb's binary chunk held by a hundred buffers", glbOf(binary.text(), buffer), ""},
        {"one picture named a hundred times", images.text(), ""},
        {"three files", distinct.text(), "the model's files hold more than 3145728 bytes"},
    };
    ReadLimits limits;
    limits.maxFileBytes = 3 * megabyte;
    const std::string path = folder.model + "m.gltf";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        gAskedTextures.clear();
        std::string reason;
        OBJ *model = nullptr;
        consoleOf([&] {
            // The flag after recordTexture chooses the tolerant reading; here it is strict. The
            // reason comes back through the last argument, and unlike the other entry points this
            // one takes the limits from its caller.
            model = readGltf(c.file.data(), c.file.size(), path, false, recordTexture, false,
                             limits, reason);
        });
        EXPECT_EQ(c.reason, reason);
        // A refusal that was not expected has already failed the comparison of reasons above, so
        // the loop may go on to the next case.
        if (!model)
            continue;
        EXPECT_EQ(1u, model->meshes[0]->faces.size());
        // The position (1, 0, 0) can come only from the shared file's bytes: the zeros that fill
        // the file would give the origin.
        expectNear(model->meshes[0]->vertices[1], 1, 0, 0, "the buffer's second position");
        // The case with pictures is known by its text, which comes out the same each time for an
        // unchanged document. Its hundred images must lead to a single request.
        if (c.file == images.text()) {
            EXPECT_EQ(std::vector<std::string>{folder.model + "big.png"}, gAskedTextures);
        }
    }
}

// Each limit a reading may be held to refuses the model that passes it, with its reason; a
// picture past the pixels left is refused by the strict reading and left out by the tolerant
// one.
TEST_F(Gltf, EachLimitRefusesWhatPassesIt)
{
    // Takes a pointer to a member, so one helper can lower whichever limit a case names while the
    // others keep their defaults. The value is given in the member's own type.
    const auto limited = [](auto field, auto value) {
        ReadLimits limits;
        limits.*field = value;
        return limits;
    };
    Doc twice, material, picture;
    // Two placements of the one triangle: together 2 meshes, 2 faces and 6 corners, each just past
    // the limit its case sets.
    twice.nodes = R"([{"mesh":0},{"mesh":0,"translation":[0,0,1]}])";
    twice.scene = R"("scene":0,"scenes":[{"nodes":[0,1]}])";
    material.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
    material.extra = R"(,"materials":[{}])";
    picture.primitive = material.primitive;
    picture.extra = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
                    R"("textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,)" +
                    base64Of(bytesOf(gltfFixture("quadrants.png"))) + R"("}])";
    const std::string plain = Doc().text();
    // A limit on corners is reported in faces: 5 corners allow 5 / 3 = 1 whole triangle, so the
    // second is refused as more than 1 face. The picture of 8 x 8 has 64 pixels, one more than its
    // case allows.
    const struct {
        const char *what;
        std::string file;
        ReadLimits limits;
        std::string reason;
    } cases[] = {
        {"vertices", plain, limited(&ReadLimits::maxVertices, size_t(2)),
         "the scene holds more than 2 vertices"},
        {"faces", twice.text(), limited(&ReadLimits::maxFaces, size_t(1)),
         "the scene holds more than 1 faces"},
        {"corners", twice.text(), limited(&ReadLimits::maxCorners, size_t(5)),
         "the scene holds more than 1 faces"},
        {"meshes", twice.text(), limited(&ReadLimits::maxMeshes, size_t(1)),
         "the scene places more than 1 meshes"},
        {"materials", material.text(), limited(&ReadLimits::maxMaterials, size_t(0)),
         "the model uses more than 0 materials"},
        {"JSON values", plain, limited(&ReadLimits::maxJsonValues, size_t(40)),
         "its JSON holds more than 40 values"},
        {"file bytes", plain, limited(&ReadLimits::maxFileBytes, std::uint64_t(100)),
         "the file is too large (" + std::to_string(plain.size()) + " bytes; at most 100 are read)"},
        {"pixels", picture.text(), limited(&ReadLimits::maxImagePixels, std::uint64_t(63)),
         "image 0 (p.gltf#image 0) has 8 x 8 pixels, past what the model's limit of 63 pixels "
         "leaves"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        OBJ *model = nullptr;
        consoleOf([&] {
            model = readGltf(c.file.data(), c.file.size(), "p.gltf", false, recordTexture, false,
                             c.limits, reason);
        });
        EXPECT_EQ(nullptr, model);
        EXPECT_EQ(c.reason, reason);
    }
    const std::string text = picture.text();
    std::string reason;
    OBJ *model = nullptr;
    const std::string console = consoleOf([&] {
        // The same picture and the same limit as the last case, now read tolerantly: the model
        // survives and its material goes without the texture.
        model = readGltf(text.data(), text.size(), "p.gltf", false, recordTexture, true,
                         limited(&ReadLimits::maxImagePixels, std::uint64_t(63)), reason);
    });
    ASSERT_NE(nullptr, model) << reason;
    EXPECT_EQ(-1, gMaterials[size_t(model->meshes[0]->faces[0].material)]->texture);
    EXPECT_TRUE(gAskedTextures.empty());
    EXPECT_NE(std::string::npos,
              console.find("Aviso! Textura p.gltf#image 0 grande demais (8 x 8) para o limite "
                           "de pixels: o material fica sem textura.\n"))
        << console;
}

// One mesh that a small file places many times expands past a received model's limits before
// anything of it is made; this machine's own model of the same size reads as it always did.
TEST_F(Gltf, AMeshPlacedManyTimesPassesTheReceivedLimitsButNotTheLocalOnes)
{
    Doc doc;
    // An accessor without a buffer view reads as zeros in glTF, so a few characters stand for
    // 30000 vertices. Without indices they are taken three at a time, which makes 10000 triangles,
    // all of them points at the origin.
    doc.positionAccessor = R"({"componentType":5126,"count":30000,"type":"VEC3"})";
    doc.primitive = R"({"attributes":{"POSITION":0}})";
    std::string nodes, scene;
    // 36 placements of 30000 make 1080000 vertices, past the received limit of 1048576 but far
    // below the 16777216 allowed by default. 34 would still pass, so a smaller number here could
    // empty the test of its meaning.
    for (int k = 0; k < 36; ++k) {
        nodes += std::string(k ? "," : "") + R"({"mesh":0,"translation":[)" + std::to_string(k) +
                 ",0,0]}";
        scene += std::string(k ? "," : "") + std::to_string(k);
    }
    doc.nodes = "[" + nodes + "]";
    doc.scene = R"("scene":0,"scenes":[{"nodes":[)" + scene + "]}]";
    const std::string text = doc.text();
    std::string reason;
    OBJ *model = nullptr;
    consoleOf([&] {
        model = readGltf(text.data(), text.size(), "placed.gltf", false, recordTexture, true,
                         receivedModelLimits("placed.gltf"), reason);
    });
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ("the scene holds more than 1048576 vertices", reason);
    consoleOf([&] {
        // The same bytes with default limits: the size alone made the difference, not a fault in
        // the document.
        model = readGltf(text.data(), text.size(), "placed.gltf", false, recordTexture, true,
                         ReadLimits(), reason);
    });
    ASSERT_NE(nullptr, model) << reason;
    ASSERT_EQ(36u, model->meshes.size());
    // The last placement has its full count of faces, so nothing was cut off along the way.
    EXPECT_EQ(10000u, model->meshes[35]->faces.size());
}

// Read within its folder, a model opens nothing outside it, however a buffer or image names it,
// whether or not something is there; read as this machine's own, "../" reaches beside it as it
// always did.
TEST_F(Gltf, AReceivedModelReadsOnlyWithinItsFolder)
{
    ScratchFolder folder;
    const std::string bytes = Doc().bytes();
    // write takes names below the scratch folder's top, so this file lies beside the model's
    // folder and the next one within it.
    folder.write("outside.bin", bytes);
    folder.write("model/inside.bin", bytes);
    folder.write("t.png", bytesOf(gltfFixture("quadrants.png")));
    // The link's own name lies within the folder and its target outside, so a check of the name
    // alone would let it through. The relative target is taken from where the link stands.
    ASSERT_EQ(0, symlink("../outside.bin", (folder.model + "link.bin").c_str()));
    const std::string path = folder.model + "m.gltf";
    const std::string out = "which lies outside the model's folder";
    const struct {
        std::string uri;
        std::string received; // the reason a received model is refused; empty: read
        bool readsLocally;    // an absolute name is taken below the model's folder
    } buffers[] = {
        {"inside.bin", "", true},
        {"missing.bin", "File not found : missing.bin", false},
        {"../outside.bin", "buffer 0 names '../outside.bin', " + out, true},
        {"%2E%2E/outside.bin", "buffer 0 names '%2E%2E/outside.bin', " + out, true},
        {"link.bin", "buffer 0 names 'link.bin', " + out, true},
        {"../missing.bin", "buffer 0 names '../missing.bin', " + out, false},
        {folder.top + "/outside.bin", "buffer 0 names '" + folder.top + "/outside.bin', " + out,
         false},
    };
    for (const auto &b : buffers) {
        SCOPED_TRACE(b.uri);
        Doc doc;
        // 44 is the padded size of the triangle's bytes, which both .bin files hold, so a buffer
        // that may be opened also reads.
        doc.buffer = R"({"uri":")" + b.uri + R"(","byteLength":44})";
        const std::string text = doc.text();
        for (bool received : {true, false}) {
            std::string reason;
            OBJ *model = nullptr;
            consoleOf([&] {
                // The reading is tolerant, yet a forbidden buffer refuses the model: without its
                // positions there is nothing to draw. A picture can be left out, as the second
                // half of the test shows.
                model = readGltf(text.data(), text.size(), path, false, recordTexture, true,
                                 received ? receivedModelLimits(path) : ReadLimits(), reason);
            });
            // Compares whether a model came back with what the table expects for this round. The
            // local round checks just that, as the table gives no reason for it.
            EXPECT_EQ(received ? b.received.empty() : b.readsLocally, model != nullptr) << reason;
            if (received) {
                EXPECT_EQ(b.received, reason);
            }
        }
    }
    Doc textured;
    textured.primitive = R"({"attributes":{"POSITION":0},"indices":1,"material":0})";
    textured.extra = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
                     R"("textures":[{"source":0}],"images":[{"uri":"../t.png"}])";
    const std::string text = textured.text();
    std::string reason;
    OBJ *model = nullptr;
    consoleOf([&] {
        // The strict reading treats a picture outside the folder as a refusal of the whole model.
        model = readGltf(text.data(), text.size(), path, false, recordTexture, false,
                         receivedModelLimits(path), reason);
    });
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ("image 0 names '../t.png', which lies outside the model's folder", reason);
    const std::string console = consoleOf([&] {
        model = readGltf(text.data(), text.size(), path, false, recordTexture, true,
                         receivedModelLimits(path), reason);
    });
    ASSERT_NE(nullptr, model) << reason;
    EXPECT_EQ(-1, gMaterials[size_t(model->meshes[0]->faces[0].material)]->texture);
    // No texture was asked for under that name: the picture is dropped before the loader comes
    // into it.
    EXPECT_TRUE(gAskedTextures.empty());
    EXPECT_NE(std::string::npos,
              console.find("Aviso! glTF " + path + ": image 0 names '../t.png', which lies "
                           "outside the model's folder: it is left out\n"))
        << console;
    consoleOf([&] {
        model = readGltf(text.data(), text.size(), path, false, recordTexture, false,
                         ReadLimits(), reason);
    });
    ASSERT_NE(nullptr, model) << reason;
    // The name handed to the loader is the model's folder followed by the uri as written, with its
    // "../" left in place.
    EXPECT_EQ(std::vector<std::string>{folder.model + "../t.png"}, gAskedTextures);
}

} // namespace
