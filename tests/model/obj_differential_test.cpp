// The block reader against a plain line-by-line reading (std::getline, std::istringstream,
// atoi) of the same statements: both must build exactly the same meshes, however the bytes are
// split between threads.
#include "model/obj.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "model/mtl.h"

#include "tests/model/model_support.h"

namespace {

void noMaterials(const std::string &, const std::string &, bool) {}
TEX *noTexture(const std::string &, bool) { return nullptr; }

// From the file's number, counted from 1 over the whole file, to an index counted from 0 within
// the current mesh; offset is how many entries the earlier meshes hold. Number 5 with offset 3
// gives 1; number 0, also used for a missing field, gives -1 - offset, which lies outside the
// list.
int local(int number, int offset)
{
    // In long long, since the subtraction can leave the range of int: -2147483648 with offset 0
    // becomes -2147483649, which the next line clamps to INT_MIN.
    long long index = static_cast<long long>(number) - 1 - offset;
    return static_cast<int>(index < INT_MIN ? INT_MIN : index > INT_MAX ? INT_MAX : index);
}

// The three numbers of a vertex, normal or texture coordinate, as the stream reads them; false
// where the model is refused: a number past 1e9 either way (the stream gives the largest float
// past the largest float), or, where the stream stops, a word that strtod reads whole as an
// infinity or NaN.
bool coordinates(const std::string &rest, std::array<float *, 3> values)
{
    std::istringstream in(rest);
    for (float *value : values) {
        // Where this number's text begins, kept for a second look if extraction fails. At the end
        // of the input tellg would set failbit and return -1, so the length of rest is taken
        // instead.
        const std::streamoff at = in.eof() ? std::streamoff(rest.size()) : std::streamoff(in.tellg());
        if (!(in >> *value)) {
            std::string word;
            // Skips white space and takes what is left up to the next white space, so strtod
            // judges the whole word that stopped the stream and not just its start.
            std::istringstream(rest.substr(static_cast<size_t>(at))) >> word;
            char *end = nullptr;
            const double number = std::strtod(word.c_str(), &end);
            // With "inf" the stream stops, but strtod uses up the word and gives an infinity:
            // refused. With "abc" strtod converts nothing, end stays at the first letter, and the
            // model is not refused for it.
            if (!word.empty() && *end == '\0' && !std::isfinite(number))
                return false;
            // A word that is no number leaves 0 here, and a missing one leaves the value as it
            // was; the statement is then accepted and the values after it are not touched. "1e39"
            // also stops the stream, but leaves the largest float, which is past 1e9 and is
            // refused.
            return std::fabs(*value) <= 1e9f;
        }
        // Written as a negated comparison so that a NaN, for which every comparison is false,
        // would be refused as well. Exactly 1e9 passes.
        if (!(std::fabs(*value) <= 1e9f))
            return false;
    }
    return true;
}

// The plain reading. Returns false where the model is refused.
bool plainRead(const std::string &text, std::vector<MESH> &meshes)
{
    // One pass from the top with no look ahead: each statement acts on the mesh current at that
    // moment, and the first bad coordinate or vertex number ends the reading. Meshes built before
    // a refusal stay in the caller's list, so that list means something only when the result is
    // true.
    std::istringstream file(text);
    std::string line;
    MESH *current = nullptr;
    // Vertices, normals and texture coordinates held by the meshes before the current one; local
    // takes them off the file's numbers.
    int vOff = 0, nOff = 0, tOff = 0;
    // The mesh that a statement adds to. Data before any "o " line goes to a mesh named "objeto",
    // made at the first such statement.
    auto mesh = [&]() -> MESH & {
        if (!current) {
            meshes.emplace_back();
            meshes.back().name = "objeto";
            current = &meshes.back();
        }
        return *current;
    };
    // Spares moving the meshes as the list grows. The pointer current does not rest on it: it is
    // set anew after each emplace_back, so more than 1000 objects also work.
    meshes.reserve(1000);
    while (std::getline(file, line)) {
        if (line.empty())
            continue;
        // back() needs a line that is not empty, hence the test before it; a line holding only the
        // carriage return becomes empty here, hence the test after it.
        if (line.back() == '\r')
            line.pop_back();
        // A leading space makes the whole line ignored, so " f 1 1 1" adds no face.
        if (line.empty() || line[0] == '#' || line[0] == ' ')
            continue;
        // The keyword includes its space: "v" alone, "f" alone, "v\t1" and "usematx" match no
        // branch and are passed over.
        if (line.compare(0, 2, "o ") == 0) {
            if (current) {
                // Done before the new mesh is added, while current still points to the one being
                // closed. With 4 vertices before any object and 1 in object a, object b starts
                // with vOff 5: its first vertex is number 6, and a face there naming 5 gets index
                // -1 and is refused.
                vOff += current->vertices.size();
                nOff += current->normals.size();
                tOff += current->texcoords.size();
            }
            meshes.emplace_back();
            // All after "o " is the name, spaces included: "o  spaced name " gives " spaced name
            // ".
            meshes.back().name = line.substr(2);
            current = &meshes.back();
        } else if (line.compare(0, 2, "v ") == 0) {
            VERT v;
            if (!coordinates(line.substr(2), {&v.x, &v.y, &v.z}))
                return false;
            mesh().vertices.push_back(v);
        } else if (line.compare(0, 3, "vn ") == 0) {
            VERT v;
            if (!coordinates(line.substr(3), {&v.x, &v.y, &v.z}))
                return false;
            mesh().normals.push_back(v);
        } else if (line.compare(0, 3, "vt ") == 0) {
            // Zeros first, because coordinates leaves missing values alone: "vt 0.5" gives (0.5,
            // 0, 0).
            TEXCOORD t{0, 0, 0};
            if (!coordinates(line.substr(3), {&t.u, &t.v, &t.w}))
                return false;
            mesh().texcoords.push_back(t);
        } else if (line.compare(0, 2, "f ") == 0) {
            // Called before the corners are known, so even a face statement without corners
            // creates the "objeto" mesh when there is none yet.
            MESH &m = mesh();
            std::vector<std::vector<std::string>> corners;
            std::string piece;
            // The added space ends the last corner, which otherwise would never be stored. Only
            // spaces and tabs separate corners; a vertical tab stays inside its piece, where atoi
            // stops at it.
            for (char c : line.substr(2) + " ") {
                if (c == ' ' || c == '\t') {
                    if (!piece.empty()) {
                        // Starting with one field and adding one at each slash keeps empty fields:
                        // "1//3" gives "1", "" and "3", and atoi reads the empty one as 0.
                        std::vector<std::string> fields(1);
                        for (char d : piece) {
                            if (d == '/')
                                fields.emplace_back();
                            else
                                fields.back() += d;
                        }
                        corners.push_back(fields);
                    }
                    piece.clear();
                } else {
                    piece += c;
                }
            }
            if (corners.empty())
                continue;
            // One corner with a second or third field is enough to give the whole face that index
            // list, so the lists that exist have one entry per corner. "f 1 2/1 3/1/1" with zero
            // offsets gives texture indices -1, 0, 0 and normal indices -1, -1, 0.
            bool tex = false, nor = false;
            for (auto &c : corners) {
                tex = tex || c.size() >= 2;
                nor = nor || c.size() >= 3;
            }
            FACE f;
            f.n = corners.size();
            for (auto &c : corners) {
                int vi = std::atoi(c[0].c_str());
                int ti = c.size() >= 2 ? std::atoi(c[1].c_str()) : 0;
                int ni = c.size() >= 3 ? std::atoi(c[2].c_str()) : 0;
                int v = local(vi, vOff);
                // Checked against the vertices read so far in this mesh: a face before its vertex,
                // or naming a vertex of another object, refuses the model. Texture and normal
                // indices are stored without such a check.
                if (v < 0 || v >= static_cast<int>(m.vertices.size()))
                    return false;
                f.vertexIndex.push_back(v);
                if (tex)
                    f.texcoordIndex.push_back(local(ti, tOff));
                if (nor)
                    f.normalIndex.push_back(local(ni, nOff));
            }
            m.faces.push_back(f);
        }
    }
    // A model needs a vertex in at least one mesh; an empty text, or objects holding only texture
    // coordinates, is refused.
    for (const MESH &m : meshes)
        if (!m.vertices.empty())
            return true;
    return false;
}

// Compares bits, not values: 0 and -0 differ here, though == calls them equal.
void sameFloat(float a, float b, const std::string &where)
{
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << where << ": " << a << " vs " << b;
}

// Declared ahead because compare comes first. The checks sit in functions of their own since a
// failed ASSERT leaves only the function it stands in: compare still goes on to LiberaObjetos.
void compareSplit(const std::string &name, const std::string &text, int chunks);
void sameAsStrict(const std::string &name, const std::string &text);

// Compares the reading of text in each number of chunks from 1 to 7 with the plain reading, and
// the tolerant reading with the strict one.
void compare(const std::string &name, const std::string &text)
{
    for (int chunks = 1; chunks <= 7; ++chunks) {
        compareSplit(name + " in " + std::to_string(chunks) + " chunks", text, chunks);
        LiberaObjetos(nullptr);
    }
    sameAsStrict(name, text);
    LiberaObjetos(nullptr);
}

void compareSplit(const std::string &name, const std::string &text, int chunks)
{
    std::vector<MESH> expected;
    bool accepted = plainRead(text, expected);
    OBJ *model = nullptr;
    consoleOf([&] {
        model =
            readObject(text.data(), text.size(), "x.obj", false, {noMaterials, noTexture}, chunks);
    });
    // Both must accept or both refuse. A refusal ends the comparison, whatever meshes plainRead
    // had built by then.
    ASSERT_EQ(accepted, model != nullptr) << name;
    if (!model)
        return;
    // Sizes are checked with ASSERT here and below because the loops index both lists by the
    // expected size.
    ASSERT_EQ(expected.size(), model->meshes.size()) << name;
    for (size_t k = 0; k < expected.size(); ++k) {
        const MESH &e = expected[k], &g = *model->meshes[k];
        const std::string at = name + " mesh " + std::to_string(k);
        EXPECT_EQ(e.name, g.name) << at;
        ASSERT_EQ(e.vertices.size(), g.vertices.size()) << at;
        for (size_t i = 0; i < e.vertices.size(); ++i) {
            sameFloat(e.vertices[i].x, g.vertices[i].x, at);
            sameFloat(e.vertices[i].y, g.vertices[i].y, at);
            sameFloat(e.vertices[i].z, g.vertices[i].z, at);
        }
        ASSERT_EQ(e.normals.size(), g.normals.size()) << at;
        for (size_t i = 0; i < e.normals.size(); ++i) {
            sameFloat(e.normals[i].x, g.normals[i].x, at);
            sameFloat(e.normals[i].y, g.normals[i].y, at);
            sameFloat(e.normals[i].z, g.normals[i].z, at);
        }
        ASSERT_EQ(e.texcoords.size(), g.texcoords.size()) << at;
        for (size_t i = 0; i < e.texcoords.size(); ++i) {
            sameFloat(e.texcoords[i].u, g.texcoords[i].u, at);
            sameFloat(e.texcoords[i].v, g.texcoords[i].v, at);
            sameFloat(e.texcoords[i].w, g.texcoords[i].w, at);
        }
        ASSERT_EQ(e.faces.size(), g.faces.size()) << at;
        for (size_t i = 0; i < e.faces.size(); ++i) {
            EXPECT_EQ(e.faces[i].n, g.faces[i].n) << at;
            EXPECT_EQ(e.faces[i].vertexIndex, g.faces[i].vertexIndex) << at;
            // Indices outside their lists are compared too, so a missing field must give the same
            // negative number in both readings.
            EXPECT_EQ(e.faces[i].normalIndex, g.faces[i].normalIndex) << at;
            EXPECT_EQ(e.faces[i].texcoordIndex, g.faces[i].texcoordIndex) << at;
        }
    }
}

using Differential = ModelRegistries;

TEST_F(Differential, FixtureFiles)
{
    // Opened in binary so that carriage returns reach both readers as they are in the file. Files
    // that the plain reading refuses belong here as well: the refusals must agree.
    for (const char *name : {"cube.obj", "cube_crlf.obj", "two_objects.obj", "unnamed.obj",
                             "corners.obj", "bad_vertex_index.obj", "no_vertices.obj"}) {
        std::ifstream in(fixture(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        compare(name, bytes.str());
    }
}

TEST_F(Differential, AwkwardStatements)
{
    // Put before each case: 4 vertices, 2 texture coordinates and 1 normal, all in the "objeto"
    // mesh, so a case's faces can name vertices 1 to 4 and its own vertices start at 5.
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvt 0 0\nvt 1 1\nvn 0 0 1\n";
    const char *cases[] = {
        "v 2. 3.1+e2 -0\n",
        "v 1e 5 6\n",
        "v 1.2.3 4\n",
        "v 1e39 2 3\nv -1e39 2 3\n",
        "v 1e-50 .5 +.5\n",
        "v\t1\t2\t3\n",
        "v 00012.5000 -0.0e+1 7E2\n",
        "v 1e+ 2\nv . 1 1\nv - 1\nv +-1 2 3\nv .e1 2 3\n",
        "v 0x1p3 inf nan\n",
        "v 3abc 4 5\n",
        "v 1.5e-3 1.5E+03 123456789012345678901234567890\n",
        "v 0.1 0.2 0.3 0.4 0.5\nv\n",
        "v 1 2 3\x00 4\n",
        "v 1\xe9 2 3\n",
        "v 1\v2\f3\n",
        "vt 0.5\nvt 1 2 3 4\nvn 1 2\n",
        "f 1/2/1 2/1/1  3/2/1 \n",
        "f 1/2 2/1 3/2\n",
        "f 1//1 2//1 3//1\n",
        "f 1/1/1/9 2/1/1/9 3/1/1\n",
        "f +1 2 3\nf 1 2/1 3/1/1\n",
        "f 4294967298 2 3\n",
        "f 1/99999999999999999999/1 2/-5/1 3/2147483647/-2147483648\n",
        "f 1\v 2 3\n",
        "f\n" "f \n" "f  \t \n",
        "o  spaced name \r\nv 0 0 0\n\r\n\n#x\n f 1 1 1\nf 1 1 1",
        "o a\nv 1 1 1\no b\nvn 0 1 0\nvt 1 0\nv 2 2 2\nf 5/4/3 5/4/3 5/4/3\n",
        "g group\ns 1\nl 1 2\nusematx\n",
    };
    int k = 0;
    for (const char *c : cases)
        compare("case " + std::to_string(k++), vertices + c);
    // The length is given because a string built from a plain C string would end at the NUL: 7
    // characters before it, the NUL itself and 3 after it make 11.
    compare("case with NUL", vertices + std::string("v 1 2 3\0 4\n", 11));
}

// Material libraries come from a fixed text; each load is announced so that the transcripts show
// which loads ran, and in which order.
void fixedMaterials(const std::string &file, const std::string &, bool)
{
    // The file name goes into the transcript, while the materials are a and b whatever the name. A
    // usemtl naming anything else, such as nenhum, therefore meets a missing material.
    std::cout << "[materiais " << file << "]\n";
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n";
    // One less than the array's size, to leave out the NUL that ends the literal.
    readMaterials(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

TEX *announcedTexture(const std::string &path, bool)
{
    std::cout << "[textura " << path << "]\n";
    return nullptr;
}

// What one reading printed and built. The model is a plain pointer: Reading does not free it.
struct Reading {
    std::string console;
    OBJ *model = nullptr;
};

Reading readIn(const std::string &text, int chunks)
{
    Reading r;
    r.console = consoleOf([&] {
        // The same path for every reading, so that transcripts can be compared whole.
        r.model = readObject(text.data(), text.size(), "dir/x.obj", false,
                             {fixedMaterials, announcedTexture}, chunks);
    });
    return r;
}

// A normal or texture index outside its list: what the strict reading makes of a negative
// number, which the tolerant reading counts back from the last entry instead.
bool outside(int index, size_t size)
{
    return index < 0 || static_cast<size_t>(index) >= size;
}

void sameIndices(const std::vector<int> &strict, const std::vector<int> &other, size_t size,
                 const std::string &at)
{
    ASSERT_EQ(strict.size(), other.size()) << at;
    for (size_t i = 0; i < strict.size(); ++i) {
        // Only entries that the strict reading places inside the list must match. The texture
        // number -5 with offset 0 is -6 for the strict reading and is passed over here.
        if (!outside(strict[i], size)) {
            EXPECT_EQ(strict[i], other[i]) << at;
        }
    }
}

// The computed normals of a face that names none: one per corner, all past the file's normals.
void computedNormals(const FACE &face, size_t fileNormals, size_t normals, const std::string &at)
{
    ASSERT_EQ(face.vertexIndex.size(), face.normalIndex.size()) << at;
    for (int n : face.normalIndex) {
        // Computed normals come after the file's own: with one normal in the file, the first
        // computed one has index 1. A lower index would mean that a face had been given a normal
        // of the file that it never named.
        EXPECT_GE(n, static_cast<int>(fileNormals)) << at;
        EXPECT_LT(n, static_cast<int>(normals)) << at;
    }
}

// a is the strict reading when tolerant is set: then its indices outside their lists may differ,
// and the faces without normal numbers have normals computed after the file's.
void sameModel(const OBJ *a, const OBJ *b, const std::string &at, bool tolerant = false)
{
    // Two refusals count as equal, so a caller that needs a model to exist must check that itself.
    ASSERT_EQ(a == nullptr, b == nullptr) << at;
    if (!a)
        return;
    // Holds for the tolerant reading too: normals it computes must not make hasNormals differ from
    // the strict reading's.
    EXPECT_EQ(a->hasNormals, b->hasNormals) << at;
    EXPECT_EQ(a->hasMaterials, b->hasMaterials) << at;
    ASSERT_EQ(a->meshes.size(), b->meshes.size()) << at;
    for (size_t m = 0; m < a->meshes.size(); ++m) {
        const MESH &x = *a->meshes[m], &y = *b->meshes[m];
        EXPECT_EQ(x.name, y.name) << at;
        ASSERT_EQ(x.vertices.size(), y.vertices.size()) << at;
        for (size_t i = 0; i < x.vertices.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&x.vertices[i], &y.vertices[i], sizeof(VERT))) << at;
        // The tolerant list may be longer by the computed normals. The loop below runs over the
        // strict list only, so the file's normals must come first, unchanged and in order.
        if (tolerant)
            ASSERT_LE(x.normals.size(), y.normals.size()) << at;
        else
            ASSERT_EQ(x.normals.size(), y.normals.size()) << at;
        for (size_t i = 0; i < x.normals.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&x.normals[i], &y.normals[i], sizeof(VERT))) << at;
        ASSERT_EQ(x.texcoords.size(), y.texcoords.size()) << at;
        for (size_t i = 0; i < x.texcoords.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&x.texcoords[i], &y.texcoords[i], sizeof(TEXCOORD))) << at;
        ASSERT_EQ(x.faces.size(), y.faces.size()) << at;
        for (size_t i = 0; i < x.faces.size(); ++i) {
            EXPECT_EQ(x.faces[i].n, y.faces[i].n) << at;
            EXPECT_EQ(x.faces[i].vertexIndex, y.faces[i].vertexIndex) << at;
            // An empty list in the strict reading means that the face named no normals, so there
            // is nothing to compare with and only the range of the computed indices is checked.
            if (tolerant && x.faces[i].normalIndex.empty()) {
                computedNormals(y.faces[i], x.normals.size(), y.normals.size(), at);
                sameIndices(x.faces[i].texcoordIndex, y.faces[i].texcoordIndex,
                            x.texcoords.size(), at);
            } else if (tolerant) {
                sameIndices(x.faces[i].normalIndex, y.faces[i].normalIndex, x.normals.size(), at);
                sameIndices(x.faces[i].texcoordIndex, y.faces[i].texcoordIndex,
                            x.texcoords.size(), at);
            } else {
                EXPECT_EQ(x.faces[i].normalIndex, y.faces[i].normalIndex) << at;
                EXPECT_EQ(x.faces[i].texcoordIndex, y.faces[i].texcoordIndex) << at;
            }
            EXPECT_EQ(x.faces[i].material, y.faces[i].material) << at;
        }
    }
}

// Whether the tolerant reading reads text by rules of its own that the strict one lacks: a tab
// that ends a keyword, a backslash that joins a line to the next (their own test covers them).
bool readsTabsOrJoins(const std::string &text)
{
    if (text.find("\\\n") != std::string::npos || text.find("\\\r\n") != std::string::npos)
        return true;
    // Visits the start of each line; an empty text has none.
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
        for (const char *keyword : {"o\t", "v\t", "vn\t", "vt\t", "f\t"})
            if (text.compare(start, std::strlen(keyword), keyword) == 0)
                return true;
        // Needed to end the loop: find would give npos on the last line, and npos + 1 wraps to 0,
        // starting again from the top forever.
        if (text.find('\n', start) == std::string::npos)
            break;
    }
    return false;
}

// Every model the strict reading accepts reads identically the tolerant way: the same report and
// the same data, in one chunk and in several, but for the normals computed for faces without.
void sameAsStrict(const std::string &name, const std::string &text)
{
    if (readsTabsOrJoins(text))
        return;
    for (int chunks : {1, 4}) {
        const std::string at = name + " tolerant, " + std::to_string(chunks) + " chunks";
        const Reading strict = readIn(text, chunks);
        // Nothing is asked of the tolerant reading where the strict one refuses, since it may
        // accept such a text.
        if (!strict.model)
            continue;
        Reading tolerant;
        tolerant.console = consoleOf([&] {
            tolerant.model = readObjectTolerant(text.data(), text.size(), "dir/x.obj", false,
                                                {fixedMaterials, announcedTexture}, chunks);
        });
        EXPECT_EQ(strict.console, tolerant.console) << at;
        sameModel(strict.model, tolerant.model, at, true);
    }
}

// Statements whose effect depends on the lines before them: object starts, material and texture
// loads, material changes, and the first error, which must be the one a reading from the top
// meets first whichever chunk holds it.
TEST_F(Differential, SplitReadingPrintsAndBuildsWhatOneChunkDoes)
{
    // Vertices 1 to 3 are in this head, 4 to 7 in "segundo" and 8 to 10 in "terceiro". A cut
    // between chunks can thus part a face from the vertices, the object or the material set before
    // it.
    const std::string head = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\n";
    const std::string body = "usemtl a\nf 1 2 3\nf 1/1/1 2/1/1 3/1/1\no segundo\nv 5 5 5\n"
                             "v 6 5 5\nv 5 6 5\nv 4 4 9\nusemat tex.jpg\nf 4 5 6 7\n"
                             "usemtl b\nf 7 6 5\no terceiro\r\nv -1 -2 -3\nv 1 2 3\n"
                             "v 0 0 1\nf 8 9 10\nusemat (null)\nf 10 9 8\n";
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"materials across objects", head + body},
        {"no line break at the end", head + body + "f 8 9 10"},
        {"vertices before any object", "vn 0 1 0\n" + head + "f 1 2 3\n\n\n#c\n o x\nv 2 2 2\n"},
        {"missing material after a bad face",
         head + body + "o quarto\nv 1 1 1\nf 11 12 11\nusemtl nenhum\nf 11 11 11\n"},
        {"bad face after a missing material",
         head + body + "o quarto\nv 1 1 1\nusemtl nenhum\nf 11 12 11\n"},
        {"face before the vertex it names", head + "f 1 2 4\nv 3 3 3\n" + body},
        {"library after the first error", head + "f 0 1 2\n" + body + "mtllib depois.mtl\n"},
        {"objects without vertices", "o a\no b\nvt 1 1\no c\nf \n"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        const Reading one = readIn(c.text, 1);
        // Up to 12 chunks on short texts puts cuts at many different places. The transcripts must
        // match as well: after the bad face "f 0 1 2", a later chunk must not announce depois.mtl
        // if the reading in one chunk does not.
        for (int chunks = 2; chunks <= 12; ++chunks) {
            const std::string at = std::string(c.name) + " in " + std::to_string(chunks) + " chunks";
            const Reading split = readIn(c.text, chunks);
            EXPECT_EQ(one.console, split.console) << at;
            sameModel(one.model, split.model, at);
        }
        clear();
        sameAsStrict(c.name, c.text);
        clear();
    }
    // The cases cover both outcomes and both errors.
    EXPECT_NE(nullptr, readIn(head + body, 1).model);
    EXPECT_NE(std::string::npos, readIn(cases[3].text, 3).console.find("(12) na linha 28!\n"));
    // Here the two errors change places, so the material is the first. \xe3 is the Latin-1 byte
    // for the accented letter, as the transcript is not UTF-8.
    EXPECT_NE(std::string::npos, readIn(cases[4].text, 3).console.find("Material nenhum n\xe3o"));
}

