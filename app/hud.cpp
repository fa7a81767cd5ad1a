#include "app/hud.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/input.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "game/player.h"
#include "render/figures.h"

char gPointsText[HUD_TEXT_SIZE];
char gAmmoText[HUD_TEXT_SIZE];
char gDamageText[HUD_TEXT_SIZE];
char gFrameRateText[HUD_TEXT_SIZE];
bool gShowFrameRate = false;

namespace {

bool gClassicHud = false; ///< --classic: the crosshair's text starts at the window's centre
const char kCrosshair[] = "-|-";
const char kPauseBanner[] = "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";
const char kLocalMark[] = "> ";
std::vector<std::string> gPlayerNames; ///< by player number, as set; shown through printableName
std::string gWaitingLine;              ///< the lobby's line; empty: none

// A game played together, as this machine shows it.
bool playingTogether()
{
    return gPlayerCount > 1;
}

// The players of gPlayers still in the game, in player order.
std::vector<int> presentPlayers()
{
    std::vector<int> players;
    for (int i = 0; i < std::min(gPlayerCount, MAX_PLAYERS); ++i)
        if (gPlayers[i].present)
            players.push_back(i);
    return players;
}

void setPlayerColour(int player)
{
    const float *c = PLAYER_COLOURS[player % PLAYER_COLOUR_COUNT];
    glColor3f(c[0], c[1], c[2]);
}

// "NAME  HITS" per player in its colour, the names in one column after the local player's mark.
void drawPlayerList(const HudLayout &l)
{
    void *font = GLUT_BITMAP_HELVETICA_12;
    const int nameX = l.players.x + overlayTextWidth(font, kLocalMark);
    int y = l.players.y;
    for (int player : presentPlayers()) {
        setPlayerColour(player);
        if (player == gLocalPlayer)
            drawText(l.players.x, y, 0, font, kLocalMark);
        const std::string line =
            hudPlayerName(player) + "  " + std::to_string(gPlayers[player].hits);
        drawText(nameX, y, 0, font, line.c_str());
        y += HUD_PLAYER_LINE_HEIGHT;
    }
}

// Centred, word-wrapped to stay inside the window.
void drawWaitingLine(const HudLayout &l)
{
    void *font = GLUT_BITMAP_HELVETICA_18;
    const int margin = HUD_RIGHT_INSET;
    int y = l.waitingY;
    for (const std::string &line : wrapText(margin, l.width - margin, font, gWaitingLine.c_str())) {
        const int x = std::max(margin, (l.width - overlayTextWidth(font, line.c_str())) / 2);
        drawText(x, y, 0, font, line.c_str());
        y += HUD_BANNER_LINE_HEIGHT;
    }
}

} // namespace

HudLayout hudLayout(int width, int height, bool classic, int playerLines)
{
    HudLayout l;
    l.width = width;
    l.height = height;
    l.points = {HUD_POINTS_X, HUD_POINTS_Y};
    l.rightMargin = width - HUD_RIGHT_INSET;
    // Classic, the crosshair's first baseline starts at the centre, so it sits right of and
    // above it; otherwise its bar's left column is the centre's (the left of the two middle
    // columns of an even width, the middle one of an odd width), where the shots pass.
    l.crosshair = {classic ? width / 2 : (width - 1) / 2 - CROSSHAIR_BAR_LEFT, height / 2};
    l.banner = {HUD_BANNER_X, HUD_BANNER_Y};
    l.frameRate = {HUD_FRAME_RATE_X, height - HUD_FRAME_RATE_INSET};
    l.ringCentre = {width / 2, height - HUD_RING_INSET};
    l.players = {HUD_PLAYERS_X, HUD_PLAYERS_Y};
    l.playerLines = std::max(playerLines, 0);
    if (l.playerLines > 0)
        l.banner.y = HUD_PLAYERS_Y + (l.playerLines - 1) * HUD_PLAYER_LINE_HEIGHT +
                     HUD_BANNER_BELOW_PLAYERS;
    l.waitingY = l.crosshair.y + HUD_WAITING_BELOW_CROSSHAIR;
    return l;
}

HudLayout currentHudLayout()
{
    const OverlaySize size = overlaySize();
    const int lines = playingTogether() ? int(presentPlayers().size()) : 0;
    return hudLayout(size.width, size.height, gClassicHud, lines);
}

