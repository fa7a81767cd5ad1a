#include "app/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/controls.h"
#include "app/coop.h"
#include "app/hud.h"
#include "app/models.h"
#include "app/player_extras.h"
#include "common/pacing.h"
#include "app/session.h"
#include "app/sound.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/events.h"
#include "game/tick.h"
#include "model/draw.h"
#include "mesh/model_list.h"
#include "physics/scene.h"
#include "render/actors.h"

namespace {
const double kFieldOfView = 60.0; // degrees, vertical
// The widest view shown, as the width over the height of the window it fills. The ground is a
// plain square with the grid drawn over its middle 300 units; the far plane (100 units ahead)
// lets a wider view reach sideways past the grid, where the plain square showed as a bright band
// at both sides of the horizon. A window wider than this sees as wide as one of this shape,
// and less high: the farthest ground it shows stays on the grid at every heading.
const double kWidestAspect = 16.0 / 9.0;
const double kNear = 0.1, kFar = 100.0; // world units

// How long the window stays after the game ended with a line of the session's on screen (the
// host ended it, this player could not join), so that the player reads why (s).
const double END_NOTICE_SECONDS = 3;

// The game is over here: the program ends, once a line that tells why has been seen.
void endGameShown(int status)
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point endAt = Clock::time_point::min();
    if (endAt == Clock::time_point::min())
        endAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                   coopNoticeShowing() ? END_NOTICE_SECONDS : 0));
    if (Clock::now() >= endAt)
        endGame(status);
}

// Runs a frame's ticks and hands their events to the player's extras tick by tick, so that its effects
// last ticks of play, and to events for the sound. The input gathered since the last frame goes
// to the first tick; the window's callbacks run only between frames, so the others get none.
void runFrameTicks(int ticks, std::vector<GameEvent> &events)
{
    std::vector<TickInput> inputs;
    for (int i = 0; i < ticks; ++i) {
        if (!nextSessionTicks(inputs)) {
            int status = 0;
            if (sessionOver(status))
                endGameShown(status); // the replay played its last tick, or the game ended here
            break;                    // a player's input is still on its way
        }
        runPlayersTick(inputs);
        sessionTickRan();
        const std::vector<GameEvent> happened = takeGameEvents();
        if (!gPaused) {
            advancePlayerExtras();
            ++gPlayTicks;
        }
        for (const GameEvent &e : happened)
            gWavesCome += e.kind == GameEventKind::wave;
        showGameEvents(happened);
        events.insert(events.end(), happened.begin(), happened.end());
    }
}

} // namespace

int gWavesCome = 0;
std::uint64_t gPlayTicks = 0;
int gWindowedWidth = 0, gWindowedHeight = 0;
int gStartWidth = 0, gStartHeight = 0;

double verticalFieldOfView(double aspect)
{
    if (aspect <= kWidestAspect)
        return kFieldOfView;
    const double kPi = 3.14159265358979;
    const double widestHalfTan = std::tan(kFieldOfView / 2 * kPi / 180) * kWidestAspect;
    return 2 * std::atan(widestHalfTan / aspect) * 180 / kPi;
}

void initGraphics()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat ambient[] = {0.0f, 0.1f, 0.5f, 0.0f};
    const GLfloat diffuse[] = {0.7f, 0.7f, 0.7f, 0.0f};
    const GLfloat specular[] = {0.5f, 0.5f, 0.5f, 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glDisable(GL_LIGHTING);
    // The middle of the window: (512, 384) in the usual 1024 x 768.
    gLastMouseX = glutGet(GLUT_WINDOW_WIDTH) / 2;
    gLastMouseY = glutGet(GLUT_WINDOW_HEIGHT) / 2;
    warpPointer(gLastMouseX, gLastMouseY);
    glutSetCursor(GLUT_CURSOR_NONE);
}

void reshapeWindow(int width, int height)
{
    glViewport(0, 0, width, height);
    if (!gFullScreen && width > 0 && height > 0) {
        if (gStartWidth == 0) {
            gStartWidth = width;
            gStartHeight = height;
        }
        gWindowedWidth = width;
        gWindowedHeight = height;
    }
    // A new size (full screen on or off) moves the window under the pointer without a motion.
    forgetPointerPosition();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A minimised window reports height 0: nothing shows, so no aspect is divided by it.
    if (height > 0) {
        const double aspect = static_cast<double>(width) / height;
        gluPerspective(verticalFieldOfView(aspect), aspect, kNear,
                       std::max(kFar, double(modelsViewDepth())));
    }
    glMatrixMode(GL_MODELVIEW);
}

void displayFrame()
{
    // The ticks the clock owes since the last frame: a frame that comes early sleeps first.
    const int ticks = paceFrame();
    // Once: the text's glyphs, drawn in the corner the clear then wipes.
    if (!isClassicHud())
        prepareGlyphSheet();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A game played together shows its lobby's waiting line until it begins.
    if (!sessionWorldBegun(addModels)) {
        int status = 0;
        if (sessionOver(status)) // this player could not join
            endGameShown(status);
        drawFrameOverlay();
        glutSwapBuffers();
        return;
    }
    // Counters as they stand before this frame's ticks and contacts: a change shows a frame later.
    formatHudTexts();
    formatFrameRateText(CalculaFPS(), frameSlowed()); // counted every frame, shown on request
    // What this frame's ticks and contacts did, for the sound.
    std::vector<GameEvent> events;
    if (gScene && !gReplayPaused)
        runFrameTicks(ticks, events);
    playGameSounds(events);

    glLoadIdentity();
    applyCameraTransform();
    glEnable(GL_LIGHTING);
    if (gScene)
        drawAllActors();
    drawPlayerFigures();
    // Models from the command line, each drawn from a copy. A body's cooked shape, drawn
    // with the actors, lies on the model's own surface: the model is pulled a little toward
    // the eye so that it shows there instead of both flickering through each other.
    if (!gModels.empty()) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -1);
        for (std::size_t i = 0; i < gModels.size(); ++i)
            drawModel(gModels[i]);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glDisable(GL_LIGHTING);

    drawFrameOverlay();
    glutSwapBuffers();
}

void idleRedisplay()
{
    glutPostRedisplay();
}
