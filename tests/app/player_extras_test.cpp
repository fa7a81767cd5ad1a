// The frame's overlay pass in real windows of five sizes, up to 1920 x 1080: the HUD's glyphs
// keep their shapes and their corners, nothing overlaps or is cut; then each of the player's
// extras where it belongs while it should show, and nowhere otherwise. The windows live
// on an Xvfb screen of this program's own (2560 x 1536), larger than the suite's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/frame.h"
#include "app/hud.h"
#include "app/player_extras.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "physics/factories.h"
#include "render/actors.h"
#include "game/world.h"
#include "tests/app/own_screen.h"
#include "tests/support/gl_window.h"

namespace {

const int kScreenWidth = 2560, kScreenHeight = 1536;

class OwnScreen : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        if (!ownscreen::start(kScreenWidth, kScreenHeight, error)) {
            std::fprintf(stderr, "player_extras_tests: %s\n", error.c_str());
            std::abort();
        }
    }
    void TearDown() override
    {
        testwin::close();
        glutExit(); // the connection to the server, before the server goes
        ownscreen::stop();
    }
};
::testing::Environment *const gOwnScreen = ::testing::AddGlobalTestEnvironment(new OwnScreen);

using testwin::Rgb;
const Rgb kBlack = {0, 0, 0}, kWhite = {255, 255, 255};

Rgb rgb(OverlayColour c)
{
    return {c.r, c.g, c.b};
}

// [x0, x1) x [y0, y1), top-based window pixels.
struct Rect {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool empty() const { return x1 <= x0; }
    Rect moved(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool meets(const Rect &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << "[" << r.x0 << ", " << r.y0 << ") - [" << r.x1 << ", " << r.y1 << ")";
}

template <class Pred>
Rect boxOf(const testwin::Pixels &p, Rect search, Pred pred)
{
    Rect b;
    for (int y = std::max(search.y0, 0); y < std::min(search.y1, p.height); ++y)
        for (int x = std::max(search.x0, 0); x < std::min(search.x1, p.width); ++x)
            if (pred(p.atTop(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

template <class Pred>
int countOf(const testwin::Pixels &p, Rect r, Pred pred)
{
    int n = 0;
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, p.height); ++y)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, p.width); ++x)
            n += pred(p.atTop(x, y));
    return n;
}

bool isWhite(const Rgb &c) { return c == kWhite; }
bool isColoured(const Rgb &c) { return c != kBlack && c != kWhite; }
bool isLit(const Rgb &c) { return c != kBlack; }
auto isColour(OverlayColour colour) { return [colour](const Rgb &c) { return c == rgb(colour); }; }
// An enemy's dot: red well above green and blue.
bool isReddish(const Rgb &c) { return c[0] >= 60 && c[0] > 2 * c[1] && c[0] > 2 * c[2]; }

// A window of the size. Mesa sizes a window's buffers when it shows a frame, and these windows
// never do: a window grown in place keeps drawing in its old height. A new one has the size.
void openWindow(int width, int height)
{
    if (testwin::width() != width || testwin::height() != height)
        testwin::close();
    testwin::open(width, height);
}

// The frame's overlay pass over a cleared window of the given size, with its text from the glyph
// sheet as the game draws it.
testwin::Pixels drawPass(int width, int height, float grey = 0)
{
    openWindow(width, height);
    reshapeWindow(width, height);
    EXPECT_TRUE(prepareGlyphSheet());
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    formatHudTexts();
    formatFrameRateText(60);
    drawFrameOverlay();
    return testwin::readBack();
}

// Text drawn alone in a colour at a place, for comparing with what the overlay drew.
testwin::Pixels drawReference(int width, int height, int x, int y, void *font, const char *text,
                              OverlayColour colour)
{
    openWindow(width, height);
    reshapeWindow(width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginOverlay();
    glColor3ub(colour.r, colour.g, colour.b);
    drawText(x, y, 0, font, text);
    endOverlay();
    return testwin::readBack();
}

bool sameIn(const testwin::Pixels &a, const testwin::Pixels &b, Rect r, OverlayColour colour)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if ((a.atTop(x, y) == rgb(colour)) != (b.atTop(x, y) == rgb(colour)))
                return false;
    return true;
}

// The help shown or hidden, as h leaves it.
void showHelp(bool shown)
{
    if (isHelpShown() != shown)
        toggleHelp();
}

class PlayerExtras : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resetGame(GameSetup()), ""); // the eye at (0, 4.8, 0), looking along -z
        gPoints = -3;
        gAmmo = 15;
        gDamage = 20;
        gShowFrameRate = false;
        resetPlayerExtras(false);
        toggleHelp(); // hidden: shown only where a test asks for it
    }
    void TearDown() override
    {
        releasePhysics();
        gPlayerCount = 1; // the tests without this fixture show a game played alone
        gLocalPlayer = 0;
        resetPlayerExtras(false);
        hideBestPoints();
    }

    static NxActor *actorAt(float x, float z, NxActorGroup group, float radius = 1)
    {
        NxActor *a = createSphereActor(NxVec3(x, radius, z), radius, 5, 2);
        a->setGroup(group);
        return a;
    }
    static NxActor *enemyAt(float x, float z) { return actorAt(x, z, ACTOR_GROUP_ENEMY); }
};

// An element of the overlay: where to find it in a 1024 x 768 window, which pixels are its, and
// the anchor it keeps its place to.
struct Element {
    const char *name;
    Rect search;
    bool white; ///< its pixels are white (the HUD's texts); else coloured
    HudPoint (*anchor)(const HudLayout &);
};

HudPoint ammoAnchor(const HudLayout &l) { return {l.rightMargin, HUD_AMMO_Y}; }
HudPoint damageAnchor(const HudLayout &l) { return {l.rightMargin, HUD_DAMAGE_Y}; }

