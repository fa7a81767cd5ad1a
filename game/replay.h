// A recorded game played again: begun from the recording's header, seen from the player the
// recording machine was, and run game tick by game tick (one input per player each) to its last
// whole tick. The headless replay runs it to the end; the window takes its ticks one by one.
#pragma once

#include <string>
#include <vector>

#include "game/recording.h"
#include "game/world.h"

// Begins the recording's game as resetGame begins any game, the window's player being the one
// the recording machine was. Empty when it began; otherwise the line makeBodies gave.
std::string beginReplay(const RecordingHeader &header, ModelBodyMaker makeBodies = nullptr);

// The game ticks of a recording in order, each as its inputs in player order (one for a game
// played alone). The recording must outlive it.
class ReplayTicks {
public:
    explicit ReplayTicks(const Recording &recording);
    // The next game tick's inputs, for runPlayersTick; false after the last.
    bool next(std::vector<TickInput> &inputs);

private:
    RecordedTicks::const_iterator next_;
    RecordedTicks::const_iterator end_;
    std::size_t players_;
};

// The recording's whole game with nobody to see or hear it (its events dropped), then the
// line that tells how it ended (gameSummaryLine). Empty, with the line in error, when the game
// cannot begin.
std::string replayToEnd(const Recording &recording, ModelBodyMaker makeBodies, std::string &error);
