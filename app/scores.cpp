/*
 * Keeps a table of the best games in a text file: a heading line, then one line of six
 * tab-separated fields per game, highest points first. Recording a game loads and parses the
 * table, inserts the game by its points, then formats and writes the whole table again. The reader
 * is strict and gives the number of the line it refuses, while the writer blanks and shortens
 * texts so that they pass those checks. Nothing is kept between calls: the caller holds the list.
 */
#include "app/scores.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "app/settings.h"
#include "common/outside_file.h"

namespace {

const char kFormatLine[] = "fortress best games 1";
const std::size_t kFieldLimit = 200; // characters of a date, name or model list
const int kPointsLimit = 1000000000; // beyond any game's reach; keeps sums and prints sane

// Empty fields count, so "a", two tabs and "b" give three fields, and a game with no models still
// has its six.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool parseInt(const std::string &text, int &value)
{
    // Eleven characters hold the longest value accepted, -1000000000.
    if (text.empty() || text.size() > 11)
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // refuse a good number.
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || number < -kPointsLimit || number > kPointsLimit)
        return false;
    value = int(number);
    return true;
}

bool parseMinutes(const std::string &text, double &minutes)
{
    if (text.empty() || text.size() > 20)
        return false;
    char *end = nullptr;
    errno = 0;
    minutes = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf": the first fails both comparisons, the second the upper
    // one.
    return *end == '\0' && errno != ERANGE && minutes >= 0 && minutes <= 1e7;
}

// Text a field may hold: printable, no tab (the separator), not too long.
bool isFieldText(const std::string &text)
{
    if (text.size() > kFieldLimit)
        return false;
    // Without the cast, bytes above 127 would be negative where char is signed, and accented
    // letters would pass for control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == 127)
            return false;
    return true;
}

// Makes any text one that isFieldText accepts: a tab or newline inside a name would otherwise
// split the line when read back.
std::string fieldText(const std::string &text)
{
    std::string out;
    for (char c : text.substr(0, kFieldLimit))
        out += (static_cast<unsigned char>(c) < ' ' || c == 127) ? ' ' : c;
    return out;
}

} // namespace

// A relative XDG_STATE_HOME is passed over for HOME; with no absolute path in either, the result
// is empty.
std::string scoresPath()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    std::string folder;
    if (state && state[0] == '/') {
        folder = state;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.local/state";
    }
    return folder + "/fortress/scores";
}

std::string formatScores(const std::vector<BestGame> &games)
{
    std::string text = std::string(kFormatLine) + "\n";
    for (const BestGame &g : games) {
        char minutes[32];
        std::snprintf(minutes, sizeof minutes, "%.2f", g.minutes);
        text += std::to_string(g.points) + "\t" + std::to_string(g.waves) + "\t" + minutes + "\t" +
                fieldText(g.date) + "\t" + fieldText(g.name) + "\t" + fieldText(g.models) + "\n";
    }
    return text;
}

// On a refusal games may still hold the lines before the bad one, so the caller must not use it.
bool parseScores(const std::string &text, std::vector<BestGame> &games, std::string &why)
{
    games.clear();
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos || text.compare(0, firstEnd, kFormatLine) != 0) {
        why = "line 1 is not '" + std::string(kFormatLine) + "'";
        return false;
    }
    // This also ensures that each search for a line's end below finds one.
    if (text.back() != '\n') {
        why = "the last line is cut short";
        return false;
    }
    int lineNumber = 1;
    for (std::size_t start = firstEnd + 1; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        if (int(games.size()) == BEST_GAMES_KEPT) {
            why = at + "more than " + std::to_string(BEST_GAMES_KEPT) + " games";
            return false;
        }
        const std::vector<std::string> f = splitTabs(line);
        BestGame g;
        if (f.size() != 6) {
            why = at + "not six fields separated by tabs";
            return false;
        }
        if (!parseInt(f[0], g.points) || !parseInt(f[1], g.waves) || g.waves < 0 ||
            !parseMinutes(f[2], g.minutes)) {
            why = at + "points, waves or minutes are not numbers a game gives";
            return false;
        }
        if (!isFieldText(f[3]) || !isFieldText(f[4]) || !isFieldText(f[5])) {
            why = at + "a field holds control characters or is too long";
            return false;
        }
        g.date = f[3];
        g.name = f[4];
        g.models = f[5];
        // Equal points may follow each other, as insertBestGame leaves them.
        if (!games.empty() && g.points > games.back().points) {
            why = at + "the games are not in order, best first";
            return false;
        }
        games.push_back(g);
    }
    return true;
}

// A tie goes after the games already there: 40 into 50, 40, 30 lands third. In a full table a game
// that only equals the last one is therefore refused.
bool insertBestGame(std::vector<BestGame> &games, const BestGame &game)
{
    std::size_t at = 0;
    while (at < games.size() && games[at].points >= game.points)
        ++at;
    if (at >= std::size_t(BEST_GAMES_KEPT))
        return false;
    games.insert(games.begin() + std::ptrdiff_t(at), game);
    if (games.size() > std::size_t(BEST_GAMES_KEPT))
        games.resize(BEST_GAMES_KEPT);
    return true;
}

bool loadScores(const std::string &path, std::vector<BestGame> &games, std::string &why)
{
    games.clear();
    std::string text;
    // A missing file is an empty table, not a failure; this relies on errno as readOutsideFile
    // left it.
    if (!readOutsideFile(path, text, why, SCORES_FILE_LIMIT))
        return errno == ENOENT ? (why.clear(), true) : false;
    return parseScores(text, games, why);
}

// True also when the game earns no place; the file is then not written.
bool recordBestGame(const std::string &path, const BestGame &game, std::string &why)
{
    std::vector<BestGame> games;
    if (!loadScores(path, games, why)) {
        // Kept for the player to look at, never written over.
        const std::string aside = path + ".damaged";
        // rename replaces an earlier file of that name, so only the latest table set aside
        // remains.
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            why = "'" + path + "' (" + why + ") cannot be moved aside: " + std::strerror(errno);
            return false;
        }
        std::fprintf(stderr, "fortress: best games '%s' cannot be read (%s): kept as '%s', a new "
                             "table begins\n", path.c_str(), why.c_str(), aside.c_str());
        // Drops the games parsed before the line that was refused.
        games.clear();
    }
    if (!insertBestGame(games, game))
        return true;
    return writeFileWhole(path, formatScores(games), why);
}

std::string describeScores(const std::vector<BestGame> &games)
{
    if (games.empty())
        return "no games yet\n";
    std::string text;
    char line[512];
    // The widths match those of the rows below; the empty first column stands over the rank.
    std::snprintf(line, sizeof line, "%2s %7s %5s %8s  %-16s  %-12s  %s\n", "", "points", "waves",
                  "minutes", "date", "name", "models");
    text += line;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const BestGame &g = games[i];
        std::snprintf(line, sizeof line, "%2zu %7d %5d %8.1f  %-16s  %-12s  %s\n", i + 1, g.points,
                      g.waves, g.minutes, g.date.c_str(), g.name.c_str(), g.models.c_str());
        text += line;
    }
    return text;
}
