// The ticks of a game played together as one machine sees them: every player's input by tick,
// which ticks each player has sent so far, the tick each leaver's input stops at and the tick
// the game ends at. No network here: the session feeds it what comes and sends what it gives.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "game/tick.h"
#include "net/message.h"

// Ticks a peer's input may run ahead of the ticks this machine has run, beyond twice the input
// delay that honest peers keep to: ten seconds.
const std::uint64_t COOP_AHEAD_TICKS = 600;
const std::uint64_t COOP_NO_TICK = std::numeric_limits<std::uint64_t>::max();

class Lockstep {
public:
    // Every player's input for ticks 0 .. delay - 1 is empty.
    void begin(int players, int local, int delay);
    bool begun() const { return players_ > 0; }
    int players() const { return players_; }
    int local() const { return local_; }
    int delay() const { return delay_; }

    // This machine's input for the next tick it has none for; none once the game ends.
    void submit(const TickInput &input);
    // Takes a peer's ticks of block.player (those already here are skipped, a gap ends the
    // block); false with why when they lie too far ahead of the ticks run here.
    bool take(const InputBlock &block, std::string &why);
    // player's input is here for every tick before this.
    std::uint64_t have(int player) const { return have_[player]; }
    // player's ticks from `from` (at most COOP_MAX_PACKET_TICKS, none at or past its leaving
    // tick); false when there are none.
    bool blockFrom(int player, std::uint64_t from, InputBlock &out) const;
    // Forgets player's ticks before `before` that have already been handed out.
    void forget(int player, std::uint64_t before);

    // player's input is empty from tick on (the player left).
    void setLeave(int player, std::uint64_t tick) { leave_[player] = tick; }
    std::uint64_t leaveTick(int player) const { return leave_[player]; }
    // The game ends after the ticks before tick.
    void setEnd(std::uint64_t tick) { end_ = tick; }
    std::uint64_t endTick() const { return end_; }
    // The farthest tick a peer may name now.
    std::uint64_t farthest() const
    {
        return handed_ + 2 * std::uint64_t(delay_) + COOP_AHEAD_TICKS;
    }

    // Every present player's input is here for every tick before tick.
    bool complete(std::uint64_t tick) const;
    // The players whose input for the next tick has not come yet (none once the game ended).
    std::vector<int> missing() const;
    // The next tick's inputs once every present player's has come; see CoopSession::nextTick.
    bool next(std::vector<TickInput> &inputs, std::vector<int> &leaving);
    // Ticks handed out by next.
    std::uint64_t handed() const { return handed_; }

private:
    int players_ = 0;
    int local_ = 0;
    int delay_ = 0;
    std::vector<std::deque<TickInput>> inputs_; ///< each player's, from tick base_
    std::vector<std::uint64_t> base_;
    std::vector<std::uint64_t> have_;
    std::vector<std::uint64_t> leave_;
    std::uint64_t end_ = COOP_NO_TICK;
    std::uint64_t handed_ = 0;
};
