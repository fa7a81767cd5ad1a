// The game's command line: models to put on the battlefield, look settings, the classic frame,
// recording and replaying, --help, and GLUT's own options, which are handed on to glutInit untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/setup.h"

// Exit status for a command line or a recording the game cannot follow.
const int BAD_START_STATUS = 2;

struct CommandLine {
    std::vector<ModelPlacement> models; ///< each --model with its options
    bool help = false;
    bool showSettings = false; ///< --settings: print the settings in force and exit
    bool showScores = false;   ///< --scores: print the best games and exit
    bool mute = false; ///< --mute: start with the sound off
    float sensitivity = 0.8f; ///< --sensitivity: degrees of turn per pixel of mouse motion
    bool sensitivityGiven = false;
    bool invertY = false;     ///< --invert-y: moving the mouse up looks down
    bool classic = false;     ///< --classic: the classic frame, without the player overlay
    std::string recordPath;   ///< --record: where the game is written as it is played
    std::string replayPath;   ///< --replay: the recorded game to play again
    bool headless = false;    ///< --headless: the replay or the game played together runs with no window
    // A game played together: --host [[ADDRESS:]PORT] opens one, --join HOST[:PORT] joins one.
    bool host = false;
    bool join = false;
    std::string address;      ///< the host's interface (--host; empty: every one) or name (--join)
    std::uint16_t port = 0;   ///< 0 for the default port
    std::string name;         ///< --name: the name the other players see
    bool nameGiven = false;
    std::string botPath;      ///< --bot: a recording whose ticks play for this player
    int players = 0;          ///< --players: the host begins once this many are in; 0 not given
    std::vector<std::string> glutArguments; ///< the program name first, then GLUT's options

    // -geometry was given: its size replaces the game's own 1024 x 768.
    bool hasGlutGeometry() const;
};

// Reads argv; false with a one-line reason in error when an argument is not understood.
bool parseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error);
// Usage and controls, as --help prints them.
extern const char *const GAME_USAGE;