const Element kElements[] = {
    {"points", {0, 0, 400, 60}, true, [](const HudLayout &l) { return l.points; }},
    {"ammo", {600, 0, 1024, 28}, true, ammoAnchor},
    {"projectile type", {600, 0, 1024, 28}, false, ammoAnchor},
    {"damage", {600, 29, 1024, 60}, true, damageAnchor},
    {"crosshair", {470, 340, 580, 392}, true, [](const HudLayout &l) { return l.crosshair; }},
    {"charge meter", {440, 392, 600, 420}, false, [](const HudLayout &l) { return l.crosshair; }},
    {"enemy ring", {400, 640, 624, 768}, false, [](const HudLayout &l) { return l.ringCentre; }},
    {"frame rate", {0, 720, 300, 768}, true, [](const HudLayout &l) { return l.frameRate; }},
    {"banner", {0, 60, 1024, 130}, true, [](const HudLayout &l) { return l.banner; }},
};

} // namespace

TEST(HudLayoutAnchors, ClassicPositionsAt1024x768AndCornersElsewhere)
{
    struct Case {
        int width, height;
        HudPoint points, crosshair, banner, frameRate, ring;
        int rightMargin;
    };
    const Case cases[] = {
        {1024, 768, {10, 38}, {499, 384}, {20, 90}, {10, 758}, {512, 714}, 1014},
        {512, 384, {10, 38}, {243, 192}, {20, 90}, {10, 374}, {256, 330}, 502},
        {800, 600, {10, 38}, {387, 300}, {20, 90}, {10, 590}, {400, 546}, 790},
        {801, 600, {10, 38}, {388, 300}, {20, 90}, {10, 590}, {400, 546}, 791},
        {1600, 1200, {10, 38}, {787, 600}, {20, 90}, {10, 1190}, {800, 1146}, 1590},
        {1920, 1080, {10, 38}, {947, 540}, {20, 90}, {10, 1070}, {960, 1026}, 1910},
    };
    for (const Case &c : cases) {
        // Classic, the crosshair's text starts at the centre.
        const HudLayout classic = hudLayout(c.width, c.height, true);
        EXPECT_EQ(classic.crosshair.x, c.width / 2) << c.width;
        EXPECT_EQ(classic.crosshair.y, c.height / 2) << c.width;
        const HudLayout l = hudLayout(c.width, c.height);
        auto same = [](HudPoint a, HudPoint b) { return a.x == b.x && a.y == b.y; };
        EXPECT_TRUE(same(l.points, c.points)) << c.width;
        EXPECT_TRUE(same(l.crosshair, c.crosshair)) << c.width;
        EXPECT_TRUE(same(l.banner, c.banner)) << c.width;
        EXPECT_TRUE(same(l.frameRate, c.frameRate)) << c.width;
        EXPECT_TRUE(same(l.ringCentre, c.ring)) << c.width;
        EXPECT_EQ(l.rightMargin, c.rightMargin) << c.width;
    }
}

// Every element drawn at once, as in play: paused, a button held at half charge, the frame rate
// shown, enemies all around.
TEST_F(PlayerExtras, EveryWindowSizeKeepsGlyphShapesAndCornersWithoutOverlapOrCut)
{
    gPaused = true;
    gShowFrameRate = true;
    gPlayer.buttonsHeld = 1;
    gShotPower = SHOT_MAX_CHARGE / 2;
    for (int i = 0; i < 12; ++i) {
        const float a = i * 30 * 3.1415927f / 180, d = 10.0f + 10 * i;
        enemyAt(d * std::sin(a), -d * std::cos(a));
    }
    const testwin::Pixels reference = drawPass(1024, 768);
    const HudLayout base = hudLayout(1024, 768);
    std::vector<Rect> baseBoxes;
    for (const Element &e : kElements) {
        Rect b = e.white ? boxOf(reference, e.search, isWhite) : boxOf(reference, e.search, isColoured);
        ASSERT_FALSE(b.empty()) << e.name;
        baseBoxes.push_back(b);
    }
    const int bannerWhite = countOf(reference, baseBoxes.back(), isWhite);

    struct Size { int width, height; };
    for (Size size : {Size{512, 384}, Size{800, 600}, Size{1024, 768}, Size{1600, 1200},
                      Size{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const testwin::Pixels p = drawPass(size.width, size.height);
        const HudLayout l = hudLayout(size.width, size.height);
        std::vector<Rect> boxes;
        for (std::size_t i = 0; i < std::size(kElements); ++i) {
            const Element &e = kElements[i];
            const HudPoint from = e.anchor(base), to = e.anchor(l);
            Rect box = baseBoxes[i].moved(to.x - from.x, to.y - from.y);
            const bool wrappedBanner = std::string(e.name) == "banner" &&
                                       box.x1 > l.rightMargin;
            if (wrappedBanner) {
                // Too wide for the window: the same glyphs on more lines, still inside it.
                box = boxOf(p, {0, HUD_BANNER_Y - 30, size.width, HUD_BANNER_Y + 60}, isWhite);
                EXPECT_EQ(countOf(p, box, isWhite), bannerWhite);
                EXPECT_LE(box.x1, l.rightMargin);
                EXPECT_LE(box.y1 - box.y0, 2 * HUD_BANNER_LINE_HEIGHT + 5);
            }
            boxes.push_back(box);
            EXPECT_GE(box.x0, 0) << e.name << " " << box;
            EXPECT_GE(box.y0, 0) << e.name << " " << box;
            EXPECT_LE(box.x1, size.width) << e.name << " " << box;
            EXPECT_LE(box.y1, size.height) << e.name << " " << box;
            if (wrappedBanner || box.x0 < 0 || box.y0 < 0 || box.x1 > size.width ||
                box.y1 > size.height)
                continue;
            int differing = 0;
            for (int y = 0; y < box.y1 - box.y0; ++y)
                for (int x = 0; x < box.x1 - box.x0; ++x)
                    differing += p.atTop(box.x0 + x, box.y0 + y) !=
                                 reference.atTop(baseBoxes[i].x0 + x, baseBoxes[i].y0 + y);
            EXPECT_EQ(differing, 0) << e.name << " " << box;
        }
        // Apart from each other, and nothing drawn outside them.
        int inBoxes = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            inBoxes += countOf(p, boxes[i], isLit);
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].meets(boxes[j]))
                    << kElements[i].name << " " << boxes[i] << " and " << kElements[j].name << " "
                    << boxes[j];
        }
        EXPECT_EQ(countOf(p, {0, 0, size.width, size.height}, isLit), inBoxes);
    }
}

