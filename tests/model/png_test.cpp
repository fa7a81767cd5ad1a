// PNG decoding from memory: every colour type, bit depth and interlacing gives the picture's
// colours in the texture layout (grey or RGB, 8 bits, rows bottom-up with flip), and bad data
// is refused with one line and no image.
#include "model/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/model/model_support.h"

namespace {

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Decoded {
    TEX *tex = nullptr;
    std::string console;
    Decoded(const std::string &bytes, bool flip)
    {
        console = consoleOf([&] {
            tex = readPng(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                          "mem.png", flip);
        });
    }
    ~Decoded()
    {
        if (tex)
            delete[] tex->data;
        delete tex;
    }
};

// The picture of tests/model/make_png_fixtures.py: 7 x 5 pixels, colour number (x + 2y) % n at
// column x of row y counted from the top, n the number of colours.
const int kWidth = 7, kHeight = 5;

struct Picture {
    const char *file;
    int channels;
    std::vector<std::vector<int>> colours; // the 8-bit samples of each colour number
};

const std::vector<std::vector<int>> kRgb = {
    {200, 30, 60}, {20, 180, 90}, {40, 70, 220}, {250, 240, 10}};
const std::vector<std::vector<int>> kRgbTwo = {kRgb[0], kRgb[1]};
const std::vector<std::vector<int>> kGrey = {{10}, {90}, {170}, {250}};

void expectPicture(const Picture &p, bool flip)
{
    Decoded d(bytesOf(fixture(std::string("png/") + p.file)), flip);
    ASSERT_NE(nullptr, d.tex) << d.console;
    EXPECT_EQ("", d.console);
    EXPECT_EQ("mem.png", d.tex->name);
    ASSERT_EQ(p.channels, d.tex->channels);
    ASSERT_EQ(kWidth, d.tex->width);
    ASSERT_EQ(kHeight, d.tex->height);
    const int n = static_cast<int>(p.colours.size());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int row = flip ? kHeight - 1 - y : y;
            const unsigned char *pixel = d.tex->data + (row * kWidth + x) * p.channels;
            const std::vector<int> &expected = p.colours[(x + 2 * y) % n];
            const std::vector<int> actual(pixel, pixel + p.channels);
            if (actual != expected && wrong++ == 0)
                ADD_FAILURE() << "first wrong pixel at column " << x << ", row " << y
                              << " from the top: " << testing::PrintToString(actual)
                              << " instead of " << testing::PrintToString(expected);
        }
    EXPECT_EQ(0, wrong) << "wrong pixels";
}

TEST(Png, EveryColourTypeAndBitDepthGivesThePicture)
{
    const Picture pictures[] = {
        {"grey_1.png", 1, {{0}, {255}}},
        {"grey_2.png", 1, {{0}, {85}, {170}, {255}}},
        {"grey_4.png", 1, {{17}, {102}, {170}, {255}}},
        {"grey_8.png", 1, kGrey},
        {"grey_16.png", 1, kGrey},
        {"grey_trns_8.png", 1, kGrey},
        {"grey_alpha_8.png", 1, kGrey},
        {"grey_alpha_16.png", 1, kGrey},
        {"rgb_8.png", 3, kRgb},
        {"rgb_16.png", 3, kRgb},
        {"rgb_trns_16.png", 3, kRgb},
        {"rgba_8.png", 3, kRgb},
        {"rgba_16.png", 3, kRgb},
        {"palette_1.png", 3, kRgbTwo},
        {"palette_2.png", 3, kRgb},
        {"palette_4.png", 3, kRgb},
        {"palette_8.png", 3, kRgb},
        {"palette_trns_2.png", 3, kRgb},
        {"palette_trns_8.png", 3, kRgb},
        {"grey_1_adam7.png", 1, {{0}, {255}}},
        {"grey_alpha_8_adam7.png", 1, kGrey},
        {"rgb_8_adam7.png", 3, kRgb},
        {"rgba_16_adam7.png", 3, kRgb},
        {"palette_4_adam7.png", 3, kRgb},
        // A damaged chunk that is not needed for the pixels is skipped.
        {"rgb_8_bad_text_crc.png", 3, kRgb},
    };
    for (const Picture &p : pictures)
        for (bool flip : {true, false}) {
            SCOPED_TRACE(std::string(p.file) + (flip ? ", flipped" : ", top row first"));
            expectPicture(p, flip);
        }
}

