// The OBJ reader: what it builds, what it prints, and what it refuses.
#include "model/obj.h"

#include <gtest/gtest.h>

#include "model/mtl.h"
#include "tests/model/model_support.h"

namespace {

using ObjReader = ModelRegistries;

// Registers nothing, so a usemtl in a model read with this loader finds only names that were
// already in the material registry.
void semMateriais(const std::string &, const std::string &, bool) {}
TEX *semTextura(const std::string &, bool) { return nullptr; }
// The first entry answers library requests and the second texture requests. Neither touches the
// disk, so a text model may name files that do not exist.
const Loaders kNoFiles{semMateriais, semTextura};

// Runs the strict reading on text in memory. Returns null when the model is refused, and the
// console text is handed over in that case too, so a caller can check the message.
OBJ *fromText(const std::string &text, std::string *console = nullptr)
{
    OBJ *model = nullptr;
    // consoleOf returns what was printed, so the model has to come out through the captured
    // variable.
    std::string out = consoleOf(
        [&] { model = readObject(text.data(), text.size(), "mem.obj", false, kNoFiles); });
    if (console)
        *console = out;
    return model;
}

TEST_F(ObjReader, ConsoleTranscriptOfANamedObject)
{
    const std::string path = fixture("cube.obj");
    OBJ *model = nullptr;
    std::string out = consoleOf([&] { model = CarregaObjeto(path, false); });
    ASSERT_NE(nullptr, model);
    // The whole transcript is compared, so one extra or reordered line breaks the test. "Fail!"
    // belongs to the report of a model that loads and has no line break of its own, which is why
    // "Vertices" follows on the same line.
    EXPECT_EQ("*** Objeto: " + path + "\n"
              "Novo modelo: cubo\n"
              "Fail!Vertices: 8\n"
              "Faces:    6\n"
              "Normais:  0\n"
              "Texcoords:0\n"
              "Limites: 0 0 0 - 1 1 1.5\n",
              out);
    // A successful reading enters the model in gObjects, and the pointer returned is that same
    // entry, not a second copy.
    ASSERT_EQ(1u, gObjects.size());
    EXPECT_EQ(model, gObjects[0]);
    ASSERT_EQ(1u, model->meshes.size());
    EXPECT_EQ("cubo", model->meshes[0]->name);
    EXPECT_EQ(-1, model->meshes[0]->displayList);
    EXPECT_EQ(-1, model->mark);
    EXPECT_FALSE(model->hasNormals);
    EXPECT_FALSE(model->hasMaterials);
    for (const FACE &f : model->meshes[0]->faces) {
        EXPECT_EQ(4, f.n); // quads are not triangulated
        EXPECT_EQ(4u, f.vertexIndex.size());
        EXPECT_TRUE(f.normalIndex.empty());
        EXPECT_TRUE(f.texcoordIndex.empty());
        // A negative material index means that the face has no material.
        EXPECT_EQ(-1, f.material);
    }
    // Vertex numbers start at 1 in the file and at 0 in memory, so a face written 1 2 3 4 is
    // stored as 0 1 2 3.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), model->meshes[0]->faces[0].vertexIndex);
}

TEST_F(ObjReader, CrLfFileReadsLikeLfFile)
{
    OBJ *lf = nullptr, *crlf = nullptr;
    std::string outLf = consoleOf([&] { lf = CarregaObjeto(fixture("cube.obj"), false); });
    std::string outCrlf = consoleOf([&] { crlf = CarregaObjeto(fixture("cube_crlf.obj"), false); });
    ASSERT_NE(nullptr, lf);
    ASSERT_NE(nullptr, crlf);
    // The first line names the path, which differs between the two files, so the comparison starts
    // at the first line break.
    EXPECT_EQ(outLf.substr(outLf.find('\n')), outCrlf.substr(outCrlf.find('\n')));
    const MESH &a = *lf->meshes[0], &b = *crlf->meshes[0];
    EXPECT_EQ(a.name, b.name); // no carriage return left in the name
    // The sizes must match before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    // z is the last number on a plain vertex line, the one that stands next to the carriage
    // return.
    for (size_t i = 0; i < a.vertices.size(); ++i)
        EXPECT_EQ(a.vertices[i].z, b.vertices[i].z);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (size_t i = 0; i < a.faces.size(); ++i)
        EXPECT_EQ(a.faces[i].vertexIndex, b.faces[i].vertexIndex);
}

TEST_F(ObjReader, FileWithoutObjectLineGivesOneMeshObjeto)
{
    const std::string path = fixture("unnamed.obj");
    OBJ *model = nullptr;
    std::string out = consoleOf([&] { model = CarregaObjeto(path, false); });
    ASSERT_NE(nullptr, model);
    // This line is printed for an "o" statement. A mesh made without one gets its name silently.
    EXPECT_EQ(std::string::npos, out.find("Novo modelo: "));
    ASSERT_EQ(1u, model->meshes.size());
    EXPECT_EQ("objeto", model->meshes[0]->name);
    // The vertex lines starting with a blank or '#' add nothing.
    EXPECT_EQ(3u, model->meshes[0]->vertices.size());
    // The smallest x, y and z come first, then the largest.
    EXPECT_NE(std::string::npos, out.find("Limites: -1 -2 -3 - 4 5 6\n"));
}

TEST_F(ObjReader, TwoObjectsGetLocalIndices)
{
    OBJ *model = nullptr;
    std::string out = consoleOf([&] { model = CarregaObjeto(fixture("two_objects.obj"), false); });
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(2u, model->meshes.size());
    const MESH &second = *model->meshes[1];
    EXPECT_EQ("segundo", second.name);
    ASSERT_EQ(1u, second.faces.size());
    // Numbers run on through the whole file, while each mesh stores indices into its own lists.
    // The first mesh has 8 vertices, so file number 9 becomes 9 - 1 - 8 = 0 here.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), second.faces[0].vertexIndex);
    // Normals and texture coordinates are shifted by their own counts, not by the vertex count:
    // the first mesh has one of each, so number 2 becomes 2 - 1 - 1 = 0.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), second.faces[0].normalIndex);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), second.faces[0].texcoordIndex);
    EXPECT_TRUE(model->hasNormals);
    // The statistics of the first mesh come before the second's name; the bounds restart
    // with the second mesh.
    EXPECT_NE(std::string::npos,
              out.find("Vertices: 8\nFaces:    1\nNormais:  1\nTexcoords:1\nNovo modelo: segundo\n"));
    // The lowest corner is 5 5 5 because the first mesh's vertices no longer count.
    EXPECT_NE(std::string::npos, out.find("Limites: 5 5 5 - 7 6 5\n"));
}

TEST_F(ObjReader, CornerFields)
{
    OBJ *model = nullptr;
    consoleOf([&] { model = CarregaObjeto(fixture("corners.obj"), false); });
    ASSERT_NE(nullptr, model);
    const MESH &m = *model->meshes[0];
    ASSERT_EQ(3u, m.faces.size());
    // 3/5/2: vertex 2, texture 4, normal 1.
    EXPECT_EQ(2, m.faces[0].vertexIndex[0]);
    // The texture number stands between the vertex and the normal in the file, so swapping the
    // last two fields would give 1 here and 4 below.
    EXPECT_EQ(4, m.faces[0].texcoordIndex[0]);
    EXPECT_EQ(1, m.faces[0].normalIndex[0]);
    // 3//2: the empty middle field reads as 0, so the texture index is -1.
    EXPECT_EQ(2, m.faces[1].vertexIndex[0]);
    EXPECT_EQ(1, m.faces[1].normalIndex[0]);
    // The list keeps one entry per corner even when the field is empty. Code that uses it must
    // expect -1 entries as well as the empty list of the last face.
    ASSERT_EQ(3u, m.faces[1].texcoordIndex.size());
    EXPECT_EQ(-1, m.faces[1].texcoordIndex[0]);
    EXPECT_EQ(4, m.faces[2].n);
    EXPECT_TRUE(m.faces[2].texcoordIndex.empty());
}

TEST_F(ObjReader, MaterialsOfTheModel)
{
    OBJ *model = nullptr;
    std::string out = consoleOf([&] { model = CarregaObjeto(fixture("uses_materials.obj"), false); });
    ASSERT_NE(nullptr, model);
    EXPECT_NE(std::string::npos, out.find("++++> materials.mtl\n"));
    EXPECT_TRUE(model->hasMaterials);
    // Faces store an index into the material registry shared by all models. Looking it up by name
    // keeps the test independent of the order in which materials were registered.
    EXPECT_EQ(IndiceMaterial("metal"), model->meshes[0]->faces[0].material);
    EXPECT_EQ(IndiceMaterial("fosco"), model->meshes[0]->faces[1].material);
}

TEST_F(ObjReader, MissingMaterialAbandonsTheModel)
{
    std::string out;
    OBJ *model = nullptr;
    out = consoleOf([&] { model = CarregaObjeto(fixture("missing_material.obj"), false); });
    EXPECT_EQ(nullptr, model);
    EXPECT_TRUE(gObjects.empty());
    // Messages are single-byte Latin-1 text. A hex escape swallows every hex digit after it, so an
    // accented letter followed by a digit or by a to f needs the literal split in two.
    const std::string tail = "Erro! Material inexistente n\xe3o encontrado!\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap around,
    // and substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
    // A trailing blank makes another name.
    ASSERT_NE(-1, IndiceMaterial("metal"));
    // "metal" is registered at this point, so the null can only come from the blank that the
    // strict reading keeps in the name.
    EXPECT_EQ(nullptr, fromText("v 0 0 0\nusemtl metal \n"));
}

TEST_F(ObjReader, MissingLibraryGoesOn)
{
    OBJ *model = nullptr;
    std::string out = consoleOf([&] { model = CarregaObjeto(fixture("missing_library.obj"), false); });
    ASSERT_NE(nullptr, model);
    EXPECT_NE(std::string::npos,
              out.find("++++> nao_existe.mtl\nErro na leitura do arquivo de materiais!\n"));
    // The flag is true although the library could not be read, so it does not prove that any
    // material was loaded.
    EXPECT_TRUE(model->hasMaterials);
    EXPECT_EQ(1u, model->meshes[0]->faces.size());
}

TEST_F(ObjReader, FilesNamedByTheModelAreRelativeToItsDirectory)
{
    std::vector<std::string> seen;
    // A static can be used in a lambda without being captured, so both loaders below stay
    // captureless. It is pointed at this run's list before any loader is called.
    static std::vector<std::string> *log;
    log = &seen;
    // The library loader gets the file name and the directory separately, while the texture loader
    // gets one joined path. Joining them here lets both go into one list.
    Loaders spy{[](const std::string &f, const std::string &d, bool) { log->push_back(d + f); },
                [](const std::string &p, bool) -> TEX * {
                    log->push_back(p);
                    return nullptr;
                }};
    // Four statements give three requests: "(null)" asks for nothing, while a bare usemat asks for
    // the directory alone. The null returned for the first texture does not stop the later
    // request.
    std::string text = "mtllib lib.mtl\nusemat tex/a.jpg\nusemat (null)\nusemat\nv 0 0 0\n";
    consoleOf([&] { readObject(text.data(), text.size(), "models/car/car.obj", true, spy); });
    EXPECT_EQ((std::vector<std::string>{"models/car/lib.mtl", "models/car/tex/a.jpg", "models/car/"}),
              seen);
}

TEST_F(ObjReader, FailIsPrintedOnlyAfterAFinalLineBreak)
{
    std::string withBreak, without;
    // Empty text prints "Fail!" as well, as the empty file among the refused models shows.
    ASSERT_NE(nullptr, fromText("v 1 2 3\n\n", &withBreak));
    ASSERT_NE(nullptr, fromText("v 1 2 3", &without));
    // Position 0 means that the output begins with this text, so the lines after the vertex count
    // play no part.
    EXPECT_EQ(0u, withBreak.find("*** Objeto: mem.obj\nFail!Vertices: 1\n"));
    EXPECT_EQ(0u, without.find("*** Objeto: mem.obj\nVertices: 1\n"));
}

TEST_F(ObjReader, ScalingMultipliesPositionsOnly)
{
    OBJ *model = fromText("o a\nv 1 2 3\nvn 0 0 1\nvt 0.5 0.5\nf 1/1/1 1/1/1 1/1/1\n");
    ASSERT_NE(nullptr, model);
    // Changes the model in place: z goes from 3 to 3 * 1.5 = 4.5, while the normal keeps its
    // length of 1.
    EscalaObjeto(model, 1.5f);
    const MESH &m = *model->meshes[0];
    EXPECT_FLOAT_EQ(1.5f, m.vertices[0].x);
    EXPECT_FLOAT_EQ(4.5f, m.vertices[0].z);
    EXPECT_FLOAT_EQ(1.0f, m.normals[0].z);
    EXPECT_FLOAT_EQ(0.5f, m.texcoords[0].u);
}

TEST_F(ObjReader, StatementsBeforeAnyMeshGoToMeshObjeto)
{
    // The normal and the texture coordinate come before the first vertex and there is no "o" line.
    // The mesh must therefore exist from the first statement, and the vertices must join it rather
    // than start another.
    OBJ *model = fromText("vn 0 0 1\nvt 0.25\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1 2/1/1 3/1/1\n");
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(1u, model->meshes.size());
    const MESH &m = *model->meshes[0];
    EXPECT_EQ("objeto", m.name);
    EXPECT_EQ(1u, m.normals.size());
    ASSERT_EQ(1u, m.texcoords.size());
    EXPECT_EQ(0.25f, m.texcoords[0].u);
    EXPECT_EQ(0.0f, m.texcoords[0].v); // missing values read as 0
    EXPECT_EQ(0.0f, m.texcoords[0].w);
}

TEST_F(ObjReader, FacesBeyondOneHundredCornersAndRunsOfBlanksKeepEveryCorner)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    // Counting down tests the order as well as the number of corners: 150 comes first and is
    // stored as 149, and 1 comes last and is stored as 0.
    for (int i = 150; i >= 1; --i)
        text += "  " + std::to_string(i);
    // A trailing blank and tab must not count as one more corner, whose empty number would read as
    // 0 and refuse the model.
    text += " \t\n";
    OBJ *model = fromText(text);
    ASSERT_NE(nullptr, model);
    const FACE &f = model->meshes[0]->faces.at(0);
    EXPECT_EQ(150, f.n);
    EXPECT_EQ(149, f.vertexIndex.front());
    EXPECT_EQ(0, f.vertexIndex.back());
}

