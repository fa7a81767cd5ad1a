#include "app/hud.h"

#include <cstdio>

#include "app/controls.h"
#include "common/gl.h"
#include "game/contacts.h"

char gPointsText[HUD_TEXT_SIZE];
char gAmmoText[HUD_TEXT_SIZE];
char gDamageText[HUD_TEXT_SIZE];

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

void drawHud()
{
    void *font = GLUT_BITMAP_HELVETICA_18;
    glColor3f(1, 1, 1);
    drawText(10, 38, 0, font, gPointsText);
    drawText(921, 20, 0, font, gAmmoText);
    drawText(921, 50, 0, font, gDamageText);
    drawText(512, 384, 0, font, kCrosshair);
    if (gPaused)
        drawText(20, 40, 0, font, kPauseBanner);
}
