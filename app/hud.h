// The heads-up display: counters, crosshair and pause banner over the 3D view, laid out on a
// 1024 x 768 overlay whose origin is the top-left corner.
#pragma once

const int HUD_TEXT_SIZE = 512;
extern char gPointsText[HUD_TEXT_SIZE];
extern char gAmmoText[HUD_TEXT_SIZE];
extern char gDamageText[HUD_TEXT_SIZE];

// Rewrites the three counter lines from gPoints, gAmmo and gDamage.
void formatHudTexts();
void beginOverlay();
void endOverlay();
// Draws text glyph by glyph from (x, y), the left end of the first baseline, in overlay units.
void drawText(int x, int y, int spacing, void *font, const char *text);
// The overlay pass of a frame: white texts, the banner only while paused.
void drawHud();
