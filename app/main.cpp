// Program entry: the command line, a recording to replay or to write, one window, its
// callbacks, the game's world with the models asked for, then GLUT's event loop; or, for a
// headless replay, the world and its ticks alone.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/controls.h"
#include "app/coop.h"
#include "app/frame.h"
#include "app/hud.h"
#include "app/models.h"
#include "app/player_extras.h"
#include "app/scores.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/sound.h"
#include "common/gl.h"
#include "game/world.h"

namespace {

const unsigned kStopCheckMs = 50; // how often the event loop looks for a request to stop

// Set by a signal asking the game to stop; the event loop ends the game as Esc does.
volatile std::sig_atomic_t gStopAsked = 0;

[[noreturn]] void refuseCommandLine(const std::string &why)
{
    std::fprintf(stderr, "fortress: %s\n", why.c_str());
    std::exit(BAD_START_STATUS);
}

extern "C" void askToStop(int) { gStopAsked = 1; }

// SIGTERM, SIGINT and SIGHUP end the game as Esc does: the recording closed with its end mark,
// the last line printed, status 0. The handler only sets a flag (nothing else is safe inside
// it); a second signal, should the game not get round to it, ends the program at once.
void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// What the end of a game in the window keeps: the settings the player changed while it ran
// (m, F11, the window's size) and, for a game played live, its place among the best games.
struct GameEndKeeping {
    std::string settingsPath, settingsText;
    bool settingsWritable = false;
    Settings atStart;
    bool live = false; ///< played, not replayed
    std::string name, models;
} gKeeping;

void keepAtGameEnd()
{
    GameEndKeeping &k = gKeeping;
    std::string why;
    if (k.live && gPlayTicks > 0) {
        BestGame game;
        game.points = gPoints;
        game.waves = gWavesCome;
        game.minutes = double(gPlayTicks) / (60.0 * 60.0);
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
        game.date = date;
        game.name = k.name;
        game.models = k.models;
        const std::string path = scoresPath();
        if (!path.empty() && !recordBestGame(path, game, why))
            std::fprintf(stderr, "fortress: best games not kept in '%s': %s\n", path.c_str(),
                         why.c_str());
    }
    if (!k.settingsWritable || k.settingsPath.empty())
        return;
    Settings now = k.atStart;
    std::vector<SettingId> changed;
    if (isSoundMuted() != k.atStart.mute) {
        now.mute = isSoundMuted();
        changed.push_back(SettingId::mute);
    }
    if (gFullScreen != k.atStart.fullScreen) {
        now.fullScreen = gFullScreen;
        changed.push_back(SettingId::fullScreen);
    }
    if (gWindowedWidth > 0 && gWindowedHeight > 0 &&
        (gWindowedWidth != gStartWidth || gWindowedHeight != gStartHeight)) {
        now.windowWidth = std::min(gWindowedWidth, WINDOW_SIDE_LIMIT);
        now.windowHeight = std::min(gWindowedHeight, WINDOW_SIDE_LIMIT);
        changed.push_back(SettingId::windowSize);
    }
    if (changed.empty())
        return;
    if (!writeFileWhole(k.settingsPath, updateSettingsText(k.settingsText, now, changed), why))
        std::fprintf(stderr, "fortress: settings not kept in '%s': %s\n", k.settingsPath.c_str(),
                     why.c_str());
}

// The models' file names, as the best games name them.
std::string modelNames(const std::vector<ModelPlacement> &models)
{
    std::string names;
    for (const ModelPlacement &model : models) {
        const std::size_t slash = model.path.rfind('/');
        names += (names.empty() ? "" : ", ") +
                 (slash == std::string::npos ? model.path : model.path.substr(slash + 1));
    }
    return names;
}

// The name the other players see: the settings' (or --name), else the login name.
std::string playerName(const Settings &settings)
{
    if (!settings.name.empty())
        return settings.name;
    const passwd *user = getpwuid(getuid());
    if (user && user->pw_name && user->pw_name[0])
        return user->pw_name;
    const char *login = std::getenv("USER");
    return login && login[0] ? login : "player";
}

void checkStopAsked(int)
{
    if (gStopAsked) {
        gStopAsked = 0; // a host ending the game for all plays on to its end
        askToQuit();
    }
    glutTimerFunc(kStopCheckMs, checkStopAsked, 0);
}

} // namespace

