// The frame: fixed GL state, the projection on resize, and the work of one displayed frame.
#pragma once

#include <cstdint>

extern int gWavesCome;          ///< waves that came in this game's window ticks
extern std::uint64_t gPlayTicks; ///< ticks of play run in the window, paused ones left out
extern int gWindowedWidth, gWindowedHeight; ///< the window's last size out of full screen (pixels)
extern int gStartWidth, gStartHeight;       ///< its first size out of full screen (pixels)

void initGraphics();
// The view's vertical field of view in a window of the aspect (width over height), degrees: 60,
// and less in a window wider than 16:9, which sees as wide as a 16:9 one.
double verticalFieldOfView(double aspect);
void reshapeWindow(int width, int height);
void displayFrame();
void idleRedisplay();
