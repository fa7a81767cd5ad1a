// Opening a file only inside a folder: the kernel resolves the name beneath the folder
// (openat2's RESOLVE_BENEATH), so no link swapped in between a check and the open can lead out.
#include "common/outside_file.h"

#include <climits>
#include <cstdlib>
#include <linux/openat2.h>
#include <sys/syscall.h>

namespace {

std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "." : folder;
}

bool leadsUp(const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(at, end - at, "..") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Where the kernel has no openat2 (before Linux 5.6, or a sandbox that forbids it): the name
// must not climb, and the file it reaches, links followed, must lie under the folder's own real
// path. A link changed between the check and the open could still lead out there.
int openByRealPaths(const std::string &base, const std::string &name)
{
    if (leadsUp(name)) {
        errno = EXDEV;
        return -1;
    }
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

} // namespace

int openOutsideFileWithin(const std::string &folder, const std::string &path, std::uint64_t &size,
                          std::string &why, std::uint64_t limit)
{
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
