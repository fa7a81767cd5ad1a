#include "app/text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/gl.h"

namespace {
// The window the overlay covers, in pixels: the viewport at beginOverlay.
int gOverlayWidth = 1024, gOverlayHeight = 768;

// The glyph sheet: a square of kSheetCells x kSheetCells cells, each kCell pixels square, holding
// one glyph drawn with its pen kPenX from the cell's left and its baseline kBaseline above the
// cell's bottom (room for the widest glyph and the deepest descender of both fonts).
const int kCell = 32, kPenX = 6, kBaseline = 8;
const int kSheetCells = 16, kSheetSide = kSheetCells * kCell; // pixels
const int kFirstGlyph = 32, kLastGlyph = 126;                 // printable ASCII
const int kGlyphsPerFont = kLastGlyph - kFirstGlyph + 1;
void *const kSheetFonts[] = {GLUT_BITMAP_HELVETICA_18, GLUT_BITMAP_HELVETICA_12};
const int kSheetGlyphs = 2 * kGlyphsPerFont;

GLuint gSheetTexture = 0;
int gSheetWindow = 0;     // the GLUT window whose context holds the sheet; 0: none
// Each glyph's pixels within its cell, [x0, x1) x [y0, y1) from the cell's bottom left: its quad
// covers no more (a blank covers nothing).
struct GlyphBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
GlyphBox gGlyphBoxes[kSheetGlyphs];
bool gSheetBatch = false; // inside beginSheetText's glBegin

int sheetFont(void *font)
{
    for (int i = 0; i < 2; ++i)
        if (kSheetFonts[i] == font)
            return i;
    return -1;
}

// The glyph's pixels as a quad from (x, y), the pen on the baseline, in overlay pixels (y down).
void sheetGlyph(int cell, int x, int y)
{
    const GlyphBox &b = gGlyphBoxes[cell];
    if (b.x1 <= b.x0)
        return;
    const float texel = 1.0f / kSheetSide;
    const int cellX = cell % kSheetCells * kCell, cellY = cell / kSheetCells * kCell;
    const float u0 = float(cellX + b.x0) * texel, u1 = float(cellX + b.x1) * texel;
    const float v0 = float(cellY + b.y0) * texel, v1 = float(cellY + b.y1) * texel;
    // The cell's bottom-left corner in the window; overlay y grows downward.
    const int left = x - kPenX, bottom = y + kBaseline;
    glTexCoord2f(u0, v0);
    glVertex2i(left + b.x0, bottom - b.y0);
    glTexCoord2f(u1, v0);
    glVertex2i(left + b.x1, bottom - b.y0);
    glTexCoord2f(u1, v1);
    glVertex2i(left + b.x1, bottom - b.y1);
    glTexCoord2f(u0, v1);
    glVertex2i(left + b.x0, bottom - b.y1);
}

// The bounds of the lit pixels of each cell of a run read back from the window (red channel,
// rows from the bottom).
void measureGlyphs(int first, int count, const std::vector<GLubyte> &run)
{
    const int width = count * kCell;
    for (int i = 0; i < count; ++i) {
        GlyphBox b;
        b.x0 = b.y0 = kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (run[std::size_t(y) * width + i * kCell + x] != 0) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x + 1);
                    b.y1 = std::max(b.y1, y + 1);
                }
        if (b.x1 == 0)
            b = GlyphBox();
        gGlyphBoxes[first + i] = b;
    }
}

void startSheetQuads()
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gSheetTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The sheet is white glyphs on black: the intensity is the alpha, the colour the text's.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBegin(GL_QUADS);
}

void stopSheetQuads()
{
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

} // namespace

OverlaySize overlaySize()
{
    return {gOverlayWidth, gOverlayHeight};
}

