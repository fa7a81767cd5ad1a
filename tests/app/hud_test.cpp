// The HUD in a real window: where its white glyphs land, the pause banner, and the layout
// after a resize. The back buffer is read before any swap.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "app/controls.h"
#include "app/frame.h"
#include "app/hud.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "tests/support/gl_window.h"

namespace {

const testwin::Rgb kWhite = {255, 255, 255};

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Bounding box of the white pixels in a region (top-based window coordinates).
Box whiteBox(const testwin::Pixels &p, int x0, int y0, int x1, int y1)
{
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.atTop(x, y) == kWhite) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

testwin::Pixels drawOverlay(int width, int height)
{
    testwin::open(width, height);
    reshapeWindow(width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    formatHudTexts();
    beginOverlay();
    drawHud();
    endOverlay();
    return testwin::readBack();
}

class Hud : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPoints = -3;
        gAmmo = 15;
        gDamage = 20;
        gPaused = false;
    }
};

} // namespace

TEST_F(Hud, TextsSitAtTheirLayoutPositions)
{
    testwin::Pixels p = drawOverlay(1024, 768);
    struct Expect { const char *what; int x, baseline; };
    const Expect texts[] = {{"points", 10, 38}, {"ammo", 921, 20}, {"damage", 921, 50}, {"crosshair", 512, 384}};
    for (const Expect &t : texts) {
        Box b = whiteBox(p, t.x - 4, t.baseline - 20, std::min(1024, t.x + 110), t.baseline + 6);
        ASSERT_FALSE(b.empty()) << t.what;
        EXPECT_NEAR(b.left, t.x, 2) << t.what;
        // Glyphs stand on the baseline; descenders (g, |) reach a few pixels below it.
        EXPECT_LE(b.bottom, t.baseline + 5) << t.what;
        EXPECT_GE(b.bottom, t.baseline - 2) << t.what;
        EXPECT_GE(b.top, t.baseline - 16) << t.what;   // 18-pixel font
    }
    // Nothing white anywhere else.
    int all = p.count(0, 0, 1024, 768, kWhite);
    int inTexts = 0;
    for (const Expect &t : texts)
        inTexts += p.count(t.x - 4, t.baseline - 20, std::min(1024, t.x + 110), t.baseline + 6, kWhite);
    EXPECT_EQ(all, inTexts);
}

TEST_F(Hud, BannerOnlyWhilePaused)
{
    // The banner runs far to the right of the points line, which ends before x = 130.
    testwin::Pixels running = drawOverlay(1024, 768);
    EXPECT_EQ(running.count(140, 20, 700, 46, kWhite), 0);
    gPaused = true;
    testwin::Pixels paused = drawOverlay(1024, 768);
    Box banner = whiteBox(paused, 140, 20, 700, 46);
    ASSERT_FALSE(banner.empty());
    EXPECT_GT(banner.right, 450);
    EXPECT_LE(banner.bottom, 40 + 5); // the p of the banner descends below its baseline
    EXPECT_GE(banner.bottom, 38);
}

TEST_F(Hud, ResizeKeepsLogicalPositionsAndGlyphSizes)
{
    testwin::Pixels big = drawOverlay(1024, 768);
    Box damageBig = whiteBox(big, 900, 31, 1024, 60);
    testwin::Pixels small = drawOverlay(512, 384);
    Box damageSmall = whiteBox(small, 450, 11, 512, 32);
    ASSERT_FALSE(damageBig.empty());
    ASSERT_FALSE(damageSmall.empty());
    // The damage line starts at x 921 / 2 with its baseline at 50 / 2, glyphs as tall as before.
    EXPECT_NEAR(damageSmall.left, 921 / 2, 2);
    EXPECT_EQ(damageSmall.bottom - damageBig.bottom, 25 - 50);
    EXPECT_EQ(damageSmall.bottom - damageSmall.top, damageBig.bottom - damageBig.top);
    Box points = whiteBox(small, 0, 0, 200, 30);
    EXPECT_NEAR(points.left, 5, 2);
    EXPECT_LE(points.bottom, 19);
    EXPECT_GE(points.bottom, 17);
    testwin::open(1024, 768);
}

TEST(HudText, CountersFormatWithTheirLabels)
{
    gPoints = -1;
    gAmmo = 0;
    gDamage = INT_MAX;
    formatHudTexts();
    EXPECT_STREQ(gPointsText, "Points : -1 ");
    EXPECT_STREQ(gAmmoText, "Ammo : 0 ");
    EXPECT_STREQ(gDamageText, "Damage : 2147483647 ");
    gPoints = INT_MIN;
    formatHudTexts();
    EXPECT_STREQ(gPointsText, "Points : -2147483648 ");
}

TEST(Reshape, MinimisedWindowKeepsAFiniteProjection)
{
    testwin::open(1024, 768);
    reshapeWindow(1024, 768);
    reshapeWindow(1024, 0); // a minimised window
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (GLfloat v : projection)
        EXPECT_TRUE(std::isfinite(v));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 0);
    reshapeWindow(1024, 768);
}
