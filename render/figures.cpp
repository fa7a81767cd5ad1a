// The other players' figures: boxes and a sphere from the unit primitives, placed from each
// player's eye and view angles, and their shadows flattened onto the floor they stand on.
#include "render/figures.h"

#include "common/gl.h"
#include "render/primitives.h"
#include "render/shadows.h"

const float PLAYER_COLOURS[PLAYER_COLOUR_COUNT][3] = {
    {0.9f, 0.15f, 0.1f},  // red
    {0.2f, 0.85f, 0.2f},  // green
    {0.95f, 0.8f, 0.1f},  // yellow
    {0.8f, 0.25f, 0.85f}, // purple
};
const float VISOR_COLOUR[3] = {0.95f, 0.95f, 0.95f};
// The fortress top (material 0.2 grey) is never darker than its ambient light gives it,
// (0.04, 0.06, 0.14); the actors' shadow colour would be lighter than that in green.
const float FIGURE_SHADOW_COLOUR[3] = {0.02f, 0.03f, 0.07f};

namespace {

// A box of the given half sizes around the current origin.
void drawBlock(float halfX, float halfY, float halfZ)
{
    glPushMatrix();
    glScalef(halfX, halfY, halfZ);
    drawUnitCube(2.0f);
    glPopMatrix();
}

const float *colourOf(const PlayerFigure &figure)
{
    int n = figure.number % PLAYER_COLOUR_COUNT;
    if (n < 0)
        n += PLAYER_COLOUR_COUNT;
    return PLAYER_COLOURS[n];
}

// The figure in the current model-view matrix; in its colours, or in the current colour when
// drawn for its shadow.
void drawFigureShape(const PlayerFigure &figure, float floorHeight, bool coloured)
{
    const float r = FIGURE_HEAD_RADIUS;
    if (coloured)
        glColor3fv(colourOf(figure));
    // Legs and torso turn with the heading only; nothing is left of them for an eye that
    // stands lower than a head above the floor.
    const float neck = figure.eye.y - 2 * r - floorHeight; // above the floor
    if (neck > 0) {
        const float legs = neck * FIGURE_LEG_SHARE, torso = neck - legs;
        glPushMatrix();
        glTranslatef(figure.eye.x, floorHeight, figure.eye.z);
        glRotatef(-figure.yaw, 0, 1, 0);
        glTranslatef(0, legs / 2, 0);
        drawBlock(FIGURE_LEGS_HALF_WIDTH, legs / 2, FIGURE_LEGS_HALF_DEPTH);
        glTranslatef(0, (legs + torso) / 2, 0);
        drawBlock(FIGURE_TORSO_HALF_WIDTH, torso / 2, FIGURE_TORSO_HALF_DEPTH);
        glPopMatrix();
    }
    // The head turns and tilts as the player's view does: the camera's rotations undone, so
    // that its -z is where the player looks.
    glPushMatrix();
    glTranslatef(figure.eye.x, figure.eye.y - r, figure.eye.z);
    glRotatef(-figure.yaw, 0, 1, 0);
    glRotatef(-figure.pitch, 1, 0, 0);
    glPushMatrix();
    glScalef(r, r, r);
    drawUnitSphere();
    glPopMatrix();
    if (coloured)
        glColor3fv(VISOR_COLOUR);
    // Set into the front of the head, a little above its middle.
    glTranslatef(0, FIGURE_VISOR_HALF[1] * 0.4f, -(r - 0.02f));
    drawBlock(FIGURE_VISOR_HALF[0], FIGURE_VISOR_HALF[1], FIGURE_VISOR_HALF[2]);
    glPopMatrix();
}

// Keeps what is drawn inside the floor's rectangle (in world coordinates: the planes are taken
// through the camera matrix current at this call).
void clipToFloor(const FigureFloor &floor)
{
    const GLdouble planes[4][4] = {
        {1, 0, 0, -double(floor.minX)},
        {-1, 0, 0, double(floor.maxX)},
        {0, 0, 1, -double(floor.minZ)},
        {0, 0, -1, double(floor.maxZ)},
    };
    for (int i = 0; i < 4; ++i) {
        glClipPlane(GLenum(GL_CLIP_PLANE0 + i), planes[i]);
        glEnable(GLenum(GL_CLIP_PLANE0 + i));
    }
}

void stopClipping()
{
    for (int i = 0; i < 4; ++i)
        glDisable(GLenum(GL_CLIP_PLANE0 + i));
}

} // namespace

void drawFigures(const std::vector<PlayerFigure> &figures, const FigureFloor &floor)
{
    if (figures.empty())
        return;
    // The primitives' normals are unit before the scaling that sizes each part: without
    // renormalising, the small parts would shine far brighter than their colour.
    glEnable(GL_NORMALIZE);
    for (const PlayerFigure &figure : figures)
        drawFigureShape(figure, floor.height, true);
    glDisable(GL_NORMALIZE);

    // Straight below, as the actors' shadows are made, but on the floor the figures stand on.
    clipToFloor(floor);
    glPushMatrix();
    glTranslatef(0, floor.height + FIGURE_SHADOW_LIFT, 0);
    glMultMatrixf(gShadowMatrix);
    glDisable(GL_LIGHTING);
    glColor3fv(FIGURE_SHADOW_COLOUR);
    for (const PlayerFigure &figure : figures)
        drawFigureShape(figure, floor.height, false);
    glEnable(GL_LIGHTING);
    glPopMatrix();
    stopClipping();
    glColor4f(1, 1, 1, 1);
}
