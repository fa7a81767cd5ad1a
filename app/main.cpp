// Program entry: the command line, one window, its callbacks, the physics world with the
// models asked for, then GLUT's event loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/controls.h"
#include "app/frame.h"
#include "app/models.h"
#include "app/overlay.h"
#include "app/sound.h"
#include "common/gl.h"
#include "physics/world.h"

namespace {

// Exit status for a command line the game cannot follow (1 is a failed start of the engine).
const int kBadCommandLine = 2;

[[noreturn]] void refuseCommandLine(const std::string &why)
{
    std::fprintf(stderr, "fortress: %s\n", why.c_str());
    std::exit(kBadCommandLine);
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
