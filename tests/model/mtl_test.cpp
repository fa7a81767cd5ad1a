// The MTL reader: shared materials by name, colours, shininess, alpha and bad lines.
#include "model/mtl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/model/model_support.h"

namespace {

using MtlReader = ModelRegistries;

// Fills the loader parameter of both readers. No text read with it names a texture file, so these
// tests open no image.
TEX *noTexture(const std::string &, bool) { return nullptr; }

// Runs the strict reading on text held in memory and adds the result to gMaterials without
// emptying it first, so two calls in a row act like two libraries loaded by one program.
void fromText(const std::string &text, std::string *console = nullptr)
{
    // The output is captured even when the caller passes no console, which keeps the reader's
    // messages out of the test log.
    std::string out =
        consoleOf([&] { readMaterials(text.data(), text.size(), "dir/", false, noTexture); });
    if (console)
        *console = out;
}

TEST_F(MtlReader, ReadsColoursShininessAndAlphaFromIndentedLines)
{
    std::string out = consoleOf([] { CarregaMateriais("materials.mtl", fixtureDir(), false); });
    EXPECT_EQ("", out);
    ASSERT_EQ(2u, gMaterials.size()); // the second "metal" is not added
    const MAT *metal = BuscaMaterial("metal");
    ASSERT_NE(nullptr, metal);
    EXPECT_FLOAT_EQ(0.1f, metal->ambient[0]);
    EXPECT_FLOAT_EQ(0.5f, metal->diffuse[2]);
    EXPECT_FLOAT_EQ(0.9f, metal->specular[1]);
    // Ns runs from 0 to 1000 and is scaled to OpenGL's 0 to 128: 1000 * 128 / 1000 = 128, where
    // the repeated 500 would have given 64.
    EXPECT_FLOAT_EQ(128.0f, metal->shininess); // Ns 1000, not the repeated 500
    EXPECT_FLOAT_EQ(0.5f, metal->diffuse[0]);   // the repeated Kd 1 0 0 is ignored
    // The value of d lands in the fourth component, the alpha, of these three colours.
    for (const float *c : {metal->ambient, metal->diffuse, metal->specular})
        EXPECT_FLOAT_EQ(0.5f, c[3]);
    EXPECT_FLOAT_EQ(1.0f, metal->emission[3]); // d leaves the emission alpha alone
    EXPECT_EQ(-1, metal->texture);
    const MAT *fosco = BuscaMaterial("fosco");
    ASSERT_NE(nullptr, fosco);
    EXPECT_FLOAT_EQ(0.0f, fosco->shininess);
    EXPECT_FLOAT_EQ(0.4f, fosco->diffuse[2]);
}

TEST_F(MtlReader, AnEarlierLibraryKeepsItsDefinition)
{
    fromText("newmtl red\nKd 1 0 0\n");
    // The second "red" is skipped together with the Kd line under it, while "blue" in the same
    // text is still added. Were the line applied, red's diffuse would turn from 1 0 0 into 0 0 1.
    fromText("newmtl red\nKd 0 0 1\nnewmtl blue\nKd 0 0 1\n");
    ASSERT_EQ(2u, gMaterials.size());
    EXPECT_FLOAT_EQ(1.0f, BuscaMaterial("red")->diffuse[0]);
    EXPECT_FLOAT_EQ(0.0f, BuscaMaterial("red")->diffuse[2]);
}

TEST_F(MtlReader, OmittedValuesKeepOpenGlDefaults)
{
    // The carriage return of a Windows line end must not become part of the name: lookups compare
    // whole names, so "plain" would then not be found.
    fromText("newmtl plain\r\n");
    const MAT *m = BuscaMaterial("plain");
    ASSERT_NE(nullptr, m);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1},
                black[4] = {0, 0, 0, 1};
    // Exact comparison, since the defaults are stored as they stand and not computed. The fourth
    // round covers the alpha, which is 1 in all four colours.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ambient[i], m->ambient[i]);
        EXPECT_EQ(diffuse[i], m->diffuse[i]);
        EXPECT_EQ(black[i], m->specular[i]);
        EXPECT_EQ(black[i], m->emission[i]);
    }
    EXPECT_EQ(0.0f, m->shininess);
    EXPECT_EQ(-1, m->texture);
}

