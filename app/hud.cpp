#include "app/hud.h"

#include <cstdio>

#include "app/input.h"
#include "app/text.h"
#include "common/gl.h"
#include "game/contacts.h"
#include "game/player.h"

char gPointsText[HUD_TEXT_SIZE];
char gAmmoText[HUD_TEXT_SIZE];
char gDamageText[HUD_TEXT_SIZE];
char gFrameRateText[HUD_TEXT_SIZE];
bool gShowFrameRate = false;

namespace {

bool gClassicHud = false; ///< --classic: the crosshair's text starts at the window's centre
const char kCrosshair[] = "-|-";
const char kPauseBanner[] = "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";
} // namespace

HudLayout hudLayout(int width, int height, bool classic)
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
    return l;
}

HudLayout currentHudLayout()
{
    const OverlaySize size = overlaySize();
    return hudLayout(size.width, size.height, gClassicHud);
}

int hudBannerBottom(const HudLayout &l)
{
    const int lines = int(wrapText(l.banner.x, l.rightMargin, GLUT_BITMAP_HELVETICA_18,
                                   kPauseBanner).size());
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
                        kPauseBanner);
    if (gShowFrameRate)
        drawText(l.frameRate.x, l.frameRate.y, 0, font, gFrameRateText);
}

void setClassicHud(bool classic)
{
    gClassicHud = classic;
}

bool isClassicHud()
{
    return gClassicHud;
}
