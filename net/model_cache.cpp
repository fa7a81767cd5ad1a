// Sizes are what the files inside hold; a folder's time is its last modification, which
// touchFolder sets. Nothing but regular files directly inside a model folder is counted or
// removed, and no link is followed.
#include "net/model_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CachedModel {
    std::string folder;
    std::uint64_t bytes = 0;
    // The folder's modification time, which orders the models from least to most recently used.
    struct timespec used = {};
};

// Accepts exactly 16 hexadecimal digits in either case, so anything else in the cache folder is
// left alone.
bool isModelFolderName(const char *name)
{
    std::size_t n = 0;
    for (; name[n]; ++n)
        if (!std::isxdigit(static_cast<unsigned char>(name[n])))
            return false;
    return n == 16;
}

// The regular files directly inside folder; with remove, each is removed (then the folder).
std::uint64_t filesIn(const std::string &folder, bool remove)
{
    std::uint64_t bytes = 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        bytes += std::uint64_t(info.st_size);
        if (remove)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
    // rmdir removes only an empty folder, so one that still holds a subfolder or a link stays.
    if (remove)
        ::rmdir(folder.c_str());
    return bytes;
}

} // namespace

// A null time pointer sets both access and modification time to now.
void touchFolder(const std::string &folder)
{
    ::utimensat(AT_FDCWD, folder.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

// Removes the oldest folders until the total is within limit. With 60, 50 and 30 bytes, oldest
// first, and a limit of 100, dropping the first leaves 80 and the loop stops. A cache that cannot
// be opened is left as it is.
void keepModelCache(const std::string &cache, const std::vector<std::string> &inUse,
                    std::uint64_t limit, std::vector<std::string> &removed)
{
    std::vector<CachedModel> models;
    std::uint64_t total = 0;
    DIR *dir = ::opendir(cache.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isModelFolderName(entry->d_name))
            continue;
        CachedModel m;
        m.folder = cache + "/" + entry->d_name;
        struct stat info;
        if (::lstat(m.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        m.used = info.st_mtim;
        m.bytes = filesIn(m.folder, false);
        total += m.bytes;
        models.push_back(m);
    }
    ::closedir(dir);
    std::sort(models.begin(), models.end(), [](const CachedModel &a, const CachedModel &b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                              : a.used.tv_nsec < b.used.tv_nsec;
    });
    for (const CachedModel &m : models) {
        if (total <= limit)
            break;
        // Compared as text, so inUse must spell a folder as cache + "/" + name. Folders in use
        // still count towards the total, which may therefore stay above limit.
        if (std::find(inUse.begin(), inUse.end(), m.folder) != inUse.end())
            continue;
        filesIn(m.folder, true);
        total -= m.bytes;
        removed.push_back(m.folder);
    }
}