TEST_F(MtlReader, IncompleteLinesAreReportedAndChangeNothing)
{
    std::string out;
    fromText("Kd 1 1 1\n"           // before any material: ignored silently
             "newmtl a\nKd 0.1 0.2 0.3\nKd 0.9\nNs\nd\nmap_Kd\n"
             "newmtl\nKd 0 0 0\n",  // a nameless material does not change "a"
             &out);
    ASSERT_EQ(1u, gMaterials.size());
    const MAT *a = gMaterials[0];
    // "Kd 0.9" is dropped as a whole. Storing its one number before noticing that two are missing
    // would leave 0.9 here.
    EXPECT_FLOAT_EQ(0.1f, a->diffuse[0]);
    EXPECT_FLOAT_EQ(0.3f, a->diffuse[2]);
    EXPECT_EQ(0.0f, a->shininess);
    EXPECT_EQ(1.0f, a->diffuse[3]);
    EXPECT_EQ(-1, a->texture);
    // One message for each incomplete line, in the order of the text and quoting it. The two
    // complete Kd lines that have no material to go to, the first and the last, print nothing.
    EXPECT_EQ("Linha incompleta ignorada no arquivo de materiais: Kd 0.9\n"
              "Linha incompleta ignorada no arquivo de materiais: Ns\n"
              "Linha incompleta ignorada no arquivo de materiais: d\n"
              "Linha incompleta ignorada no arquivo de materiais: map_Kd\n"
              "Linha incompleta ignorada no arquivo de materiais: newmtl\n",
              out);
}

// atof reads "nan" and "inf", and a number past the largest float becomes an infinity: such a
// colour, alpha or shininess line is reported and changes nothing, in both readings. A shininess
// past the ends of 0 to 1000 takes the nearest end, which OpenGL accepts.
TEST_F(MtlReader, ValuesThatAreNotFiniteAreReportedAndShininessStaysInRange)
{
    // The good values come first, so the checks can tell a line that was ignored from one that
    // reset its value. 1e39 still fits a double and becomes infinite only as a float, whose
    // largest value is about 3.4e38; 1e400 is already too large for a double.
    const std::string text = "newmtl a\nKd 0.1 0.2 0.3\nKs 0.5 0.5 0.5\nNs 500\nd 0.5\n"
                             "Kd nan 0 0\nKa 1 INF 1\nKs 0 0 1e39\nNs nan\nNs 1e400\nd -nan\n"
                             "newmtl brilho\nNs 5000\nnewmtl negativo\nNs -3\n";
    // The message is in Latin-1, where \xe1 is one byte. The escape ends there because the "l"
    // after it is no hexadecimal digit.
    const std::string invalid = "Valor inv\xe1lido ignorado no arquivo de materiais: ";
    for (bool tolerant : {false, true}) {
        SCOPED_TRACE(tolerant ? "tolerant" : "strict");
        const std::string out = consoleOf([&] {
            if (tolerant)
                readMaterialsTolerant(text.data(), text.size(), "dir/", false, noTexture);
            else
                readMaterials(text.data(), text.size(), "dir/", false, noTexture);
        });
        EXPECT_EQ(invalid + "Kd nan 0 0\n" + invalid + "Ka 1 INF 1\n" + invalid + "Ks 0 0 1e39\n" +
                      invalid + "Ns nan\n" + invalid + "Ns 1e400\n" + invalid + "d -nan\n",
                  out);
        const MAT *a = BuscaMaterial("a");
        ASSERT_NE(nullptr, a);
        EXPECT_FLOAT_EQ(0.1f, a->diffuse[0]);
        EXPECT_FLOAT_EQ(0.2f, a->ambient[0]); // OpenGL's default, as before the line
        EXPECT_FLOAT_EQ(0.5f, a->specular[2]);
        // 500 * 128 / 1000 = 64; the later "Ns nan" and "Ns 1e400" leave it alone.
        EXPECT_FLOAT_EQ(64.0f, a->shininess);
        EXPECT_FLOAT_EQ(0.5f, a->diffuse[3]);
        // 5000 is cut to 1000 before scaling, which gives 128; below, -3 is raised to 0.
        EXPECT_EQ(128.0f, BuscaMaterial("brilho")->shininess);
        EXPECT_EQ(0.0f, BuscaMaterial("negativo")->shininess);
        // Without this the tolerant round would find "a" already registered from the strict one,
        // and the checks would look at the old materials.
        clear();
    }
}

