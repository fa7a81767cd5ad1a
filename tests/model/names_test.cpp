// File and material names as exporters write them: the rules on their own, on a folder made for
// the test, and the strict reading of the exporter fixtures, which keeps refusing them.
#include "model/names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "model/obj.h"
#include "tests/model/model_support.h"

namespace {

TEST(FileNames, CleanedAsExportersWriteThem)
{
    const struct {
        const char *written, *name;
    } cases[] = {
        {"t.jpg", "t.jpg"},
        {" \tt.jpg \r", "t.jpg"},
        {".\\SpiderTex.jpg", "SpiderTex.jpg"},
        {"textures\\wood.jpg", "textures/wood.jpg"},
        {"a\\\\b//c\\.\\d.jpg", "a/b/c/d.jpg"},
        {"\"my tex.jpg\"", "my tex.jpg"},
        {"'a b.mtl'", "a b.mtl"},
        {"\"half.jpg", "\"half.jpg"},     // one quote is part of the name
        {"it's.jpg", "it's.jpg"},
        {"my  tex.jpg", "my  tex.jpg"},   // blanks inside are the file's
        {"..\\shared\\t.jpg", "../shared/t.jpg"},
        {"/abs/t.jpg", "abs/t.jpg"},      // still below the model's folder
        {"\"\"", ""},
        {".", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.name, tolerantFileName(c.written)) << c.written;
}

TEST(MaterialNames, SameWordsMatch)
{
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"two words", "two words", true},
        {"two   words", "two words", true},
        {"two\twords", "two  words", true},
        {" two words\r", "two words", true},
        {"\"two  words\"", "two words", true},
        {"\" two words \"", "two words", true},
        {"Material name with many, many spaces ", "Material name with many, many spaces", true},
        {"two words", "twowords", false},
        {"two words", "Two words", false},
        {"two words", "two words more", false},
        {"two", "two words", false},
        {"", "", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.same, sameMaterialName(c.a, c.b)) << c.a << " | " << c.b;
        EXPECT_EQ(c.same, sameMaterialName(c.b, c.a)) << c.b << " | " << c.a;
    }
}

// A folder of the test's own, with names in several cases.
class CaseFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/fortress_namesXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        dir_ = std::string(name) + "/";
        for (const char *folder : {"Textures", "Textures/Sub", "other"})
            ASSERT_EQ(0, mkdir((dir_ + folder).c_str(), 0755));
        for (const char *file : {"Textures/Wood.jpg", "Textures/wood.JPG", "Textures/Sub/x.png",
                                 "other/Stone.jpg", "lib.MTL", "two words.jpg"})
            std::ofstream(dir_ + file) << "x";
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }
    std::string dir_;
};

TEST_F(CaseFolder, EachComponentFindsItsFileIgnoringCase)
{
    const struct {
        const char *name, *found;
    } cases[] = {
        {"lib.MTL", "lib.MTL"},                      // found as written
        {"LIB.mtl", "lib.MTL"},
        {"textures/sub/X.PNG", "Textures/Sub/x.png"}, // folder by folder
        {"TEXTURES/wood.jpg", "Textures/Wood.jpg"},  // two match: the first in byte order
        {"Textures/wood.JPG", "Textures/wood.JPG"},  // an exact match wins
        {"OTHER/../other/stone.jpg", "other/../other/Stone.jpg"},
        {"Two Words.JPG", "two words.jpg"},
        {"textures/none.jpg", "textures/none.jpg"},  // nothing matches: as written
        {"nofolder/wood.jpg", "nofolder/wood.jpg"},
        {"lib.mtl/x", "lib.mtl/x"},                  // a file is no folder
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dir_ + c.found, resolvePath(dir_, c.name)) << c.name;
}

// The strict reading of the exporter fixtures is the one it always was: each is refused or ends
// the program the way the strict rules say, where the tolerant reading loads it.
TEST(StrictReading, RefusesTheExporterFixturesAsBefore)
{
    const std::string dir = fixtureDir() + "exporters/";
    const struct {
        const char *fixture;
        std::string lastLine; // the refusal, or the message before the program ends
        const char *reason;   // nullptr: the program ends with status 1
    } cases[] = {
        {"barra_invertida.obj", "Textura n\xe3o pode ser carregada\n", nullptr},
        {"brancos.obj", "Imposs\xedvel carregar arquivo JPG: " + dir + "-s\n", nullptr},
        {"caixa.obj", "Erro! Material tijolo n\xe3o encontrado!\n",
         "material 'tijolo' not found"},
        {"aspas.obj", "Erro! Material vidro n\xe3o encontrado!\n", "material 'vidro' not found"},
        // The texture's name ends at its first blank.
        {"material_com_brancos.obj",
         "Imposs\xedvel carregar arquivo JPG: " + dir + "texturas/azul\n", nullptr},
    };
    for (const auto &c : cases) {
        const std::string path = fixture(std::string("exporters/") + c.fixture);
        SCOPED_TRACE(c.fixture);
        if (!c.reason) {
            EXPECT_EXIT(inChild([&] { CarregaObjeto(path, false); }), testing::ExitedWithCode(1),
                        testing::HasSubstr(c.lastLine));
            continue;
        }
        OBJ *model = nullptr;
        const std::string out = consoleOf([&] { model = CarregaObjeto(path, false); });
        EXPECT_EQ(nullptr, model);
        ASSERT_GE(out.size(), c.lastLine.size());
        EXPECT_EQ(c.lastLine, out.substr(out.size() - c.lastLine.size()));
        EXPECT_EQ(c.reason, refusalReason());
        LiberaObjetos(nullptr);
        consoleOf([] { LiberaMateriaisTexturas(); });
    }
}

} // namespace