TEST_F(ObjReader, RefusedModels)
{
    // The message is the end of the output and names the first bad corner. In the two-mesh case "f
    // 1 2 4", number 4 is the second mesh's own vertex, but 1 belongs to the first mesh and is met
    // first. For a bare usemtl the name is empty, which leaves two blanks in the message.
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"vertex number past the mesh", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n",
         "Erro! Face com v\xe9rtice inexistente (7) na linha 5!\n"},
        {"vertex of the previous mesh", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\no b\nv 0 0 1\nf 1 2 4\n",
         "Erro! Face com v\xe9rtice inexistente (1) na linha 7!\n"},
        {"relative (negative) numbers", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -3\n",
         "Erro! Face com v\xe9rtice inexistente (-1) na linha 4!\n"},
        {"empty vertex field", "v 0 0 0\nv 1 0 0\nf /1/1 1 2\n",
         "Erro! Face com v\xe9rtice inexistente (0) na linha 3!\n"},
        {"no vertex at all", "o vazio\nvn 0 0 1\n", "Fail!Erro! Modelo sem v\xe9rtices!\n"},
        {"empty file", "", "Fail!Erro! Modelo sem v\xe9rtices!\n"},
        {"usemtl alone", "v 0 0 0\nusemtl\n", "Erro! Material  n\xe3o encontrado!\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(nullptr, fromText(c.text, &out)) << c.what;
        ASSERT_GE(out.size(), c.message.size()) << c.what;
        EXPECT_EQ(c.message, out.substr(out.size() - c.message.size())) << c.what;
    }
    // No refused model may stay registered, even one whose earlier lines were good.
    EXPECT_TRUE(gObjects.empty());
}

