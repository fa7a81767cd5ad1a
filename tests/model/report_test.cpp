// The library's console report can be sent to a stream of the program's choosing or turned off;
// by default it goes to standard output, byte for byte as before.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/obj.h"
#include "model/png.h"
#include "model/textures.h"
#include "tests/model/model_support.h"

namespace {

class Report : public ModelRegistries {
protected:
    void TearDown() override
    {
        DefineRelatorio(&std::cout);
        ModelRegistries::TearDown();
    }
};

struct Reading {
    const char *what;
    std::string expected; ///< a line the report holds
    std::function<bool()> read; ///< true when the reading gave what it gives with a report
};

std::vector<Reading> readings()
{
    const std::string notPng = "plain text";
    return {
        {"a model and its materials", "*** Objeto: " + fixture("uses_materials.obj") + "\n",
         [] { return CarregaObjeto(fixture("uses_materials.obj"), false) != nullptr; }},
        {"a tolerant warning",
         "Aviso! Material 'Default' n\xe3o encontrado: as faces seguintes ficam sem material.\n",
         [] { return CarregaObjetoTolerante(fixture("unknown_material.obj"), false) != nullptr; }},
        {"a refusal", "Erro! Modelo sem v\xe9rtices!\n",
         [] { return CarregaObjeto(fixture("no_vertices.obj"), false) == nullptr &&
                     MotivoRecusa() == "the model has no vertices"; }},
        {"a PNG that is none", "PNG inv\xe1lido (n\xe3o \xe9 um PNG): x.png\n",
         [notPng] {
             return LePNG(reinterpret_cast<const unsigned char *>(notPng.data()), notPng.size(),
                          "x.png", false) == nullptr;
         }},
        {"a JPEG that is missing", "Imposs\xedvel carregar arquivo JPG: " + fixtureDir() + "none.jpg\n",
         [] { return CarregaJPG(fixtureDir() + "none.jpg", false) == nullptr; }},
    };
}

} // namespace

TEST_F(Report, GoesToTheProgramsStreamOrNowhereWithTheSameBytesAsOnStandardOutput)
{
    for (const Reading &r : readings()) {
        SCOPED_TRACE(r.what);
        bool ok = false;
        const std::string standard = consoleOf([&] { ok = r.read(); });
        EXPECT_TRUE(ok);
        EXPECT_NE(standard.find(r.expected), std::string::npos) << standard;
        clear();

        std::ostringstream mine;
        DefineRelatorio(&mine);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(mine.str(), standard);
        clear();

        DefineRelatorio(nullptr);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), "");
        EXPECT_TRUE(ok);
        clear();

        DefineRelatorio(&std::cout);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), standard);
        clear();
    }
}

TEST_F(Report, ListingTheRegistriesOnReleaseFollowsTheSetting)
{
    std::ostringstream mine;
    DefineRelatorio(&mine);
    ASSERT_NE(CarregaObjeto(fixture("uses_materials.obj"), false), nullptr);
    mine.str("");
    EXPECT_EQ(consoleOf([] { LiberaMateriaisTexturas(); }), "");
    EXPECT_EQ(mine.str().rfind("Total de materiais: 2\n", 0), 0u) << mine.str();
}
