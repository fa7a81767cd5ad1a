// Where this run's ticks come from: the player (and, with --record, also written to a file), or
// a recording played again in the window or with no window at all. Everything a recording names
// is checked before any window opens.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "game/recording.h"
#include "game/tick.h"
#include "game/world.h"


// Before any window: reads the recording to replay (its models and look settings replace the
// command line's) and finds its models, checks every model (a line on standard error for one
// shown smaller than asked for), chooses the waves' seed and opens the file to record into (its
// header written). setup receives what the game begins from (resetGame).
// False with one line in error when the game cannot start so.
bool startSession(CommandLine &commandLine, GameSetup &setup, std::string &error);
// The next tick's input, one per player: the player's (every player's in a game played
// together), or the recording's next tick. False when none is there: a replay has no tick left,
// a game played together has ended here or waits for a player's input (sessionOver tells which).
bool nextSessionTicks(std::vector<TickInput> &inputs);
// The player whose view a replay shows: the one who recorded it (0 for a game played alone or
// a run that replays nothing). Set gLocalPlayer to it after resetGame.
int replayedPlayer();
// After each tick: a game played together compares its state with the other machines'.
void sessionTickRan();
// No tick will come any more: a replay played its last, or a game played together ended for
// this machine; status is the exit status it ends with.
bool sessionOver(int &status);
// The recording (--record) of a game played together, begun once the game's setup is known;
// false with one line in error when the file cannot be made.
bool recordGame(const GameSetup &setup, std::string &error);
// Closes the recording complete and prints how the game ended when this run records or replays.
// Runs once; the program's exit calls it.
void endSession();
// Esc: the game ends here.
[[noreturn]] void quitGame();
// Esc or a signal asking to stop: quitGame, except on the host of a game played together, whose
// game then ends for every machine after the ticks already played; it runs on to there, and
// sessionOver says when.
void askToQuit();
// The game ends here with this exit status (a replay played out, a game played together over).
[[noreturn]] void endGame(int status);
// Whether the game's world is there to play: at once for a game played alone or replayed; a
// game played together once its lobby ends, its world made with makeBodies and its recording
// begun. A world or a recording that cannot be made ends the program with one line.
bool sessionWorldBegun(ModelBodyMaker makeBodies);
// --headless --host/--join --bot: the whole game played together with no window, until it ends
// or stopAsked says a signal asked it to; the exit status.
int runHeadlessCoop(bool (*stopAsked)());
// --headless --replay: the game begun from setup and every tick with no window, as fast as they
// run; the exit status.
int runHeadlessReplay(const GameSetup &setup);
