// The heads-up display: the points, ammunition and damage counters, crosshair, pause banner
// and, on request, the frame rate over the 3D view, drawn in window pixels (app/text.h); every
// text keeps the place it has in a 1024 x 768 window relative to the corner it belongs to.
// In a game played together also the players' list, who paused, the lobby's waiting line, and
// the other players' figures in the world.
#pragma once

#include <string>
#include <vector>

const int HUD_TEXT_SIZE = 512;
extern char gPointsText[HUD_TEXT_SIZE];
extern char gAmmoText[HUD_TEXT_SIZE];
extern char gDamageText[HUD_TEXT_SIZE];
extern char gFrameRateText[HUD_TEXT_SIZE];
extern bool gShowFrameRate; ///< toggled by F1

// Anchors in window pixels; a text position is the left end of its first baseline.
const int HUD_POINTS_X = 10, HUD_POINTS_Y = 38;    // from the top-left corner
const int HUD_RIGHT_INSET = 10;                    // ammo and damage end this far from the right edge
const int HUD_AMMO_Y = 20, HUD_DAMAGE_Y = 50;      // baselines, from the top edge
const int HUD_BANNER_X = 20, HUD_BANNER_Y = 90;    // below every counter line
const int HUD_BANNER_LINE_HEIGHT = 22;             // between the banner's lines when it wraps
const int HUD_FRAME_RATE_X = 10, HUD_FRAME_RATE_INSET = 10; // baseline above the bottom edge
const int HUD_RING_INSET = 54; // centre of the player's enemy ring above the bottom edge
// The bar of "-|-" in Helvetica 18 covers the pixel columns 12 and 13 right of its anchor.
const int CROSSHAIR_BAR_LEFT = 12;
// A game played together: the players' list, small, under the points (and under "Best : N"),
// one line per player still in the game; the pause banner moves down below it.
const int HUD_PLAYERS_X = 10, HUD_PLAYERS_Y = 74;  // first baseline, from the top-left corner
const int HUD_PLAYER_LINE_HEIGHT = 15;
const int HUD_BANNER_BELOW_PLAYERS = 26; // from the list's last baseline to the banner's first
const int HUD_NAME_MAX_GLYPHS = 16;      // a longer name is cut
// The lobby's waiting line: centred, this far below the crosshair's baseline.
const int HUD_WAITING_BELOW_CROSSHAIR = 64;

struct HudPoint {
    int x = 0, y = 0; ///< window pixels from the top-left corner
};

// Where everything stands in a window of the given size (pixels). At 1024 x 768 these are the
// classic positions: points (10, 38), ammo and damage ending at 1014, banner (20, 90), frame
// rate (10, 758); the crosshair's text starts at (499, 384), so that its bar covers the columns
// either side of the window's centre, where shots leave; classic, it starts at the centre itself
// (512, 384), its bar right of the aim.
// With playerLines > 0 (a game played together), the players' list at (10, 74) and the banner
// below its last line.
struct HudLayout {
    int width = 0, height = 0;
    HudPoint points, crosshair, banner, frameRate;
    int rightMargin = 0;   ///< where the ammo and damage lines end
    HudPoint ringCentre;   ///< the player's enemy ring, bottom middle
    HudPoint players;      ///< the first line of the players' list
    int playerLines = 0;   ///< lines of the players' list; 0 in a game played alone
    int waitingY = 0;      ///< baseline of the lobby's waiting line
};
HudLayout hudLayout(int width, int height, bool classic = false, int playerLines = 0);
// --classic: the HUD alone, the crosshair's text starting at the window's centre.
void setClassicHud(bool classic);
bool isClassicHud();
// The layout of the window the overlay covers now (its viewport, read by beginOverlay), classic
// as isClassicHud says, with a line for each player still in a game played together.
HudLayout currentHudLayout();
// The row below the pause banner's last line, as it wraps in the layout's window (pixels from
// the top); needs the window's GL context for the font.
int hudBannerBottom(const HudLayout &l);

// The players' names by player number, as the others gave them; set before the game starts.
void setHudPlayerNames(std::vector<std::string> names);
// A name as the HUD shows it: printable ASCII only (a character the font lacks shows as '?',
// control characters not at all), no blanks at either end, at most HUD_NAME_MAX_GLYPHS glyphs.
std::string printableName(const std::string &name);
// The shown name of a player: the printable form of its name, or "player N" (N from 1) when
// that leaves nothing.
std::string hudPlayerName(int player);
// The pause banner as it reads now: who paused it first in a game played together,
// "Paused by ana - PAUSADO! ...", the plain banner otherwise.
std::string pauseBannerText();
// The lobby's line, shown large in the middle while not empty ("waiting: 1 of 4 players, press
// Enter to start").
void setHudWaitingLine(std::string line);

// Rewrites the three counter lines from gPoints, gAmmo and gDamage.
void formatHudTexts();
// Rewrites the frame-rate line from frames per second: "60 fps", or "8 fps (slowed)" while the
// game runs behind the clock because frames take too long.
void formatFrameRateText(float framesPerSecond, bool slowed = false);
// The overlay pass of a frame: white texts, the banner only while paused, the frame rate only
// while shown; in a game played together the players' list in their colours, and the waiting
// line while it is set.
void drawHud();

// The other players' figures (render/figures.h), for each player of gPlayers still in the game
// but the local one, standing on the fortress top; nothing in a game played alone. Expects the
// camera transform and lighting on, as drawAllActors does.
void drawPlayerFigures();
