// A game played together on the screen: the other players' figures where they stand (none for
// the local player, one who left or a game played alone), the players' list under the points in
// their colours, the banner naming who paused, the lobby's waiting line, and all of it apart
// from the rest of the HUD in windows from 640 x 480 to wide ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/hud.h"
#include "app/player_extras.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/state.h"
#include "render/figures.h"
#include "tests/support/gl_window.h"

namespace {

using testwin::Rgb;
const Rgb kWhite = {255, 255, 255};

// [x0, x1) x [y0, y1), top-based window pixels.
struct Rect {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool empty() const { return x1 <= x0; }
    bool meets(const Rect &o) const
    {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
};

std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << "[" << r.x0 << ", " << r.y0 << ") - [" << r.x1 << ", " << r.y1 << ")";
}

Rgb bytesOf(const float colour[3])
{
    return {std::uint8_t(colour[0] * 255 + 0.5f), std::uint8_t(colour[1] * 255 + 0.5f),
            std::uint8_t(colour[2] * 255 + 0.5f)};
}

bool near(const Rgb &a, const Rgb &b, int tolerance = 3)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(a[k]) - int(b[k])) > tolerance)
            return false;
    return true;
}

// The pixels of one colour in a region, as a mask.
std::vector<bool> maskOf(const testwin::Pixels &p, Rect r, const Rgb &colour)
{
    std::vector<bool> mask;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            mask.push_back(near(p.atTop(x, y), colour));
    return mask;
}

Rect boxOfColour(const testwin::Pixels &p, Rect r, const Rgb &colour)
{
    Rect box;
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, p.height); ++y)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, p.width); ++x)
            if (near(p.atTop(x, y), colour))
                box.add(x, y);
    return box;
}

// Where two pictures of the same size differ.
Rect boxOfChange(const testwin::Pixels &a, const testwin::Pixels &b)
{
    Rect box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.atTop(x, y) != b.atTop(x, y))
                box.add(x, y);
    return box;
}

// A window of the size: one grown in place keeps drawing in its old height, so a new one.
void openWindow(int width, int height)
{
    if (testwin::width() != width || testwin::height() != height)
        testwin::close();
    testwin::open(width, height);
}

// The frame's overlay pass over a window cleared to grey, its text from the glyph sheet.
testwin::Pixels overlay(int width, int height)
{
    openWindow(width, height);
    reshapeWindow(width, height);
    EXPECT_TRUE(prepareGlyphSheet());
    glClearColor(0.3f, 0.3f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    formatHudTexts();
    drawFrameOverlay();
    return testwin::readBack();
}

// Lines of text drawn alone, each in its colour, in the same window as overlay's.
struct TextLine {
    int x, y;
    std::string text;
    Rgb colour;
};
testwin::Pixels reference(int width, int height, void *font, const std::vector<TextLine> &lines)
{
    openWindow(width, height);
    reshapeWindow(width, height);
    glClearColor(0.3f, 0.3f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginOverlay();
    for (const TextLine &l : lines) {
        glColor3ub(l.colour[0], l.colour[1], l.colour[2]);
        drawText(l.x, l.y, 0, font, l.text.c_str());
    }
    endOverlay();
    return testwin::readBack();
}

// Three players, the local one second; the third has left. Help and best points hidden.
class PlayingTogether : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPoints = 4;
        gAmmo = 12;
        gDamage = 0;
        gPaused = false;
        gPausedBy = -1;
        for (Player &p : gPlayers)
            p = Player{};
        gPlayerCount = 3;
        gLocalPlayer = 1;
        gPlayers[0].hits = 3;
        gPlayers[1].hits = 0;
        gPlayers[2].hits = 12;
        gPlayers[2].present = false;
        setHudPlayerNames({"ana", "bo", "cy"});
        resetPlayerExtras(false);
        toggleHelp();
        hideBestPoints();
    }
    void TearDown() override
    {
        for (Player &p : gPlayers)
            p = Player{};
        gPlayerCount = 1;
        gLocalPlayer = 0;
        gPaused = false;
        gPausedBy = -1;
        setHudPlayerNames({});
        setHudWaitingLine("");
        resetPlayerExtras(false);
    }
};

} // namespace

