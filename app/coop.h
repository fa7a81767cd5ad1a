// A game played together, as this program runs it: hosting or joining before any window, the
// lobby until the game begins, every tick from all the players' input through the network
// session (net/coop.h), and how it ends for this player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "game/tick.h"
#include "game/world.h"

// Hosts (setup's models checked and hashed first) or joins the game the command line names, as
// the player called name. False with one line in error when that cannot be done: no host there,
// another version, a full game, a game already begun, a port taken.
bool startCoop(const CommandLine &commandLine, const std::string &name, const GameSetup &setup,
               std::string &error);
// This run is a game played together.
bool isCoop();

// Until the game begins: the network serviced, the players counted, the overlay's waiting line
// kept up to date. True once the game has begun; then setup is the game's (every player, the
// models as files on this machine) and gLocalPlayer this machine's player after resetGame.
bool coopLobby(GameSetup &setup);
// Enter in the lobby: the host begins the game with the players in.
void beginCoopGame();
// The lobby (coopLobby) until the game begins, then the game's world made once with
// makeBodies and this machine's player set; true from then on. A world that cannot be made ends
// the program with one line.
bool coopWorldBegun(ModelBodyMaker makeBodies);
// The game's setup once it has begun: every player, the models as files on this machine.
const GameSetup &coopSetup();
// Sends and receives, waiting at most timeoutMs for traffic.
void serviceCoop(int timeoutMs);

// The next tick's input, one per player. False while a player's input is still on its way, and
// once the game has ended for this machine (coopEnded says so). Each call when the previous tick
// ran hands this player's input for a later tick to the session: local, from takeTickInput or
// the bot.
bool nextCoopTick(std::vector<TickInput> &inputs);
// After the tick ran: its state hash to the session.
void coopTickRan();
// The game is over here: the host ended it or left, it went out of step, or (before it began)
// this player could not join; status is the exit status.
bool coopEnded(int &status);
// Lines the session has for standard error, printed, and the last of them shown on screen for a
// moment.
void printCoopLines();
// A line of the session's is on screen now (the host ended the game, a join failed, ...).
bool coopNoticeShowing();
// The host's way to end the game for all: after the ticks whose input has gone out, which every
// machine, this one too, runs first (coopEnded then says so). False, nothing done, on a joiner,
// before the game begins and in a run not played together: that player just leaves.
bool endCoopForAll();
// This player leaves: the others are told. Runs once; the program's exit calls it.
void leaveCoop();
// The players' names in player order, for the overlay.
std::vector<std::string> coopPlayerNames();
