// The game's sounds through OpenAL: made at start from noise and sines, played where in the
// world they happen and heard from the eye. Without an audio device the game plays silent.
#pragma once

#include <vector>

#include "game/events.h"

// Opens the default audio device and makes the sounds. False, after one line on standard error,
// when there is no device or OpenAL cannot use it: every other call then does nothing.
bool initSound(bool muted);
// Puts the listener at the shown player's eye (localPlayer()) and starts a sound for each event.
// Never waits: it only hands sources to the mixer.
void playGameSounds(const std::vector<GameEvent> &events);
// Muted, nothing is heard: playing sounds stop and events start none.
void setSoundMuted(bool muted);
bool isSoundMuted();
// Releases the sources, the sounds, the context and the device; safe to call more than once.
void shutdownSound();
