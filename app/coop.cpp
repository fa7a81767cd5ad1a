#include "app/coop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/hud.h"
#include "app/input.h"
#include "app/models.h"
#include "game/events.h"
#include "game/recording.h"
#include "game/state.h"
#include "game/world.h"
#include "net/coop.h"
#include "physics/scene.h"

namespace {

std::unique_ptr<CoopSession> gCoop;
bool gHosting = false;
int gPlayersWanted = 0;      // --players: the host begins once this many are in; 0 waits for Enter
bool gBegun = false;         // the lobby is over
bool gWorldBegun = false;    // the game's world is made
bool gLeft = false;          // leaveCoop ran
std::uint64_t gSubmitted = 0; // this player's inputs handed to the session
std::uint64_t gRan = 0;       // ticks run

// --bot: this player's ticks from a recording instead of the window's input.
bool gBotPlays = false;
Recording gBot;
RecordedTicks::const_iterator gNextBotTick = gBot.ticks.end();

// Where a joiner keeps the models a host sends: $XDG_CACHE_HOME/fortress/models, or
// ~/.cache/fortress/models; empty when neither variable says where that is.
std::string receivedModelsFolder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/fortress/models";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/fortress/models";
    return std::string();
}

TickInput nextLocalInput()
{
    if (!gBotPlays)
        return takeTickInput();
    if (gNextBotTick == gBot.ticks.end())
        return TickInput();
    TickInput input = *gNextBotTick;
    ++gNextBotTick;
    return input;
}

bool botFinished()
{
    return gBotPlays && gNextBotTick == gBot.ticks.end() && gRan >= gBot.ticks.size();
}

// The last line the session said, shown on screen for NOTICE_SECONDS from when it came.
const double NOTICE_SECONDS = 5;
std::string gNotice;
std::chrono::steady_clock::time_point gNoticeSince;

bool noticeShowing()
{
    return !gNotice.empty() && std::chrono::steady_clock::now() - gNoticeSince <
                                   std::chrono::duration<double>(NOTICE_SECONDS);
}

std::string waitingLine()
{
    const std::size_t players = gCoop->players().size();
    // Enter begins the game once a second player is in, and the line says so.
    if (gHosting)
        return "waiting: " + std::to_string(players) + " of " + std::to_string(MAX_PLAYERS) +
               (players < 2 ? " players, a second player is needed to start"
                            : " players, press Enter to start");
    const std::string progress = gCoop->progressLine();
    if (!progress.empty())
        return progress;
    return "waiting: " + std::to_string(players) + " of " + std::to_string(MAX_PLAYERS) +
           " players, the host starts the game";
}

} // namespace

bool startCoop(const CommandLine &commandLine, const std::string &name, const GameSetup &setup,
               std::string &error)
{
    gHosting = commandLine.host;
    gPlayersWanted = commandLine.players;
    if (gHosting && commandLine.headless && gPlayersWanted == 0)
        gPlayersWanted = 2; // nobody presses Enter on a host with no window
    if (!commandLine.botPath.empty()) {
        if (!readRecording(commandLine.botPath, gBot, error))
            return false;
        if (!gBot.header.players.empty()) {
            error = "--bot takes a recording of a game played alone; '" + commandLine.botPath +
                    "' was played together";
            return false;
        }
        gNextBotTick = gBot.ticks.begin();
        gBotPlays = true;
    }
    PlayerSetup me;
    me.name = name;
    me.sensitivity = setup.sensitivity;
    me.invertY = setup.invertY;
    const std::uint16_t port = commandLine.port ? commandLine.port : COOP_DEFAULT_PORT;
    if (gHosting) {
        GameSetup hosted = setup;
        for (ModelPlacement &model : hosted.models)
            if (!hashFile(model.path, model.contentHash, error))
                return false;
        hosted.players = {me};
        gCoop = CoopSession::host(commandLine.address, port, hosted, error);
    } else {
        const std::string folder = receivedModelsFolder();
        if (folder.empty()) {
            error = "no folder for the host's models: neither XDG_CACHE_HOME nor HOME is set";
            return false;
        }
        gCoop = CoopSession::join(commandLine.address, port, me, folder, error);
    }
    printCoopLines();
    return gCoop != nullptr;
}

bool isCoop()
{
    return gCoop != nullptr;
}

