// The heads-up display: counters, crosshair, pause banner and, on request, the frame rate over
// the 3D view, laid out on a 1024 x 768 overlay whose origin is the top-left corner.
#pragma once

const int HUD_TEXT_SIZE = 512;
extern char gPointsText[HUD_TEXT_SIZE];
extern char gAmmoText[HUD_TEXT_SIZE];
extern char gDamageText[HUD_TEXT_SIZE];
extern char gFrameRateText[HUD_TEXT_SIZE];
extern bool gShowFrameRate; ///< toggled by F1

// Overlay positions: the counters on the right end at RIGHT_MARGIN, whatever their width.
const int HUD_RIGHT_MARGIN = 1014;
const int HUD_AMMO_Y = 20, HUD_DAMAGE_Y = 50;    // baselines
const int HUD_BANNER_X = 20, HUD_BANNER_Y = 90;  // below every counter line
const int HUD_FRAME_RATE_X = 10, HUD_FRAME_RATE_Y = 758;

// Rewrites the three counter lines from gPoints, gAmmo and gDamage.
void formatHudTexts();
// Rewrites the frame-rate line from frames per second.
void formatFrameRateText(float framesPerSecond);
void beginOverlay();
void endOverlay();
// Draws text glyph by glyph from (x, y), the left end of the first baseline, in overlay units.
void drawText(int x, int y, int spacing, void *font, const char *text);
// How far text drawn with drawText reaches, in overlay units, at the current window width:
// glyphs advance in overlay units but keep their size in pixels.
int overlayTextWidth(void *font, const char *text);
// The overlay pass of a frame: white texts, the banner only while paused, the frame rate only
// while shown.
void drawHud();
