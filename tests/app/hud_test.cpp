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

// Left end, in window pixels at 1024 x 768, of a counter right-aligned to the margin.
int rightAlignedLeft(const char *text)
{
    return HUD_RIGHT_MARGIN - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, text);
}

} // namespace

TEST_F(Hud, TextsSitAtTheirLayoutPositions)
{
    testwin::Pixels p = drawOverlay(1024, 768);
    struct Expect { const char *what; int x, baseline; };
    const Expect texts[] = {{"points", 10, 38},
                            {"ammo", rightAlignedLeft("Ammo : 15 "), 20},
                            {"damage", rightAlignedLeft("Damage : 20 "), 50},
                            {"crosshair", 512, 384}};
    for (const Expect &t : texts) {
        Box b = whiteBox(p, t.x - 4, t.baseline - 20, std::min(1024, t.x + 110), t.baseline + 6);
        ASSERT_FALSE(b.empty()) << t.what;
        EXPECT_NEAR(b.left, t.x, 2) << t.what;
        // Glyphs stand on the baseline; descenders (g, |) reach a few pixels below it.
        EXPECT_LE(b.bottom, t.baseline + 5) << t.what;
        EXPECT_GE(b.bottom, t.baseline - 2) << t.what;
        EXPECT_GE(b.top, t.baseline - 16) << t.what;   // 18-pixel font
    }
    // Both counters on the right end at the margin, less their trailing blank.
    EXPECT_NEAR(whiteBox(p, 850, 0, 1024, 26).right, HUD_RIGHT_MARGIN - 6, 2);
    EXPECT_NEAR(whiteBox(p, 850, 31, 1024, 56).right, HUD_RIGHT_MARGIN - 6, 2);
    // Nothing white anywhere else.
    int all = p.count(0, 0, 1024, 768, kWhite);
    int inTexts = 0;
    for (const Expect &t : texts)
        inTexts += p.count(t.x - 4, t.baseline - 20, std::min(1024, t.x + 110), t.baseline + 6, kWhite);
    EXPECT_EQ(all, inTexts);
}

TEST_F(Hud, CountersOfAnySizeStayInsideTheWindow)
{
    // "Damage : -2147483648 " is far wider than the space the old fixed position left.
    gAmmo = INT_MAX;
    gDamage = INT_MIN;
    for (int width : {1024, 512, 800}) {
        const int height = width * 3 / 4;
        testwin::Pixels p = drawOverlay(width, height);
        // The same texts drawn where they surely fit give the width the whole line must have.
        glClear(GL_COLOR_BUFFER_BIT);
        beginOverlay();
        glColor3f(1, 1, 1);
        drawText(20, 400, 0, GLUT_BITMAP_HELVETICA_18, gAmmoText);
        drawText(20, 600, 0, GLUT_BITMAP_HELVETICA_18, gDamageText);
        endOverlay();
        testwin::Pixels alone = testwin::readBack();
        struct Line { int baseline, aloneBaseline; };
        for (Line l : {Line{HUD_AMMO_Y, 400}, Line{HUD_DAMAGE_Y, 600}}) {
            const int y = l.baseline * height / 768, yAlone = l.aloneBaseline * height / 768;
            // The lower half of the glyphs: at half size the two lines are 15 pixels apart.
            Box line = whiteBox(p, width / 4, y - 8, width, y + 1);
            Box whole = whiteBox(alone, 0, yAlone - 8, width, yAlone + 1);
            ASSERT_FALSE(line.empty()) << width << " " << l.baseline;
            EXPECT_LT(line.right, width - 2) << width << " " << l.baseline;
            EXPECT_NEAR(line.right - line.left, whole.right - whole.left, 2) << width << " " << l.baseline;
        }
    }
    testwin::open(1024, 768);
}

TEST_F(Hud, BannerOnlyWhilePausedAndClearOfTheCounters)
{
    testwin::Pixels running = drawOverlay(1024, 768);
    gPaused = true;
    testwin::Pixels paused = drawOverlay(1024, 768);
    // The banner adds white only in its own band, below every counter line.
    Box banner = whiteBox(paused, 0, 60, 1024, 120);
    ASSERT_FALSE(banner.empty());
    EXPECT_NEAR(banner.left, HUD_BANNER_X, 2);
    EXPECT_GT(banner.right, 450);
    EXPECT_LE(banner.bottom, HUD_BANNER_Y + 5); // the p descends below its baseline
    EXPECT_GE(banner.top, HUD_BANNER_Y - 16);
    EXPECT_EQ(running.count(0, 60, 1024, 120, kWhite), 0);
    // The counter lines are the same pixels with and without it.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(paused.atTop(x, y), running.atTop(x, y)) << x << ", " << y;
}

TEST_F(Hud, FrameRateOnlyWhileShown)
{
    formatFrameRateText(59.6f);
    EXPECT_STREQ(gFrameRateText, "60 fps");
    testwin::Pixels hidden = drawOverlay(1024, 768);
    EXPECT_EQ(hidden.count(0, 700, 300, 768, kWhite), 0);
    gShowFrameRate = true;
    testwin::Pixels shown = drawOverlay(1024, 768);
    gShowFrameRate = false;
    Box rate = whiteBox(shown, 0, 700, 300, 768);
    ASSERT_FALSE(rate.empty());
    EXPECT_NEAR(rate.left, HUD_FRAME_RATE_X, 2);
    EXPECT_LE(rate.bottom, HUD_FRAME_RATE_Y + 5);
    EXPECT_LT(rate.right, 100);
}

TEST_F(Hud, ResizeKeepsLogicalPositionsAndGlyphSizes)
{
    testwin::Pixels big = drawOverlay(1024, 768);
    Box damageBig = whiteBox(big, 850, 31, 1024, 60);
    testwin::Pixels small = drawOverlay(512, 384);
    Box damageSmall = whiteBox(small, 300, 11, 512, 32);
    ASSERT_FALSE(damageBig.empty());
    ASSERT_FALSE(damageSmall.empty());
    // The damage line still ends just short of the margin, at 1014 / 2, with its baseline at
    // 50 / 2 and glyphs as tall as before.
    EXPECT_LE(damageSmall.right, HUD_RIGHT_MARGIN / 2);
    EXPECT_GE(damageSmall.right, HUD_RIGHT_MARGIN / 2 - 10);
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
