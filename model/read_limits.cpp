// The limits of a received model and the one way a reading opens the files a model names.
#include "model/read_limits.h"

#include <algorithm>
#include <cerrno>

#include "common/outside_file.h"

// Sets the limits for reading a received model and opens the files it names under them. An empty
// folder in ReadLimits means no confinement, and the opening functions branch on it, so
// receivedModelLimits never leaves it empty. readModelFile opens through openModelFile and
// inherits that choice; liesOutside makes a confined open only to learn how it fails.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A limit added to ReadLimits must join this test, or a reading bound by it alone would count as
// unlimited.
bool isUnlimited(const ReadLimits &limits)
{
    return limits.folder.empty() && limits.maxVertices == NO_COUNT_LIMIT &&
           limits.maxFaces == NO_COUNT_LIMIT && limits.maxCorners == NO_COUNT_LIMIT &&
           limits.maxMeshes == NO_COUNT_LIMIT && limits.maxMaterials == NO_COUNT_LIMIT &&
           limits.maxStatements == NO_COUNT_LIMIT && limits.maxJsonValues == NO_COUNT_LIMIT &&
           limits.maxFileBytes == NO_SIZE_LIMIT && limits.maxImagePixels == NO_SIZE_LIMIT;
}

ReadLimits receivedModelLimits(const std::string &modelPath)
{
    ReadLimits limits;
    limits.folder = folderOf(modelPath);
    // A bare "m.obj" has no slash and yields "", which openModelFile would take as unconfined.
    if (limits.folder.empty())
        limits.folder = ".";
    limits.maxVertices = RECEIVED_MAX_VERTICES;
    limits.maxFaces = RECEIVED_MAX_FACES;
    limits.maxCorners = RECEIVED_MAX_CORNERS;
    limits.maxMeshes = RECEIVED_MAX_MESHES;
    limits.maxMaterials = RECEIVED_MAX_MATERIALS;
    limits.maxStatements = RECEIVED_MAX_STATEMENTS;
    limits.maxJsonValues = RECEIVED_MAX_JSON_VALUES;
    limits.maxFileBytes = RECEIVED_MAX_FILE_BYTES;
    limits.maxImagePixels = RECEIVED_MAX_IMAGE_PIXELS;
    return limits;
}

int openModelFile(const ReadLimits &limits, const std::string &path, std::uint64_t &size,
                  std::string &why, std::uint64_t sizeLimit)
{
    return limits.folder.empty() ? openOutsideFile(path, size, why, sizeLimit)
                                 : openOutsideFileWithin(limits.folder, path, size, why, sizeLimit);
}

bool readModelFile(const ReadLimits &limits, const std::string &path, std::string &out,
                   std::string &why)
{
    // The smaller bound governs both the open and the read, so limits can tighten
    // OUTSIDE_FILE_LIMIT but never raise it.
    const std::uint64_t most = std::min(OUTSIDE_FILE_LIMIT, limits.maxFileBytes);
    std::uint64_t size = 0;
    out.clear();
    const int fd = openModelFile(limits, path, size, why, most);
    return fd >= 0 && readOutsideDescriptor(fd, size, out, why, most);
}

bool liesOutside(const ReadLimits &limits, const std::string &path)
{
    if (limits.folder.empty())
        return false;
    std::uint64_t size = 0;
    std::string why;
    const int fd = openOutsideFileWithin(limits.folder, path, size, why);
    if (fd >= 0)
        ::close(fd);
    // errno counts only when the open failed; failures other than EXDEV, such as a missing file,
    // give false.
    return fd < 0 && errno == EXDEV;
}
