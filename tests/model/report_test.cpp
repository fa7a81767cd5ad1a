// The library's console report can be sent to a stream of the program's choosing or turned off;
// by default it goes to standard output, byte for byte as before.
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/obj.h"
#include "model/png.h"
#include "model/jpeg.h"
#include "model/textures.h"
#include "tests/model/model_support.h"

namespace {

class Report : public ModelRegistries {
protected:
    void TearDown() override
    {
        setReportStream(&std::cout);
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
         [] { return loadObjectTolerant(fixture("unknown_material.obj"), false) != nullptr; }},
        {"a refusal", "Erro! Modelo sem v\xe9rtices!\n",
         [] {
             return CarregaObjeto(fixture("no_vertices.obj"), false) == nullptr &&
                    refusalReason() == "the model has no vertices";
         }},
        {"a PNG that is none", "PNG inv\xe1lido (n\xe3o \xe9 um PNG): x.png\n",
         [notPng] {
             return readPng(reinterpret_cast<const unsigned char *>(notPng.data()), notPng.size(),
                            "x.png", false) == nullptr;
         }},
        {"a JPEG that is missing",
         "Imposs\xedvel carregar arquivo JPG: " + fixtureDir() + "none.jpg\n",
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
        setReportStream(&mine);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(mine.str(), standard);
        clear();

        setReportStream(nullptr);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), "");
        EXPECT_TRUE(ok);
        clear();

        setReportStream(&std::cout);
        EXPECT_EQ(consoleOf([&] { ok = r.read(); }), standard);
        clear();
    }
}