void beginOverlay()
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    gOverlayWidth = viewport[2];
    gOverlayHeight = viewport[3];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A minimised window has no height: nothing shows, and no projection divides by it.
    if (gOverlayWidth > 0 && gOverlayHeight > 0) {
        // One unit per pixel, y = 0 at the top edge, growing downward.
        gluOrtho2D(0, gOverlayWidth, 0, gOverlayHeight);
        glScalef(1, -1, 1);
        glTranslatef(0, GLfloat(-gOverlayHeight), 0);
    }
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
    const int fromSheet = gSheetBatch ? sheetFont(font) : -1;
    // Each glyph is placed from the running x, overriding GLUT's own raster advance.
    for (const char *c = text; *c; ++c) {
        const int glyph = static_cast<unsigned char>(*c);
        if (fromSheet >= 0 && glyph >= kFirstGlyph && glyph <= kLastGlyph) {
            sheetGlyph(fromSheet * kGlyphsPerFont + glyph - kFirstGlyph, x, y);
        } else {
            // Not on the sheet: a bitmap, with the sheet's texturing out of its way.
            if (gSheetBatch)
                stopSheetQuads();
            glRasterPos2i(x, y);
            glutBitmapCharacter(font, static_cast<signed char>(*c));
            if (gSheetBatch)
                startSheetQuads();
        }
        x += glutBitmapWidth(font, static_cast<signed char>(*c)) + spacing;
    }
}

bool prepareGlyphSheet()
{
    const int window = glutGetWindow();
    if (window != 0 && window == gSheetWindow)
        return true;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int perRun = std::min(kSheetCells, viewport[2] / kCell);
    if (window == 0 || perRun < 1 || viewport[3] < kCell)
        return false;
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT | GL_TEXTURE_BIT |
                 GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<GLubyte> run(std::size_t(perRun) * kCell * kCell);
    // A new name: a sheet made in another window's context went with that context.
    glGenTextures(1, &gSheetTexture);
    glBindTexture(GL_TEXTURE_2D, gSheetTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_INTENSITY8, kSheetSide, kSheetSide, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, nullptr);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, viewport[2], 0, viewport[3]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glReadBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], perRun * kCell, kCell);
    glColor3f(1, 1, 1);
    // A run of glyphs side by side in the bottom-left corner, each copied into its cell.
    for (int first = 0; first < kSheetGlyphs; first += perRun) {
        const int count = std::min(perRun, kSheetGlyphs - first);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < count; ++i) {
            const int cell = first + i;
            glRasterPos2i(i * kCell + kPenX, kBaseline);
            glutBitmapCharacter(kSheetFonts[cell / kGlyphsPerFont],
                                kFirstGlyph + cell % kGlyphsPerFont);
        }
        for (int i = 0; i < count; ++i) {
            const int cell = first + i;
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, cell % kSheetCells * kCell,
                                cell / kSheetCells * kCell, viewport[0] + i * kCell, viewport[1],
                                kCell, kCell);
        }
        glReadPixels(viewport[0], viewport[1], count * kCell, kCell, GL_RED, GL_UNSIGNED_BYTE,
                     run.data());
        measureGlyphs(first, count, run);
    }
    glPopClientAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gSheetWindow = window;
    return true;
}

void beginSheetText()
{
    if (gSheetBatch || gSheetWindow == 0 || gSheetWindow != glutGetWindow())
        return;
    startSheetQuads();
    gSheetBatch = true;
}

void endSheetText()
{
    if (!gSheetBatch)
        return;
    stopSheetQuads();
    gSheetBatch = false;
}

int overlayTextWidth(void *font, const char *text)
{
    int width = 0;
    for (const char *c = text; *c; ++c)
        width += glutBitmapWidth(font, static_cast<signed char>(*c));
    return width;
}

std::vector<std::string> wrapText(int x, int maxRight, void *font, const char *text)
{
    if (x + overlayTextWidth(font, text) <= maxRight)
        return {text};
    // Word by word: a word that would pass maxRight starts the next line.
    std::vector<std::string> lines;
    std::string line, word;
    const std::string all = std::string(text) + ' ';
    for (char c : all) {
        if (c != ' ') {
            word += c;
            continue;
        }
        if (word.empty())
            continue;
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (!line.empty() && x + overlayTextWidth(font, longer.c_str()) > maxRight) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void drawWrappedText(int x, int y, int maxRight, int lineHeight, void *font, const char *text)
{
    for (const std::string &line : wrapText(x, maxRight, font, text)) {
        drawText(x, y, 0, font, line.c_str());
        y += lineHeight;
    }
}
