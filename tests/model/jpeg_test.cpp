// JPEG decoding without a window: channels, row order, CMYK, and the program exits for
// textures that cannot be read.
#include "model/textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/model/model_support.h"

namespace {

struct Decoded {
    TEX *tex;
    explicit Decoded(const std::string &path, bool flip)
    {
        consoleOf([&] { tex = CarregaJPG(path, flip); });
    }
    ~Decoded()
    {
        if (tex)
            delete[] tex->data;
        delete tex;
    }
};

TEST(Jpeg, GreyscaleGivesOneChannel)
{
    Decoded d(fixture("grey.jpg"), true);
    ASSERT_NE(nullptr, d.tex);
    EXPECT_EQ(1, d.tex->channels);
    EXPECT_EQ(8, d.tex->width);
    EXPECT_EQ(8, d.tex->height);
    EXPECT_NEAR(128, d.tex->data[0], 2);
    EXPECT_EQ("", d.tex->name);
}

TEST(Jpeg, FlipPutsTheTopOfThePictureInTheLastRow)
{
    // top_white.jpg: 4 x 4, the upper two rows white, the lower two black.
    Decoded flipped(fixture("top_white.jpg"), true), plain(fixture("top_white.jpg"), false);
    ASSERT_NE(nullptr, flipped.tex);
    ASSERT_NE(nullptr, plain.tex);
    const int last = 3 * 4 * flipped.tex->channels;
    EXPECT_GT(flipped.tex->data[last], 200);
    EXPECT_LT(flipped.tex->data[0], 50);
    EXPECT_GT(plain.tex->data[0], 200);
    EXPECT_LT(plain.tex->data[last], 50);
}

TEST(Jpeg, CmykComesOutAsRgb)
{
    Decoded d(fixture("cmyk_red.jpg"), true);
    ASSERT_NE(nullptr, d.tex);
    EXPECT_EQ(3, d.tex->channels);
    EXPECT_GT(d.tex->data[0], 200);
    EXPECT_LT(d.tex->data[1], 50);
    EXPECT_LT(d.tex->data[2], 50);
}

TEST(Jpeg, MissingFileIsReportedAndGivesNull)
{
    TEX *t = nullptr;
    std::string out = consoleOf([&] { t = CarregaJPG("/nonexistent/a.jpg", true); });
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ("Imposs\xedvel carregar arquivo JPG: /nonexistent/a.jpg\n", out);
}

TEST(Jpeg, EmptyNameGivesNullAndNullBaseGivesNull)
{
    TEX *t = reinterpret_cast<TEX *>(1);
    std::string out = consoleOf([&] { t = CarregaTextura("", false); });
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ("CarregaTextura: tentando ler ''\n", out);
    EXPECT_EQ(nullptr, CarregaCubeMap(nullptr, false));
}

// The child writes its standard output to standard error so that the death test sees it, and
// runs with standard input closed: waiting for a key must not hang.
void inChild(void (*f)())
{
    dup2(2, 1);
    close(0);
    f();
}

TEST(JpegDeathTest, TextureThatCannotBeOpenedEndsTheProgramWithStatus0)
{
    EXPECT_EXIT(inChild([] { CarregaTextura("/nonexistent/t.jpg", false); }),
                testing::ExitedWithCode(0),
                "CarregaTextura: tentando ler '/nonexistent/t.jpg'\n"
                "Imposs\xedvel carregar arquivo JPG: /nonexistent/t.jpg\n"
                "Textura n\xe3o pode ser carregada\n");
}

TEST(JpegDeathTest, CorruptJpegEndsTheProgramWithStatus1)
{
    static std::string notJpeg, truncated;
    notJpeg = fixture("not_a_jpeg.jpg");
    truncated = fixture("truncated_header.jpg");
    EXPECT_EXIT(inChild([] { CarregaJPG(notJpeg, true); }), testing::ExitedWithCode(1),
                "Not a JPEG file");
    EXPECT_EXIT(inChild([] { CarregaJPG(truncated, true); }), testing::ExitedWithCode(1), ".");
}

TEST(JpegDeathTest, MissingCubeFaceEndsTheProgramWithStatus0)
{
    EXPECT_EXIT(inChild([] { CarregaCubeMap("/nonexistent/sky", false); }),
                testing::ExitedWithCode(0),
                "Imposs\xedvel carregar arquivo JPG: /nonexistent/sky_posx.jpg\n");
}

} // namespace
