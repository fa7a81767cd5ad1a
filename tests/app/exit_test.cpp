// The ways the real program ends: Esc with status 0 after releasing the world, and the start
// failures with their two lines on standard error and status 1.
#include <gtest/gtest.h>

#include "tests/app/game_screen.h"
#include "tests/support/process.h"
#include "tests/support/xscreen.h"

namespace {
const char kTitle[] = "Iniciando com a PhysX";
}

TEST(Exit, NoSdkPrintsTwoLinesAndExitsOne)
{
    testproc::Result r = testproc::run(FORTRESS_NOSDK, {}, 20000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "Error creating PhysX device.\nExiting...\n");
    EXPECT_EQ(r.out, "");
}

TEST(Exit, NoSceneExitsOneInsteadOfUsingAMissingScene)
{
    testproc::Result r = testproc::run(FORTRESS_NOSCENE, {}, 20000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "Error creating PhysX scene.\nExiting...\n");
}

TEST(Exit, EscapeExitsZeroAfterReleasingTheWorld)
{
    xscreen::Display x;
    ASSERT_TRUE(x.ok());
    testproc::Running game = testproc::start(FORTRESS_EXIT_PROBE);
    ASSERT_TRUE(x.findWindow(kTitle, xscreen::WINDOW_WAIT_MS));
    x.movePointer(600, 500); // focus follows the pointer without a window manager
    ASSERT_TRUE(gamescreen::firstFrameDrawn(x, xscreen::WINDOW_WAIT_MS));
    x.key("Escape");
    testproc::Result r = testproc::wait(game, 20000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "at static destruction: scene released, sdk released\n");
}
