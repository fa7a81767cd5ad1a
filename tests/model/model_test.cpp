// Lookups, releases and the vector and string helpers of the model library.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "model/obj.h"

#include "tests/model/model_support.h"

namespace {

using Helpers = ModelRegistries;

TEST_F(Helpers, LookupsCompareWholeCaseSensitiveNames)
{
    EXPECT_EQ(-1, IndiceMaterial("red"));
    EXPECT_EQ(-1, IndiceTextura("a.jpg"));
    EXPECT_EQ(nullptr, BuscaMaterial("red"));

    for (const char *name : {"red", "Red", "Red"}) {
        MAT *m = new MAT;
        m->name = name;
        gMaterials.push_back(m);
    }
    TEX *t = new TEX;
    t->name = "tex/a.jpg";
    gTextures.push_back(t);

    EXPECT_EQ(0, IndiceMaterial("red"));
    EXPECT_EQ(1, IndiceMaterial("Red")); // the first match wins
    EXPECT_EQ(-1, IndiceMaterial("Red "));
    EXPECT_EQ(gMaterials[1], BuscaMaterial("Red"));
    EXPECT_EQ(0, IndiceTextura("tex/a.jpg"));
    EXPECT_EQ(-1, IndiceTextura("a.jpg"));
}

TEST_F(Helpers, ReleasingModels)
{
    LiberaObjetos(nullptr); // empty registry: nothing happens
    LiberaObjeto(nullptr);

    OBJ *a = new OBJ, *b = new OBJ;
    a->meshes.push_back(new MESH);
    gObjects = {a, b};
    OBJ stranger; // never registered: left alone
    LiberaObjetos(&stranger);
    EXPECT_EQ(2u, gObjects.size());

    LiberaObjetos(a);
    ASSERT_EQ(1u, gObjects.size());
    EXPECT_EQ(b, gObjects[0]);
    LiberaObjetos(nullptr);
    EXPECT_TRUE(gObjects.empty());
}

// LiberaObjeto on a model a reader registered takes it off the registry, so neither
// LiberaObjetos(nullptr) nor the end of the program frees it again.
TEST_F(Helpers, LiberaObjetoOnARegisteredModelFreesItOnce)
{
    const std::string text = "v 0 0 0\nf 1 1 1\n";
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    OBJ *first = nullptr, *second = nullptr;
    consoleOf([&] {
        first = readObject(text.data(), text.size(), "a.obj", false, noFiles);
        second = readObject(text.data(), text.size(), "b.obj", false, noFiles);
    });
    ASSERT_EQ((std::vector<OBJ *>{first, second}), gObjects);
    LiberaObjeto(first);
    EXPECT_EQ((std::vector<OBJ *>{second}), gObjects);
    LiberaObjetos(nullptr); // frees the second model only
    EXPECT_TRUE(gObjects.empty());

    // A program that frees its model with LiberaObjeto and returns from main: it ends with
    // status 0 and its buffered output written.
    EXPECT_EXIT(inChild([&] {
                    OBJ *model = nullptr;
                    consoleOf([&] {
                        model = readObject(text.data(), text.size(), "c.obj", false, noFiles);
                    });
                    std::printf("read %zu mesh\n", model->meshes.size());
                    LiberaObjeto(model);
                    std::exit(0);
                }),
                testing::ExitedWithCode(0), "^read 1 mesh\n$");
}

TEST(VectorHelpers, NormalsAndRotations)
{
    VERT zero;
    Normaliza(zero);
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);
    EXPECT_EQ(0.0f, zero.z);

    VERT a, b, c, n;
    b.x = 1;
    c.y = 1;
    NormalFace(a, b, c, n);
    EXPECT_FLOAT_EQ(0, n.x);
    EXPECT_FLOAT_EQ(0, n.y);
    EXPECT_FLOAT_EQ(1, n.z);

    VERT v, r;
    v.x = 3;
    v.y = 4;
    Normaliza(v);
    EXPECT_FLOAT_EQ(0.6f, v.x);
    EXPECT_FLOAT_EQ(0.8f, v.y);

    VERT x;
    x.x = 1;
    RotacionaZ(x, r, 90);
    EXPECT_NEAR(0, r.x, 1e-6);
    EXPECT_NEAR(-1, r.y, 1e-6);
    RotacionaY(x, r, 90);
    EXPECT_NEAR(0, r.x, 1e-6);
    EXPECT_NEAR(1, r.z, 1e-6);
    VERT y;
    y.y = 1;
    RotacionaX(y, r, 90);
    EXPECT_NEAR(0, r.y, 1e-6);
    EXPECT_NEAR(-1, r.z, 1e-6);
}

TEST(StringHelpers, PalavrasAndDivide)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(V({"Kd", "1", "0.5"}), Palavras("\t Kd  1\t0.5 \r"));
    EXPECT_EQ(V(), Palavras(" \t\r\n"));

    EXPECT_EQ(V({"a", "b", ",c"}), Divide("a,b,,c", ","));
    EXPECT_EQ(V({"abc"}), Divide("abc", ","));
    EXPECT_EQ(V({",abc"}), Divide(",abc", ","));
    EXPECT_EQ(V({"a", ""}), Divide("a,", ","));
}

TEST(StringHelpers, LeIndice)
{
    struct Case {
        const char *text;
        int value;
        char delimiter; // '?' when untouched
        const char *rest;
    } cases[] = {
        {"12/3", 12, '/', "3"},
        {"/5", -1, '/', "5"},
        {"", -1, '?', ""},
        {"7 8", 7, ' ', "8"},
        {"42", 42, '?', ""},
        {"123456789/1", 123456789, '/', "1"},
        // A token longer than the 9-character buffer is refused and consumed whole.
        {"1234567890123/4", -1, '/', "4"},
    };
    for (const Case &c : cases) {
        const char *cursor = c.text;
        char delimiter = '?';
        EXPECT_EQ(c.value, LeIndice(&cursor, &delimiter)) << c.text;
        EXPECT_EQ(c.delimiter, delimiter) << c.text;
        EXPECT_STREQ(c.rest, cursor) << c.text;
    }
}

} // namespace
