// The tolerant reading: each rule on a small model read both ways (the strict reading refuses
// it as before, the tolerant one loads it and warns), and what the tolerant reading still refuses.
#include "model/obj.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

#include "model/mtl.h"
#include "model/read_limits.h"
#include "tests/model/model_support.h"

namespace {

using TolerantReader = ModelRegistries;

size_t occurrences(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The material of every face of the model, in order, by name ("" for none).
std::vector<std::string> faceMaterials(const OBJ &model)
{
    std::vector<std::string> names;
    for (const MESH *mesh : model.meshes)
        for (const FACE &f : mesh->faces)
            names.push_back(f.material < 0 ? "" : gMaterials.at(f.material)->name);
    return names;
}

struct Rule {
    const char *fixture;
    // The strict reading gives null and ends its output with this line, or ends the program
    // with status 1 after printing it.
    std::string strictLine;
    bool strictEndsProgram;
    // The tolerant reading.
    std::vector<std::string> materials; // of the faces, in order
    std::string warning;                // printed exactly once ("" for none)
    std::function<void(const OBJ &)> check;
};

TEST_F(TolerantReader, EachRuleReadBothWays)
{
    const std::string dir = fixtureDir();
    const Rule rules[] = {
        {"unknown_material.obj", "Erro! Material Default n\xe3o encontrado!\n", false,
         {"", "metal", ""},
         "Aviso! Material 'Default' n\xe3o encontrado: as faces seguintes ficam sem material.\n",
         nullptr},
        {"blank_material_name.obj", "Erro! Material  metal\t  n\xe3o encontrado!\n", false,
         {"metal"}, "", nullptr},
        {"relative_indices.obj",
         "Erro! Face com v\xe9rtice inexistente (-4) na linha 9!\n", false, {"", "", ""}, "",
         [](const OBJ &m) {
             ASSERT_EQ(2u, m.meshes.size());
             const FACE &f = m.meshes[0]->faces.at(0);
             EXPECT_EQ((std::vector<int>{0, 1, 2}), f.vertexIndex);
             EXPECT_EQ((std::vector<int>{0, 1, 1}), f.texcoordIndex);
             EXPECT_EQ((std::vector<int>{0, 0, 0}), f.normalIndex);
             // -3 -2 -1 in the second mesh, then its own vertices by their file numbers.
             ASSERT_EQ(2u, m.meshes[1]->faces.size());
             EXPECT_EQ((std::vector<int>{0, 1, 2}), m.meshes[1]->faces[0].vertexIndex);
             EXPECT_EQ((std::vector<int>{0, 1, 2}), m.meshes[1]->faces[1].vertexIndex);
         }},
        // The strict reading takes the first option for the file name.
        {"map_kd_options.obj", "Imposs\xedvel carregar arquivo JPG: " + dir + "-s\n", true,
         {"opcoes"},
         "Aviso! Textura " + dir + "nao_existe.jpg n\xe3o pode ser carregada: o material fica "
         "sem textura.\n",
         nullptr},
        {"missing_texture.obj", "Textura n\xe3o pode ser carregada\n", true, {"sem_textura"},
         "Aviso! Textura " + dir + "nao_existe.jpg n\xe3o pode ser carregada: o material fica "
         "sem textura.\n",
         nullptr},
        {"corrupt_texture.obj", "Not a JPEG file", true, {"estragada"},
         "Aviso! Textura " + dir + "not_a_jpeg.jpg n\xe3o pode ser carregada: o material fica "
         "sem textura.\n",
         nullptr},
    };
    for (const Rule &rule : rules) {
        const std::string path = fixture(rule.fixture);
        SCOPED_TRACE(rule.fixture);
        if (rule.strictEndsProgram) {
            EXPECT_EXIT(inChild([&] { CarregaObjeto(path, false); }), testing::ExitedWithCode(1),
                        testing::HasSubstr(rule.strictLine));
        } else {
            OBJ *strict = nullptr;
            const std::string out = consoleOf([&] { strict = CarregaObjeto(path, false); });
            EXPECT_EQ(nullptr, strict);
            ASSERT_GE(out.size(), rule.strictLine.size());
            EXPECT_EQ(rule.strictLine, out.substr(out.size() - rule.strictLine.size()));
            EXPECT_TRUE(gObjects.empty());
        }

        OBJ *model = nullptr;
        const std::string out = consoleOf([&] { model = loadObjectTolerant(path, false); });
        ASSERT_NE(nullptr, model) << out;
        EXPECT_EQ(model, gObjects.back());
        EXPECT_EQ(rule.materials, faceMaterials(*model));
        for (const std::string &name : rule.materials) {
            if (!name.empty()) {
                EXPECT_EQ(-1, BuscaMaterial(name)->texture) << name;
            }
        }
        if (!rule.warning.empty()) {
            EXPECT_EQ(1u, occurrences(out, rule.warning)) << out;
        }
        EXPECT_EQ(rule.warning.empty() ? 0u : 1u, occurrences(out, "Aviso!")) << out;
        EXPECT_EQ(0u, occurrences(out, "Erro!")) << out;
        if (rule.check)
            rule.check(*model);
        clear();
    }
}

TEST_F(TolerantReader, StillRefusedWithOneLineThatSaysWhy)
{
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"relative number before the mesh's first vertex",
         "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\no b\nv 0 0 1\nf -1 -2 -1\n",
         "Erro! Face com v\xe9rtice inexistente (-2) na linha 7!\n"},
        {"relative number before any vertex", "vn 0 0 1\nf -1 -1 -1\nv 0 0 0\n",
         "Erro! Face com v\xe9rtice inexistente (-1) na linha 2!\n"},
        {"vertex number 0", "v 0 0 0\nv 1 0 0\nf 0 1 2\n",
         "Erro! Face com v\xe9rtice inexistente (0) na linha 3!\n"},
        {"vertex number past the mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
         "Erro! Face com v\xe9rtice inexistente (4) na linha 4!\n"},
        {"no vertex at all", "o vazio\nusemtl nada\nvn 0 0 1\n",
         "Fail!Erro! Modelo sem v\xe9rtices!\n"},
        // Lines 1-2 a vertex, 3 empty, 4-5 a face, 6 the bad face.
        {"a line after continued ones keeps its number", "v 0 0 \\\n0\n\nf 1 1 \\\n1\nf 1 2 3\n",
         "Erro! Face com v\xe9rtice inexistente (2) na linha 6!\n"},
        {"a coordinate on a continued line", "v 0 0 0\nv 1 \\\r\n 1e38 0\n",
         "Erro! Coordenada fora do limite de 1e9 (1e38) na linha 2!\n"},
    };
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    for (const Case &c : cases) {
        OBJ *model = nullptr;
        const std::string out = consoleOf([&] {
            model = readObjectTolerant(c.text.data(), c.text.size(), "mem.obj", false, noFiles);
        });
        EXPECT_EQ(nullptr, model) << c.what;
        ASSERT_GE(out.size(), c.message.size()) << c.what;
        EXPECT_EQ(c.message, out.substr(out.size() - c.message.size())) << c.what;
    }
    EXPECT_TRUE(gObjects.empty());

