#include "app/player_extras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "app/hud.h"
#include "app/settings.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/fortress.h"
#include "game/player.h"
#include "game/projectiles.h"
#include "game/shooting.h"
#include "physics/scene.h"

namespace {

bool gHelpShown = true;
int gBestPoints = 0;
bool gBestKnown = false; ///< "Best : N" shows (not with --classic, nor before the table is read)
int gHelpTicksLeft = HELP_TICKS_AT_START; ///< before the help of the start hides itself
int gHitFlashTicksLeft = 0;
int gHitMarkTicksLeft = 0;
int gHitCount = 0;               ///< hits "+N" counts while it shows
int gLossTicksLeft = 0;
int gLossCount = 0;              ///< enemies "-N" counts while it shows
ScreenEdge gLossEdge = ScreenEdge::top; ///< where the last enemy that reached the fortress came from

const float kPi = 3.1415927f;
void *const kSmallFont = GLUT_BITMAP_HELVETICA_12;

// The ring: enemies this far away (world units) or farther are drawn dimmest, at this share.
const float kFarthestBright = 140;
const float kDimmest = 0.3f;
const float kEnemyDotSize = 5;   // pixels
const int kRingAheadTick = 5;    // pixels inside and outside the ring
const float kEdgeTintAlpha = 0.5f; // at the edge, at the start of the tint
// "-1" beside the crosshair, on the side the enemy came from (offsets from its anchor).
const HudPoint kLossMarkAt[] = {{6, -30}, {6, 36}, {-28, -2}, {36, -2}}; // top, bottom, left, right
// The flash: four short diagonals around the crosshair's middle, from and to these distances.
const int kFlashTickFrom = 9, kFlashTickTo = 14;
const HudPoint kCrosshairMiddle = {13, -6}; // from its anchor

// The help: the README's controls, one row each.
struct HelpRow {
    const char *input, *action;
};
std::string helpTitle()
{
    return "Controls (" + keyName(keyOf(KeyAction::help)) + " hides this help)";
}

// "projectile 1 plain, 2 grippy, ...": each type's key number and name.
std::string projectileKeysHelp()
{
    std::string text = "projectile";
    for (int type = 1; type <= PROJECTILE_TYPE_COUNT; ++type)
        text += (type > 1 ? ", " : " ") + std::to_string(type) + " " + PROJECTILE_TYPES[type - 1].name;
    return text;
}
const std::string kProjectileKeysHelp = projectileKeysHelp();

// The keys an action row names, as bound now ("w a s d" by default).
std::string keysOf(std::initializer_list<KeyAction> actions)
{
    std::string text;
    for (KeyAction action : actions)
        text += (text.empty() ? "" : " ") + keyName(keyOf(action));
    return text;
}

struct HelpLine {
    std::string input;
    const char *action;
    const char *shortAction; ///< in the short help of small windows
};

std::vector<HelpLine> helpLines()
{
    return {
        {"mouse", "turn the view", "turn"},
        {"button, held", "charge a shot (full after a second)", "charge"},
        {"release", "fire one round", "fire"},
        {keysOf({KeyAction::forward, KeyAction::left, KeyAction::back, KeyAction::right}),
         "walk forward, step left, back, right", "walk"},
        {keysOf({KeyAction::plain, KeyAction::grippy, KeyAction::sticky, KeyAction::bouncy}),
         kProjectileKeysHelp.c_str(), "projectile 1-4"},
        {keysOf({KeyAction::pause}), "pause and resume", "pause"},
        {keysOf({KeyAction::sound}), "sound off and on", "sound"},
        {keysOf({KeyAction::help}), "show or hide this help", "help"},
        {"F1", "frame rate", "fps"},
        {"F11", "full screen", "full screen"},
        {"Esc", "quit", "quit"},
    };
}

const int kHelpLineHeight = 16, kHelpPadding = 10, kHelpInputColumn = 90;
const int kHelpLowestTop = 62;       // below the counters
const int kHelpAboveCrosshair = 40;  // from the panel's bottom to the crosshair's baseline
const int kHelpBelowBanner = 4;      // from the banner's lowest row to the panel
// The short help stands left of the crosshair and of the marks beside it ("-1" reaches this far
// left of its anchor), this far from them and from the window's left edge.
const int kShortHelpGap = 6, kCrosshairReachLeft = 28;
const int kShortHelpLineHeight = 15, kShortHelpPadding = 6;
const char kShortHelpSeparator[] = "   ";
const int kBestY = 56; // "Best : N", its baseline under the points
// What the overlay switches off and gives back.
struct GlState {
    GLboolean depthTest, cullFace;
};

GlState switchOffDepthAndCulling()
{
    const GlState saved = {glIsEnabled(GL_DEPTH_TEST), glIsEnabled(GL_CULL_FACE)};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    return saved;
}

void restore(const GlState &saved)
{
    if (saved.depthTest)
        glEnable(GL_DEPTH_TEST);
    if (saved.cullFace)
        glEnable(GL_CULL_FACE);
}

void setColour(OverlayColour c)
{
    glColor3ub(c.r, c.g, c.b);
}

// Pixels [x0, x1) x [y0, y1).
void fillRect(int x0, int y0, int x1, int y1)
{
    glBegin(GL_QUADS);
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
    glEnd();
}

void drawChargeMeter(const HudLayout &l, float charge)
{
    const int x0 = l.crosshair.x + METER_LEFT, y0 = l.crosshair.y + METER_TOP;
    const int x1 = x0 + METER_WIDTH, y1 = y0 + METER_HEIGHT;
    setColour(METER_FRAME_COLOUR);
    fillRect(x0, y0, x1, y1);
    setColour(METER_EMPTY_COLOUR);
    fillRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    const int full = METER_WIDTH - 2;
    const int filled = int(std::lround(std::clamp(charge, 0.0f, 1.0f) * full));
    setColour(METER_FILL_COLOUR);
    fillRect(x0 + 1, y0 + 1, x0 + 1 + filled, y1 - 1);
}

void drawProjectileType(const HudLayout &l)
{
    char text[32];
    formatProjectileType(localPlayer().projectileType, text, sizeof text);
    const int ammoLeft = l.rightMargin - overlayTextWidth(GLUT_BITMAP_HELVETICA_18, gAmmoText);
    const int x = ammoLeft - TYPE_GAP - overlayTextWidth(kSmallFont, text);
    if (x < HUD_POINTS_X)
        return; // a window too narrow for it
    setColour(LABEL_COLOUR);
    drawText(x, HUD_AMMO_Y, 0, kSmallFont, text);
}

// Pixel offsets of a circle of the radius around a centre pixel (the midpoint algorithm), so that
// the ring is the same pixels wherever it stands.
std::vector<HudPoint> circlePixels(int radius)
{
    std::vector<HudPoint> pixels;
    int x = radius, y = 0, error = 1 - radius;
    while (x >= y) {
        for (HudPoint p : {HudPoint{x, y}, HudPoint{y, x}, HudPoint{-y, x}, HudPoint{-x, y},
                           HudPoint{-x, -y}, HudPoint{-y, -x}, HudPoint{y, -x}, HudPoint{x, -y}})
            pixels.push_back(p);
        ++y;
        if (error < 0) {
            error += 2 * y + 1;
        } else {
            --x;
            error += 2 * (y - x) + 1;
        }
    }
    return pixels;
}

// One pixel, by its top-left corner, drawn at its centre inside glBegin(GL_POINTS).
void plot(int x, int y)
{
    glVertex2f(x + 0.5f, y + 0.5f);
}

void drawEnemyRing(const HudLayout &l, const std::vector<EnemyMark> &enemies)
{
    static const std::vector<HudPoint> ring = circlePixels(RING_RADIUS);
    const int cx = l.ringCentre.x, cy = l.ringCentre.y;
    setColour(RING_COLOUR);
    glBegin(GL_POINTS);
    for (HudPoint p : ring)
        plot(cx + p.x, cy + p.y);
    glEnd();
    setColour(RING_AHEAD_COLOUR);
    fillRect(cx, cy - RING_RADIUS - kRingAheadTick, cx + 1, cy - RING_RADIUS + kRingAheadTick + 1);
    // One dot per slot of bearings, for the nearest enemy in it: the dots of a crowd would cover
    // each other anyway, and a crowd costs no more to draw than a few.
    const EnemyMark *nearest[RING_SLOTS] = {};
    for (const EnemyMark &e : enemies) {
        const float turns = (e.bearing + kPi) / (2 * kPi); // 0 to 1 from behind, clockwise
        if (!(turns >= 0 && turns <= 1))
            continue; // a body the engine lost (not a number)
        const int slot = int(std::lround(turns * RING_SLOTS)) % RING_SLOTS;
        if (!nearest[slot] || e.distance < nearest[slot]->distance)
            nearest[slot] = &e;
    }
    glPointSize(kEnemyDotSize);
    glBegin(GL_POINTS);
    for (const EnemyMark *e : nearest) {
        if (!e)
            continue;
        const float near = 1 - std::min(e->distance / kFarthestBright, 1.0f);
        const float bright = kDimmest + (1 - kDimmest) * near;
        glColor3f(bright, 0.25f * bright, 0.15f * bright);
        plot(cx + int(std::lround(RING_RADIUS * std::sin(e->bearing))),
             cy - int(std::lround(RING_RADIUS * std::cos(e->bearing))));
    }
    glEnd();
    glPointSize(1);
}

void drawFlashTicks(const HudLayout &l)
{
    if (gHitFlashTicksLeft <= 0)
        return;
    // Four short diagonals around the crosshair's middle.
    const int mx = l.crosshair.x + kCrosshairMiddle.x, my = l.crosshair.y + kCrosshairMiddle.y;
    setColour(FLASH_COLOUR);
    glBegin(GL_POINTS);
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int d = kFlashTickFrom; d <= kFlashTickTo; ++d)
                plot(mx + sx * d, my + sy * d);
    glEnd();
}

