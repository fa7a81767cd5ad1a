// The ten best games played in the window, kept in $XDG_STATE_HOME/fortress/scores: points,
// waves, minutes played, the date, the player's name and the models on the battlefield. The
// file is rewritten whole (app/settings.h's writeFileWhole), so a game killed while writing it
// leaves the old table or the new one, never half of either.
#pragma once

#include <string>
#include <vector>

struct BestGame {
    int points = 0;
    int waves = 0;          ///< waves that came
    double minutes = 0;     ///< minutes of play, paused time left out
    std::string date;       ///< "2026-12-16 07:30", local time at the game's end
    std::string name;       ///< the player's name from the settings; may be empty
    std::string models;     ///< the models' file names, ", " between them; empty for none
};

const int BEST_GAMES_KEPT = 10;
const unsigned SCORES_FILE_LIMIT = 64 * 1024; ///< bytes; a larger scores file is refused

// $XDG_STATE_HOME/fortress/scores, or ~/.local/state/...; empty when neither names an absolute
// folder.
std::string scoresPath();
// The table as the file keeps it: a first line naming the format, then a game a line, fields
// separated by tabs.
std::string formatScores(const std::vector<BestGame> &games);
// Reads the file's text; false with why set (the line and what is wrong) when it is not such a
// table. At most BEST_GAMES_KEPT games, best first.
bool parseScores(const std::string &text, std::vector<BestGame> &games, std::string &why);
// Puts the game in its place (more points first; of equal points the earlier stays first) and
// keeps the best BEST_GAMES_KEPT. False when it did not make the table.
bool insertBestGame(std::vector<BestGame> &games, const BestGame &game);

// The table in the file at path: a missing file is an empty table. A file that cannot be read or
// is damaged gives an empty table, false and why.
bool loadScores(const std::string &path, std::vector<BestGame> &games, std::string &why);
// Adds the game to the file's table and rewrites it whole. A damaged table is moved aside to
// path + ".damaged" first (kept for the player, with a line on standard error) and a new table
// begun. False with why when the file could not be written.
bool recordBestGame(const std::string &path, const BestGame &game, std::string &why);
// The table as fortress --scores prints it.
std::string describeScores(const std::vector<BestGame> &games);
