// A relay for UDP on the loopback address that makes the network worse on purpose: every
// datagram waits a delay (with some jitter, which reorders them) and some are lost. Peers talk
// to the relay's port as if it were the host; it passes their datagrams on to the host and the
// host's answers back. For tests and benchmarks of games played together.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct RelayConditions {
    int delayMs = 0;        ///< each way (ms)
    int jitterMs = 0;       ///< a datagram waits delayMs + 0 .. jitterMs more, so some overtake
    int lossPercent = 0;    ///< 0 to 100, each datagram each way
    std::uint32_t seed = 1; ///< of the losses and the jitter, so a run can be repeated
};

// A UDP port of 127.0.0.1 that nothing uses now (0 when none can be found).
std::uint16_t freeLoopbackUdpPort();

class UdpRelay {
public:
    // Relays to 127.0.0.1:targetPort; listens on a free port of 127.0.0.1 (port()).
    UdpRelay(std::uint16_t targetPort, const RelayConditions &conditions);
    ~UdpRelay();
    UdpRelay(const UdpRelay &) = delete;
    UdpRelay &operator=(const UdpRelay &) = delete;

    // 0 when the relay could not start; error() says why.
    std::uint16_t port() const { return port_; }
    const std::string &error() const { return error_; }
    // Datagrams passed on and dropped so far, both ways.
    std::uint64_t passed() const { return passed_; }
    std::uint64_t dropped() const { return dropped_; }
    // Bytes of the datagrams passed on, both ways (UDP payload).
    std::uint64_t bytes() const { return bytes_; }

private:
    void run();

    std::uint16_t targetPort_;
    RelayConditions conditions_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string error_;
    std::atomic<std::uint64_t> passed_{0}, dropped_{0}, bytes_{0};
    std::thread thread_;
};
