/*
 * Restarts the game from a recording's header, then feeds its stored inputs back one game tick at
 * a time until they run out, giving a summary line of the final state.
 */
#include "game/replay.h"

#include "game/state.h"
#include "game/tick.h"

std::string beginReplay(const RecordingHeader &header, ModelBodyMaker makeBodies)
{
    const std::string error = resetGame(header, makeBodies);
    if (error.empty())
        gLocalPlayer = header.localPlayer;
    return error;
}

// Keeps iterators into the recording's ticks, so the recording must outlive this object.
ReplayTicks::ReplayTicks(const Recording &recording)
    : next_(recording.ticks.begin()), end_(recording.ticks.end()),
      players_(recording.playersPerTick())
{
}

bool ReplayTicks::next(std::vector<TickInput> &inputs)
{
    inputs.resize(players_);
    // A game tick missing some players' inputs ends the replay: with two players and five inputs,
    // the third call takes the fifth and returns false.
    for (TickInput &input : inputs) {
        if (next_ == end_)
            return false;
        input = *next_;
        ++next_;
    }
    return true;
}

std::string replayToEnd(const Recording &recording, ModelBodyMaker makeBodies, std::string &error)
{
    error = beginReplay(recording.header, makeBodies);
    if (!error.empty())
        return {};
    ReplayTicks ticks(recording);
    std::vector<TickInput> inputs;
    while (ticks.next(inputs)) {
        runPlayersTick(inputs);
        // Nothing here reads the events, so they are dropped after each tick.
        gGameEvents.clear();
    }
    return gameSummaryLine();
}
