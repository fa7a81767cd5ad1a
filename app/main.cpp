// Program entry: the command line, a recording to replay or to write, one window, its
// callbacks, the game's world with the models asked for, then GLUT's event loop; or, for a
// headless replay, the world and its ticks alone.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>

#include "app/command_line.h"
#include "app/controls.h"
#include "app/frame.h"
#include "app/models.h"
#include "app/player_extras.h"
#include "app/session.h"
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

void checkStopAsked(int)
{
    if (gStopAsked)
        quitGame();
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
    if (!startSession(commandLine, setup, error))
        refuseCommandLine(error);
    resetPlayerExtras(commandLine.classic);
    // Runs before releasePhysics: the last line reads the world.
    std::atexit(endSession);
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
        glutInitWindowSize(1024, 768);
    glutCreateWindow("Iniciando com a PhysX");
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
    // The models are read with their pictures: after the window's GL context exists.
    error = resetGame(setup, addModels);
    if (!error.empty())
        refuseCommandLine(error);
    initSound(commandLine.mute);
    std::atexit(shutdownSound); // runs before releasePhysics, registered first
    checkStopAsked(0);
    glutMainLoop();
    return 0;
}