void drawHitTexts(const HudLayout &l)
{
    const int cx = l.crosshair.x, cy = l.crosshair.y;
    if (gHitFlashTicksLeft > 0) {
        // The crosshair again over the HUD's, in the flash colour.
        setColour(FLASH_COLOUR);
        drawText(cx, cy, 0, GLUT_BITMAP_HELVETICA_18, "-|-");
    }
    if (gHitMarkTicksLeft > 0) {
        const std::string text = "+" + std::to_string(gHitCount);
        setColour(GAIN_COLOUR);
        drawText(cx + HIT_MARK_X, cy + HIT_MARK_Y, 0, kSmallFont, text.c_str());
    }
}

void drawLossTint(const HudLayout &l)
{
    if (gLossTicksLeft <= 0)
        return;
    // A band along the edge, strongest at the edge and fading inward, and over the ticks.
    const float alpha = kEdgeTintAlpha * gLossTicksLeft / SCORE_MARK_TICKS;
    const int w = l.width, h = l.height, band = EDGE_TINT_WIDTH;
    int x0 = 0, y0 = 0, x1 = w, y1 = h; // the band
    bool fadeAlongX = true, edgeAtStart = true;
    switch (gLossEdge) {
    case ScreenEdge::top: y1 = band; fadeAlongX = false; break;
    case ScreenEdge::bottom: y0 = h - band; fadeAlongX = false; edgeAtStart = false; break;
    case ScreenEdge::left: x1 = band; break;
    case ScreenEdge::right: x0 = w - band; edgeAtStart = false; break;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float a0 = edgeAtStart ? alpha : 0, a1 = edgeAtStart ? 0 : alpha;
    glBegin(GL_QUADS);
    glColor4f(1, 0, 0, a0);
    glVertex2i(x0, y0);
    glColor4f(1, 0, 0, fadeAlongX ? a1 : a0);
    glVertex2i(x1, y0);
    glColor4f(1, 0, 0, a1);
    glVertex2i(x1, y1);
    glColor4f(1, 0, 0, fadeAlongX ? a0 : a1);
    glVertex2i(x0, y1);
    glEnd();
    glDisable(GL_BLEND);
}

void drawLossText(const HudLayout &l)
{
    if (gLossTicksLeft <= 0)
        return;
    const HudPoint at = kLossMarkAt[int(gLossEdge)];
    const std::string text = "-" + std::to_string(gLossCount);
    setColour(LOSS_COLOUR);
    drawText(l.crosshair.x + at.x, l.crosshair.y + at.y, 0, kSmallFont, text.c_str());
}

// The help's panel in the window, pixels, and its lines: the table of controls above the
// crosshair where the window is tall enough; else the short help, its items run together in
// lines left of the crosshair. Both stay below the counters and the pause banner's place.
struct HelpBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool table = true;
    std::vector<std::string> shortLines; ///< the short help's lines, title first
};