TEST(Png, SignatureIsTheFirstEightBytes)
{
    const std::string png = bytesOf(fixture("png/rgb_8.png"));
    const std::string jpeg = bytesOf(fixture("blue.jpg"));
    auto isPng = [](const std::string &bytes) {
        return hasPngSignature(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(isPng(png));
    EXPECT_TRUE(isPng(png.substr(0, 8)));
    EXPECT_FALSE(isPng(png.substr(0, 7)));
    EXPECT_FALSE(isPng(jpeg));
    EXPECT_FALSE(isPng(""));
}

// Bad data gives null and one line naming the image; the program goes on.
TEST(Png, BadDataIsRefusedWithOneLine)
{
    const std::string whole = bytesOf(fixture("png/rgb_8.png"));
    struct Case {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "PNG inv\xe1lido (arquivo vazio): mem.png\n"},
        {"a JPEG", bytesOf(fixture("blue.jpg")), "PNG inv\xe1lido (n\xe3o \xe9 um PNG): mem.png\n"},
        {"the signature alone", whole.substr(0, 8),
         "PNG inv\xe1lido (arquivo truncado): mem.png\n"},
        {"cut inside the image data", bytesOf(fixture("png/truncated.png")),
         "PNG inv\xe1lido (arquivo truncado): mem.png\n"},
        {"wrong CRC", bytesOf(fixture("png/bad_crc.png")),
         "PNG inv\xe1lido (IDAT: CRC error): mem.png\n"},
        {"compressed data that is not deflate", bytesOf(fixture("png/bad_deflate.png")),
         "PNG inv\xe1lido (IDAT: invalid block type): mem.png\n"},
        {"fewer rows than the header says", bytesOf(fixture("png/missing_rows.png")),
         "PNG inv\xe1lido (Not enough image data): mem.png\n"},
        {"huge size", bytesOf(fixture("png/huge_60000x60000.png")),
         "PNG grande demais (60000 x 60000): mem.png\n"},
        {"too many pixels", bytesOf(fixture("png/huge_16000x16000.png")),
         "PNG grande demais (16000 x 16000): mem.png\n"},
        {"past libpng's own bound", bytesOf(fixture("png/wide_2000000x1.png")),
         "PNG grande demais (2000000 x 1): mem.png\n"},
    };
    for (const Case &c : cases) {
        Decoded d(c.bytes, true);
        EXPECT_EQ(nullptr, d.tex) << c.what;
        EXPECT_EQ(c.message, d.console) << c.what;
    }
}

TEST(Png, EveryCutOfAFileIsRefused)
{
    // Interlaced, so that cuts fall inside every pass.
    const std::string whole = bytesOf(fixture("png/rgba_16_adam7.png"));
    ASSERT_GT(whole.size(), 100u);
    // Past the last byte of the image data only the end chunk is missing, which is not needed.
    const size_t end = whole.rfind("IEND") - 4;
    for (size_t size = 1; size < end; ++size) {
        Decoded d(whole.substr(0, size), true);
        EXPECT_EQ(nullptr, d.tex) << size << " bytes";
        EXPECT_EQ(0u, d.console.find("PNG inv\xe1lido (")) << size << " bytes: " << d.console;
        EXPECT_EQ(1, std::count(d.console.begin(), d.console.end(), '\n')) << size << " bytes";
    }
}

} // namespace
