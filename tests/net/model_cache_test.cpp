// The received models' folder keeps to its size: the least recently used models go first, the
// ones in use and anything not made by the session stay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "net/model_cache.h"
#include "../support/files.h"

namespace {

bool exists(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A model folder of the given bytes, last used `age` seconds ago.
void cachedModel(const std::string &folder, std::size_t bytes, int age)
{
    ::mkdir(folder.c_str(), 0755);
    testfiles::writeAll(folder + "/model.obj", std::string(bytes, 'v'));
    const struct timespec used[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
    ::utimensat(AT_FDCWD, folder.c_str(), used, 0);
}

} // namespace

TEST(ModelCache, TheLeastRecentlyUsedModelsGoUntilTheRestFit)
{
    const std::string cache = testfiles::scratch("model-cache", "models");
    std::system(("rm -rf '" + cache + "' && mkdir -p '" + cache + "'").c_str());
    const std::string oldest = cache + "/000000000000000a", old = cache + "/000000000000000b",
                      inUse = cache + "/000000000000000c", recent = cache + "/000000000000000d",
                      other = cache + "/my-models";
    cachedModel(oldest, 400, 400);
    cachedModel(inUse, 400, 300);
    cachedModel(old, 400, 200);
    cachedModel(recent, 400, 100);
    cachedModel(other, 400, 500); // not the session's: never removed
    touchFolder(recent);

    std::vector<std::string> removed;
    keepModelCache(cache, {inUse}, 1000, removed);
    EXPECT_EQ(removed, (std::vector<std::string>{oldest, old}));
    EXPECT_FALSE(exists(oldest));
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(inUse + "/model.obj"));
    EXPECT_TRUE(exists(recent + "/model.obj"));
    EXPECT_TRUE(exists(other + "/model.obj"));

    removed.clear();
    keepModelCache(cache, {}, 1000, removed);
    EXPECT_TRUE(removed.empty()); // 800 bytes are left: within the size
}