HelpBox helpBox(const HudLayout &l)
{
    const std::vector<HelpLine> lines = helpLines();
    const std::string title = helpTitle();
    const int highest = std::max(kHelpLowestTop, hudBannerBottom(l) + kHelpBelowBanner);
    int actionWidth = overlayTextWidth(kSmallFont, title.c_str()) - kHelpInputColumn;
    for (const HelpLine &line : lines)
        actionWidth = std::max(actionWidth, overlayTextWidth(kSmallFont, line.action));
    HelpBox b;
    b.width = 2 * kHelpPadding + kHelpInputColumn + actionWidth;
    b.height = 2 * kHelpPadding + int(lines.size() + 1) * kHelpLineHeight;
    b.left = (l.width - b.width) / 2;
    b.top = l.crosshair.y - kHelpAboveCrosshair - b.height;
    if (b.top >= highest)
        return b;
    b.table = false;
    b.left = HUD_POINTS_X;
    b.top = highest;
    b.width = l.crosshair.x - kCrosshairReachLeft - kShortHelpGap - b.left;
    const int room = b.width - 2 * kShortHelpPadding;
    b.shortLines.push_back(title);
    std::string line;
    for (const HelpLine &h : lines) {
        const std::string item = h.input + " " + h.shortAction;
        const std::string longer = line.empty() ? item : line + kShortHelpSeparator + item;
        if (!line.empty() && overlayTextWidth(kSmallFont, longer.c_str()) > room) {
            b.shortLines.push_back(line);
            line = item;
        } else {
            line = longer;
        }
    }
    b.shortLines.push_back(line);
    b.height = 2 * kShortHelpPadding + int(b.shortLines.size()) * kShortHelpLineHeight;
    return b;
}