// Sets the locale variables of the environment for one test, and puts back what was there.
class Locale {
public:
    Locale()
    {
        for (int i = 0; i < 3; ++i) {
            const char *value = std::getenv(kNames[i]);
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    ~Locale() { set(saved_); }
    // Each variable's value, or nullopt to unset it: LC_ALL, LC_CTYPE, LANG.
    void set(const std::array<std::optional<std::string>, 3> &values)
    {
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(kNames[i], values[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char *kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::array<std::optional<std::string>, 3> saved_;
};

// The report's texts come out in UTF-8 where the user's locale says UTF-8, the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty deciding, and in Windows-1252 elsewhere: on
// standard output and on the program's stream alike.
TEST_F(Report, TheLocaleOfTheEnvironmentChoosesTheEncoding)
{
    using Vars = std::array<std::optional<std::string>, 3>;
    const auto none = std::nullopt;
    const struct {
        Vars vars; // LC_ALL, LC_CTYPE, LANG
        ReportEncoding expected;
    } cases[] = {
        {{none, none, "C.UTF-8"}, ReportEncoding::utf8},
        {{none, none, "pt_BR.utf8"}, ReportEncoding::utf8},
        {{none, none, "de_DE.utf-8@euro"}, ReportEncoding::utf8},
        {{none, none, "pt_BR.ISO-8859-1"}, ReportEncoding::windows1252},
        {{none, none, "UTF-8"}, ReportEncoding::windows1252}, // a codeset names no locale alone
        {{none, none, none}, ReportEncoding::windows1252},
        {{"C", none, "pt_BR.UTF-8"}, ReportEncoding::windows1252},     // LC_ALL first
        {{"", "pt_BR.UTF-8", "C"}, ReportEncoding::utf8},              // empty is unset
        {{none, "POSIX", "pt_BR.UTF-8"}, ReportEncoding::windows1252}, // then LC_CTYPE
        {{"en_GB.UTF-8", "C", "C"}, ReportEncoding::utf8},
    };
    Locale locale;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.vars));
        locale.set(c.vars);
        EXPECT_EQ(c.expected, encodingOfEnvironment());
        const std::string message = c.expected == ReportEncoding::utf8
                                        ? "Erro! Modelo sem v\xc3\xa9rtices!\n"
                                        : "Erro! Modelo sem v\xe9rtices!\n";
        const std::string standard =
            consoleOf([] { EXPECT_EQ(nullptr, CarregaObjeto(fixture("no_vertices.obj"), false)); });
        EXPECT_NE(std::string::npos, standard.find(message)) << standard;
        std::ostringstream mine;
        setReportStream(&mine);
        EXPECT_EQ(nullptr, CarregaObjeto(fixture("no_vertices.obj"), false));
        EXPECT_EQ(standard, mine.str());
        setReportStream(&std::cout);
    }
}

// In UTF-8 the words stay the same: Windows-1252 bytes become their characters, while names that
// are UTF-8 already (a path on a UTF-8 system) pass unchanged; numbers are formatted as the
// stream formats them, and the report stays in order with what the program writes itself.
TEST_F(Report, InUtf8TheWordsAreTheSameAndUtf8NamesPassUnchanged)
{
    std::ostringstream out;
    setReportStream(&out, ReportEncoding::utf8);
    const std::string text = "v 0.5 1 2\nusemtl a\xe7\xfa" "car\n"; // a Windows-1252 name
    const Loaders noFiles{[](const std::string &, const std::string &, bool) {},
                          [](const std::string &, bool) -> TEX * { return nullptr; }};
    EXPECT_EQ(nullptr,
              readObject(text.data(), text.size(), "cabe\xc3\xa7" "a.obj", false, noFiles));
    EXPECT_EQ("*** Objeto: cabe\xc3\xa7" "a.obj\n"
              "Erro! Material a\xc3\xa7\xc3\xba" "car n\xc3\xa3o encontrado!\n",
              out.str());

    out.str("");
    reportStream() << "\x80\x81\x9f\xa0\xff " << 1.5f << ' ' << 1e-7 << "\n";
    out << "own line\n";
    reportStream() << "\xe2\x82\xac " // already UTF-8
                   << "\xe2\x82\n";   // the start of a character, cut short
    EXPECT_EQ("\xe2\x82\xac\xc2\x81\xc5\xb8\xc2\xa0\xc3\xbf 1.5 1e-07\nown line\n"
              "\xe2\x82\xac \xc3\xa2\xe2\x80\x9a\n",
              out.str());

    // A long write, converted in pieces, comes out whole.
    out.str("");
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected += "\xc3\xa3\xe2\x82\xac";
    reportStream() << [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "\xe3\xe2\x82\xac";
        return text;
    }();
    EXPECT_EQ(expected, out.str());

    // Fixed to Windows-1252, the bytes are the library's own.
    out.str("");
    setReportStream(&out, ReportEncoding::windows1252);
    reportStream() << "n\xe3o \xe2\x82\xac\n";
    EXPECT_EQ("n\xe3o \xe2\x82\xac\n", out.str());
}

// A program may write the report from an exit handler (LiberaMateriaisTexturas, say), when the
// objects of its main thread are already gone: the report still comes out whole, converted.
TEST_F(Report, AnExitHandlerStillWritesTheReportInUtf8)
{
    EXPECT_EXIT(inChild([] {
                    setenv("LC_ALL", "C.UTF-8", 1);
                    setReportStream(&std::cout);
                    reportStream() << "in\xed"
                                      "cio\n";
                    std::atexit([] {
                        reportStream() << "sa\xed"
                                          "da\n";
                    });
                    std::exit(0);
                }),
                testing::ExitedWithCode(0), "^in\xc3\xad" "cio\nsa\xc3\xad" "da\n$");
}

TEST_F(Report, ListingTheRegistriesOnReleaseFollowsTheSetting)
{
    std::ostringstream mine;
    setReportStream(&mine);
    ASSERT_NE(CarregaObjeto(fixture("uses_materials.obj"), false), nullptr);
    mine.str("");
    EXPECT_EQ(consoleOf([] { LiberaMateriaisTexturas(); }), "");
    EXPECT_EQ(mine.str().rfind("Total de materiais: 2\n", 0), 0u) << mine.str();
}
