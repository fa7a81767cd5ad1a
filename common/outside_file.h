// Opening files that a user or another file names (models, material libraries, textures,
// recordings, cooked streams): only a regular file is read, so a FIFO, a device such as
// /dev/zero or a folder is refused at once instead of blocking or streaming for ever, and only
// up to a size limit, so a file cannot make a reader take unbounded memory.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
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

// A file a model received from another machine names must lie in the model's own folder. path
// is folder, '/' and a name resolved beneath folder: neither "..", an absolute name nor a link
// may lead out of it (links inside it are followed). Opened and checked as openOutsideFile opens
// a file; -1 with why set otherwise, errno then EXDEV for a path that leads out, whether or not
// something is there. A folder of "." is the working folder.
int openOutsideFileWithin(const std::string &folder, const std::string &path, std::uint64_t &size,
                          std::string &why, std::uint64_t limit = OUTSIDE_FILE_LIMIT);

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