void drawHelpPanel(const HelpBox &b)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.7f);
    fillRect(b.left, b.top, b.left + b.width, b.top + b.height);
    glDisable(GL_BLEND);
}

void drawHelpText(const HelpBox &b)
{
    // Baselines: the font stands about 12 pixels high in a 16-pixel line.
    if (!b.table) {
        int y = b.top + kShortHelpPadding + 11;
        const int x = b.left + kShortHelpPadding;
        for (std::size_t i = 0; i < b.shortLines.size(); ++i) {
            setColour(i == 0 ? LABEL_COLOUR : HELP_TEXT_COLOUR);
            drawText(x, y, 0, kSmallFont, b.shortLines[i].c_str());
            y += kShortHelpLineHeight;
        }
        return;
    }
    int y = b.top + kHelpPadding + 12;
    const int x = b.left + kHelpPadding;
    setColour(LABEL_COLOUR);
    drawText(x, y, 0, kSmallFont, helpTitle().c_str());
    for (const HelpLine &row : helpLines()) {
        y += kHelpLineHeight;
        setColour(LABEL_COLOUR);
        drawText(x, y, 0, kSmallFont, row.input.c_str());
        setColour(HELP_TEXT_COLOUR);
        drawText(x + kHelpInputColumn, y, 0, kSmallFont, row.action);
    }
}

void drawBestPoints()
{
    if (!gBestKnown)
        return;
    const std::string text = "Best : " + std::to_string(std::max(gBestPoints, gPoints));
    setColour(LABEL_COLOUR);
    drawText(HUD_POINTS_X, kBestY, 0, kSmallFont, text.c_str());
}

// The frame's overlay besides the classic HUD's own drawing, over the world: the shapes first,
// then every text of the frame in one batch from the glyph sheet, the help's under the HUD's,
// the marks over them.
void drawPlayerFrame(const std::vector<EnemyMark> &enemies)
{
    const HudLayout l = currentHudLayout();
    if (l.width <= 0 || l.height <= 0)
        return;
    // Flat 2D drawing over everything, lighting and texturing off as the HUD has them; depth
    // test and face culling come back as they were.
    const GlState saved = switchOffDepthAndCulling();
    HelpBox help;
    if (gHelpShown) {
        help = helpBox(l);
        drawHelpPanel(help);
    }
    drawLossTint(l);
    drawEnemyRing(l, enemies);
    if (localPlayer().buttonsHeld != 0)
        drawChargeMeter(l, localPlayer().shotPower / SHOT_MAX_CHARGE);
    drawFlashTicks(l);
    beginSheetText();
    if (gHelpShown)
        drawHelpText(help);
    drawHud();
    drawBestPoints();
    drawProjectileType(l);
    drawHitTexts(l);
    drawLossText(l);
    endSheetText();
    restore(saved);
}

} // namespace

