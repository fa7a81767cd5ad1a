/*
 * Forwards UDP datagrams between peers and one target on loopback, delaying and dropping them on
 * purpose. A single background thread does the work in a poll loop: it receives, counts, puts the
 * survivors in a queue ordered by due time, and sends whatever has come due. Other threads read
 * its progress through atomic counters and a list of per-peer bytes under a mutex. Construction
 * opens the descriptors before it starts the thread; destruction wakes the thread, joins it and
 * then closes them.
 */
#include "tests/support/udp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket on 127.0.0.1 at a free port, not blocking; -1 on failure.
int openLoopbackSocket()
{
    // Non-blocking, because run() reads each socket until it is empty and must not hang there.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(0);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t portOf(int fd)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A datagram on its way: sent from fd to address once its time comes.
struct Pending {
    Clock::time_point due;
    std::uint64_t order; ///< breaks ties: equal times leave in arrival order
    int fd;
    sockaddr_in to;
    std::vector<char> bytes;
    // Used through std::greater, this puts the earliest datagram on top of the queue instead of
    // the latest.
    bool operator>(const Pending &o) const { return due != o.due ? due > o.due : order > o.order; }
};

} // namespace

std::uint16_t freeLoopbackUdpPort()
{
    const int fd = openLoopbackSocket();
    if (fd < 0)
        return 0;
    const std::uint16_t port = portOf(fd);
    // Closed so that the caller can bind the port; nothing reserves it from here on.
    close(fd);
    return port;
}

UdpRelay::UdpRelay(std::uint16_t targetPort, const RelayConditions &conditions)
    : targetPort_(targetPort), conditions_(conditions)
{
    listenFd_ = openLoopbackSocket();
    if (listenFd_ < 0 || pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = std::string("cannot open the relay's socket: ") + std::strerror(errno);
        return;
    }
    port_ = portOf(listenFd_);
    thread_ = std::thread([this] { run(); });
}

std::vector<RelayPeerBytes> UdpRelay::peerBytes() const
{
    std::lock_guard<std::mutex> lock(peerBytesMutex_);
    return peerBytes_;
}

UdpRelay::~UdpRelay()
{
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!write(wakeFds_[1], &stop, 1);
        // The thread uses the descriptors until it ends, so they are closed only after the join.
        // Datagrams still queued are discarded.
        thread_.join();
    }
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            close(fd);
}

void UdpRelay::run()
{
    std::mt19937 random(conditions_.seed);
    std::uniform_int_distribution<int> percent(0, 99), jitter(0, std::max(0, conditions_.jitterMs));
    // Each peer that writes to the relay gets a socket of its own toward the target, so that the
    // target sees one address per peer and its answers find their way back.
    std::map<std::pair<std::uint32_t, std::uint16_t>, int> upstream; // peer -> socket
    // Also the list of sockets that the loop polls and closeAll closes.
    std::map<int, sockaddr_in> peerOf;                               // socket -> peer
    std::map<int, std::size_t> countOf;                              // socket -> peerBytes_ entry
    auto count = [this, &countOf](int fd, std::uint64_t RelayPeerBytes::*way, std::size_t size) {
        std::lock_guard<std::mutex> lock(peerBytesMutex_);
        peerBytes_[countOf[fd]].*way += size;
    };
    // run() has more than one return, so a destructor closes the peer sockets.
    struct CloseAll {
        std::map<int, sockaddr_in> &sockets;
        ~CloseAll()
        {
            for (const auto &entry : sockets)
                close(entry.first);
        }
    } closeAll{peerOf};
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    std::uint64_t order = 0;
    const sockaddr_in target = loopback(targetPort_);
    std::vector<char> buffer(65536);

    auto schedule = [&](int fd, const sockaddr_in &to, const char *bytes, std::size_t size) {
        // Draws run from 0 to 99: a setting of 25 drops on 0 to 24, 0 drops none and 100 drops
        // all.
        if (percent(random) < conditions_.lossPercent) {
            ++dropped_;
            return;
        }
        const auto wait = std::chrono::milliseconds(conditions_.delayMs + jitter(random));
        pending.push({Clock::now() + wait, order++, fd, to, std::vector<char>(bytes, bytes + size)});
    };

    for (;;) {
        std::vector<pollfd> fds = {{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto &entry : peerOf)
            fds.push_back({entry.first, POLLIN, 0});
        int timeoutMs = -1;
        if (!pending.empty()) {
            // Cut to whole milliseconds: with 0.6 ms left, poll returns at once and the loop goes
            // round until the datagram is due.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                pending.top().due - Clock::now());
            timeoutMs = int(std::max<long long>(0, left.count()));
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            sockaddr_in from = {};
            socklen_t length = sizeof from;
            ssize_t got;
            // An empty datagram is valid in UDP and returns 0, so only a negative result, as when
            // nothing is left, ends the loop.
            while ((got = recvfrom(listenFd_, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr *>(&from), &length)) >= 0) {
                const auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
                auto found = upstream.find(key);
                if (found == upstream.end()) {
                    const int fd = openLoopbackSocket();
                    if (fd < 0)
                        continue;
                    found = upstream.emplace(key, fd).first;
                    peerOf[fd] = from;
                    std::lock_guard<std::mutex> lock(peerBytesMutex_);
                    // An index stays valid when peerBytes_ grows, which a pointer might not. The
                    // lock ends with this block, before count() takes the same mutex; holding it
                    // longer would deadlock.
                    countOf[fd] = peerBytes_.size();
                    peerBytes_.push_back({ntohs(from.sin_port), 0, 0});
                }
                count(found->second, &RelayPeerBytes::fromPeer, std::size_t(got));
                schedule(found->second, target, buffer.data(), std::size_t(got));
                length = sizeof from;
            }
        }
        // Entries 0 and 1 are the wake pipe and the listening socket. A peer added above is not in
        // fds yet and is polled on the next turn.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            ssize_t got;
            while ((got = recv(fds[i].fd, buffer.data(), buffer.size(), 0)) >= 0) {
                count(fds[i].fd, &RelayPeerBytes::toPeer, std::size_t(got));
                // Answers leave from listenFd_, so the peer sees them come from the port it wrote
                // to.
                schedule(listenFd_, peerOf[fds[i].fd], buffer.data(), std::size_t(got));
            }
        }
        while (!pending.empty() && pending.top().due <= Clock::now()) {
            // p refers into the queue, so it must not be used after pop().
            const Pending &p = pending.top();
            sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr *>(&p.to),
                   sizeof p.to);
            ++passed_;
            bytes_ += p.bytes.size();
            pending.pop();
        }
    }
}