    // A file that cannot be opened says so, where the strict reading stays silent.
    EXPECT_EQ(
        "Erro! Imposs\xedvel abrir o arquivo /no/such/model.obj (n\xe3o existe)\n",
        consoleOf([] { EXPECT_EQ(nullptr, loadObjectTolerant("/no/such/model.obj", false)); }));
    EXPECT_EQ("", consoleOf([] { EXPECT_EQ(nullptr, CarregaObjeto("/no/such/model.obj", false)); }));
}

// The tolerant reading takes a tab after a keyword for a blank and joins a line that ends in a
// backslash to the next; the strict reading keeps its rules (such lines are not statements of
// its own). The same model in any number of chunks.
TEST_F(TolerantReader, TabsAfterKeywordsAndContinuedLines)
{
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    const struct {
        const char *what;
        std::string text;
        std::string strictReason;
        std::string mesh;
        std::vector<float> positions; // x, y, z of each vertex
        std::vector<int> corners;     // of the single face
    } cases[] = {
        {"tabs", "o\tcaixa\nv\t0 0 0\nv\t1\t0\t0\nv\t\t0 1 0\nvt\t0.5 0.25\nvn\t0 0 1\n"
                 "f\t1/1/1\t2/1/1 3/1/1\n",
         "the model has no vertices", "caixa", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}},
        {"continued lines", "v 0 0 \\\n0\nv 1 \\\r\n0 0\nv 0 1 0\nf 1 \\\n2 \\\n3\n",
         "face with a vertex that does not exist (0) on line 6", "objeto",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}},
        // A backslash with nothing after it but the end of the file stays.
        {"backslash at the end", "v 0 0 0\nf 1 1 1\\", "", "objeto", {0, 0, 0}, {0, 0, 0}},
        {"comment continued", "v 0 0 0\n# a comment \\\nv 1 1 1\nf 1 1 1\n", "", "objeto",
         {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OBJ *strict = nullptr;
        consoleOf(
            [&] { strict = readObject(c.text.data(), c.text.size(), "m.obj", false, noFiles); });
        EXPECT_EQ(c.strictReason.empty(), strict != nullptr);
        EXPECT_EQ(c.strictReason, refusalReason());
        for (int chunks = 1; chunks <= 6; ++chunks) {
            SCOPED_TRACE(std::to_string(chunks) + " chunks");
            OBJ *model = nullptr;
            consoleOf([&] {
                model = readObjectTolerant(c.text.data(), c.text.size(), "m.obj", false, noFiles,
                                           chunks);
            });
            ASSERT_NE(nullptr, model) << refusalReason();
            ASSERT_EQ(1u, model->meshes.size());
            const MESH &mesh = *model->meshes[0];
            EXPECT_EQ(c.mesh, mesh.name);
            std::vector<float> positions;
            for (const VERT &v : mesh.vertices)
                positions.insert(positions.end(), {v.x, v.y, v.z});
            EXPECT_EQ(c.positions, positions);
            ASSERT_EQ(1u, mesh.faces.size());
            EXPECT_EQ(c.corners, mesh.faces[0].vertexIndex);
        }
        clear();
    }
    // The tabs case keeps the file's texture coordinate and normal.
    OBJ *model = nullptr;
    consoleOf([&] {
        model =
            readObjectTolerant(cases[0].text.data(), cases[0].text.size(), "m.obj", false, noFiles);
    });
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0.25f, model->meshes[0]->texcoords.at(0).v);
    EXPECT_EQ(1.0f, model->meshes[0]->normals.at(0).z);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), model->meshes[0]->faces[0].normalIndex);
}