// The screen's line of the game played together: the lobby's, a wait for a player's input,
// or the session's last line for a moment.
void showCoopLine()
{
    std::string line = gBegun ? gCoop->waitLine() : std::string();
    if (line.empty() && noticeShowing())
        line = gNotice;
    int status = 0;
    if (line.empty() && !gBegun && !gCoop->ended(status))
        line = waitingLine();
    setHudWaitingLine(line);
}

bool coopLobby(GameSetup &setup)
{
    if (gBegun)
        return true;
    gCoop->service(0);
    printCoopLines();
    if (gHosting && gPlayersWanted > 0 && int(gCoop->players().size()) >= gPlayersWanted)
        gCoop->start();
    if (!gCoop->started()) {
        showCoopLine();
        return false;
    }
    gBegun = true;
    setup = gCoop->setup();
    return true;
}

void beginCoopGame()
{
    if (gCoop && gHosting && !gBegun)
        gCoop->start();
}

bool nextCoopTick(std::vector<TickInput> &inputs)
{
    int status = 0;
    if (gCoop->ended(status)) {
        printCoopLines(); // how it ended, on screen too
        showCoopLine();
        return false;
    }
    // One input of this player's for each tick run: never more than one tick ahead of the game.
    if (gSubmitted == gRan) {
        gCoop->submitLocalInput(nextLocalInput());
        ++gSubmitted;
    }
    gCoop->service(0);
    std::vector<int> leaving;
    const bool ready = gCoop->nextTick(inputs, leaving);
    printCoopLines();
    showCoopLine();
    if (!ready)
        return false;
    markLeaving(inputs, leaving);
    ++gRan;
    return true;
}

void coopTickRan()
{
    gCoop->tickRan(gTickCount, gameStateHash());
    if (gHosting && botFinished())
        gCoop->endGame();
}

bool coopEnded(int &status)
{
    return gCoop && gCoop->ended(status);
}

bool coopNoticeShowing()
{
    return gCoop && noticeShowing();
}

void printCoopLines()
{
    if (!gCoop)
        return;
    for (const std::string &line : gCoop->takeLines()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        const std::string prefix = "fortress: ";
        gNotice = line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
        gNoticeSince = std::chrono::steady_clock::now();
    }
    std::fflush(stderr);
}

bool endCoopForAll()
{
    if (!gCoop || !gHosting || !gWorldBegun)
        return false;
    gCoop->endGame();
    return true;
}

void leaveCoop()
{
    if (!gCoop || gLeft)
        return;
    gLeft = true;
    int status = 0;
    if (!gCoop->ended(status)) {
        if (gHosting && gBegun) {
            // The host's Esc ends the game for all after the ticks it ran, so that every machine
            // tells the same end; the joiners have two seconds to hear it.
            gCoop->endGame();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!gCoop->ended(status) && std::chrono::steady_clock::now() < until)
                gCoop->service(10);
        } else {
            gCoop->leave();
        }
    }
    printCoopLines();
}

std::vector<std::string> coopPlayerNames()
{
    std::vector<std::string> names;
    if (gCoop && gBegun)
        for (const PlayerSetup &player : gCoop->setup().players)
            names.push_back(player.name);
    return names;
}

void serviceCoop(int timeoutMs)
{
    gCoop->service(timeoutMs);
}

const GameSetup &coopSetup()
{
    return gCoop->setup();
}

bool coopWorldBegun(ModelBodyMaker makeBodies)
{
    if (gWorldBegun)
        return true;
    GameSetup setup;
    if (!coopLobby(setup))
        return false;
    // A big model takes seconds to load: the others keep hearing this machine meanwhile.
    std::string error;
    gCoop->serviceDuring([&] { error = resetGame(setup, makeBodies); });
    printCoopLines();
    gLocalPlayer = gCoop->localPlayer();
    if (!error.empty()) {
        std::fprintf(stderr, "fortress: %s\n", error.c_str());
        leaveCoop();
        std::exit(BAD_START_STATUS);
    }
    setHudPlayerNames(coopPlayerNames());
    std::fprintf(stderr, "fortress: playing together: %d players, input delay %d ticks\n",
                 int(setup.players.size()), gCoop->inputDelay());
    gWorldBegun = true;
    return true;
}
