// Frames of several kinds timed in turns (A, B, A, B, ...), so that the load of a shared
// machine, which drifts over seconds, weighs on every kind alike; medians of the turns.
#pragma once

#include <functional>
#include <vector>

struct FrameCost {
    double wallMs = 0; ///< milliseconds on the clock per call
    double cpuMs = 0;  ///< milliseconds of processor time of all threads (the renderer's too)
};

// Calls each kind twice to warm it up, then runs `turns` rounds in which each kind in turn is
// called as often as fills about turnMs (at least once). The median cost per call of each kind.
// A call is expected to end its frames with a buffer swap and glFinish.
std::vector<FrameCost> interleavedMedians(const std::vector<std::function<void()>> &kinds, int turns,
                                          double turnMs);

double median(std::vector<double> values);