// A file read in chunks on several threads, with pread, where every split falls inside one
// statement continued over a hundred thousand lines: the chunks start after it, and the lines
// are counted across it.
TEST_F(TolerantReader, LargeFileContinuedAcrossEveryChunk)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 300000; ++i)
        text += "# a comment continued on the next line \\\n";
    text += "# its end\nf 1 2 3\nf 1 2 9\n";
    ASSERT_GT(text.size(), size_t(8) << 20); // past the size read on several threads
    const std::string path = temporaryFile(text);
    const std::string out = consoleOf([&] { EXPECT_EQ(nullptr, loadObjectTolerant(path, false)); });
    std::remove(path.c_str());
    EXPECT_EQ("face with a vertex that does not exist (9) on line 300006", refusalReason()) << out;

    // Without the bad face, one face after the comment, the same from memory in several chunks.
    text.resize(text.size() - std::string("f 1 2 9\n").size());
    for (int chunks : {1, 3}) {
        OBJ *model = nullptr;
        consoleOf([&] {
            model = readObjectTolerant(text.data(), text.size(), "m.obj", false, tolerantLoaders(),
                                       chunks);
        });
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(3u, model->meshes.at(0)->vertices.size());
        EXPECT_EQ(1u, model->meshes[0]->faces.size());
    }
}