// A coordinate (of a position, a normal or a texture coordinate) that is not a finite number,
// or lies beyond 1e9 either way, refuses the model in both readings, naming the line: it would
// reach the drawing and the physics as an infinity, or become one (and NaN) there.
TEST_F(ObjReader, CoordinatesThatAreNotFiniteOrTooLargeRefuseTheModel)
{
    const std::string notFinite = "Erro! Coordenada que n\xe3o \xe9 um n\xfamero finito (";
    // The report repeats the number as the file writes it. 1e38 fits in a float but is past the
    // limit, and 1e39 does not fit, yet it is reported as too large rather than as not finite.
    const std::string beyond = "Erro! Coordenada fora do limite de 1e9 (";
    const struct {
        std::string text;
        std::string message; // the last line of the report
        std::string reason;
    } cases[] = {
        {"v 0 0 0\nv nan 0 0\nf 1 2 1\n", notFinite + "nan) na linha 2!\n",
         "coordinate that is not a finite number (nan) on line 2"},
        {"v 0 -INF 0\n", notFinite + "-INF) na linha 1!\n",
         "coordinate that is not a finite number (-INF) on line 1"},
        {"v 0 0 0\nvn 0 0 infinity\n", notFinite + "infinity) na linha 2!\n",
         "coordinate that is not a finite number (infinity) on line 2"},
        {"v 0 0 0\nvt nan(1) 0\n", notFinite + "nan(1)) na linha 2!\n",
         "coordinate that is not a finite number (nan(1)) on line 2"},
        {"v 1e38 1e38 1e38\nv -1e38 0 0\n", beyond + "1e38) na linha 1!\n",
         "coordinate beyond the limit of 1e9 (1e38) on line 1"},
        // Past the largest float: the stream would give the largest float.
        {"v 0 0 0\nv 0 1e39 0\n", beyond + "1e39) na linha 2!\n",
         "coordinate beyond the limit of 1e9 (1e39) on line 2"},
        {"v 0 0 0\nvn 0 -1.5e9 0\n", beyond + "-1.5e9) na linha 2!\n",
         "coordinate beyond the limit of 1e9 (-1.5e9) on line 2"},
        {"v 0 0 0\nvt 0 0 2e9\n", beyond + "2e9) na linha 2!\n",
         "coordinate beyond the limit of 1e9 (2e9) on line 2"},
        // The first bad line of the file decides, whatever comes after it.
        {"v 0 0 0\nf 1 1 9\nv nan 0 0\n",
         "Erro! Face com v\xe9rtice inexistente (9) na linha 2!\n",
         "face with a vertex that does not exist (9) on line 2"},
    };
    // Both readings must give the same message and the same reason for each case.
    for (bool tolerant : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            OBJ *model = nullptr;
            const std::string out = consoleOf([&] {
                model = tolerant
                            ? readObjectTolerant(c.text.data(), c.text.size(), "mem.obj", false,
                                                 kNoFiles)
                            : readObject(c.text.data(), c.text.size(), "mem.obj", false, kNoFiles);
            });
            EXPECT_EQ(nullptr, model);
            // The reason is that of the latest reading on this thread, so it has to be checked
            // before another model is read.
            EXPECT_EQ(c.reason, refusalReason());
            ASSERT_GE(out.size(), c.message.size());
            EXPECT_EQ(c.message, out.substr(out.size() - c.message.size()));
        }
    }
    EXPECT_TRUE(gObjects.empty());

    // Up to the limit, and text that is no number at all (read as the stream reads it: 0), still
    // load.
    OBJ *model = fromText("v 1e9 -1e9 0\nv nano 0 0\nvt 0.5 abc\nvn 0 0 1\nf 1/1/1 2/1/1 2/1/1\n");
    ASSERT_NE(nullptr, model);
    const MESH &mesh = *model->meshes.at(0);
    // The limit itself is allowed. 1e9 has an exact float value, so plain equality works.
    EXPECT_EQ(1e9f, mesh.vertices[0].x);
    EXPECT_EQ(-1e9f, mesh.vertices[0].y);
    // "nano" starts like "nan" but is not that word, so it counts as text without a number and
    // reads as 0.
    EXPECT_EQ(0.0f, mesh.vertices[1].x);
    EXPECT_EQ(0.5f, mesh.texcoords[0].u);
    // The bad second value does not disturb the 0.5 already read before it.
    EXPECT_EQ(0.0f, mesh.texcoords[0].v);
}

TEST_F(ObjReader, FileThatCannotBeOpenedGivesNullAndNoOutput)
{
    std::string out;
    out = consoleOf([] { EXPECT_EQ(nullptr, CarregaObjeto("/nonexistent/dir/x.obj", false)); });
    // The strict reading prints nothing here, not even the line with the path, so the null pointer
    // is the sign of failure.
    EXPECT_EQ("", out);
    // A directory opens but cannot be read.
    out = consoleOf([] { EXPECT_EQ(nullptr, CarregaObjeto(FORTRESS_SOURCE_DIR, false)); });
    // Opening succeeds and the failure comes at the read, so this case does print a message,
    // unlike the missing file above.
    EXPECT_NE(std::string::npos, out.find("Erro de leitura!!!\n"));
}

} // namespace