const char *projectileTypeName(int type)
{
    const ProjectileType *projectile = findProjectileType(type);
    return projectile ? projectile->name : "?";
}

void formatProjectileType(int type, char *text, int size)
{
    std::snprintf(text, std::size_t(size), "%d: %s", type, projectileTypeName(type));
}

float bearingFromView(const NxVec3 &point)
{
    // Ahead is F = (sin t, -cos t) and right R = (cos t, sin t) in the (x, z) plane.
    const Player &shown = localPlayer();
    const float t = shown.yaw / 180.0f * kPi;
    const float dx = point.x - shown.eye[0], dz = point.z - shown.eye[2];
    const float ahead = dx * std::sin(t) - dz * std::cos(t);
    const float right = dx * std::cos(t) + dz * std::sin(t);
    return std::atan2(right, ahead);
}

ScreenEdge edgeOfBearing(float bearing)
{
    const float a = std::fabs(bearing);
    if (a <= kPi / 4)
        return ScreenEdge::top;
    if (a >= 3 * kPi / 4)
        return ScreenEdge::bottom;
    return bearing > 0 ? ScreenEdge::right : ScreenEdge::left;
}

std::vector<EnemyMark> enemyMarks(NxScene &scene)
{
    std::vector<EnemyMark> marks;
    const Player &shown = localPlayer();
    NxActor *const *actors = scene.getActors();
    for (NxU32 i = 0; i < scene.getNbActors(); ++i) {
        if (actors[i]->getGroup() != ACTOR_GROUP_ENEMY)
            continue;
        const NxVec3 p = actors[i]->getGlobalPosition();
        EnemyMark m;
        m.bearing = bearingFromView(p);
        m.distance = std::hypot(p.x - shown.eye[0], p.z - shown.eye[2]);
        marks.push_back(m);
    }
    return marks;
}

void resetPlayerExtras(bool classic)
{
    setClassicHud(classic);
    gHelpShown = true;
    gHelpTicksLeft = HELP_TICKS_AT_START;
    gHitFlashTicksLeft = gHitMarkTicksLeft = gHitCount = 0;
    gLossTicksLeft = gLossCount = 0;
    gLossEdge = ScreenEdge::top;
}

void showBestPoints(int best)
{
    gBestPoints = best;
    gBestKnown = true;
}

void hideBestPoints()
{
    gBestKnown = false;
}

void toggleHelp()
{
    gHelpShown = !gHelpShown;
    gHelpTicksLeft = 0;
}

bool isHelpShown()
{
    return gHelpShown;
}

void showGameEvents(const std::vector<GameEvent> &events)
{
    for (const GameEvent &e : events) {
        if (e.kind == GameEventKind::hit) {
            // Hits while "+N" still shows add to it.
            gHitCount = gHitMarkTicksLeft > 0 ? gHitCount + 1 : 1;
            gHitFlashTicksLeft = HIT_FLASH_TICKS;
            gHitMarkTicksLeft = SCORE_MARK_TICKS;
        } else if (e.kind == GameEventKind::enemyReachedFortress) {
            gLossCount = gLossTicksLeft > 0 ? gLossCount + 1 : 1;
            gLossTicksLeft = SCORE_MARK_TICKS;
            gLossEdge = edgeOfBearing(bearingFromView(e.position));
        }
    }
}

void advancePlayerExtras()
{
    for (int *left : {&gHitFlashTicksLeft, &gHitMarkTicksLeft, &gLossTicksLeft})
        *left = std::max(*left - 1, 0);
    if (gHelpTicksLeft > 0 && --gHelpTicksLeft == 0)
        gHelpShown = false;
}

void drawFrameOverlay()
{
    beginOverlay();
    if (isClassicHud())
        drawHud();
    else
        drawPlayerFrame(gScene ? enemyMarks(*gScene) : std::vector<EnemyMark>());
    endOverlay();
}
