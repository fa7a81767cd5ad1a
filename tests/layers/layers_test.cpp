// The code's folders include one way, from the window down to the common helpers, no two source
// pairs (a.h with a.cpp) include each other, directly or around a circle, and neither the game
// nor the network session includes GL or GLUT.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Higher includes lower, and equals only within its own folder.
const std::map<std::string, int> kRank = {
    {"app", 5}, {"net", 4}, {"game", 3}, {"render", 2}, {"mesh", 2}, {"model", 1}, {"physics", 1}, {"common", 0},
};

struct Include {
    std::string from, to; ///< source pairs: folder/name without extension
};

std::string folderOf(const std::string &unit)
{
    return unit.substr(0, unit.find('/'));
}

std::vector<Include> productIncludes()
{
    const fs::path root = FORTRESS_SOURCE_DIR;
    const std::regex include("^\\s*#\\s*include\\s*\"([a-z]+/[^\"]+)\\.(h|cpp)\"");
    std::vector<Include> found;
    for (const auto &folder : kRank)
        for (const auto &entry : fs::recursive_directory_iterator(root / folder.first)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::string unit = fs::relative(entry.path(), root).replace_extension().string();
            std::ifstream in(entry.path());
            std::smatch match;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, match, include) && match[1].str() != unit)
                    found.push_back({unit, match[1].str()});
        }
    return found;
}

// A circle through the pairs, as "a -> b -> a", or empty when there is none.
std::string findCircle(const std::vector<Include> &includes)
{
    std::map<std::string, std::set<std::string>> edges;
    for (const Include &i : includes)
        edges[i.from].insert(i.to);
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string circle;
    std::function<bool(const std::string &)> visit = [&](const std::string &unit) {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string &next : edges[unit]) {
            if (state[next] == 1) {
                auto from = std::find(path.begin(), path.end(), next);
                for (auto it = from; it != path.end(); ++it)
                    circle += *it + " -> ";
                circle += next;
                return true;
            }
            if (state[next] == 0 && visit(next))
                return true;
        }
        path.pop_back();
        state[unit] = 2;
        return false;
    };
    for (const auto &edge : edges)
        if (state[edge.first] == 0 && visit(edge.first))
            break;
    return circle;
}

// The first way a source of the folder reaches GL or GLUT, through the project's own headers, as
// "game/a.cpp -> render/b.h -> <GL/gl.h>"; empty when none does.
std::string pathToTheWindow(const std::string &folder)
{
    const fs::path root = FORTRESS_SOURCE_DIR;
    const std::regex project("^\\s*#\\s*include\\s*\"([a-z]+/[^\"]+)\"");
    const std::regex window("^\\s*#\\s*include\\s*<((GL|GLUT)/[^>]+)>");
    std::set<std::string> seen;
    std::function<std::string(const std::string &, const std::string &)> visit =
        [&](const std::string &file, const std::string &path) -> std::string {
        if (!seen.insert(file).second)
            return "";
        std::ifstream in(root / file);
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, match, window))
                return path + " -> <" + match[1].str() + ">";
            if (std::regex_search(line, match, project) && fs::exists(root / match[1].str())) {
                const std::string found = visit(match[1].str(), path + " -> " + match[1].str());
                if (!found.empty())
                    return found;
            }
        }
        return "";
    };
    for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string file = fs::relative(entry.path(), root).string();
        const std::string found = visit(file, file);
        if (!found.empty())
            return found;
    }
    return "";
}

} // namespace

TEST(Layers, FoldersIncludeOnlyFoldersBelowThem)
{
    const std::vector<Include> includes = productIncludes();
    ASSERT_GT(includes.size(), 100u); // the tree was found
    for (const Include &i : includes) {
        const std::string from = folderOf(i.from), to = folderOf(i.to);
        ASSERT_TRUE(kRank.count(to)) << i.from << " includes " << i.to;
        if (from != to) {
            EXPECT_GT(kRank.at(from), kRank.at(to)) << i.from << " includes " << i.to;
        }
    }
}

TEST(Layers, NoSourcePairsIncludeEachOtherAroundACircle)
{
    EXPECT_EQ(findCircle(productIncludes()), "");
    // The search itself finds one.
    EXPECT_EQ(findCircle({{"game/a", "game/b"}, {"game/b", "game/c"}, {"game/c", "game/a"}}),
              "game/a -> game/b -> game/c -> game/a");
}

TEST(Layers, TheGameAndTheNetworkReachNoGlNorGlut)
{
    // Its tick builds and runs with no window: no GL or GLUT header, not even through another
    // folder's.
    EXPECT_EQ(pathToTheWindow("game"), "");
    // Nor does the network session, which runs with the game's tick alone.
    EXPECT_EQ(pathToTheWindow("net"), "");
    // The search finds the window's own.
    EXPECT_NE(pathToTheWindow("app"), "");
}
