// Files named from outside: a regular file is read whole; a FIFO, a device, a folder, a missing
// path and a file past the limit are refused at once with a reason, without blocking. Read
// within a folder, only what lies inside it opens, however the name or a link tries to lead out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/outside_file.h"

namespace {

class OutsideFile : public testing::Test {
protected:
    void SetUp() override
    {
        char path[] = "/tmp/fortress_outsideXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(path));
        folder = path;
        std::ofstream(folder + "/model.obj", std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        ASSERT_EQ(0, mkfifo((folder + "/fifo.obj").c_str(), 0600));
        // A FIFO with no writer would block an ordinary open for ever: end the test instead.
        alarm(20);
    }
    void TearDown() override
    {
        alarm(0);
        unlink((folder + "/model.obj").c_str());
        unlink((folder + "/fifo.obj").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
};

TEST_F(OutsideFile, ReadsARegularFileWhole)
{
    std::string bytes, why;
    ASSERT_TRUE(readOutsideFile(folder + "/model.obj", bytes, why)) << why;
    EXPECT_EQ("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", bytes);
    EXPECT_EQ("", why);
}

TEST_F(OutsideFile, RefusesWhatIsNoRegularFileOrTooLarge)
{
    const struct {
        std::string path;
        std::uint64_t limit;
        const char *why;
    } cases[] = {
        {folder + "/fifo.obj", OUTSIDE_FILE_LIMIT, "the path is not a regular file"},
        {"/dev/zero", OUTSIDE_FILE_LIMIT, "the path is not a regular file"},
        {folder, OUTSIDE_FILE_LIMIT, "the path is a folder, not a file"},
        {folder + "/missing.obj", OUTSIDE_FILE_LIMIT, "No such file or directory"},
        {folder + "/model.obj/x", OUTSIDE_FILE_LIMIT, "Not a directory"},
        {folder + "/model.obj", 10, "the file is too large (32 bytes; at most 10 are read)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "left over", why;
        EXPECT_FALSE(readOutsideFile(c.path, bytes, why, c.limit));
        EXPECT_EQ(c.why, why);
        EXPECT_EQ("", bytes);
        std::uint64_t size = 0;
        why.clear();
        EXPECT_EQ(nullptr, openOutsideStream(c.path, size, why, c.limit));
        EXPECT_EQ(c.why, why);
    }
}

// A model's folder beside a file of the same user outside it, and links both ways.
TEST(OutsideFileWithin, OpensOnlyWhatLiesInsideTheFolder)
{
    char path[] = "/tmp/fortress_withinXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(path));
    const std::string top = path, folder = top + "/model";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, mkdir((folder + "/textures").c_str(), 0700));
    std::ofstream(top + "/secret.txt") << "outside";
    std::ofstream(folder + "/model.obj") << "inside";
    std::ofstream(folder + "/textures/t.png") << "texture";
    ASSERT_EQ(0, symlink((top + "/secret.txt").c_str(), (folder + "/out.link").c_str()));
    ASSERT_EQ(0, symlink("../secret.txt", (folder + "/up.link").c_str()));
    ASSERT_EQ(0, symlink("textures/t.png", (folder + "/in.link").c_str()));
    const std::string out = "the path leads out of the folder " + folder;
    const struct {
        std::string path;
        const char *bytes; // null: refused for why
        std::string why;
    } cases[] = {
        {folder + "/model.obj", "inside", ""},
        {folder + "/textures/t.png", "texture", ""},
        {folder + "/in.link", "texture", ""},
        {folder + "/./textures/../model.obj", "inside", ""},
        {folder + "/missing.png", nullptr, "No such file or directory"},
        {folder + "/../secret.txt", nullptr, out},
        {folder + "/textures/../../secret.txt", nullptr, out},
        {folder + "/../model/../secret.txt", nullptr, out},
        {folder + "/../nothing/there.png", nullptr, out},
        {folder + "//" + top + "/secret.txt", nullptr, out},
        {top + "/secret.txt", nullptr, out},
        {"/etc/passwd", nullptr, out},
        {folder + "/out.link", nullptr, out},
        {folder + "/up.link", nullptr, out},
        {folder, nullptr, "the path is a folder, not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        for (const std::string &given : {folder, folder + "/"}) {
            std::string bytes, why;
            EXPECT_EQ(c.bytes != nullptr, readOutsideFileWithin(given, c.path, bytes, why));
            EXPECT_EQ(c.bytes ? c.bytes : "", bytes);
            EXPECT_EQ(c.why, why);
        }
    }
    // A name that climbs out is refused as written, even below a folder that is not there.
    std::string bytes, why;
    EXPECT_FALSE(readOutsideFileWithin(top + "/gone", top + "/gone/../secret.txt", bytes, why));
    EXPECT_EQ("the path leads out of the folder " + top + "/gone", why);
    // The same model read without a folder reaches its neighbour, as a model of this machine's
    // own does.
    EXPECT_TRUE(readOutsideFile(folder + "/../secret.txt", bytes, why)) << why;
    std::filesystem::remove_all(top);
}

} // namespace
