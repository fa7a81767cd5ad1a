// JPEG decoding without a window: channels, row order, CMYK, the program exits for textures
// that cannot be read, and the decoding from memory that refuses bad data instead.
#include "model/jpeg.h"
#include "model/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/model/model_support.h"

namespace {

// Owns the decoded texture for one test: the destructor releases the pixel array with delete[] and
// then the TEX itself, which are two separate allocations. The console text from the decode is
// dropped, so tests that check messages call consoleOf directly.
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
    // JPEG is lossy, so the grey level is compared with a tolerance of 2 instead of exactly.
    EXPECT_NEAR(128, d.tex->data[0], 2);
    EXPECT_EQ("", d.tex->name);
}

TEST(Jpeg, FlipPutsTheTopOfThePictureInTheLastRow)
{
    // top_white.jpg: 4 x 4, the upper two rows white, the lower two black.
    Decoded flipped(fixture("top_white.jpg"), true), plain(fixture("top_white.jpg"), false);
    ASSERT_NE(nullptr, flipped.tex);
    ASSERT_NE(nullptr, plain.tex);
    // Offset of the first pixel in the fourth row: 3 rows of 4 pixels, times the channels. With
    // three channels that is 36.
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
    // The accented letter is a single Latin-1 byte, not UTF-8. A hex escape takes in every hex
    // digit after it, so it works unsplit here only because the next letter, v, is not one.
    EXPECT_EQ("Imposs\xedvel carregar arquivo JPG: /nonexistent/a.jpg\n", out);
}

TEST(Jpeg, EmptyNameGivesNullAndNullBaseGivesNull)
{
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the call really returned null.
    TEX *t = reinterpret_cast<TEX *>(1);
    std::string out = consoleOf([&] { t = CarregaTextura("", false); });
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ("CarregaTextura: tentando ler ''\n", out);
    EXPECT_EQ(nullptr, CarregaCubeMap(nullptr, false));
}

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A copy of a JPEG whose frame header claims another size.
std::string withSize(std::string jpeg, int width, int height)
{
    // FF C0 marks a baseline frame header. A progressive JPEG uses another marker, so fixtures
    // passed here must be baseline.
    const size_t sof = jpeg.find("\xff\xc0");
    EXPECT_NE(std::string::npos, sof);
    // After the two marker bytes come two of length and one of precision, so height sits at offset
    // 5 and width at 7, each high byte first. 60000 is 0xEA60 and is stored as EA 60.
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 255);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 255);
    return jpeg;
}

// Counterpart of Decoded for readJpeg. It keeps the console text as well, because refusals are
// judged by both the null texture and the message.
struct FromMemory {
    TEX *tex = nullptr;
    std::string console;
    FromMemory(const std::string &bytes, bool flip)
    {
        console = consoleOf([&] {
            tex = readJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                           "mem.jpg", flip);
        });
    }
    ~FromMemory()
    {
        if (tex)
            delete[] tex->data;
        delete tex;
    }
};

TEST(Jpeg, FromMemoryDecodesWhatTheFileReaderDecodes)
{
    for (const char *name : {"grey.jpg", "top_white.jpg", "cmyk_red.jpg", "npot_100x60.jpg"}) {
        Decoded file(fixture(name), true);
        FromMemory memory(bytesOf(fixture(name)), true);
        ASSERT_NE(nullptr, file.tex) << name;
        ASSERT_NE(nullptr, memory.tex) << name;
        EXPECT_EQ("", memory.console) << name;
        // The name passed to readJpeg ends up in the texture, whereas CarregaJPG leaves it empty.
        EXPECT_EQ("mem.jpg", memory.tex->name);
        EXPECT_EQ(file.tex->channels, memory.tex->channels) << name;
        ASSERT_EQ(file.tex->width, memory.tex->width) << name;
        ASSERT_EQ(file.tex->height, memory.tex->height) << name;
        // The cast comes first so that the whole product is computed in size_t. The comparison
        // covers rows packed without padding.
        const size_t bytes = size_t(file.tex->width) * file.tex->height * file.tex->channels;
        EXPECT_EQ(0, std::memcmp(file.tex->data, memory.tex->data, bytes)) << name;
    }
}