int main(int argc, char **argv)
{
    // Registered before anything else, so it runs before the static objects are destroyed.
    std::atexit(releasePhysics);

    // Everything the command line names is checked before any window opens.
    CommandLine commandLine;
    GameSetup setup;
    std::string error;
    if (!parseCommandLine(argc, argv, commandLine, error))
        refuseCommandLine(error);
    if (commandLine.help) {
        std::fputs(GAME_USAGE, stdout);
        std::exit(0);
    }
    // The settings file, then the command line over it.
    std::vector<std::string> warnings;
    gKeeping.settingsPath = settingsPath();
    Settings settings = loadSettings(gKeeping.settingsPath, warnings, gKeeping.settingsText,
                                     gKeeping.settingsWritable);
    for (const std::string &warning : warnings)
        std::fprintf(stderr, "fortress: %s\n", warning.c_str());
    applyCommandLine(commandLine, settings);
    if (commandLine.showSettings) {
        std::fputs(describeSettings(settings, gKeeping.settingsPath).c_str(), stdout);
        std::exit(0);
    }
    std::vector<BestGame> bestGames;
    const std::string bestPath = scoresPath();
    if (!bestPath.empty() && !loadScores(bestPath, bestGames, error)) {
        std::fprintf(stderr, "fortress: best games '%s' cannot be read: %s\n", bestPath.c_str(),
                     error.c_str());
        error.clear();
    }
    if (commandLine.showScores) {
        std::fputs(describeScores(bestGames).c_str(), stdout);
        std::exit(0);
    }
    // A replay keeps the look its recording was played with, whatever the file says.
    if (commandLine.replayPath.empty()) {
        commandLine.sensitivity = settings.sensitivity;
        commandLine.invertY = settings.invertY;
    }
    commandLine.mute = settings.mute;
    commandLine.classic = settings.classic;
    setKeyBindings(settings);
    const bool together = commandLine.host || commandLine.join;
    if (!startSession(commandLine, setup, error))
        refuseCommandLine(error);
    if (together && !startCoop(commandLine, playerName(settings), setup, error))
        refuseCommandLine(error);
    resetPlayerExtras(commandLine.classic);
    // Runs before releasePhysics: the last line reads the world.
    std::atexit(endSession);
    // Runs before endSession: the host's Esc ends the game for all before its last line.
    std::atexit(leaveCoop);
    if (commandLine.headless && together) {
        stopOnSignals();
        return runHeadlessCoop([] { return gStopAsked != 0; });
    }
    if (commandLine.headless)
        return runHeadlessReplay(setup);
    std::vector<char *> glutArgv;
    for (std::string &argument : commandLine.glutArguments)
        glutArgv.push_back(&argument[0]);
    int glutArgc = static_cast<int>(glutArgv.size());
    glutArgv.push_back(nullptr);

    stopOnSignals();
    glutInit(&glutArgc, glutArgv.data());
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    if (!commandLine.hasGlutGeometry())
        glutInitWindowSize(settings.windowWidth, settings.windowHeight);
    glutCreateWindow("Iniciando com a PhysX");
    if (settings.fullScreen) {
        gFullScreen = true;
        glutFullScreen();
    }
    glutDisplayFunc(displayFrame);
    glutIdleFunc(idleRedisplay);
    glutReshapeFunc(reshapeWindow);
    glutMouseFunc(onMouseButton);
    glutMotionFunc(onMouseMotion);
    glutPassiveMotionFunc(onMouseMotion);
    glutEntryFunc(onPointerEntry);
    glutKeyboardFunc(onKeyboard);
    glutSpecialFunc(onSpecialKey);
    initGraphics();
    // The models are read with their pictures: after the window's GL context exists. A game
    // played together makes its world when its lobby ends.
    error = together ? std::string() : resetGame(setup, addModels);
    if (!error.empty())
        refuseCommandLine(error);
    if (!together) {
        gLocalPlayer = replayedPlayer();
        std::vector<std::string> names;
        for (const PlayerSetup &player : setup.players)
            names.push_back(player.name);
        setHudPlayerNames(names);
    }
    initSound(commandLine.mute);
    std::atexit(shutdownSound); // runs before releasePhysics, registered first
    gKeeping.atStart = settings;
    gKeeping.live = commandLine.replayPath.empty();
    gKeeping.name = settings.name;
    gKeeping.models = modelNames(commandLine.models);
    if (!commandLine.classic)
        showBestPoints(bestGames.empty() ? INT_MIN : bestGames.front().points);
    std::atexit(keepAtGameEnd); // runs first, while the sound still says whether it is muted
    checkStopAsked(0);
    glutMainLoop();
    return 0;
}