// A file large enough to be read in chunks on several threads, with pread, gives what the same
// bytes read from memory in one chunk give.
TEST_F(Differential, LargeFileReadInChunks)
{
    // The text has no mtllib line, so the materials a and b that its usemtl lines name are loaded
    // beforehand.
    consoleOf([] { fixedMaterials("m.mtl", "", false); });
    std::string text;
    for (int object = 0; object < 3; ++object) {
        text += "o parte" + std::to_string(object) + "\n";
        // Numbers run on over the whole file: the faces of the second object start at vertex
        // 60001.
        const int base = object * 60000;
        for (int i = 0; i < 60000; ++i)
            text += "v " + std::to_string(i % 300) + ".25 " + std::to_string(object) + " " +
                    std::to_string(i / 300) + "\nvn 0 1 0\nvt 0.5 0.25\n";
        text += object == 1 ? "usemtl b\n" : "usemtl a\n";
        // Three consecutive vertices per face, for i from 1 to 59998: the 59998 faces expected at
        // the end.
        for (int i = 1; i + 2 <= 60000; ++i) {
            const std::string a = std::to_string(base + i), b = std::to_string(base + i + 1),
                              c = std::to_string(base + i + 2);
            text += "f " + a + "/" + a + "/" + a + " " + b + "/" + b + "/" + b + " " + c + "/" +
                    c + "/" + c + "\n";
        }
    }
    ASSERT_GT(text.size(), size_t(8) << 20); // past the size read on several threads
    const std::string path = temporaryFile(text);

    const Reading one = readIn(text, 1);
    OBJ *fromFile = nullptr;
    const std::string console = consoleOf([&] { fromFile = CarregaObjeto(path, false); });
    std::remove(path.c_str());
    // Without this, two refused readings would pass sameModel as equal.
    ASSERT_NE(nullptr, one.model);
    // The first line of each transcript is left out: the two readings were given different paths.
    EXPECT_EQ(one.console.substr(one.console.find('\n')), console.substr(console.find('\n')));
    sameModel(one.model, fromFile, "file");
    EXPECT_EQ(3u, fromFile->meshes.size());
    EXPECT_EQ(59998u, fromFile->meshes[2]->faces.size());
}

