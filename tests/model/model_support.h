// Helpers shared by the model-library tests: fixture paths, captured console output and a
// clean set of registries for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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