TEST_F(PlayerExtras, HelpFitsBetweenTheCountersAndTheRingAtEverySize)
{
    struct Size { int width, height; };
    for (Size size : {Size{512, 384}, Size{800, 600}, Size{1024, 768}, Size{1600, 1200},
                      Size{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        showHelp(false);
        const testwin::Pixels without = drawPass(size.width, size.height, 0.5f);
        showHelp(true);
        const testwin::Pixels with = drawPass(size.width, size.height, 0.5f);
        Rect changed;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                if (with.atTop(x, y) != without.atTop(x, y)) {
                    changed.x0 = std::min(changed.x0, x);
                    changed.y0 = std::min(changed.y0, y);
                    changed.x1 = std::max(changed.x1, x + 1);
                    changed.y1 = std::max(changed.y1, y + 1);
                }
        ASSERT_FALSE(changed.empty());
        const HudLayout l = hudLayout(size.width, size.height);
        EXPECT_GT(changed.x0, 0);
        EXPECT_LT(changed.x1, size.width);
        EXPECT_GT(changed.y0, HUD_DAMAGE_Y + 6);                              // below the counters
        EXPECT_LT(changed.y1, l.ringCentre.y - RING_RADIUS - 5);               // above the ring
        EXPECT_GT(countOf(with, changed, isColour(HELP_TEXT_COLOUR)), 500);
        if (size.height >= 600) {
            EXPECT_LT(changed.y1, l.crosshair.y - 20); // the crosshair stays clear
        }
    }
}

TEST_F(PlayerExtras, ChargeMeterUnderTheCrosshairWhileAButtonIsHeld)
{
    struct Case {
        unsigned held;
        float power;
        bool classic;
        int filled; ///< pixels of the 58-pixel inside; -1: no meter
    };
    const Case cases[] = {
        {0, 1500, false, -1}, {1, 0, false, 0},     {4, 1500, false, 29},
        {2, 3000, false, 58}, {1, 3000, true, -1},  {1, 750, false, 15},
    };
    const HudLayout l = hudLayout(1024, 768);
    const Rect meter = {l.crosshair.x + METER_LEFT, l.crosshair.y + METER_TOP,
                        l.crosshair.x + METER_LEFT + METER_WIDTH,
                        l.crosshair.y + METER_TOP + METER_HEIGHT};
    const Rect around = {meter.x0 - 40, meter.y0 - 4, meter.x1 + 40, meter.y1 + 30};
    for (const Case &c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held) + ", power " + std::to_string(c.power));
        gPlayer.buttonsHeld = c.held;
        gShotPower = c.power;
        setClassicHud(c.classic);
        const testwin::Pixels p = drawPass(1024, 768);
        const Rect box = boxOf(p, around, isColoured);
        if (c.filled < 0) {
            EXPECT_TRUE(box.empty()) << box;
            continue;
        }
        EXPECT_EQ(box.x0, meter.x0);
        EXPECT_EQ(box.y0, meter.y0);
        EXPECT_EQ(box.x1, meter.x1);
        EXPECT_EQ(box.y1, meter.y1);
        EXPECT_EQ(countOf(p, meter, isColour(METER_FILL_COLOUR)), c.filled * (METER_HEIGHT - 2));
        if (c.filled > 0) {
            EXPECT_EQ(p.atTop(meter.x0 + 1, meter.y0 + 1), rgb(METER_FILL_COLOUR));
        }
    }
}

TEST_F(PlayerExtras, ProjectileTypeBesideTheAmmunition)
{
    const char *const names[] = {"plain", "grippy", "sticky", "bouncy"};
    openWindow(1024, 768); // GLUT measures the text
    const HudLayout l = hudLayout(1024, 768);
    const int ammoLeft = l.rightMargin - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, "Ammo : 15 ");
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        EXPECT_STREQ(projectileTypeName(type), names[type - 1]);
        char text[32];
        formatProjectileType(type, text, sizeof text);
        EXPECT_EQ(std::string(text), std::to_string(type) + ": " + names[type - 1]);
        gProjectileType = type;
        const testwin::Pixels p = drawPass(1024, 768);
        const int x = ammoLeft - TYPE_GAP - overlayTextWidth(GLUT_BITMAP_HELVETICA_12, text);
        const testwin::Pixels alone =
            drawReference(1024, 768, x, HUD_AMMO_Y, GLUT_BITMAP_HELVETICA_12, text, LABEL_COLOUR);
        const Rect line = {0, 0, 1024, 30};
        EXPECT_GT(countOf(p, line, isColour(LABEL_COLOUR)), 20);
        EXPECT_TRUE(sameIn(p, alone, line, LABEL_COLOUR));
        EXPECT_LE(boxOf(p, line, isColour(LABEL_COLOUR)).x1, ammoLeft - TYPE_GAP);
    }
    setClassicHud(true);
    EXPECT_EQ(countOf(drawPass(1024, 768), {0, 0, 1024, 30}, isColour(LABEL_COLOUR)), 0);
    EXPECT_STREQ(projectileTypeName(0), "?");
}

