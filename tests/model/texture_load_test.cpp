// CarregaTextura on files it cannot use, before any OpenGL call: the messages and the exit status
// that end the program.
#include "model/textures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/model/model_support.h"

namespace {

// The child writes its standard output to standard error so that the death test sees it, and
// runs with standard input closed: waiting for a key must not hang.
void inChild(const std::string &path)
{
    dup2(2, 1);
    close(0);
    CarregaTextura(path, true);
}

TEST(TextureLoadDeathTest, UnusableFilesEndTheProgramWithStatus1AndSayWhy)
{
    // A copy of a JPEG whose frame header claims 60000 x 60000 pixels.
    std::ifstream in(fixture("wide_256x128.jpg"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string huge = bytes.str();
    const size_t sof = huge.find("\xff\xc0");
    ASSERT_NE(std::string::npos, sof);
    huge[sof + 5] = huge[sof + 7] = static_cast<char>(60000 >> 8);
    huge[sof + 6] = huge[sof + 8] = static_cast<char>(60000 & 255);
    char hugePath[] = "/tmp/fortress_huge_texture_XXXXXX";
    const int fd = mkstemp(hugePath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(huge.size()), write(fd, huge.data(), huge.size()));
    close(fd);

    const std::string notJpeg = fixture("not_a_jpeg.jpg");
    const std::string pngNamedJpeg = fixture("png/quadrants_named.jpg");
    struct Case {
        std::string path;
        std::string output; // a regular expression
    } cases[] = {
        // libjpeg's own message on standard error, after the name of the file.
        {notJpeg, notJpeg + ": Not a JPEG file: starts with 0x"},
        // Only the tolerant reading knows PNG.
        {pngNamedJpeg, pngNamedJpeg + ": Not a JPEG file: starts with 0x89 0x50\n"},
        {fixture("truncated_header.jpg"), "JPEG"},
        {hugePath, "JPG grande demais \\(60000 x 60000\\): " + std::string(hugePath) +
                       "\nTextura n\xe3o pode ser carregada\n"},
        {fixtureDir(), "Imposs\xedvel carregar arquivo JPG: " + fixtureDir() +
                           "\nTextura n\xe3o pode ser carregada\n"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(inChild(c.path), testing::ExitedWithCode(1), c.output) << c.path;
    std::remove(hugePath);
}

} // namespace