TEST_F(MtlReader, TextureLinePrintsAndLoadsFromTheDirectory)
{
    // Static, so that the loader lambda can use them without capturing anything.
    static std::string asked;
    static TEX shared;
    shared.id = 7;
    // The strict reading takes the word after map_Kd as the file, so material "a" asks for "m/-o".
    // The loader overwrites asked on each call, which leaves the path of "b" at the end.
    std::string text = "newmtl a\nmap_Kd -o 1 1 1 t.jpg\nnewmtl b\nmap_Kd t.jpg\n";
    std::string out = consoleOf([&] {
        readMaterials(text.data(), text.size(), "m/", true, [](const std::string &p, bool) {
            asked = p;
            return &shared;
        });
    });
    EXPECT_EQ("++++++++++++++++++++++m/-o\n++++++++++++++++++++++m/t.jpg\n", out);
    EXPECT_EQ("m/t.jpg", asked);
    // The material keeps the id of the TEX the loader returned, not its place in gTextures.
    EXPECT_EQ(7, BuscaMaterial("b")->texture);
}

// What each reading asks the texture loader for, and what it prints.
struct TextureRequests {
    std::vector<std::string> paths;
    std::string console;
};

// Lets the captureless spy reach the list being filled. It points into the result of the current
// requests call, which sets it anew before reading.
std::vector<std::string> *gAsked;

// Leaves the materials it read in gMaterials, so a caller must clear them before reading the same
// text again, or the names would already be taken.
TextureRequests requests(const std::string &text, bool tolerant)
{
    TextureRequests r;
    gAsked = &r.paths;
    auto spy = [](const std::string &p, bool) -> TEX * {
        gAsked->push_back(p);
        return nullptr;
    };
    r.console = consoleOf([&] {
        if (tolerant)
            readMaterialsTolerant(text.data(), text.size(), "m/", false, spy);
        else
            readMaterials(text.data(), text.size(), "m/", false, spy);
    });
    return r;
}

TEST_F(MtlReader, TolerantReadingSkipsTextureOptions)
{
    // An option takes only the values that belong to it: -o accepts one to three numbers, so "-o
    // 0.5 t.jpg" stops after one, and "-o 1 2 3 4.jpg" after three, leaving 4.jpg as the file.
    // When the options use up the line, no name remains and no texture is asked for.
    struct Case {
        const char *line;
        const char *strictAsks; // the strict reading takes the second word
        const char *tolerantAsks; // nullptr: the line is reported as incomplete
    } cases[] = {
        {"map_Kd -s 1 1 1 t.jpg", "m/-s", "m/t.jpg"},
        {"map_Kd -o 0.5 t.jpg", "m/-o", "m/t.jpg"},
        {"map_Kd -s 2 t.jpg extra", "m/-s", "m/t.jpg extra"}, // the rest of the line
        {"map_Kd -clamp on -bm 0.2 -mm 0 1 t.jpg", "m/-clamp", "m/t.jpg"},
        {"map_Kd\t-blendu off -blendv off -imfchan l -texres 512 -boost 2 -cc on t.jpg\r",
         "m/-blendu", "m/t.jpg"},
        {"map_Kd -t 1e-2 -0.5 t.jpg", "m/-t", "m/t.jpg"},
        {"map_Kd -o 1 2 3 4.jpg", "m/-o", "m/4.jpg"},
        {"map_Kd -weird.jpg", "m/-weird.jpg", "m/-weird.jpg"}, // no option: the file name
        {"map_Kd -s 1 1 1", "m/-s", nullptr},
        {"map_Kd -clamp", "m/-clamp", nullptr},
    };
    for (const Case &c : cases) {
        const std::string text = std::string("newmtl a\n") + c.line + "\n";
        const TextureRequests strict = requests(text, false);
        // Comparing the whole list also proves that the loader was called exactly once.
        EXPECT_EQ(std::vector<std::string>{c.strictAsks}, strict.paths) << c.line;
        clear();
        const TextureRequests tolerant = requests(text, true);
        if (c.tolerantAsks) {
            EXPECT_EQ(std::vector<std::string>{c.tolerantAsks}, tolerant.paths) << c.line;
            EXPECT_EQ("++++++++++++++++++++++" + std::string(c.tolerantAsks) + "\n",
                      tolerant.console);
        } else {
            EXPECT_TRUE(tolerant.paths.empty()) << c.line;
            // Position 0 means the report is the first thing printed, with no line of plus signs
            // before it.
            EXPECT_EQ(0u, tolerant.console.find("Linha incompleta ignorada")) << c.line;
        }
        clear();
    }
}