TEST_F(PlayerExtras, RingShowsLiveEnemiesByBearingNearerBrighter)
{
    const HudLayout l = hudLayout(1024, 768);
    const int cx = l.ringCentre.x, cy = l.ringCentre.y;
    const Rect ring = {cx - 45, cy - 45, cx + 46, cy + 46};
    // No enemies: the ring and its mark ahead, no dots.
    testwin::Pixels empty = drawPass(1024, 768);
    EXPECT_GT(countOf(empty, ring, isColour(RING_COLOUR)), 100);
    EXPECT_EQ(countOf(empty, ring, isReddish), 0);

    enemyAt(0, -20);   // ahead, near
    enemyAt(60, 0);    // right
    enemyAt(0, 100);   // behind, far
    enemyAt(-30, 0);   // left
    actorAt(20, -20, ACTOR_GROUP_PROJECTILE, 0.1f); // not an enemy: no dot ahead right
    testwin::Pixels p = drawPass(1024, 768);
    const Rgb ahead = p.atTop(cx, cy - RING_RADIUS), right = p.atTop(cx + RING_RADIUS, cy);
    const Rgb behind = p.atTop(cx, cy + RING_RADIUS), left = p.atTop(cx - RING_RADIUS, cy);
    for (const Rgb &dot : {ahead, right, behind, left})
        EXPECT_TRUE(isReddish(dot)) << int(dot[0]) << " " << int(dot[1]) << " " << int(dot[2]);
    EXPECT_GT(ahead[0], left[0]);
    EXPECT_GT(left[0], right[0]);
    EXPECT_GT(right[0], behind[0]);
    const int diagonal = int(std::lround(RING_RADIUS * std::sqrt(0.5)));
    EXPECT_FALSE(isReddish(p.atTop(cx + diagonal, cy - diagonal)));
    // Each dot is 5 pixels square: four of them.
    EXPECT_EQ(countOf(p, ring, isReddish), 4 * 25);
    // Enemies in the same direction, within a slot of bearings, make one dot: the nearest's.
    enemyAt(0.5f, -60);
    enemyAt(-1, -90);
    p = drawPass(1024, 768);
    EXPECT_EQ(countOf(p, ring, isReddish), 4 * 25);
    EXPECT_EQ(p.atTop(cx, cy - RING_RADIUS), ahead);

    // Turned to face +x, the enemy on the right is ahead.
    gYaw = 90;
    p = drawPass(1024, 768);
    EXPECT_EQ(p.atTop(cx, cy - RING_RADIUS), right);
    EXPECT_EQ(p.atTop(cx + RING_RADIUS, cy), behind);

    setClassicHud(true);
    EXPECT_EQ(countOf(drawPass(1024, 768), ring, isLit), 0);
}

TEST_F(PlayerExtras, HitFlashesTheCrosshairAndShowsPlusOneForTicksOfPlay)
{
    const HudLayout l = hudLayout(1024, 768);
    const int cx = l.crosshair.x, cy = l.crosshair.y;
    const Rect crosshair = {cx - 20, cy - 30, cx + 50, cy + 8};
    const Rect mark = {cx + HIT_MARK_X - 4, cy + HIT_MARK_Y - 14, cx + HIT_MARK_X + 30, cy + HIT_MARK_Y + 5};
    const testwin::Pixels plusOne = drawReference(1024, 768, cx + HIT_MARK_X, cy + HIT_MARK_Y,
                                                  GLUT_BITMAP_HELVETICA_12, "+1", GAIN_COLOUR);
    const testwin::Pixels plusTwo = drawReference(1024, 768, cx + HIT_MARK_X, cy + HIT_MARK_Y,
                                                  GLUT_BITMAP_HELVETICA_12, "+2", GAIN_COLOUR);
    testwin::Pixels p = drawPass(1024, 768);
    const int whiteCrosshair = countOf(p, crosshair, isWhite);
    EXPECT_GT(whiteCrosshair, 20);
    EXPECT_EQ(countOf(p, mark, isColour(GAIN_COLOUR)), 0);

    showGameEvents({GameEvent{GameEventKind::hit, NxVec3(0, 1, -20)}});
    for (int tick = 0; tick <= SCORE_MARK_TICKS; ++tick) {
        SCOPED_TRACE(tick);
        p = drawPass(1024, 768);
        const bool flashing = tick < HIT_FLASH_TICKS, marked = tick < SCORE_MARK_TICKS;
        if (tick == 0 || tick == HIT_FLASH_TICKS - 1 || tick == HIT_FLASH_TICKS ||
            tick >= SCORE_MARK_TICKS - 1) {
            // The crosshair's glyphs in the flash colour, with four short marks around them.
            EXPECT_EQ(countOf(p, crosshair, isWhite), flashing ? 0 : whiteCrosshair);
            EXPECT_EQ(countOf(p, crosshair, isColour(FLASH_COLOUR)) > whiteCrosshair, flashing);
            EXPECT_EQ(countOf(p, mark, isColour(GAIN_COLOUR)) > 0, marked);
            if (marked) {
                EXPECT_TRUE(sameIn(p, plusOne, mark, GAIN_COLOUR));
            }
        }
        advancePlayerExtras();
    }
    // Two hits in one tick: "+2".
    showGameEvents({GameEvent{GameEventKind::hit, NxVec3(0, 1, -20)},
                    GameEvent{GameEventKind::hit, NxVec3(5, 1, -20)}});
    EXPECT_TRUE(sameIn(drawPass(1024, 768), plusTwo, mark, GAIN_COLOUR));
    setClassicHud(true);
    p = drawPass(1024, 768);
    EXPECT_EQ(countOf(p, crosshair, isWhite), whiteCrosshair);
    EXPECT_EQ(countOf(p, {0, 0, 1024, 768}, isColoured), 0);
}

