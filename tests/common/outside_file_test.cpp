// Files named from outside: a regular file is read whole; a FIFO, a device, a folder, a missing
// path and a file past the limit are refused at once with a reason, without blocking.
#include <gtest/gtest.h>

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

} // namespace
