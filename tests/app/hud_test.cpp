// The HUD in a real window: where its white glyphs land, the pause banner, and the layout
// after a resize. The frame's overlay pass runs classic: the HUD alone. The back
// buffer is read before any swap.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "app/controls.h"
#include "app/frame.h"
#include "app/hud.h"
#include "app/player_extras.h"
#include "app/text.h"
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
    drawFrameOverlay();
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
        resetPlayerExtras(true);
    }
    void TearDown() override { resetPlayerExtras(false); }
};

const int kRightMargin = 1014; // of the ammo and damage lines in a 1024 x 768 window

// Left end, in window pixels at 1024 x 768, of a counter right-aligned to the margin.
int rightAlignedLeft(const char *text)
{
    return kRightMargin - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, text);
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
    EXPECT_EQ(hudLayout(1024, 768).rightMargin, kRightMargin);
    EXPECT_NEAR(whiteBox(p, 850, 0, 1024, 26).right, kRightMargin - 6, 2);
    EXPECT_NEAR(whiteBox(p, 850, 31, 1024, 56).right, kRightMargin - 6, 2);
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
        drawText(20, 200, 0, GLUT_BITMAP_HELVETICA_18, gAmmoText);
        drawText(20, 300, 0, GLUT_BITMAP_HELVETICA_18, gDamageText);
        endOverlay();
        testwin::Pixels alone = testwin::readBack();
        struct Line { int baseline, aloneBaseline; };
        for (Line l : {Line{HUD_AMMO_Y, 200}, Line{HUD_DAMAGE_Y, 300}}) {
            // The lower half of the glyphs: the two lines are 30 pixels apart at any size.
            Box line = whiteBox(p, width / 4, l.baseline - 8, width, l.baseline + 1);
            Box whole = whiteBox(alone, 0, l.aloneBaseline - 8, width, l.aloneBaseline + 1);
            ASSERT_FALSE(line.empty()) << width << " " << l.baseline;
            EXPECT_LT(line.right, width - 2) << width << " " << l.baseline;
            EXPECT_EQ(line.right - line.left, whole.right - whole.left) << width << " " << l.baseline;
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
    // A game that runs behind the clock says so.
    formatFrameRateText(7.6f, true);
    EXPECT_STREQ(gFrameRateText, "8 fps (slowed)");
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
    EXPECT_LE(rate.bottom, hudLayout(1024, 768).frameRate.y + 5);
    EXPECT_LT(rate.right, 100);
}

TEST_F(Hud, ResizeKeepsCornersAndGlyphSizes)
{
    testwin::Pixels big = drawOverlay(1024, 768);
    Box damageBig = whiteBox(big, 850, 31, 1024, 60);
    Box pointsBig = whiteBox(big, 0, 0, 300, 60);
    testwin::Pixels small = drawOverlay(512, 384);
    Box damageSmall = whiteBox(small, 300, 31, 512, 60);
    Box pointsSmall = whiteBox(small, 0, 0, 200, 60);
    ASSERT_FALSE(damageBig.empty());
    ASSERT_FALSE(damageSmall.empty());
    // The damage line still ends 10 pixels short of the right edge (its trailing blank is 6
    // of them), on the same baseline, with glyphs as wide and tall as before.
    EXPECT_EQ(damageSmall.right - damageBig.right, 512 - 1024);
    EXPECT_EQ(damageSmall.right - damageSmall.left, damageBig.right - damageBig.left);
    EXPECT_EQ(damageSmall.bottom, damageBig.bottom);
    EXPECT_EQ(damageSmall.top, damageBig.top);
    // The points line stays where it was in the top-left corner, letter for letter.
    EXPECT_EQ(pointsSmall.left, pointsBig.left);
    EXPECT_EQ(pointsSmall.right, pointsBig.right);
    EXPECT_EQ(pointsSmall.bottom, pointsBig.bottom);
    for (int y = pointsBig.top; y <= pointsBig.bottom; ++y)
        for (int x = pointsBig.left; x <= pointsBig.right; ++x)
            ASSERT_EQ(small.atTop(x, y), big.atTop(x, y)) << x << ", " << y;
    // The crosshair in the middle of the smaller window.
    Box crosshair = whiteBox(small, 200, 150, 320, 220);
    EXPECT_NEAR(crosshair.left, 256, 2);
    EXPECT_LE(crosshair.bottom, 192 + 5);
    testwin::open(1024, 768);
}

TEST_F(Hud, BannerWrapsInAWindowTooNarrowForIt)
{
    gPaused = true;
    testwin::Pixels wide = drawOverlay(1024, 768);
    testwin::Pixels narrow = drawOverlay(512, 384);
    Box one = whiteBox(wide, 0, 60, 1024, 140);
    Box two = whiteBox(narrow, 0, 60, 512, 140);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    EXPECT_GT(one.right, 500);                  // one line, wider than the narrow window
    EXPECT_LE(two.right, 512 - HUD_RIGHT_INSET); // two lines inside it
    EXPECT_EQ(two.left, one.left);
    EXPECT_EQ(two.top, one.top);
    // The second line's capitals stand a line lower than the first's.
    Box second = whiteBox(narrow, 0, HUD_BANNER_Y + 6, 512, 140);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.top, one.top + HUD_BANNER_LINE_HEIGHT);
    EXPECT_EQ(second.left, one.left);
    // The same glyphs, on two lines.
    EXPECT_EQ(narrow.count(0, 60, 512, 140, kWhite), wide.count(0, 60, 1024, 140, kWhite));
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
    // The overlay pass draws nothing there and gives the projection back as it found it.
    GLfloat before[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    while (glGetError() != GL_NO_ERROR) {
    }
    formatHudTexts();
    drawFrameOverlay();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    reshapeWindow(1024, 768);
}