TEST_F(PlayerExtras, EnemyAtTheFortressTintsTheEdgeItCameFromAndShowsMinusOne)
{
    struct Case {
        const char *side;
        NxVec3 from;
        HudPoint edge, opposite; ///< pixels in the middle of the tinted edge and of the one across
    };
    const Case cases[] = {
        {"ahead", NxVec3(0, 1, -6), {512, 0}, {512, 767}},
        {"behind", NxVec3(1, 1, 6), {512, 767}, {512, 0}},
        {"left", NxVec3(-6, 1, 2), {0, 384}, {1023, 384}},
        {"right", NxVec3(6, 1, -2), {1023, 384}, {0, 384}},
    };
    const HudLayout l = hudLayout(1024, 768);
    const int cx = l.crosshair.x, cy = l.crosshair.y;
    const Rect nearCrosshair = {cx - 100, cy - 100, cx + 100, cy + 100};
    auto tinted = [](const Rgb &c) { return c[0] > 0 && c[1] == 0 && c[2] == 0; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        resetPlayerExtras(false);
        toggleHelp();
        showGameEvents({GameEvent{GameEventKind::enemyReachedFortress, c.from}});
        testwin::Pixels p = drawPass(1024, 768);
        EXPECT_TRUE(tinted(p.atTop(c.edge.x, c.edge.y)));
        EXPECT_EQ(p.atTop(c.opposite.x, c.opposite.y), kBlack);
        EXPECT_EQ(p.atTop(512, 384 + 100), kBlack); // the middle is not tinted
        const Rect minus = boxOf(p, nearCrosshair, isColour(LOSS_COLOUR));
        ASSERT_FALSE(minus.empty());
        switch (c.side[0]) {
        case 'a': EXPECT_LT(minus.y1, cy - 13); break;                      // above the crosshair
        case 'b': EXPECT_GT(minus.y0, cy + METER_TOP + METER_HEIGHT); break; // below the meter
        case 'l': EXPECT_LT(minus.x1, cx); break;
        case 'r': EXPECT_GT(minus.x0, cx + 26); break;
        }
        const int strength = p.atTop(c.edge.x, c.edge.y)[0];
        for (int tick = 0; tick < SCORE_MARK_TICKS / 2; ++tick)
            advancePlayerExtras();
        p = drawPass(1024, 768);
        EXPECT_LT(p.atTop(c.edge.x, c.edge.y)[0], strength); // fading
        for (int tick = SCORE_MARK_TICKS / 2; tick < SCORE_MARK_TICKS; ++tick)
            advancePlayerExtras();
        p = drawPass(1024, 768);
        EXPECT_EQ(countOf(p, {0, 0, 1024, 768}, tinted), 0);
        EXPECT_EQ(countOf(p, nearCrosshair, isColour(LOSS_COLOUR)), 0);
    }
    // Classic: no tint, no mark.
    setClassicHud(true);
    showGameEvents({GameEvent{GameEventKind::enemyReachedFortress, NxVec3(-6, 1, 0)}});
    EXPECT_EQ(countOf(drawPass(1024, 768), {0, 0, 1024, 768}, isColoured), 0);
}

// A joiner's overlay is its own player's, not the host's: the ring and the edge tint from its
// eye and heading, its projectile type, its charge.
TEST_F(PlayerExtras, AJoinerSeesItsOwnHeadingProjectileAndCharge)
{
    gPlayerCount = 2;
    gLocalPlayer = 1;
    Player &host = gPlayers[0], &joiner = gPlayers[1];
    // The host in the middle facing -z, a plain projectile fully charged; the joiner at a corner
    // facing +x, a sticky one a quarter charged.
    host.buttonsHeld = 1;
    host.shotPower = SHOT_MAX_CHARGE;
    joiner.eye[0] = 4;
    joiner.eye[1] = 4.8f;
    joiner.eye[2] = 4;
    joiner.yaw = 90;
    joiner.projectileType = 3;
    joiner.buttonsHeld = 1;
    joiner.shotPower = SHOT_MAX_CHARGE / 4;
    enemyAt(24, 4); // the joiner's ahead, 20 away; right and a little behind for the host
    enemyAt(4, 34); // the joiner's right, 30 away; behind the host
    testwin::Pixels p = drawPass(1024, 768);
    const HudLayout l = hudLayout(1024, 768);

    const int cx = l.ringCentre.x, cy = l.ringCentre.y;
    const Rgb ahead = p.atTop(cx, cy - RING_RADIUS), right = p.atTop(cx + RING_RADIUS, cy);
    EXPECT_TRUE(isReddish(ahead));
    EXPECT_TRUE(isReddish(right));
    EXPECT_GT(ahead[0], right[0]); // the nearer one
    EXPECT_EQ(countOf(p, {cx - 45, cy - 45, cx + 46, cy + 46}, isReddish), 2 * 25);

    const char *const type = "3: sticky";
    const int ammoLeft = l.rightMargin - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, "Ammo : 15 ");
    const int x = ammoLeft - TYPE_GAP - overlayTextWidth(GLUT_BITMAP_HELVETICA_12, type);
    const Rect line = {0, 0, 1024, 30};
    EXPECT_GT(countOf(p, line, isColour(LABEL_COLOUR)), 20);
    EXPECT_TRUE(sameIn(p, drawReference(1024, 768, x, HUD_AMMO_Y, GLUT_BITMAP_HELVETICA_12, type,
                                        LABEL_COLOUR),
                       line, LABEL_COLOUR));

    const Rect meter = {l.crosshair.x + METER_LEFT, l.crosshair.y + METER_TOP,
                        l.crosshair.x + METER_LEFT + METER_WIDTH,
                        l.crosshair.y + METER_TOP + METER_HEIGHT};
    EXPECT_EQ(countOf(p, meter, isColour(METER_FILL_COLOUR)), 15 * (METER_HEIGHT - 2));

    // Ahead of the joiner, right of the host: the top edge.
    showGameEvents({GameEvent{GameEventKind::enemyReachedFortress, NxVec3(10, 1, 4)}});
    p = drawPass(1024, 768);
    auto tinted = [](const Rgb &c) { return c[0] > 0 && c[1] == 0 && c[2] == 0; };
    EXPECT_TRUE(tinted(p.atTop(512, 0)));
    EXPECT_EQ(p.atTop(1023, 384), kBlack);
}

