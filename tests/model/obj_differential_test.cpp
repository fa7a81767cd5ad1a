// The block reader against a plain line-by-line reading (std::getline, std::istringstream,
// atoi) of the same statements: both must build exactly the same meshes.
#include "model/obj.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/model/model_support.h"

namespace {

void semMateriais(const std::string &, const std::string &, bool) {}
TEX *semTextura(const std::string &, bool) { return nullptr; }

int local(int number, int offset)
{
    long long index = static_cast<long long>(number) - 1 - offset;
    return static_cast<int>(index < INT_MIN ? INT_MIN : index > INT_MAX ? INT_MAX : index);
}

// The plain reading. Returns false where the model is refused.
bool plainRead(const std::string &text, std::vector<MESH> &meshes)
{
    std::istringstream file(text);
    std::string line;
    MESH *current = nullptr;
    int vOff = 0, nOff = 0, tOff = 0;
    auto mesh = [&]() -> MESH & {
        if (!current) {
            meshes.emplace_back();
            meshes.back().name = "objeto";
            current = &meshes.back();
        }
        return *current;
    };
    meshes.reserve(1000);
    while (std::getline(file, line)) {
        if (line.empty())
            continue;
        if (line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ' ')
            continue;
        if (line.compare(0, 2, "o ") == 0) {
            if (current) {
                vOff += current->vertices.size();
                nOff += current->normals.size();
                tOff += current->texcoords.size();
            }
            meshes.emplace_back();
            meshes.back().name = line.substr(2);
            current = &meshes.back();
        } else if (line.compare(0, 2, "v ") == 0) {
            VERT v;
            std::istringstream in(line.substr(2));
            in >> v.x >> v.y >> v.z;
            mesh().vertices.push_back(v);
        } else if (line.compare(0, 3, "vn ") == 0) {
            VERT v;
            std::istringstream in(line.substr(3));
            in >> v.x >> v.y >> v.z;
            mesh().normals.push_back(v);
        } else if (line.compare(0, 3, "vt ") == 0) {
            TEXCOORD t{0, 0, 0};
            std::istringstream in(line.substr(3));
            in >> t.u >> t.v >> t.w;
            mesh().texcoords.push_back(t);
        } else if (line.compare(0, 2, "f ") == 0) {
            MESH &m = mesh();
            std::vector<std::vector<std::string>> corners;
            std::string piece;
            for (char c : line.substr(2) + " ") {
                if (c == ' ' || c == '\t') {
                    if (!piece.empty()) {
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
    for (const MESH &m : meshes)
        if (!m.vertices.empty())
            return true;
    return false;
}

void sameFloat(float a, float b, const std::string &where)
{
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << where << ": " << a << " vs " << b;
}

void compare(const std::string &name, const std::string &text)
{
    std::vector<MESH> expected;
    bool accepted = plainRead(text, expected);
    OBJ *model = nullptr;
    consoleOf([&] {
        model = LeObjeto(text.data(), text.size(), "x.obj", false, {semMateriais, semTextura});
    });
    ASSERT_EQ(accepted, model != nullptr) << name;
    if (!model)
        return;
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
            EXPECT_EQ(e.faces[i].normalIndex, g.faces[i].normalIndex) << at;
            EXPECT_EQ(e.faces[i].texcoordIndex, g.faces[i].texcoordIndex) << at;
        }
    }
}

using Differential = ModelRegistries;

TEST_F(Differential, FixtureFiles)
{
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
    compare("case with NUL", vertices + std::string("v 1 2 3\0 4\n", 11));
}

TEST(ExtraiFloatTest, MatchesStreamExtraction)
{
    const char *texts[] = {"1", "-2.5", "2.", ".5", "+.5", "3.1+e2", "1e", "1e+", "1e5x", "-",
                           "+", ".", "e5", "1.2.3", "1e39", "-1e39", "1e-40", "1e-50", "0e0",
                           "  \t7", "", "   ", "abc", "1,5", "9.999999e37", "340282346638528859811704183484516925440",
                           "0.1 0.2", "00000000000000000000000001.5", "1E2E3", "5e-", "inf"};
    for (const char *t : texts) {
        std::istringstream in(t);
        float expected[2] = {0, 0};
        bool ok0 = static_cast<bool>(in >> expected[0]);
        bool ok1 = ok0 && static_cast<bool>(in >> expected[1]);
        float got[2] = {0, 0};
        const char *p = t, *end = t + std::strlen(t);
        bool g0 = ExtraiFloat(&p, end, &got[0]);
        bool g1 = g0 && ExtraiFloat(&p, end, &got[1]);
        EXPECT_EQ(ok0, g0) << t;
        EXPECT_EQ(ok1, g1) << t;
        sameFloat(expected[0], got[0], t);
        sameFloat(expected[1], got[1], t);
    }
}

} // namespace
