// The unit sphere shows in every window that draws it: a second window beside the first and a
// window made again after the first was closed each get a display list of their own.
#include "render/actors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/gl.h"
#include "tests/render/fakes.h"
#include "tests/render/view.h"

namespace {

int gSecondWidth = 0, gSecondHeight = 0;

void onSecondReshape(int w, int h)
{
    gSecondWidth = w;
    gSecondHeight = h;
    glViewport(0, 0, w, h);
}

void onSecondDisplay() {}

// A window of the test window's size to the right of it, so that neither covers the other.
int openSecondWindow()
{
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(view::WIDTH, view::HEIGHT);
    glutInitWindowPosition(view::WIDTH + 20, 0);
    int window = glutCreateWindow("fortress test, second window");
    glutDisplayFunc(onSecondDisplay);
    glutReshapeFunc(onSecondReshape);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((gSecondWidth != view::WIDTH || gSecondHeight != view::HEIGHT) &&
           std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return window;
}

// Draws the scene in the window, seen from above, and tells whether the sphere's top shows.
::testing::AssertionResult sphereShowsIn(int window)
{
    glutSetWindow(window);
    view::beginFrame(view::lookingDown(0, 10, 0));
    drawAllActors();
    testwin::Pixels pixels = testwin::readBack();
    return view::shows(pixels, NxVec3(0, 1, 0), view::lit(view::AWAKE_COLOUR, 1), 3);
}

TEST(UnitSphere, ShowsInASecondWindowAndInAWindowMadeAgain)
{
    fake::Sphere sphere(1, fake::at(0, 0, 0));
    fake::Actor actor({&sphere}, fake::Motion::Awake);
    fake::Scene scene({&actor});

    view::beginFrame(view::lookingDown(0, 10, 0));
    int first = glutGetWindow();
    EXPECT_TRUE(sphereShowsIn(first)) << "first window";

    int second = openSecondWindow();
    ASSERT_EQ(gSecondWidth, view::WIDTH);
    EXPECT_TRUE(sphereShowsIn(second)) << "second window";
    EXPECT_TRUE(sphereShowsIn(first)) << "first window again";
    glutDestroyWindow(second);

    testwin::close();
    view::beginFrame(view::lookingDown(0, 10, 0));
    EXPECT_TRUE(sphereShowsIn(glutGetWindow())) << "window made again";
}

} // namespace