TEST_F(PlayerExtras, HelpForTheFirstFiveSecondsOfPlayAndOnH)
{
    const Rect middle = {0, 60, 1024, 640};
    auto helpShows = [&] { return countOf(drawPass(1024, 768), middle, isColour(HELP_TEXT_COLOUR)) > 500; };
    resetPlayerExtras(false);
    EXPECT_TRUE(helpShows());
    for (int tick = 1; tick < HELP_TICKS_AT_START; ++tick)
        advancePlayerExtras();
    EXPECT_TRUE(helpShows());
    advancePlayerExtras(); // tick 300: five seconds of play
    EXPECT_FALSE(helpShows());
    onKeyboard('h', 0, 0);
    EXPECT_TRUE(helpShows());
    for (int tick = 0; tick < 2 * HELP_TICKS_AT_START; ++tick)
        advancePlayerExtras();
    EXPECT_TRUE(helpShows()); // asked for: it stays
    onKeyboard('h', 0, 0);
    EXPECT_FALSE(helpShows());
    // h during the first five seconds hides it for good.
    resetPlayerExtras(false);
    onKeyboard('h', 0, 0);
    EXPECT_FALSE(helpShows());
    for (int tick = 0; tick < HELP_TICKS_AT_START; ++tick)
        advancePlayerExtras();
    EXPECT_FALSE(helpShows());
    gPaused = true; // h works while paused
    onKeyboard('h', 0, 0);
    EXPECT_TRUE(helpShows());
    setClassicHud(true);
    EXPECT_FALSE(helpShows());
}

// A new game starts clean: whatever the last one left running, the frame is that of a fresh start.
TEST_F(PlayerExtras, ResetClearsEveryEffectAndTheHelpCountsAgain)
{
    enemyAt(0, -20);
    resetPlayerExtras(false);
    const testwin::Pixels fresh = drawPass(1024, 768);
    showGameEvents({GameEvent{GameEventKind::hit, NxVec3(0, 1, -20)},
                    GameEvent{GameEventKind::enemyReachedFortress, NxVec3(-6, 1, 0)}});
    toggleHelp();
    for (int tick = 0; tick < 3; ++tick)
        advancePlayerExtras();
    ASSERT_FALSE(drawPass(1024, 768).rgb == fresh.rgb);
    resetPlayerExtras(false);
    EXPECT_TRUE(drawPass(1024, 768).rgb == fresh.rgb);
    // The help of the start shows again for its ticks, then hides itself.
    for (int tick = 0; tick < HELP_TICKS_AT_START; ++tick)
        advancePlayerExtras();
    EXPECT_FALSE(isHelpShown());
    resetPlayerExtras(true);
    EXPECT_TRUE(isClassicHud());
    EXPECT_TRUE(isHelpShown());
}

TEST_F(PlayerExtras, ClassicDrawsTheHudAloneWhateverIsGoingOn)
{
    gPlayer.buttonsHeld = 1;
    gShotPower = 2000;
    gShowFrameRate = true;
    enemyAt(0, -20);
    enemyAt(30, 30);
    resetPlayerExtras(false); // the help of the start
    showGameEvents({GameEvent{GameEventKind::hit, NxVec3(0, 1, -20)},
                    GameEvent{GameEventKind::enemyReachedFortress, NxVec3(-6, 1, 0)}});
    setClassicHud(true);
    const testwin::Pixels classic = drawPass(1024, 768);
    openWindow(1024, 768);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginOverlay();
    drawHud();
    endOverlay();
    const testwin::Pixels hud = testwin::readBack();
    EXPECT_TRUE(classic.rgb == hud.rgb);
    setClassicHud(false);
    EXPECT_FALSE(drawPass(1024, 768).rgb == hud.rgb);
}

// Every glyph of both fonts, from the sheet and as GLUT's bitmaps, on lines at odd places, in
// windows of two sizes: the same pixels.
TEST(GlyphSheet, DrawsWhatGlutDraws)
{
    std::string all;
    for (int c = 32; c <= 126; ++c)
        all += char(c);
    struct Size { int width, height; };
    for (Size size : {Size{1024, 768}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        openWindow(size.width, size.height);
        reshapeWindow(size.width, size.height);
        ASSERT_TRUE(prepareGlyphSheet());
        testwin::Pixels drawn[2];
        for (int fromSheet = 0; fromSheet < 2; ++fromSheet) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            beginOverlay();
            glDisable(GL_DEPTH_TEST);
            if (fromSheet)
                beginSheetText();
            for (int line = 0; line < 4; ++line) {
                glColor3ub(255, GLubyte(60 * line), 120);
                void *font = line % 2 ? GLUT_BITMAP_HELVETICA_12 : GLUT_BITMAP_HELVETICA_18;
                drawText(3 + 7 * line, 31 + 29 * line, line, font, all.substr(line * 24).c_str());
                drawText(5, 300 + 40 * line, 0, font, all.c_str());
            }
            // Off the sheet: a glyph above 126 goes the bitmap way, even in a batch.
            glColor3f(1, 1, 1);
            drawText(40, 600, 0, GLUT_BITMAP_HELVETICA_18, "x\xe9y");
            if (fromSheet)
                endSheetText();
            glEnable(GL_DEPTH_TEST);
            endOverlay();
            drawn[fromSheet] = testwin::readBack();
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
            EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        }
        EXPECT_GT(countOf(drawn[0], {0, 0, size.width, size.height}, isLit), 10000);
        EXPECT_TRUE(drawn[0].rgb == drawn[1].rgb);
    }
}

