#include "app/hud.h"

#include <cstdio>

#include "app/controls.h"
#include "common/gl.h"
#include "game/contacts.h"

char gPointsText[HUD_TEXT_SIZE];
char gAmmoText[HUD_TEXT_SIZE];
char gDamageText[HUD_TEXT_SIZE];
char gFrameRateText[HUD_TEXT_SIZE];
bool gShowFrameRate = false;

namespace {
const int kOverlayWidth = 1024, kOverlayHeight = 768;
const char kCrosshair[] = "-|-";
const char kPauseBanner[] = "PAUSADO! PRESSIONE 'p' PARA CONTINUAR A SIMULACAO!";
} // namespace

void formatHudTexts()
{
    std::snprintf(gPointsText, sizeof gPointsText, "Points : %i ", gPoints);
    std::snprintf(gAmmoText, sizeof gAmmoText, "Ammo : %i ", gAmmo);
    std::snprintf(gDamageText, sizeof gDamageText, "Damage : %i ", gDamage);
}

void formatFrameRateText(float framesPerSecond)
{
    std::snprintf(gFrameRateText, sizeof gFrameRateText, "%.0f fps", framesPerSecond);
}

void beginOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, kOverlayWidth, 0, kOverlayHeight);
    // y = 0 at the top edge, growing downward.
    glScalef(1, -1, 1);
    glTranslatef(0, -kOverlayHeight, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void endOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawText(int x, int y, int spacing, void *font, const char *text)
{
    // Each glyph is placed from the running x, overriding GLUT's own raster advance.
    for (const char *c = text; *c; ++c) {
        glRasterPos2i(x, y);
        glutBitmapCharacter(font, static_cast<signed char>(*c));
        x += glutBitmapWidth(font, static_cast<signed char>(*c)) + spacing;
    }
}

int overlayTextWidth(void *font, const char *text)
{
    // drawText advances by glyph widths in overlay units, but each glyph covers its width in
    // window pixels from where it starts: the last glyph decides where the text ends.
    int advance = 0, last = 0;
    for (const char *c = text; *c; ++c) {
        advance += last;
        last = glutBitmapWidth(font, static_cast<signed char>(*c));
    }
    const int windowWidth = glutGet(GLUT_WINDOW_WIDTH);
    if (windowWidth <= 0)
        return advance + last;
    // Rounded up, so the last glyph never crosses the margin.
    return advance + (last * kOverlayWidth + windowWidth - 1) / windowWidth;
}

void drawHud()
{
    void *font = GLUT_BITMAP_HELVETICA_18;
    glColor3f(1, 1, 1);
    drawText(10, 38, 0, font, gPointsText);
    // Right-aligned, so that a counter of any size stays inside the window.
    drawText(HUD_RIGHT_MARGIN - overlayTextWidth(font, gAmmoText), HUD_AMMO_Y, 0, font, gAmmoText);
    drawText(HUD_RIGHT_MARGIN - overlayTextWidth(font, gDamageText), HUD_DAMAGE_Y, 0, font,
             gDamageText);
    drawText(512, 384, 0, font, kCrosshair);
    if (gPaused)
        drawText(HUD_BANNER_X, HUD_BANNER_Y, 0, font, kPauseBanner);
    if (gShowFrameRate)
        drawText(HUD_FRAME_RATE_X, HUD_FRAME_RATE_Y, 0, font, gFrameRateText);
}