int hudBannerBottom(const HudLayout &l)
{
    const int lines = int(wrapText(l.banner.x, l.rightMargin, GLUT_BITMAP_HELVETICA_18,
                                   pauseBannerText().c_str()).size());
    // Helvetica 18's descenders reach 4 pixels below the baseline.
    return l.banner.y + (lines - 1) * HUD_BANNER_LINE_HEIGHT + 5;
}

void formatHudTexts()
{
    std::snprintf(gPointsText, sizeof gPointsText, "Points : %i ", gPoints);
    std::snprintf(gAmmoText, sizeof gAmmoText, "Ammo : %i ", gAmmo);
    std::snprintf(gDamageText, sizeof gDamageText, "Damage : %i ", gDamage);
}

void formatFrameRateText(float framesPerSecond, bool slowed)
{
    std::snprintf(gFrameRateText, sizeof gFrameRateText, slowed ? "%.0f fps (slowed)" : "%.0f fps",
                  framesPerSecond);
}

void drawHud()
{
    void *font = GLUT_BITMAP_HELVETICA_18;
    const HudLayout l = currentHudLayout();
    glColor3f(1, 1, 1);
    drawText(l.points.x, l.points.y, 0, font, gPointsText);
    // Right-aligned, so that a counter of any size stays inside the window.
    drawText(l.rightMargin - overlayTextWidth(font, gAmmoText), HUD_AMMO_Y, 0, font, gAmmoText);
    drawText(l.rightMargin - overlayTextWidth(font, gDamageText), HUD_DAMAGE_Y, 0, font,
             gDamageText);
    drawText(l.crosshair.x, l.crosshair.y, 0, font, kCrosshair);
    if (gPaused || gReplayPaused)
        drawWrappedText(l.banner.x, l.banner.y, l.rightMargin, HUD_BANNER_LINE_HEIGHT, font,
                        pauseBannerText().c_str());
    if (gShowFrameRate)
        drawText(l.frameRate.x, l.frameRate.y, 0, font, gFrameRateText);
    if (!gWaitingLine.empty())
        drawWaitingLine(l);
    if (l.playerLines > 0) {
        drawPlayerList(l);
        glColor3f(1, 1, 1);
    }
}

void setHudPlayerNames(std::vector<std::string> names)
{
    gPlayerNames = std::move(names);
}

std::string printableName(const std::string &name)
{
    std::string shown;
    int glyphs = 0;
    for (std::size_t i = 0; i < name.size() && glyphs < HUD_NAME_MAX_GLYPHS; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            // One '?' for a character of several bytes: its lead byte and what continues it.
            shown += '?';
            ++glyphs;
            for (int k = 0; k < 3 && i + 1 < name.size(); ++k) {
                const unsigned char next = static_cast<unsigned char>(name[i + 1]);
                if (next < 0x80 || next >= 0xC0)
                    break;
                ++i;
            }
        } else if (c >= 0x20 && c < 0x7F) {
            if (c == ' ' && shown.empty())
                continue;
            shown += char(c);
            ++glyphs;
        }
    }
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown;
}

std::string hudPlayerName(int player)
{
    std::string shown;
    if (player >= 0 && std::size_t(player) < gPlayerNames.size())
        shown = printableName(gPlayerNames[std::size_t(player)]);
    return shown.empty() ? "player " + std::to_string(player + 1) : shown;
}

std::string pauseBannerText()
{
    if (!playingTogether() || !gPaused || gPausedBy < 0 || gPausedBy >= gPlayerCount)
        return kPauseBanner;
    return "Paused by " + hudPlayerName(gPausedBy) + " - " + kPauseBanner;
}

void setHudWaitingLine(std::string line)
{
    gWaitingLine = std::move(line);
}

void drawPlayerFigures()
{
    if (!playingTogether() || !gFortress)
        return;
    std::vector<PlayerFigure> figures;
    for (int player : presentPlayers()) {
        if (player == gLocalPlayer)
            continue;
        const Player &p = gPlayers[player];
        PlayerFigure f;
        f.eye = NxVec3(p.eye[0], p.eye[1], p.eye[2]);
        f.yaw = p.yaw;
        f.pitch = p.pitch;
        f.number = player;
        figures.push_back(f);
    }
    const NxVec3 &c = gFortress->position, &h = gFortress->halfExtents;
    FigureFloor top;
    top.height = c.y + h.y;
    top.minX = c.x - h.x;
    top.maxX = c.x + h.x;
    top.minZ = c.z - h.z;
    top.maxZ = c.z + h.z;
    drawFigures(figures, top);
}

void setClassicHud(bool classic)
{
    gClassicHud = classic;
}

bool isClassicHud()
{
    return gClassicHud;
}