TEST_F(PlayerExtras, HudTextsAreTheClassicPixelsAtEverySize)
{
    gPaused = true;
    gShowFrameRate = true;
    struct Size { int width, height; };
    for (Size size : {Size{512, 384}, Size{1024, 768}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        setClassicHud(true);
        const testwin::Pixels classic = drawPass(size.width, size.height);
        setClassicHud(false);
        const testwin::Pixels player = drawPass(size.width, size.height);
        // The same white pixels, but the crosshair's, which stand left by the distance from its
        // text's start to its bar.
        const HudLayout l = hudLayout(size.width, size.height);
        const int shift = size.width / 2 - l.crosshair.x;
        const Rect crosshair = {l.crosshair.x - 2, l.crosshair.y - 20, size.width / 2 + 40,
                                l.crosshair.y + 8};
        int differing = 0, crosshairDiffering = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                if (Rect{x, y, x + 1, y + 1}.meets(crosshair))
                    crosshairDiffering += x + shift < size.width &&
                                          isWhite(classic.atTop(x + shift, y)) !=
                                              isWhite(player.atTop(x, y));
                else
                    differing += isWhite(classic.atTop(x, y)) != isWhite(player.atTop(x, y));
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(crosshairDiffering, 0);
        EXPECT_GT(countOf(classic, {0, 0, size.width, size.height}, isWhite), 1000);
    }
}

// The columns of the crosshair's bar: those of the crosshair's box lit white in more than half
// its rows (the dashes are two rows thin).
std::vector<int> barColumns(const testwin::Pixels &p, const HudLayout &l)
{
    const Rect around = {l.crosshair.x - 20, l.crosshair.y - 30, l.crosshair.x + 50,
                         l.crosshair.y + 10};
    const Rect box = boxOf(p, around, isWhite);
    std::vector<int> columns;
    for (int x = box.x0; x < box.x1; ++x)
        if (2 * countOf(p, {x, box.y0, x + 1, box.y1}, isWhite) > box.y1 - box.y0)
            columns.push_back(x);
    return columns;
}

// Shots leave along the view's axis, through the window's centre: the bar stands on the
// centre's column (of an even width, the two columns either side of it) at any size; the
// classic crosshair keeps its text's start at the centre, its bar right of it.
TEST_F(PlayerExtras, CrosshairBarStandsOnTheAimAtEverySize)
{
    struct Size { int width, height; };
    for (Size size : {Size{1024, 768}, Size{801, 600}, Size{1920, 1080}, Size{512, 384}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const testwin::Pixels p = drawPass(size.width, size.height);
        const std::vector<int> bar = barColumns(p, hudLayout(size.width, size.height));
        const int aim = (size.width - 1) / 2; // the centre's column; of an even width, its left
        EXPECT_EQ(bar, (std::vector<int>{aim, aim + 1}));
        // The bar crosses the aim's row.
        EXPECT_TRUE(isWhite(p.atTop(aim, size.height / 2)));
    }
    setClassicHud(true);
    const testwin::Pixels classic = drawPass(1024, 768);
    EXPECT_EQ(barColumns(classic, hudLayout(1024, 768, true)),
              (std::vector<int>{512 + CROSSHAIR_BAR_LEFT, 513 + CROSSHAIR_BAR_LEFT}));
}

// Every text of the overlay at once in small windows, paused with the help shown: the help
// keeps clear of the counters, the best points, the banner, the crosshair with its meter and
// marks, the ring and the frame rate.
TEST_F(PlayerExtras, SmallWindowsShowTheHelpBannerAndCrosshairApart)
{
    gShowFrameRate = true;
    gPlayer.buttonsHeld = 1;
    gShotPower = SHOT_MAX_CHARGE / 2;
    showBestPoints(12);
    struct Size { int width, height; };
    for (Size size : {Size{512, 384}, Size{640, 480}, Size{800, 600}, Size{1024, 768}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // Each element's box: what changes when it alone is shown.
        auto changedBy = [&](auto show, auto hide) {
            hide();
            const testwin::Pixels without = drawPass(size.width, size.height, 0.5f);
            show();
            const testwin::Pixels with = drawPass(size.width, size.height, 0.5f);
            hide();
            Rect changed;
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    if (with.atTop(x, y) != without.atTop(x, y)) {
                        changed.x0 = std::min(changed.x0, x);
                        changed.y0 = std::min(changed.y0, y);
                        changed.x1 = std::max(changed.x1, x + 1);
                        changed.y1 = std::max(changed.y1, y + 1);
                    }
            return changed;
        };
        gPaused = true;
        const Rect help = changedBy([] { showHelp(true); }, [] { showHelp(false); });
        const Rect banner = changedBy([] { gPaused = true; }, [] { gPaused = false; });
        gPaused = true;
        const HudLayout l = hudLayout(size.width, size.height);
        const int cx = l.crosshair.x, cy = l.crosshair.y;
        // The crosshair, its meter and the "+1" and "-1" marks around it.
        const Rect crosshair = {cx - 30, cy - 40, cx + 62, cy + 18};
        const Rect counters = {0, 0, size.width, HUD_DAMAGE_Y + 6};
        const Rect best = {0, 0, 200, 62};
        const Rect ring = {l.ringCentre.x - RING_RADIUS - 6, l.ringCentre.y - RING_RADIUS - 6,
                           l.ringCentre.x + RING_RADIUS + 6, size.height};
        const Rect frameRate = {0, l.frameRate.y - 16, 120, size.height};
        ASSERT_FALSE(help.empty());
        ASSERT_FALSE(banner.empty());
        EXPECT_FALSE(banner.meets(crosshair)) << banner;
        for (const Rect &other : {banner, crosshair, counters, best, ring, frameRate})
            EXPECT_FALSE(help.meets(other)) << help << " and " << other;
        EXPECT_GE(help.x0, 0);
        EXPECT_LE(help.x1, size.width);
        // Whichever form it takes, the help is there to read.
        gPaused = false;
        showHelp(true);
        const testwin::Pixels p = drawPass(size.width, size.height, 0.5f);
        EXPECT_GT(countOf(p, help, isColour(HELP_TEXT_COLOUR)), 300);
        EXPECT_GT(countOf(p, help, isColour(LABEL_COLOUR)), 100);
        showHelp(false);
    }
}

// The ground's own colour where no grid line crosses it.
bool isGround(const Rgb &c) { return c[0] < 40 && c[1] > 40 && c[1] < 64 && c[2] > 64 && c[2] < 90; }

// A window much wider than high: the ground near the horizon is the grid's, dense with lines at
// every heading, never the plain ground square beyond the grid, which showed as a bright band
// at both sides.
TEST_F(PlayerExtras, WideWindowShowsNoPlainGroundAtTheHorizon)
{
    const int width = 2560, height = 720;
    const double halfTan = std::tan(verticalFieldOfView(double(width) / height) / 2 * 3.14159265 / 180);
    const double pixelsPerSlope = height / 2 / halfTan;
    // Rows of ground at least 60 units ahead: a grid cell there is at most this wide.
    const int farRows = height / 2 + int(pixelsPerSlope * 4.8 / 60);
    const int longestCell = int(pixelsPerSlope / 60) + 3;
    gCameraPos[0] = 4.5f;
    gCameraPos[2] = 4.5f;
    // Level, from a corner of the fortress's top.
    for (float yaw : {0.0f, 30.0f, 45.0f, 135.0f}) {
        SCOPED_TRACE("yaw " + std::to_string(yaw));
        {
            gYaw = yaw;
            gPitch = 0;
            openWindow(width, height);
            reshapeWindow(width, height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            applyCameraTransform();
            drawAllActors();
            const testwin::Pixels p = testwin::readBack();
            int longest = 0, groundPixels = 0;
            for (int y = 0; y < farRows; ++y)
                for (int x = 0, run = 0; x < width; ++x) {
                    run = isGround(p.atTop(x, y)) ? run + 1 : 0;
                    longest = std::max(longest, run);
                    groundPixels += run > 0;
                }
            EXPECT_GT(groundPixels, 0); // the grid's cells are there
            EXPECT_LE(longest, longestCell);
        }
    }
}

TEST(OverlayBearings, FromTheEyeAgainstTheHeading)
{
    const float savedYaw = gYaw;
    const float savedEye[3] = {gCameraPos[0], gCameraPos[1], gCameraPos[2]};
    gCameraPos[0] = 1;
    gCameraPos[2] = 2;
    struct Case {
        float yaw;
        NxVec3 point;
        float bearing; ///< degrees
        ScreenEdge edge;
    };
    const Case cases[] = {
        {0, NxVec3(1, 0, -8), 0, ScreenEdge::top},
        {0, NxVec3(11, 5, 2), 90, ScreenEdge::right},
        {0, NxVec3(-9, 0, 2), -90, ScreenEdge::left},
        {0, NxVec3(1, 0, 12), 180, ScreenEdge::bottom},
        {90, NxVec3(11, 0, 2), 0, ScreenEdge::top},
        {90, NxVec3(1, 0, -8), -90, ScreenEdge::left},
        {-45, NxVec3(-9, 0, -8), 0, ScreenEdge::top},
        {0, NxVec3(11, 0, -9), 42.27f, ScreenEdge::top},
        {0, NxVec3(11, 0, -7), 48.01f, ScreenEdge::right},
        {360 + 180, NxVec3(1, 0, 12), 0, ScreenEdge::top},
    };
    for (const Case &c : cases) {
        gYaw = c.yaw;
        const float b = bearingFromView(c.point) * 180 / 3.1415927f;
        const float wrapped = std::fabs(std::fabs(b) - 180) < 0.01f ? 180 : b;
        EXPECT_NEAR(wrapped, c.bearing, 0.01f) << c.yaw << " " << c.point.x << " " << c.point.z;
        EXPECT_EQ(edgeOfBearing(bearingFromView(c.point)), c.edge) << c.yaw << " " << c.point.x;
    }
    gYaw = savedYaw;
    for (int i = 0; i < 3; ++i)
        gCameraPos[i] = savedEye[i];
}

TEST_F(PlayerExtras, EnemyMarksAreTheLiveEnemies)
{
    enemyAt(0, -20);
    enemyAt(50, 0);
    NxActor *gone = enemyAt(0, 90);
    actorAt(30, 30, ACTOR_GROUP_PROJECTILE, 0.1f);
    gScene->releaseActor(*gone);
    const std::vector<EnemyMark> marks = enemyMarks(*gScene);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(marks[0].distance, 20, 1e-4);
    EXPECT_NEAR(marks[0].bearing, 0, 1e-5);
    EXPECT_NEAR(marks[1].distance, 50, 1e-4);
    EXPECT_NEAR(marks[1].bearing, 3.1415927f / 2, 1e-5);
}
