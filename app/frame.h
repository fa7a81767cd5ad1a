// The frame: fixed GL state, the projection on resize, and the work of one displayed frame.
#pragma once

void initGraphics();
void reshapeWindow(int width, int height);
void displayFrame();
void idleRedisplay();
