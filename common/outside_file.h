// Opening files that a user or another file names (models, material libraries, textures,
// recordings, cooked streams): only a regular file is read, so a FIFO, a device such as
// /dev/zero or a folder is refused at once instead of blocking or streaming for ever, and only
// up to a size limit, so a file cannot make a reader take unbounded memory.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

// The largest outside file read (bytes): beyond any model, picture or recording a player
// brings, and well within memory.
const std::uint64_t OUTSIDE_FILE_LIMIT = std::uint64_t(2) << 30;

// Keeps fd, just opened for reading, if it is a regular file of at most limit bytes (see
// openOutsideFile); otherwise closes it and gives -1 with why set.
inline int keepOutsideFile(int fd, std::uint64_t &size, std::string &why, std::uint64_t limit)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "the path is a folder, not a file"
                                    : "the path is not a regular file";
        ::close(fd);
        errno = 0;
        return -1;
    }
    if (info.st_size < 0 || std::uint64_t(info.st_size) > limit) {
        why = "the file is too large (" + std::to_string(info.st_size) + " bytes; at most " +
              std::to_string(limit) + " are read)";
        ::close(fd);
        errno = 0;
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = std::uint64_t(info.st_size);
    return fd;
}

// Opens path for reading if it is a regular file of at most limit bytes: the descriptor, with
// size set, or -1 with why set and errno the reason the system gave, or 0 when the path opened
// but is refused (not a regular file, too large). Never blocks: a FIFO is opened without
// waiting for a writer and then refused.
inline int openOutsideFile(const std::string &path, std::uint64_t &size, std::string &why,
                           std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    return keepOutsideFile(fd, size, why, limit);
}

// Inside openOutsideFileWithin.
namespace outsidefile {

inline std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "." : folder;
}

// Whether name, taken below a folder, climbs out of it as written: absolute, or with more ".."
// than the names before them go down.
inline bool leadsUp(const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    long depth = 0;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        if (depth < 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Where the kernel has no openat2 (before Linux 5.6, or a sandbox that forbids it): the file
// the name reaches, links followed, must lie under the folder's own real path. A link changed
// between the check and the open could still lead out there.
inline int openByRealPaths(const std::string &base, const std::string &name)
{
    char folderReal[PATH_MAX], fileReal[PATH_MAX];
    const std::string path = base + "/" + name;
    if (!::realpath(base.c_str(), folderReal) || !::realpath(path.c_str(), fileReal))
        return -1;
    const std::string root = std::string(folderReal) == "/" ? "/" : std::string(folderReal) + "/";
    if (std::string(fileReal).compare(0, root.size(), root) != 0) {
        errno = EXDEV;
        return -1;
    }
    return ::open(fileReal, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

} // namespace outsidefile

// A file a model received from another machine names must lie in the model's own folder. path
// is folder, '/' and a name resolved beneath folder: neither "..", an absolute name nor a link
// may lead out of it (links inside it are followed). Opened and checked as openOutsideFile opens
// a file; -1 with why set otherwise, errno then EXDEV for a path that leads out, whether or not
// something is there. A folder of "." is the working folder. The kernel resolves the name
// beneath the folder (openat2's RESOLVE_BENEATH): no link swapped in between a check and the
// open can lead out.
inline int openOutsideFileWithin(const std::string &folder, const std::string &path,
                                 std::uint64_t &size, std::string &why,
                                 std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    using namespace outsidefile;
    const std::string base = withoutTrailingSlashes(folder);
    const std::string prefix = base == "/" ? base : base + "/";
    std::string name;
    if (path == base)
        name = ".";
    else if (path.compare(0, prefix.size(), prefix) == 0)
        name = path.substr(prefix.size());
    else if (base == ".")
        name = path;
    else
        name = "/"; // not under the folder as written: refused as an absolute name is
    if (name.empty())
        name = ".";
    if (leadsUp(name)) {
        why = "the path leads out of the folder " + base;
        errno = EXDEV;
        return -1;
    }
    int fd = -1;
    const int dir = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        struct open_how how = {};
        how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        fd = static_cast<int>(::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
        const int error = errno;
        ::close(dir);
        errno = error;
        if (fd < 0 && (errno == ENOSYS || errno == EPERM))
            fd = openByRealPaths(base, name);
    }
    if (fd < 0) {
        why = errno == EXDEV ? "the path leads out of the folder " + base : std::strerror(errno);
        return -1;
    }
    return keepOutsideFile(fd, size, why, limit);
}

// The same as a stdio stream ("rb"), for readers built on one; null with why set.
inline std::FILE *openOutsideStream(const std::string &path, std::uint64_t &size, std::string &why,
                                    std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    const int fd = openOutsideFile(path, size, why, limit);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

// Reads all of the file fd, opened by openOutsideFile with size, into out, and closes it; false
// with why set. A file that grows past limit while it is read is refused.
inline bool readOutsideDescriptor(int fd, std::uint64_t size, std::string &out, std::string &why,
                                  std::uint64_t limit)
{
    out.clear();
    out.reserve(std::size_t(size));
    char block[1 << 16];
    for (;;) {
        const ::ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::strerror(errno);
            break;
        }
        if (got == 0) {
            ::close(fd);
            return true;
        }
        if (out.size() + std::uint64_t(got) > limit) {
            why = "the file grew past " + std::to_string(limit) + " bytes while it was read";
            break;
        }
        out.append(block, std::size_t(got));
    }
    ::close(fd);
    out.clear();
    return false;
}

// Reads all of a regular file of at most limit bytes into out; false with why set. A file that
// grows past the limit while it is read is refused too.
inline bool readOutsideFile(const std::string &path, std::string &out, std::string &why,
                            std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    out.clear();
    std::uint64_t size = 0;
    const int fd = openOutsideFile(path, size, why, limit);
    return fd >= 0 && readOutsideDescriptor(fd, size, out, why, limit);
}

// readOutsideFile for a file that must lie inside folder (see openOutsideFileWithin).
inline bool readOutsideFileWithin(const std::string &folder, const std::string &path,
                                  std::string &out, std::string &why,
                                  std::uint64_t limit = OUTSIDE_FILE_LIMIT)
{
    out.clear();
    std::uint64_t size = 0;
    const int fd = openOutsideFileWithin(folder, path, size, why, limit);
    return fd >= 0 && readOutsideDescriptor(fd, size, out, why, limit);
}