// Bad data gives null and one line naming the image; the program goes on.
TEST(Jpeg, FromMemoryRefusesBadDataWithAMessage)
{
    // Half of this file keeps the header but loses image data, which separates that case from the
    // truncated header. The size cases alter only the header: 16000 x 16000 is 256 million pixels,
    // refused although each side is far below 60000.
    const std::string wide = bytesOf(fixture("wide_256x128.jpg"));
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"empty", "", "JPG inv\xe1lido (arquivo vazio): mem.jpg\n"},
        {"not a JPEG", bytesOf(fixture("not_a_jpeg.jpg")), "JPG inv\xe1lido (Not a JPEG file"},
        {"truncated header", bytesOf(fixture("truncated_header.jpg")), "JPG inv\xe1lido ("},
        {"truncated data", wide.substr(0, wide.size() / 2), "JPG inv\xe1lido (Premature end"},
        {"huge size", withSize(wide, 60000, 60000), "JPG grande demais (60000 x 60000): mem.jpg\n"},
        {"too many pixels", withSize(wide, 16000, 16000), "JPG grande demais (16000 x 16000)"},
    };
    for (const Case &c : cases) {
        FromMemory m(c.bytes, false);
        EXPECT_EQ(nullptr, m.tex) << c.what;
        // Position 0 means the output starts with the message, so an entry may stop early and
        // leave the rest of the wording open.
        EXPECT_EQ(0u, m.console.find(c.message)) << c.what << ": " << m.console;
        EXPECT_EQ(1, std::count(m.console.begin(), m.console.end(), '\n')) << c.what;
    }
}

TEST(Jpeg, FileWithAHugeSizeIsRefusedWithAMessage)
{
    // Must be a writable array, since mkstemp replaces the X characters with the name it created.
    char path[] = "/tmp/fortress_huge_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string huge = withSize(bytesOf(fixture("wide_256x128.jpg")), 60000, 60000);
    ASSERT_EQ(static_cast<ssize_t>(huge.size()), write(fd, huge.data(), huge.size()));
    close(fd);
    TEX *t = nullptr;
    const std::string out = consoleOf([&] { t = CarregaJPG(path, true); });
    // Deleted before the checks, and path still holds the name needed for the expected message.
    std::remove(path);
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ("JPG grande demais (60000 x 60000): " + std::string(path) + "\n", out);
}

TEST(JpegDeathTest, TextureThatCannotBeOpenedEndsTheProgramWithStatus1)
{
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // The expected text is a regular expression searched for in the child's error output, where a
    // dot matches any character.
    EXPECT_EXIT(inChild([] { CarregaTextura("/nonexistent/t.jpg", false); }),
                testing::ExitedWithCode(1),
                "CarregaTextura: tentando ler '/nonexistent/t.jpg'\n"
                "Imposs\xedvel carregar arquivo JPG: /nonexistent/t.jpg\n"
                "Textura n\xe3o pode ser carregada\n");
}

TEST(JpegDeathTest, CorruptJpegEndsTheProgramWithStatus1)
{
    // Static variables can be used in the lambdas without a capture. They are assigned separately
    // so that each run of the test sets them again.
    static std::string notJpeg, truncated;
    notJpeg = fixture("not_a_jpeg.jpg");
    truncated = fixture("truncated_header.jpg");
    EXPECT_EXIT(inChild([] { CarregaJPG(notJpeg, true); }), testing::ExitedWithCode(1),
                "Not a JPEG file");
    // The single dot accepts any non-empty message; here the exit status is what counts.
    EXPECT_EXIT(inChild([] { CarregaJPG(truncated, true); }), testing::ExitedWithCode(1), ".");
}

TEST(JpegDeathTest, MissingCubeFaceEndsTheProgramWithStatus1)
{
    // The argument is a base name to which the loader adds a face suffix such as _posx.jpg. A
    // missing face ends the program, unlike a null base, which just gives null.
    EXPECT_EXIT(inChild([] { CarregaCubeMap("/nonexistent/sky", false); }),
                testing::ExitedWithCode(1),
                "Imposs\xedvel carregar arquivo JPG: /nonexistent/sky_posx.jpg\n");
}

} // namespace