// Every refusal, of either reading, from a file or from memory, leaves its reason in English for
// the program to report; a reading that succeeds leaves none.
TEST_F(TolerantReader, EveryRefusalSaysWhyInEnglish)
{
    enum How { strictFile, tolerantFile, strictMemory, tolerantMemory };
    const struct {
        How how;
        std::string input; // a path, or the model's text
        std::string reason;
    } cases[] = {
        {strictFile, fixture("bad_vertex_index.obj"),
         "face with a vertex that does not exist (7) on line 5"},
        {tolerantFile, fixture("bad_vertex_index.obj"),
         "face with a vertex that does not exist (7) on line 5"},
        {tolerantMemory, "v 0 0 0\n\n\nf 1 1 -2\n",
         "face with a vertex that does not exist (-2) on line 4"},
        {strictMemory, "v 0 0 0\nf 0 1 1\n", "face with a vertex that does not exist (0) on line 2"},
        {strictFile, fixture("no_vertices.obj"), "the model has no vertices"},
        {tolerantMemory, "", "the model has no vertices"},
        {strictFile, "/no/such/model.obj", "cannot open the file: No such file or directory"},
        {tolerantFile, "/no/such/model.obj", "cannot open the file: No such file or directory"},
        {tolerantFile, fixture("no_vertices.obj") + "/x.obj", "cannot open the file: Not a directory"},
        {strictFile, fixture("missing_material.obj"), "material 'inexistente' not found"},
        {strictMemory, "v 0 0 0\nusemtl  dois nomes \n", "material ' dois nomes ' not found"},
        {tolerantFile, fixtureDir(), "the path is a folder, not a file"},
        {strictFile, "/dev/null", "the path is not a regular file"},
    };
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    auto read = [&](How how, const std::string &input) {
        OBJ *model = nullptr;
        consoleOf([&] {
            switch (how) {
            case strictFile: model = CarregaObjeto(input, false); break;
            case tolerantFile:
                model = loadObjectTolerant(input, false);
                break;
            case strictMemory:
                model = readObject(input.data(), input.size(), "m.obj", false, noFiles);
                break;
            case tolerantMemory:
                model = readObjectTolerant(input.data(), input.size(), "m.obj", false, noFiles);
                break;
            }
        });
        return model;
    };
    const std::string good = "v 0 0 0\nf 1 1 1\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(nullptr, read(c.how, c.input));
        EXPECT_EQ(c.reason, refusalReason());
        // Readings on other threads keep their reasons to themselves.
        std::thread([&] { EXPECT_NE(nullptr, read(c.how < strictMemory ? strictMemory : c.how, good)); })
            .join();
        EXPECT_EQ(c.reason, refusalReason());
        EXPECT_NE(nullptr, read(c.how < strictMemory ? tolerantMemory : c.how, good));
        EXPECT_EQ("", refusalReason());
    }
    EXPECT_NE(nullptr, read(strictFile, fixture("cube.obj")));
    EXPECT_EQ("", refusalReason());
}

// One warning per missing name however often it is used, in file order with the rest of the
// report, and the same reading whatever the number of chunks.
TEST_F(TolerantReader, MissingMaterialsWarnOncePerNameInFileOrder)
{
    consoleOf([] {
        const std::string library = "newmtl a\nKd 1 0 0\n";
        readMaterials(library.data(), library.size(), "", false, nullptr);
    });
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl x\nf 1 2 3\no b\nv 0 0 1\n"
                             "usemtl a\nf 4 4 4\nusemtl y\nf 4 4 4\nusemtl x\nf 4 4 4\n"
                             "usemtl \nf 4 4 4\n";
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    std::string first;
    for (int chunks = 1; chunks <= 5; ++chunks) {
        OBJ *model = nullptr;
        const std::string out = consoleOf([&] {
            model = readObjectTolerant(text.data(), text.size(), "m.obj", false, noFiles, chunks);
        });
        ASSERT_NE(nullptr, model);
        EXPECT_EQ((std::vector<std::string>{"", "a", "", "", ""}), faceMaterials(*model));
        if (chunks == 1)
            first = out;
        EXPECT_EQ(first, out) << chunks << " chunks";
        LiberaObjetos(nullptr);
    }
    const std::string warning = "' n\xe3o encontrado: as faces seguintes ficam sem material.\n";
    EXPECT_EQ("*** Objeto: m.obj\n"
              "Aviso! Material 'x" + warning +
              "Vertices: 3\nFaces:    1\nNormais:  0\nTexcoords:0\n"
              "Novo modelo: b\n"
              "Aviso! Material 'y" + warning +
              "Aviso! Material '" + warning +
              "Fail!Vertices: 1\nFaces:    4\nNormais:  0\nTexcoords:0\n"
              "Limites: 0 0 1 - 0 0 1\n",
              first);
}

