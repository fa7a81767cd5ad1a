/*
 * Sets up a fixed OpenGL lighting state and camera for a frame, then checks the pixels read back
 * from it against colours computed on the CPU. beginFrame saves the camera's matrices and viewport
 * in file-level state, and project uses them to find the pixel for a world point. It must
 * therefore run before any check, and each call replaces the camera for pixels read earlier too.
 * The colour arithmetic in lit has to stay in step with the light constants that beginFrame loads.
 */
#include "tests/render/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/gl.h"

namespace view {
namespace {

GLdouble gModelView[16], gProjection[16];
GLint gViewport[4];

// The game's light: GL_LIGHT0 colours, default position (from the viewer), default global
// ambient of 0.2.
const float LIGHT_AMBIENT[4] = {0.0f, 0.1f, 0.5f, 0.0f};
const float LIGHT_DIFFUSE[4] = {0.7f, 0.7f, 0.7f, 0.0f};
// GL's default material specular is zero, so this adds nothing and lit has no term for it.
const float LIGHT_SPECULAR[4] = {0.5f, 0.5f, 0.5f, 0.0f};
const float GLOBAL_AMBIENT = 0.2f;

std::uint8_t toByte(float v)
{
    return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void beginFrame(const Camera &camera)
{
    testwin::open(WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHT0);
    // lit accounts for one light only, so a second one would shift the colours.
    glDisable(GL_LIGHT1);
    glLightfv(GL_LIGHT0, GL_AMBIENT, LIGHT_AMBIENT);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LIGHT_DIFFUSE);
    glLightfv(GL_LIGHT0, GL_SPECULAR, LIGHT_SPECULAR);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, double(WIDTH) / HEIGHT, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(camera.pitch, 1, 0, 0);
    glRotatef(camera.yaw, 0, 1, 0);
    // GL applies the last transform to a point first: from eye (0, 12, 0) at pitch 90, (3, 0, 0)
    // becomes (3, -12, 0), then (3, 0, -12), 12 units ahead.
    glTranslatef(-camera.eye.x, -camera.eye.y, -camera.eye.z);

    // Taken before any drawing can change the model-view matrix.
    glGetDoublev(GL_MODELVIEW_MATRIX, gModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, gProjection);
    glGetIntegerv(GL_VIEWPORT, gViewport);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
}

Pixel project(const NxVec3 &world)
{
    GLdouble x, y, z;
    gluProject(world.x, world.y, world.z, gModelView, gProjection, gViewport, &x, &y, &z);
    Pixel p;
    p.x = int(std::floor(x));
    // gluProject counts y from the bottom: in a viewport 300 high, y = 299.5 gives row 0.
    p.yFromTop = gViewport[3] - 1 - int(std::floor(y));
    return p;
}

Rgb colourAt(const testwin::Pixels &pixels, const NxVec3 &world)
{
    Pixel p = project(world);
    EXPECT_TRUE(p.x >= 0 && p.x < pixels.width && p.yFromTop >= 0 && p.yFromTop < pixels.height)
        << "point (" << world.x << ", " << world.y << ", " << world.z << ") is outside the window";
    // A failed EXPECT_TRUE does not return, so clamping keeps the read inside the image.
    p.x = std::clamp(p.x, 0, pixels.width - 1);
    p.yFromTop = std::clamp(p.yFromTop, 0, pixels.height - 1);
    return pixels.atTop(p.x, p.yFromTop);
}

Rgb lit(const float rgb[3], float nDotL)
{
    Rgb out;
    float diffuse = std::max(nDotL, 0.0f);
    for (int k = 0; k < 3; ++k)
        out[k] = toByte(rgb[k] * (GLOBAL_AMBIENT + LIGHT_AMBIENT[k]) + rgb[k] * LIGHT_DIFFUSE[k] * diffuse);
    return out;
}

Rgb unlit(float r, float g, float b)
{
    return {toByte(r), toByte(g), toByte(b)};
}

namespace {

std::string describe(const NxVec3 &world, const Rgb &colour)
{
    char text[160];
    std::snprintf(text, sizeof text, "at (%g, %g, %g) the colour is (%d, %d, %d)", world.x, world.y,
                  world.z, colour[0], colour[1], colour[2]);
    return text;
}

} // namespace

::testing::AssertionResult shows(const testwin::Pixels &pixels, const NxVec3 &world, const Rgb &expected,
                                 int tolerance)
{
    Rgb actual = colourAt(pixels, world);
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(actual[k]) - int(expected[k])) > tolerance)
            return ::testing::AssertionFailure()
                   << describe(world, actual) << ", expected (" << int(expected[0]) << ", "
                   << int(expected[1]) << ", " << int(expected[2]) << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult covered(const testwin::Pixels &pixels, const NxVec3 &world)
{
    Rgb actual = colourAt(pixels, world);
    // An exact match, so a surface drawn in pure black counts as not drawn.
    if (actual == BLACK)
        return ::testing::AssertionFailure() << describe(world, actual) << ": nothing drawn there";
    return ::testing::AssertionSuccess();
}

} // namespace view
