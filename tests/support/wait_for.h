// Waiting for a state (a window's pixels, a file's contents) rather than for a time: the
// condition is polled until it holds or the deadline passes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

// True as soon as the condition holds; false when it still does not at the deadline.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs, int pollMs = 50)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return condition();
}

} // namespace testwait