TEST(HudNames, OnlyPrintableGlyphsTheFontHasAndNoneTooMany)
{
    struct Case {
        const char *given, *shown;
    };
    const Case cases[] = {
        {"ana", "ana"},
        {"  a b  ", "a b"},
        {"ev\x1b[2Jil\n\t\x7f", "ev[2Jil"},            // control characters dropped
        {"Jos\xc3\xa9 \xf0\x9f\x98\x80!", "Jos? ?!"},   // one '?' per character the font lacks
        {"\xff\xfe\x80", "??"},                         // stray bytes: one each, continuations ride
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"}, // 16 glyphs at most
        {"\x01\x02   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printableName(c.given), c.shown) << c.given;
    setHudPlayerNames({"ana", "\x01\x02", ""});
    EXPECT_EQ(hudPlayerName(0), "ana");
    EXPECT_EQ(hudPlayerName(1), "player 2");
    EXPECT_EQ(hudPlayerName(2), "player 3");
    EXPECT_EQ(hudPlayerName(3), "player 4"); // no name given at all
    setHudPlayerNames({});
}

// One line per player still in the game, in its own colour, its name then its hits; the local
// player's line marked, the names in one column; nothing for the player who left.
TEST_F(PlayingTogether, ListShowsNamesAndHitsInTheirColours)
{
    const testwin::Pixels shown = overlay(1024, 768);
    void *font = GLUT_BITMAP_HELVETICA_12;
    const int x = HUD_PLAYERS_X, names = x + overlayTextWidth(font, "> ");
    const int y = HUD_PLAYERS_Y, next = HUD_PLAYERS_Y + HUD_PLAYER_LINE_HEIGHT;
    const Rgb ana = bytesOf(PLAYER_COLOURS[0]), bo = bytesOf(PLAYER_COLOURS[1]);
    const testwin::Pixels expected = reference(
        1024, 768, font, {{names, y, "ana  3", ana}, {x, next, "> ", bo}, {names, next, "bo  0", bo}});
    const Rect list = {0, y - 14, 300, next + 6};
    for (int player = 0; player < PLAYER_COLOUR_COUNT; ++player) {
        const Rgb colour = bytesOf(PLAYER_COLOURS[player]);
        SCOPED_TRACE("player " + std::to_string(player));
        EXPECT_EQ(maskOf(shown, list, colour), maskOf(expected, list, colour));
        EXPECT_EQ(shown.count(0, 0, 1024, 768, colour, 3), expected.count(0, 0, 1024, 768, colour, 3));
    }
    EXPECT_GT(expected.count(0, 0, 1024, 768, ana, 3), 50) << "the reference drew nothing";
}

// The banner, below the list, begins with the name of the player who paused; a game played
// alone keeps its banner and its whole overlay as they were, whatever names are set.
TEST_F(PlayingTogether, BannerNamesWhoPaused)
{
    gPaused = true;
    gPausedBy = 0;
    const testwin::Pixels shown = overlay(1024, 768);
    const HudLayout l = hudLayout(1024, 768, false, 2);
    const std::string text = "Paused by ana - PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";
    const testwin::Pixels expected =
        reference(1024, 768, GLUT_BITMAP_HELVETICA_18, {{l.banner.x, l.banner.y, text, kWhite}});
    const Rect band = {0, l.banner.y - 16, 1024, l.banner.y + 6};
    EXPECT_EQ(maskOf(shown, band, kWhite), maskOf(expected, band, kWhite));
    const Rect list = boxOfColour(shown, {0, 60, 400, 200}, bytesOf(PLAYER_COLOURS[1]));
    EXPECT_LT(list.y1, boxOfColour(shown, band, kWhite).y0);

    // Alone: the same pixels as with no name set and nobody named as the one who paused.
    gPlayerCount = 1;
    gLocalPlayer = 0;
    const testwin::Pixels alone = overlay(1024, 768);
    setHudPlayerNames({});
    gPausedBy = -1;
    const testwin::Pixels plain = overlay(1024, 768);
    EXPECT_TRUE(boxOfChange(alone, plain).empty()) << boxOfChange(alone, plain);
    EXPECT_EQ(pauseBannerText(), "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!");
}

// With four players, the longest names, a pause, the waiting line, "Best : N" and the help all
// at once, no element meets another and each stays inside the window, from 640 x 480 to a
// window more than twice as wide as high. Each element is found by what it changes.
TEST_F(PlayingTogether, EverythingApartAndInsideTheWindow)
{
    gPlayerCount = 4;
    gLocalPlayer = 3;
    gPlayers[2].present = true;
    for (Player &p : gPlayers)
        p.hits = 2147483647;
    const std::string longest(HUD_NAME_MAX_GLYPHS, 'W');
    setHudPlayerNames({longest, longest, longest, longest});
    const std::string waiting = "waiting: 1 of 4 players, a second player is needed to start";
    const int sizes[][2] = {{640, 480}, {1024, 768}, {1024, 480}};
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const testwin::Pixels base = overlay(w, h);
        gPaused = true;
        gPausedBy = 2;
        const Rect banner = boxOfChange(overlay(w, h), base);
        gPaused = false;
        setHudWaitingLine(waiting);
        const Rect waitingLine = boxOfChange(overlay(w, h), base);
        setHudWaitingLine("");
        showBestPoints(99);
        const Rect best = boxOfChange(overlay(w, h), base);
        gPaused = true;
        setHudWaitingLine(waiting);
        const testwin::Pixels all = overlay(w, h);
        toggleHelp();
        const Rect help = boxOfChange(overlay(w, h), all);
        toggleHelp();
        gPaused = false;
        setHudWaitingLine("");
        hideBestPoints();

        Rect list;
        for (const float *colour : PLAYER_COLOURS) {
            const Rect one = boxOfColour(base, {0, 0, w, h}, bytesOf(colour));
            ASSERT_FALSE(one.empty());
            list.add(one.x0, one.y0);
            list.add(one.x1 - 1, one.y1 - 1);
        }
        const HudLayout l = hudLayout(w, h, false, 4);
        const Rect crosshair = boxOfColour(base, {0, h / 4, w, 3 * h / 4}, kWhite);
        const Rect ring = {l.ringCentre.x - RING_RADIUS - 1, l.ringCentre.y - RING_RADIUS - 1,
                           l.ringCentre.x + RING_RADIUS + 2, l.ringCentre.y + RING_RADIUS + 2};
        struct Named {
            const char *name;
            Rect box;
        };
        const Named parts[] = {{"list", list}, {"banner", banner}, {"waiting line", waitingLine},
                               {"best", best}, {"help", help}, {"crosshair", crosshair},
                               {"ring", ring}};
        for (const Named &a : parts) {
            ASSERT_FALSE(a.box.empty()) << a.name;
            EXPECT_TRUE(a.box.x0 > 0 && a.box.y0 > 0 && a.box.x1 < w && a.box.y1 < h)
                << a.name << " " << a.box;
            for (const Named &b : parts) {
                if (&a < &b) {
                    EXPECT_FALSE(a.box.meets(b.box)) << a.name << " " << a.box << " meets "
                                                     << b.name << " " << b.box;
                }
            }
        }
        // The waiting line stands in the middle.
        EXPECT_NEAR(waitingLine.x0 + waitingLine.x1, w, 4);
    }
}

// A line too long for the window wraps word by word, each line centred inside it; cleared, it
// goes.
TEST_F(PlayingTogether, WaitingLineWrapsInsideTheWindowAndGoes)
{
    const testwin::Pixels base = overlay(640, 480);
    setHudWaitingLine("receiving models: tools/modelview/models/crate.obj 1 of 3, 120 of 480 "
                      "kilobytes, tools/modelview/models/ramp.obj waits");
    const testwin::Pixels shown = overlay(640, 480);
    const Rect line = boxOfChange(shown, base);
    ASSERT_FALSE(line.empty());
    EXPECT_GE(line.x0, HUD_RIGHT_INSET);
    EXPECT_LE(line.x1, 640 - HUD_RIGHT_INSET);
    EXPECT_GT(line.y1 - line.y0, HUD_BANNER_LINE_HEIGHT) << "two lines or more";
    setHudWaitingLine("");
    EXPECT_TRUE(boxOfChange(overlay(640, 480), base).empty());
}

namespace {

// The fortress top seen from straight above, 12 units over it, with the figures of gPlayers.
testwin::Pixels figuresFromAbove(bool drawFigures)
{
    openWindow(400, 400);
    reshapeWindow(400, 400);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHT0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -15, 0);
    glEnable(GL_LIGHTING);
    if (drawFigures)
        drawPlayerFigures();
    glDisable(GL_LIGHTING);
    return testwin::readBack();
}

Rgb above(const testwin::Pixels &p, const Player &player)
{
    GLdouble model[16], projection[16], x, y, z;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(player.eye[0], player.eye[1], player.eye[2], model, projection, viewport, &x, &y, &z);
    return p.atTop(int(x), viewport[3] - 1 - int(y));
}

} // namespace

