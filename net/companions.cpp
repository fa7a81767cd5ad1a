// Only the statements that name other files are read: mtllib in an OBJ, the texture statements
// of its material libraries, and the uri of a .gltf's buffers and images.
#include "net/companions.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "common/outside_file.h"
#include "net/coop.h"
#include "net/message.h"

namespace {

// Lists the other files a model needs, by name relative to the model's folder, each once and in
// the order found. companionNames picks the reading by the model's extension: an OBJ is split into
// statements twice over, first for its material libraries and then for the textures those name,
// while a .gltf is parsed as JSON. Each name found goes through one check that the file can be
// opened; one that fails is left out without a message.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string extensionOf(const std::string &path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "v1.2/ship" has no extension, while
    // "v1.2/Ship.OBJ" gives "obj".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lower(path.substr(dot + 1));
}

// The words of each line whose first word is one the filter takes.
template <typename Take>
void eachStatement(const std::string &text, Take take)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> list;
        for (std::string word; words >> word;)
            list.push_back(word);
        // Only the keyword is lowered; the words keep their spelling, as file names may depend on
        // case. Splitting at white space also drops the '\r' of a CRLF line.
        if (!list.empty())
            take(lower(list[0]), list);
    }
}

bool isTextureStatement(const std::string &keyword)
{
    // Expects the keyword already lowered, as eachStatement gives it: "map_Kd" arrives as "map_kd"
    // and matches by its prefix.
    return keyword.rfind("map_", 0) == 0 || keyword == "bump" || keyword == "disp" ||
           keyword == "decal" || keyword == "refl" || keyword == "norm";
}

} // namespace

std::vector<std::string> companionNames(const std::string &modelPath)
{
    const std::size_t slash = modelPath.find_last_of('/');
    // "models/ship.obj" gives "models" and a bare name gives "."; "/ship.obj" gives an empty
    // folder, which still works because a "/" is put before each name.
    const std::string folder = slash == std::string::npos ? "." : modelPath.substr(0, slash);
    std::vector<std::string> names;
    // True only for a name newly added, so a library named twice is read once. The cheap checks
    // come before the file is opened.
    auto add = [&](const std::string &name) {
        if (!isCompanionName(name) || names.size() >= COOP_MAX_COMPANIONS ||
            std::find(names.begin(), names.end(), name) != names.end())
            return false;
        std::uint64_t size = 0;
        std::string why;
        const int fd = openOutsideFile(folder + "/" + name, size, why);
        if (fd < 0)
            return false;
        ::close(fd);
        names.push_back(name);
        return true;
    };
    std::string text, why;
    // A model too large to send is never sent, nor are its companions.
    if (!readOutsideFile(modelPath, text, why, COOP_MAX_MODEL_BYTES))
        return names;
    const std::string extension = extensionOf(modelPath);
    if (extension == "obj") {
        std::vector<std::string> libraries;
        eachStatement(text, [&](const std::string &keyword, const std::vector<std::string> &words) {
            if (keyword == "mtllib")
                for (std::size_t i = 1; i < words.size(); ++i)
                    if (add(words[i]))
                        libraries.push_back(words[i]);
        });
        // Read only after the whole OBJ, so every library is listed ahead of the textures and has
        // first claim on the COOP_MAX_COMPANIONS places.
        for (const std::string &library : libraries) {
            std::string material;
            if (!readOutsideFile(folder + "/" + library, material, why, COOP_MAX_MODEL_BYTES))
                continue;
            eachStatement(material,
                          [&](const std::string &keyword, const std::vector<std::string> &words) {
                              // Options come first; the file is the last word.
                              if (isTextureStatement(keyword) && words.size() > 1)
                                  add(words.back());
                          });
        }
    } else if (extension == "gltf") {
        // With exceptions off, malformed text gives a discarded value, which is not an object and
        // so ends the search with an empty list.
        const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
        if (!document.is_object())
            return names;
        for (const char *list : {"buffers", "images"}) {
            const auto found = document.find(list);
            if (found == document.end() || !found->is_array())
                continue;
            for (const nlohmann::json &item : *found)
                if (item.is_object() && item.contains("uri") && item["uri"].is_string())
                    add(item["uri"].get<std::string>()); // a data: URI is no file name
        }
    }
    return names;
}
