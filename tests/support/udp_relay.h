// A relay for UDP on the loopback address that makes the network worse on purpose: every
// datagram waits a delay (with some jitter, which reorders them) and some are lost. Peers talk
// to the relay's port as if it were the host; it passes their datagrams on to the host and the
// host's answers back. For tests and benchmarks of games played together.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RelayConditions {
    int delayMs = 0;        ///< each way (ms)
    int jitterMs = 0;       ///< a datagram waits delayMs + 0 .. jitterMs more, so some overtake
    int lossPercent = 0;    ///< 0 to 100, each datagram each way
    std::uint32_t seed = 1; ///< of the losses and the jitter, so a run can be repeated
};

// What went through the relay for one peer, each way (UDP payload). Counted as the datagrams
// arrive, the lost ones too: a machine sent them all.
struct RelayPeerBytes {
    std::uint16_t port = 0;       ///< the peer's port on 127.0.0.1
    std::uint64_t fromPeer = 0;   ///< bytes the peer sent toward the target
    std::uint64_t toPeer = 0;     ///< bytes the target sent toward the peer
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
    // Each peer's bytes so far, in the order the peers first wrote to the relay.
    std::vector<RelayPeerBytes> peerBytes() const;

private:
    void run();

    std::uint16_t targetPort_;
    RelayConditions conditions_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string error_;
    std::atomic<std::uint64_t> passed_{0}, dropped_{0}, bytes_{0};
    mutable std::mutex peerBytesMutex_;
    std::vector<RelayPeerBytes> peerBytes_;
    std::thread thread_;
};
