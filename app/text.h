// Text in window pixels: the overlay pass (a projection of one unit per pixel, origin top left)
// and text drawn glyph by glyph with GLUT's bitmap fonts or, in one batch, from a glyph sheet.
#pragma once

#include <string>
#include <vector>

// A projection in window pixels over the current viewport, y growing downward.
void beginOverlay();
void endOverlay();
// The window the overlay covers, in pixels: the viewport at the last beginOverlay (1024 x 768
// before the first).
struct OverlaySize {
    int width, height;
};
OverlaySize overlaySize();

// Draws text glyph by glyph from (x, y), the left end of the first baseline, in window pixels:
// each glyph a GLUT bitmap at its raster position, or, between beginSheetText and endSheetText,
// the same pixels from the glyph sheet.
void drawText(int x, int y, int spacing, void *font, const char *text);

// The glyph sheet: every printable ASCII glyph of GLUT's Helvetica 18 and 12, drawn once by GLUT
// into the back buffer and copied into a texture. Mesa's software renderer pays about 0.07 ms
// for each separate run of bitmap text, so the player's extras draw all the text of a frame
// from the sheet in one batch of textured quads instead. Builds the sheet once for the current
// window, in its bottom-left corner: call it before the frame's clear. False while the window
// is too small for it (then text stays bitmaps).
bool prepareGlyphSheet();
// Between these two, drawText draws from the sheet when it is ready for this window; nothing but
// text may be drawn between them.
void beginSheetText();
void endSheetText();
// How far text drawn with drawText reaches, in pixels.
int overlayTextWidth(void *font, const char *text);
// The lines drawWrappedText draws text in from x: one when it ends by maxRight, else word by
// word, each line as long as fits.
std::vector<std::string> wrapText(int x, int maxRight, void *font, const char *text);
// Draws text from (x, y) like drawText when it ends by maxRight; otherwise word by word on lines
// lineHeight apart, each as long as fits. A word longer than a line stays whole (and is cut).
void drawWrappedText(int x, int y, int maxRight, int lineHeight, void *font, const char *text);
