// Frame pacing: each drawn frame advances the world by one fixed step of 1/60 s, so frames are
// held to at most 60 a second of wall-clock time and one second of play is one simulated second.
#pragma once

// Name of the environment variable that turns pacing off when set to a value other than "0",
// for benchmarks and tests that want frames as fast as the machine draws them.
extern const char *const FRAME_PACING_OFF_VARIABLE;

// Sleeps until this frame's slot on a 60-per-second schedule. A frame that comes late starts a
// new schedule instead of being followed by quicker frames to catch up.
void paceFrame();
// True unless the environment turned pacing off; read once.
bool framePacingEnabled();