// Each limit a reading may be held to refuses the model from the counts of the first pass,
// before its lists are made, with its reason, however many chunks read the file.
TEST_F(TolerantReader, EachLimitRefusesTheModelBeforeItsListsAreMade)
{
    const std::string model = "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1 2 3\n"
                              "o b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nusemtl x\n"
                              "f 4 5 6 7 4 5 6 7\n";
    const std::string normals = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
                                "vn 0 0 -1\nf 1//1 2//2 3//3\n";
    const auto limited = [](auto field, auto value) {
        ReadLimits limits;
        limits.*field = value;
        return limits;
    };
    const struct {
        const std::string &text;
        ReadLimits limits;
        std::string reason;
    } cases[] = {
        {model, limited(&ReadLimits::maxVertices, size_t(3)), "the model holds more than 3 vertices"},
        {normals, limited(&ReadLimits::maxVertices, size_t(3)), "the model holds more than 3 normals"},
        {model, limited(&ReadLimits::maxFaces, size_t(1)), "the model holds more than 1 faces"},
        {model, limited(&ReadLimits::maxCorners, size_t(10)),
         "the model holds more than 10 face corners"},
        {model, limited(&ReadLimits::maxMeshes, size_t(1)), "the model holds more than 1 objects"},
        {model, limited(&ReadLimits::maxStatements, size_t(2)),
         "the model holds more than 2 o, mtllib, usemtl and usemat lines"},
        {model, limited(&ReadLimits::maxFileBytes, std::uint64_t(10)),
         "the file is too large (" + std::to_string(model.size()) + " bytes; at most 10 are read)"},
    };
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        for (int chunks : {1, 3}) {
            OBJ *read = nullptr;
            consoleOf([&] {
                read = readObjectTolerant(c.text.data(), c.text.size(), "m.obj", false, noFiles,
                                          c.limits, chunks);
            });
            EXPECT_EQ(nullptr, read);
            EXPECT_EQ(c.reason, refusalReason());
            // Unlimited, the same model reads.
            consoleOf([&] {
                read = readObjectTolerant(c.text.data(), c.text.size(), "m.obj", false, noFiles,
                                          chunks);
            });
            EXPECT_NE(nullptr, read) << refusalReason();
        }
    }
}

// Read within its folder, a model hands its loaders no library or texture that lies outside
// the folder and warns instead; read as this machine's own, it names "../" as it always did.
TEST_F(TolerantReader, AReceivedModelNamesNoFileOutsideItsFolder)
{
    ScratchFolder folder;
    folder.write("lib.mtl", "newmtl outside\nKd 1 0 0\n");
    folder.write("model/inside.mtl", "newmtl inside\nKd 0 1 0\n");
    const std::string path = folder.write(
        "model/m.obj", "mtllib ../lib.mtl\nmtllib ..\\lib.mtl\nmtllib inside.mtl\n"
                       "usemat ../t.jpg\nusemat t.jpg\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    static std::vector<std::string> asked;
    const Loaders recording{
        [](const std::string &file, const std::string &, bool) { asked.push_back(file); },
        [](const std::string &name, bool) -> TEX * {
            asked.push_back(name);
            return nullptr;
        }};
    std::string text;
    ASSERT_TRUE(readWholeFile(path, text));
    const std::string libraryOutside =
        "Aviso! Biblioteca de materiais ../lib.mtl fora da pasta do modelo: n\xe3o \xe9 lida.\n";
    const std::string textureOutside =
        "Aviso! Textura ../t.jpg fora da pasta do modelo: o material fica sem textura.\n";
    for (bool received : {true, false}) {
        asked.clear();
        OBJ *model = nullptr;
        const std::string console = consoleOf([&] {
            model = readObjectTolerant(text.data(), text.size(), path, false, recording,
                                       received ? receivedModelLimits(path) : ReadLimits());
        });
        ASSERT_NE(nullptr, model) << refusalReason();
        if (received) {
            EXPECT_EQ((std::vector<std::string>{"inside.mtl", folder.model + "t.jpg"}), asked);
            EXPECT_EQ(2u, occurrences(console, libraryOutside)) << console;
            EXPECT_EQ(1u, occurrences(console, textureOutside)) << console;
        } else {
            EXPECT_EQ((std::vector<std::string>{"../lib.mtl", "../lib.mtl", "inside.mtl",
                                                folder.model + "../t.jpg", folder.model + "t.jpg"}),
                      asked);
        }
    }
}

} // namespace