// Four players at the corners of the top, the second local and the third gone: the first and
// the fourth show their heads in their colours, nothing stands where the other two are; alone,
// the frame is the one drawn without figures.
TEST_F(PlayingTogether, FiguresOfTheOthersStillInTheGameOnly)
{
    Fortress top{NxVec3(0, 0, 0), NxVec3(5, 3, 5), nullptr};
    Fortress *previous = gFortress;
    gFortress = &top;
    gPlayerCount = 4;
    const float corners[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    for (int i = 0; i < 4; ++i) {
        gPlayers[i].eye[0] = corners[i][0];
        gPlayers[i].eye[1] = 4.8f;
        gPlayers[i].eye[2] = corners[i][1];
    }
    const testwin::Pixels shown = figuresFromAbove(true);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        const Rgb head = above(shown, gPlayers[i]);
        const bool drawn = i == 0 || i == 3;
        if (drawn) {
            EXPECT_GT(head[0] + head[1] + head[2], 200);
            // Nearer its own colour than any other player's.
            const float *own = PLAYER_COLOURS[i];
            for (int other = 0; other < PLAYER_COLOUR_COUNT; ++other) {
                const float *c = PLAYER_COLOURS[other];
                auto distance = [&](const float *colour) {
                    const float shade = float(head[0] + head[1] + head[2]) /
                                        (255 * (colour[0] + colour[1] + colour[2]));
                    float sum = 0;
                    for (int k = 0; k < 3; ++k)
                        sum += std::abs(colour[k] * shade * 255 - float(head[k]));
                    return sum;
                };
                if (other != i) {
                    EXPECT_LT(distance(own), distance(c)) << "looks like player " << other;
                }
            }
        } else {
            EXPECT_EQ(head, (Rgb{0, 0, 0}));
        }
    }
    gPlayerCount = 1;
    gLocalPlayer = 0;
    const testwin::Pixels alone = figuresFromAbove(true);
    EXPECT_TRUE(boxOfChange(alone, figuresFromAbove(false)).empty());
    gFortress = previous;
}
