// The files a glTF names: found the way tinygltf finds them (the model's folder, then the working
// one), told apart by the file itself (device and inode, so two names of one file count once),
// and read through callbacks that keep to the reading's folder and byte budget.
#include "model/gltf_files.h"

#include <cerrno>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outside_file.h"

namespace gltfreading {

namespace {

using Json = nlohmann::json;

int openNamed(const FileAccess &access, const std::string &path, std::uint64_t &size,
              std::string &why)
{
    return access.folder.empty() ? openOutsideFile(path, size, why)
                                 : openOutsideFileWithin(access.folder, path, size, why);
}

bool fileExists(const std::string &path, void *user)
{
    std::uint64_t size = 0;
    std::string why;
    const int fd = openNamed(*static_cast<FileAccess *>(user), path, size, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Paths are taken as written: no '~' or variable expansion.
std::string expandPath(const std::string &path, void *)
{
    return path;
}

bool readWholeFile(std::vector<unsigned char> *out, std::string *err, const std::string &path,
                   void *user)
{
    FileAccess &access = *static_cast<FileAccess *>(user);
    std::uint64_t size = 0;
    std::string why;
    const int fd = openNamed(access, path, size, why);
    if (fd >= 0 && size > access.bytesLeft) {
        ::close(fd);
        why = "the model's files hold more than " + std::to_string(access.limit) + " bytes";
    } else if (fd >= 0) {
        out->resize(size_t(size));
        size_t at = 0;
        while (at < out->size()) {
            const ssize_t got = ::read(fd, out->data() + at, out->size() - at);
            if (got > 0)
                at += size_t(got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        ::close(fd);
        if (at == out->size()) {
            access.bytesLeft -= size;
            return true;
        }
        out->clear();
        why = "it could not be read whole";
    }
    if (err)
        *err += "cannot read '" + path + "': " + why + "\n";
    return false;
}

bool writeNothing(std::string *err, const std::string &, const std::vector<unsigned char> &,
                  void *)
{
    if (err)
        *err += "the model library writes no files\n";
    return false;
}

// tinygltf's reading of a uri: '+' a blank, "%xx" the byte with that hexadecimal value.
std::string urlDecoded(const std::string &uri)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : 0;
    };
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            decoded += ' ';
        } else if (uri[i] == '%' && uri.size() > i + 2) {
            decoded += char(hex(uri[i + 1]) << 4 | hex(uri[i + 2]));
            i += 2;
        } else {
            decoded += uri[i];
        }
    }
    return decoded;
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One file, whatever the names it goes by.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator<(const FileId &o) const
    {
        return device != o.device ? device < o.device : inode < o.inode;
    }
};

struct Found {
    bool found = false;
    bool outside = false; // the name leads out of the reading's folder
    FileId id{};
    std::uint64_t size = 0;
};

// The file uri names, where tinygltf would find it: in the model's folder, else the working one
// (which a reading kept to a folder never reaches).
Found find(const FileAccess &access, const std::string &directory, const std::string &uri)
{
    Found found;
    const std::string name = urlDecoded(uri);
    const std::vector<std::string> folders =
        access.folder.empty() ? std::vector<std::string>{directory, "."}
                              : std::vector<std::string>{directory};
    for (const std::string &folder : folders) {
        std::uint64_t size = 0;
        std::string why;
        const int fd = openNamed(access, joinPath(folder, name), size, why);
        if (fd < 0) {
            found.outside = errno == EXDEV;
            continue;
        }
        struct stat info;
        const bool known = ::fstat(fd, &info) == 0;
        ::close(fd);
        if (!known)
            continue;
        found.found = true;
        found.outside = false;
        found.id = {info.st_dev, info.st_ino};
        found.size = size;
        return found;
    }
    return found;
}

const char kBufferStandIn[] = "data:application/octet-stream;base64,AA==";
const char kImageStandIn[] = "data:image/png;base64,AA==";

bool isIndex(const Json &value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

// The entry each entry of a list is to use instead of itself (-1: itself).
using Replacements = std::vector<long>;

// Points member of every object of list that names an entry to be replaced at its replacement,
// and drops member where the replacement is `dropped`.
const long kDropped = -2;

void redirect(Json &document, const char *listName, const char *member,
              const Replacements &replacements)
{
    const auto list = document.find(listName);
    if (list == document.end() || !list->is_array())
        return;
    for (Json &entry : *list) {
        if (!entry.is_object() || !entry.contains(member) || !isIndex(entry[member]))
            continue;
        const Json &index = entry[member];
        if (index.is_number_integer() && index.get<long long>() < 0)
            continue;
        const unsigned long long k = index.get<unsigned long long>();
        if (k >= replacements.size() || replacements[size_t(k)] == -1)
            continue;
        if (replacements[size_t(k)] == kDropped)
            entry.erase(member);
        else
            entry[member] = replacements[size_t(k)];
    }
}

} // namespace

tg::FsCallbacks fileCallbacks(FileAccess &access)
{
    return tg::FsCallbacks{fileExists, expandPath, readWholeFile, writeNothing, &access};
}

bool shareFiles(const char *json, size_t size, bool glb, const std::string &directory,
                bool tolerant, const FileAccess &access,
                const std::function<void(const std::string &)> &warn, std::string &shared)
{
    Json document = Json::parse(json, json + size, nullptr, false);
    if (!document.is_object())
        return false;
    bool changed = false;
    std::uint64_t bytes = 0;

    // Buffers: each file once; in a .glb, the binary chunk once, by the entry that takes most
    // of it. Views that named another entry of a file now name that one, whose bytes are the
    // same file's.
    Json none = Json::array();
    const auto listOf = [&document, &none](const char *name) -> Json & {
        const auto found = document.find(name);
        return found != document.end() && found->is_array() ? *found : none;
    };
    Json &buffers = listOf("buffers");
    Replacements bufferUse(buffers.size(), -1);
    std::map<FileId, long> firstBuffer;
    long binary = -1;
    double binaryLength = -1;
    for (size_t i = 0; i < bufferUse.size(); ++i) {
        const Json &buffer = buffers[i];
        if (!buffer.is_object())
            continue;
        const bool hasUri = buffer.contains("uri") && buffer["uri"].is_string();
        const double length = buffer.contains("byteLength") && buffer["byteLength"].is_number()
                                  ? buffer["byteLength"].get<double>()
                                  : -1;
        if (!hasUri) {
            if (glb && length > binaryLength) {
                binary = long(i);
                binaryLength = length;
            }
            continue;
        }
        const std::string uri = buffer["uri"].get<std::string>();
        if (tg::IsDataURI(uri))
            continue;
        const Found file = find(access, directory, uri);
        if (file.outside)
            refuse("buffer " + std::to_string(i) + " names '" + uri +
                   "', which lies outside the model's folder");
        // A length that is not the file's own is refused by tinygltf, which reads it once.
        if (!file.found || length != double(file.size))
            continue;
        const auto first = firstBuffer.emplace(file.id, long(i));
        if (first.second)
            bytes += file.size;
        else
            bufferUse[i] = first.first->second;
    }
    for (size_t i = 0; binary >= 0 && i < bufferUse.size(); ++i)
        if (long(i) != binary && buffers[i].is_object() &&
            !(buffers[i].contains("uri") && buffers[i]["uri"].is_string()))
            bufferUse[i] = binary;

    // Images: each file once; one outside the folder is dropped (tolerant) or refused.
    Json &images = listOf("images");
    Replacements imageUse(images.size(), -1);
    std::map<FileId, long> firstImage;
    for (size_t i = 0; i < imageUse.size(); ++i) {
        const Json &image = images[i];
        if (!image.is_object() || !image.contains("uri") || !image["uri"].is_string())
            continue;
        const std::string uri = image["uri"].get<std::string>();
        if (tg::IsDataURI(uri))
            continue;
        const Found file = find(access, directory, uri);
        if (file.outside && !tolerant)
            refuse("image " + std::to_string(i) + " names '" + uri +
                   "', which lies outside the model's folder");
        if (file.outside) {
            warn("image " + std::to_string(i) + " names '" + uri +
                 "', which lies outside the model's folder: it is left out");
            imageUse[i] = kDropped;
            continue;
        }
        if (!file.found)
            continue;
        const auto first = firstImage.emplace(file.id, long(i));
        if (first.second)
            bytes += file.size;
        else
            imageUse[i] = first.first->second;
    }
    if (bytes > access.bytesLeft)
        refuse("the model's files hold more than " + std::to_string(access.limit) + " bytes");

    for (size_t i = 0; i < bufferUse.size(); ++i)
        if (bufferUse[i] != -1) {
            buffers[i] = Json{{"byteLength", 1}, {"uri", kBufferStandIn}};
            changed = true;
        }
    for (size_t i = 0; i < imageUse.size(); ++i)
        if (imageUse[i] != -1) {
            images[i] = Json{{"uri", kImageStandIn}};
            changed = true;
        }
    if (!changed)
        return false;
    redirect(document, "bufferViews", "buffer", bufferUse);
    redirect(document, "textures", "source", imageUse);
    shared = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    return true;
}

} // namespace gltfreading
