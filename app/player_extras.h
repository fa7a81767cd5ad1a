// The player's extras, what the player sees of play besides the classic HUD: a charge meter
// under the crosshair while a button is held, the projectile type beside the ammunition, a ring
// at the bottom with the bearings of live enemies, a flash and "+1" on a hit, a red tint at the
// edge an enemy came from with "-1", and a one-screen help. Drawn in window pixels from the
// HUD's anchors; effects last a number of ticks of play (1/60 s of game time each), so a paused
// game holds them. Their state lives in player_extras.cpp, behind the functions below.
#pragma once

#include <vector>

#include "game/events.h"
#include "physics/nx/NxPhysics.h"

const int HELP_TICKS_AT_START = 300; ///< ticks of play the help shows at the start (5 s)
const int HIT_FLASH_TICKS = 10;      ///< ticks of play the crosshair flashes after a hit
const int SCORE_MARK_TICKS = 40;     ///< ticks of play "+1" or "-1" shows; the edge tint fades over them

// Offsets from the crosshair's anchor (the left end of its baseline), window pixels.
const int METER_LEFT = -17, METER_TOP = 9, METER_WIDTH = 60, METER_HEIGHT = 7;
const int HIT_MARK_X = 32, HIT_MARK_Y = -18;  ///< "+1"
// The enemy ring around HudLayout::ringCentre: one dot for the nearest enemy in each of
// RING_SLOTS equal slots of bearing (5 degrees each).
const int RING_RADIUS = 34;   // pixels
const int RING_SLOTS = 72;
const int EDGE_TINT_WIDTH = 40; // pixels
// The projectile type ends this far left of the ammunition line.
const int TYPE_GAP = 14;

// Colours, 0 to 255 a channel; none is pure white, which belongs to the HUD's texts.
struct OverlayColour {
    unsigned char r, g, b;
};
const OverlayColour METER_FRAME_COLOUR = {170, 170, 170};
const OverlayColour METER_EMPTY_COLOUR = {40, 40, 40};
const OverlayColour METER_FILL_COLOUR = {255, 160, 30};
const OverlayColour LABEL_COLOUR = {255, 220, 120}; ///< projectile type, help's keys and title
const OverlayColour HELP_TEXT_COLOUR = {225, 225, 225};
const OverlayColour RING_COLOUR = {110, 110, 110};
const OverlayColour RING_AHEAD_COLOUR = {200, 200, 200};
const OverlayColour FLASH_COLOUR = {255, 255, 0};
const OverlayColour GAIN_COLOUR = {90, 255, 90};  ///< "+1"
const OverlayColour LOSS_COLOUR = {255, 80, 80};  ///< "-1"; the edge tint is pure red

enum class ScreenEdge { top, bottom, left, right };

// An enemy as the ring shows it.
struct EnemyMark {
    float bearing = 0;  ///< radians from the view's heading, positive to the right, in [-pi, pi]
    float distance = 0; ///< world units from the eye, in the ground plane
};

// The best game's points on record: "Best : N" under the points shows the larger of them and the
// points of this game, from showBestPoints until hideBestPoints (never with --classic).
void showBestPoints(int best);
void hideBestPoints();

// The name of projectile type 1 to 4 (game/projectiles.h), "?" for any other number.
const char *projectileTypeName(int type);
// The text beside the ammunition, "1: plain".
void formatProjectileType(int type, char *text, int size);
// Bearing of a world point from the shown player's eye against their heading (localPlayer()),
// radians.
float bearingFromView(const NxVec3 &point);
// The window edge on the side of a bearing: ahead is the top, behind the bottom.
ScreenEdge edgeOfBearing(float bearing);
// The live enemies (actors of ACTOR_GROUP_ENEMY) of a scene, in the scene's order.
std::vector<EnemyMark> enemyMarks(NxScene &scene);

// The start of a game: the help shows for its first HELP_TICKS_AT_START ticks of play, no effect
// is running; classic (--classic) draws the HUD alone, without the extras.
void resetPlayerExtras(bool classic);
// --classic on or off, the rest as it stands.
// h: shows or hides the help; the help of the start no longer hides itself.
void toggleHelp();
bool isHelpShown();
// Starts what a tick's events show: a hit flashes, an enemy at the fortress tints an edge.
void showGameEvents(const std::vector<GameEvent> &events);
// One tick of play has passed: effects and the help of the start count down.
void advancePlayerExtras();
// The overlay pass of a frame. Classic: the HUD alone. Otherwise the HUD with the
// elements above that are due now (the enemies those of gScene): the help a translucent panel
// centred above the crosshair (in a window too small for it, a short help left of the
// crosshair), below the counters and the pause banner's place, under the HUD's texts; all text from the glyph sheet when it is
// prepared (prepareGlyphSheet, before the frame's clear).
void drawFrameOverlay();
