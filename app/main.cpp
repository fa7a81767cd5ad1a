// Program entry: one window, its callbacks, the physics world, then GLUT's event loop.
#include <cstdlib>

#include "app/controls.h"
#include "app/frame.h"
#include "common/gl.h"
#include "game/shooting.h"
#include "physics/world.h"

int main(int argc, char **argv)
{
    // Registered before anything else, so it runs before the static objects are destroyed.
    std::atexit(releasePhysics);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutCreateWindow("Iniciando com a PhysX");
    glutDisplayFunc(displayFrame);
    glutIdleFunc(idleRedisplay);
    glutReshapeFunc(reshapeWindow);
    glutMouseFunc(onMouseButton);
    glutMotionFunc(onMouseMotion);
    glutPassiveMotionFunc(onMouseMotion);
    glutKeyboardFunc(onKeyboard);
    glutSpecialFunc(onSpecialKey);
    initGraphics();
    initPhysics();
    glutMainLoop();
    return 0;
}
