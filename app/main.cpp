// Program entry: the command line, a recording to replay or to write, one window, its
// callbacks, the game's world with the models asked for, then GLUT's event loop; or, for a
// headless replay, the world and its ticks alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/controls.h"
#include "app/frame.h"
#include "app/models.h"
#include "app/overlay.h"
#include "app/session.h"
#include "app/sound.h"
#include "common/gl.h"
#include "game/world.h"

namespace {

[[noreturn]] void refuseCommandLine(const std::string &why)
{
    std::fprintf(stderr, "fortress: %s\n", why.c_str());
    std::exit(BAD_START_STATUS);
}

} // namespace

int main(int argc, char **argv)
{
    // Registered before anything else, so it runs before the static objects are destroyed.
    std::atexit(releasePhysics);

    // Everything the command line names is checked before any window opens.
    CommandLine commandLine;
    std::string error;
    if (!parseCommandLine(argc, argv, commandLine, error))
        refuseCommandLine(error);
    if (commandLine.help) {
        std::fputs(GAME_USAGE, stdout);
        std::exit(0);
    }
    if (!startSession(commandLine, error))
        refuseCommandLine(error);
    for (const ModelRequest &model : commandLine.models) {
        std::string notice;
        error = checkModel(model, &notice);
        if (!error.empty())
            refuseCommandLine(error);
        if (!notice.empty())
            std::fprintf(stderr, "fortress: %s\n", notice.c_str());
    }
    gLookSensitivity = commandLine.sensitivity;
    gInvertLook = commandLine.invertY;
    gClassic = commandLine.classic;
    // Runs before releasePhysics: the last line reads the world.
    std::atexit(endSession);
    if (commandLine.headless)
        return runHeadlessReplay();
    std::vector<char *> glutArgv;
    for (std::string &argument : commandLine.glutArguments)
        glutArgv.push_back(&argument[0]);
    int glutArgc = static_cast<int>(glutArgv.size());
    glutArgv.push_back(nullptr);

    glutInit(&glutArgc, glutArgv.data());
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    if (!commandLine.hasGlutGeometry())
        glutInitWindowSize(1024, 768);
    glutCreateWindow("Iniciando com a PhysX");
    glutDisplayFunc(displayFrame);
    glutIdleFunc(idleRedisplay);
    glutReshapeFunc(reshapeWindow);
    glutMouseFunc(onMouseButtonEvent);
    glutMotionFunc(onMouseMotion);
    glutPassiveMotionFunc(onMouseMotion);
    glutEntryFunc(onPointerEntry);
    glutKeyboardFunc(onKeyboard);
    glutSpecialFunc(onSpecialKey);
    initGraphics();
    initPhysics();
    if (!addModels(commandLine.models, error))
        refuseCommandLine(error);
    initSound(commandLine.mute);
    std::atexit(shutdownSound); // runs before releasePhysics, registered first
    glutMainLoop();
    return 0;
}