// A library whose "map_Kd" lines need no option skipping reads the same both ways.
TEST_F(MtlReader, TolerantReadingOfAPlainLibraryIsTheStrictOne)
{
    std::string fixtureText;
    ASSERT_TRUE(readWholeFile(fixture("materials.mtl"), fixtureText));
    // The second text adds blanks around the name, a map_Kd without a file and a repeated "a", so
    // messages and skipped definitions are compared as well.
    for (const std::string &text :
         {fixtureText, std::string("newmtl a\nmap_Kd  t.jpg \t\nKd 1 2 3\nmap_Kd\nnewmtl b\n"
                                   "map_Kd u.jpg\nd 0.5\nNs 10\nnewmtl a\nKd 0 0 0\n")}) {
        const TextureRequests strict = requests(text, false);
        // Copies of the materials, not pointers: clear() empties the registry before the tolerant
        // reading fills it again.
        std::vector<MAT> strictMaterials;
        for (const MAT *m : gMaterials)
            strictMaterials.push_back(*m);
        clear();
        const TextureRequests tolerant = requests(text, true);
        EXPECT_EQ(strict.paths, tolerant.paths);
        EXPECT_EQ(strict.console, tolerant.console);
        ASSERT_EQ(strictMaterials.size(), gMaterials.size());
        for (size_t i = 0; i < gMaterials.size(); ++i) {
            const MAT &a = strictMaterials[i], &b = *gMaterials[i];
            EXPECT_EQ(a.name, b.name);
            // Compares the bytes of all four components, so even 0 and -0 would count as
            // different.
            EXPECT_EQ(0, std::memcmp(a.ambient, b.ambient, sizeof a.ambient));
            EXPECT_EQ(0, std::memcmp(a.diffuse, b.diffuse, sizeof a.diffuse));
            EXPECT_EQ(0, std::memcmp(a.specular, b.specular, sizeof a.specular));
            EXPECT_EQ(a.shininess, b.shininess);
            EXPECT_EQ(a.texture, b.texture);
        }
        clear();
    }
}

TEST_F(MtlReader, MissingLibraryIsReported)
{
    std::string out = consoleOf([] { CarregaMateriais("none.mtl", fixtureDir(), false); });
    EXPECT_EQ("Erro na leitura do arquivo de materiais!\n", out);
    // With an empty name the path is the fixtures folder itself, which exists, so finding the path
    // is not enough to count as reading it.
    out = consoleOf([] { CarregaMateriais("", fixtureDir(), false); }); // a directory
    EXPECT_EQ("Erro na leitura do arquivo de materiais!\n", out);
    EXPECT_TRUE(gMaterials.empty());
}

TEST_F(MtlReader, ReportOfMaterialsAndTexturesThenRelease)
{
    fromText("newmtl metal\nKa 0.1 0.1 0.1\nKd 0.5 0.5 0.5\nNs 500\n");
    // Handed over to gTextures, as a loaded texture would be; the test leaves its release to
    // LiberaMateriaisTexturas.
    TEX *t = new TEX;
    t->name = "tex/metal.jpg";
    t->width = t->height = 256;
    t->id = 3;
    gTextures.push_back(t);
    // The report is printed by the release itself, which is why the fixture's clear() wraps the
    // same call in consoleOf.
    std::string out = consoleOf([] { LiberaMateriaisTexturas(); });
    // Ns 500 shows up as the scaled 64, not as the number in the text.
    EXPECT_EQ("Total de materiais: 1\n"
              "metal a: (0.1,0.1,0.1 d: (0.5,0.5,0.5 e: (0,0,0 - 64\n"
              "Total de texturas: 1\n"
              "tex/metal.jpg: 256 x 256 (id: 3)\n",
              out);
    EXPECT_TRUE(gMaterials.empty());
    EXPECT_TRUE(gTextures.empty());
}

} // namespace
