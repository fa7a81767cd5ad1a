/*
 * Times callbacks in alternating turns and reduces the turns to medians. Each callback runs once
 * untimed, then once timed to fix its calls per turn; after that every turn adds one wall and one
 * processor average per callback.
 */
#include "bench/frame/frame_timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Processor time of every thread of the process, in ms.
double processCpuMs()
{
    return 1e3 * double(std::clock()) / CLOCKS_PER_SEC;
}

double wallMs()
{
    // The epoch is arbitrary, so only differences between two readings mean anything.
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(sinceEpoch).count();
}

FrameCost timeCalls(const std::function<void()> &kind, int calls)
{
    const double wallStart = wallMs(), cpuStart = processCpuMs();
    for (int i = 0; i < calls; ++i)
        kind();
    FrameCost cost;
    cost.wallMs = (wallMs() - wallStart) / calls;
    cost.cpuMs = (processCpuMs() - cpuStart) / calls;
    return cost;
}

} // namespace

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3; no values give 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<FrameCost> interleavedMedians(const std::vector<std::function<void()>> &kinds, int turns,
                                          double turnMs)
{
    // The first call builds what a kind keeps (display lists, buffers); the second sizes its turn.
    std::vector<int> callsPerTurn;
    for (const auto &kind : kinds) {
        kind();
        const double once = timeCalls(kind, 1).wallMs;
        // With turnMs 50, a 4 ms call gives 12.5, rounded to 13 calls; a 200 ms call rounds to 0
        // and is raised to 1, since timeCalls divides by the count. The 1e-3 floor keeps a zero
        // reading from dividing.
        callsPerTurn.push_back(std::max(1, int(std::lround(turnMs / std::max(once, 1e-3)))));
    }
    std::vector<std::vector<double>> wall(kinds.size()), cpu(kinds.size());
    for (int turn = 0; turn < turns; ++turn)
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const FrameCost cost = timeCalls(kinds[k], callsPerTurn[k]);
            wall[k].push_back(cost.wallMs);
            cpu[k].push_back(cost.cpuMs);
        }
    std::vector<FrameCost> medians(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        medians[k].wallMs = median(wall[k]);
        medians[k].cpuMs = median(cpu[k]);
    }
    return medians;
}