// The fixture files with the real loaders: the material library is read from disk.
TEST_F(Differential, FixtureFilesReadTheSameTolerantly)
{
    int accepted = 0;
    for (const char *name : {"cube.obj", "cube_crlf.obj", "two_objects.obj", "unnamed.obj",
                             "corners.obj", "uses_materials.obj", "missing_library.obj"}) {
        const std::string path = fixture(name);
        OBJ *strict = nullptr, *tolerant = nullptr;
        const std::string strictOut = consoleOf([&] { strict = CarregaObjeto(path, false); });
        const std::string tolerantOut =
            consoleOf([&] { tolerant = loadObjectTolerant(path, false); });
        // Counted because two refusals would also compare equal. The total must be 7, the number
        // of names, so each file was really read, the one with the missing library included.
        accepted += strict != nullptr;
        EXPECT_EQ(strictOut, tolerantOut) << name;
        sameModel(strict, tolerant, name, true);
    }
    EXPECT_EQ(7, accepted);
}

TEST(ExtractFloatTest, MatchesStreamExtraction)
{
    // 16777216 is 2^24, up to which float holds every integer; 16777217 is the first it must
    // round, and 1677721.7 has the same digits with a decimal point. The number of 39 digits is
    // the largest float itself, which must be read and not taken for an overflow.
    const char *texts[] = {"1", "-2.5", "2.", ".5", "+.5", "3.1+e2", "1e", "1e+", "1e5x", "-",
                           "+", ".", "e5", "1.2.3", "1e39", "-1e39", "1e-40", "1e-50", "0e0",
                           "  \t7", "", "   ", "abc", "1,5", "9.999999e37", "340282346638528859811704183484516925440",
                           "0.1 0.2", "00000000000000000000000001.5", "1E2E3", "5e-", "inf",
                           // around the short-decimal path: its limits on digits and size
                           "-0", "16777216", "16777217", "1677721.7", "34.990000", "0.0000000001",
                           "0.00000000001", "0.1000000000000000000", "123456789012345678",
                           "1234567890123456789", "-.5.5", "2.e5", "0.30000001", "7.0000003"};
    for (const char *t : texts) {
        std::istringstream in(t);
        float expected[2] = {0, 0};
        bool ok0 = static_cast<bool>(in >> expected[0]);
        // The second extraction shows where the first one stopped: "1.2.3" gives 1.2 and then .3,
        // while "1e5x" gives 100000 and then fails at the x.
        bool ok1 = ok0 && static_cast<bool>(in >> expected[1]);
        float got[2] = {0, 0};
        const char *p = t, *end = t + std::strlen(t);
        bool g0 = extractFloat(&p, end, &got[0]);
        bool g1 = g0 && extractFloat(&p, end, &got[1]);
        EXPECT_EQ(ok0, g0) << t;
        EXPECT_EQ(ok1, g1) << t;
        // Compared even where extraction fails, since the value left behind matters: coordinates
        // tells "1e39" from "abc" by finding the largest float or 0.
        sameFloat(expected[0], got[0], t);
        sameFloat(expected[1], got[1], t);
    }
}

} // namespace
