// Each player's ticks sit in a queue from the oldest one some peer may still need; a tick is
// handed out once every player still present has sent it.
#include "net/lockstep.h"

#include <algorithm>

// Holds each player's input in a deque whose front is tick base_[p] and whose end is just before
// have_[p], so tick t sits at index t - base_[p]. submit and take append at the back, blockFrom
// copies ranges out for sending, next reads one tick across the players, and forget drops old
// ticks from the front. begin has to run first, since it sizes the per-player vectors the others
// index.
void Lockstep::begin(int players, int local, int delay)
{
    players_ = players;
    local_ = local;
    delay_ = delay;
    inputs_.assign(players, std::deque<TickInput>(delay));
    base_.assign(players, 0);
    // With a delay of 3, the first submit fills tick 3.
    have_.assign(players, std::uint64_t(delay));
    leave_.assign(players, COOP_NO_TICK);
}

void Lockstep::submit(const TickInput &input)
{
    if (have_[local_] >= end_)
        return;
    inputs_[local_].push_back(input);
    ++have_[local_];
}

bool Lockstep::take(const InputBlock &block, std::string &why)
{
    const std::uint64_t last = block.firstTick + block.ticks.size();
    if (last > farthest()) {
        why = "input for tick " + std::to_string(last - 1) + ", far ahead of tick " +
              std::to_string(handed_);
        return false;
    }
    const int p = block.player;
    // Resent ticks are skipped: with have_ at 12, a block of ticks 10 to 14 adds 12, 13 and 14.
    for (std::uint64_t t = std::max(block.firstTick, have_[p]); t < last; ++t) {
        if (t > have_[p] || t >= leave_[p])
            break;
        inputs_[p].push_back(block.ticks[t - block.firstTick]);
        ++have_[p];
    }
    return true;
}

bool Lockstep::blockFrom(int player, std::uint64_t from, InputBlock &out) const
{
    // Forgotten ticks are gone, and a smaller from would make the index below wrap.
    from = std::max(from, base_[player]);
    const std::uint64_t end =
        std::min({have_[player], leave_[player], from + std::uint64_t(COOP_MAX_PACKET_TICKS)});
    if (from >= end)
        return false;
    out.player = player;
    out.firstTick = from;
    out.ticks.assign(inputs_[player].begin() + (from - base_[player]),
                     inputs_[player].begin() + (end - base_[player]));
    return true;
}

void Lockstep::forget(int player, std::uint64_t before)
{
    // Capped at handed_ because next still has to read later ticks, and at have_ because handed_
    // can pass a leaver's last input, where the deque is empty.
    before = std::min({before, handed_, have_[player]});
    while (base_[player] < before) {
        inputs_[player].pop_front();
        ++base_[player];
    }
}

bool Lockstep::next(std::vector<TickInput> &inputs, std::vector<int> &leaving)
{
    if (!begun() || handed_ >= end_)
        return false;
    const std::uint64_t t = handed_;
    // Checked for everyone before the outputs are touched, so a false return leaves them as they
    // were.
    for (int p = 0; p < players_; ++p)
        if (t < leave_[p] && t >= have_[p])
            return false;
    inputs.assign(players_, TickInput());
    leaving.clear();
    for (int p = 0; p < players_; ++p) {
        if (t < leave_[p])
            inputs[p] = inputs_[p][t - base_[p]];
        // Equality reports a leaver once: leaving at 50, its input counts through tick 49 and it
        // is listed with tick 50.
        if (t == leave_[p])
            leaving.push_back(p);
    }
    ++handed_;
    return true;
}

bool Lockstep::complete(std::uint64_t tick) const
{
    // A leaver owes input only up to its leaving tick.
    for (int p = 0; p < players_; ++p)
        if (have_[p] < std::min(tick, leave_[p]))
            return false;
    return true;
}

std::vector<int> Lockstep::missing() const
{
    std::vector<int> players;
    for (int p = 0; begun() && handed_ < end_ && p < players_; ++p)
        if (handed_ < leave_[p] && handed_ >= have_[p])
            players.push_back(p);
    return players;
}
