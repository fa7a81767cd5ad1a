// The start view that default places are chosen for is the one the window shows: the frame's
// projection and the camera transform of a game just begun put world points where projectPoint
// puts them, at the game's own window size and at a wider one.
#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/frame.h"
#include "app/models.h"
#include "common/gl.h"
#include "game/world.h"
#include "tests/support/gl_window.h"

TEST(StartView, IsWhereTheWindowShowsTheWorldAtTheStart)
{
    ASSERT_EQ(resetGame(GameSetup()), "");
    const NxVec3 points[] = {NxVec3(8.5f, 0, -20.4f), NxVec3(-30, 15, -90), NxVec3(2, 40, -95),
                             NxVec3(0, 4.8f, -0.5f)};
    const int sizes[][2] = {{1024, 768}, {1280, 720}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size[0]);
        testwin::open(size[0], size[1]);
        reshapeWindow(size[0], size[1]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        applyCameraTransform();
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        StartView view = gameStartView();
        view.widthOverHeight = float(size[0]) / float(size[1]);
        for (const NxVec3 &p : points) {
            GLdouble wx, wy, wz;
            ASSERT_TRUE(gluProject(p.x, p.y, p.z, model, projection, viewport, &wx, &wy, &wz));
            NxVec3 shown;
            ASSERT_TRUE(projectPoint(view, p, shown));
            EXPECT_NEAR((shown.x + 1) / 2 * size[0], wx, 0.01) << p.x;
            EXPECT_NEAR((shown.y + 1) / 2 * size[1], wy, 0.01) << p.x;
            EXPECT_NEAR((shown.z + 1) / 2, wz, 1e-5) << p.x;
        }
    }
    testwin::close();
    releasePhysics();
}
