// Helpers shared by the model-library tests: fixture paths, captured console output and a
// clean set of registries for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "model/model.h"
#include "model/textures.h"

inline std::string fixture(const std::string &name)
{
    std::string path = std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/" + name;
    struct stat info;
    EXPECT_EQ(0, stat(path.c_str(), &info)) << "missing fixture " << path;
    return path;
}

inline std::string fixtureDir()
{
    return std::string(FORTRESS_SOURCE_DIR) + "/tests/model/fixtures/";
}

// Writes text into a new file under /tmp and gives its path; the test removes the file.
inline std::string temporaryFile(const std::string &text)
{
    char path[] = "/tmp/fortress_model_testXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        EXPECT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
        close(fd);
    }
    return path;
}

// A folder of one test's own under /tmp holding a model's folder, model ("model/" inside it):
// what lies beside that folder lies outside the model's. Removed with all it holds at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char path[] = "/tmp/fortress_model_foldersXXXXXX";
        EXPECT_NE(nullptr, mkdtemp(path));
        top = path;
        model = top + "/model/";
        EXPECT_EQ(0, mkdir(model.c_str(), 0700));
    }
    ~ScratchFolder() { std::filesystem::remove_all(top); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Writes bytes at name, below the top folder, and gives its path.
    std::string write(const std::string &name, const std::string &bytes) const
    {
        const std::string path = top + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string top, model;
};

// Captures what a call writes on standard output.
template <typename F>
std::string consoleOf(F &&f)
{
    std::cout.flush();
    testing::internal::CaptureStdout();
    f();
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

// For death tests: the child writes its standard output to standard error so that the test
// sees it, and runs with standard input closed: waiting for a key must not hang.
template <typename F>
void inChild(F f)
{
    dup2(2, 1);
    close(0);
    f();
}

// Empties every registry before and after each test.
class ModelRegistries : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        LiberaObjetos(nullptr);
        consoleOf([] { LiberaMateriaisTexturas(); });
    }
};
