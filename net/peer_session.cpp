// The helpers both ends of a session use, and what they do alike: the clock, silence, the limits
// of a peer's states, input pacing, goodbyes.
#include "net/peer_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <enet/time.h>

namespace coopnet {

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool initEnet()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

std::string addressText(const ENetAddress &address)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(address.port);
}

void sendMessage(ENetPeer *peer, const Message &m, bool reliable)
{
    reliable = reliable || m.kind != MessageKind::input;
    const std::vector<unsigned char> bytes = encodeMessage(m);
    ENetPacket *packet =
        enet_packet_create(bytes.data(), bytes.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, reliable ? CHANNEL_CONTROL : CHANNEL_INPUT, packet) < 0)
        enet_packet_destroy(packet);
}

void setSilence(ENetPeer *peer)
{
    // ENet's own timeout gives up on a peer when a reliable message has gone unanswered for the
    // minimum: on a lossy link a living peer's message can need that long, several resends each
    // lost, so it is left long. Silence is what PeerSession::service counts.
    enet_peer_timeout(peer, 0, 6 * COOP_SILENCE_MS, 12 * COOP_SILENCE_MS);
}

std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int stateLimitMs(PeerState state, bool begun, bool isHost)
{
    switch (state) {
    case PeerState::connecting:
        return isHost ? COOP_HELLO_MS : COOP_SILENCE_MS + 1000;
    case PeerState::saidHello:
        // A joiner in the lobby may wait for the host's Enter; once the game has begun it must
        // be receiving its models.
        return begun ? COOP_TRANSFER_STALL_MS : 0;
    case PeerState::receivingModels:
        return COOP_TRANSFER_STALL_MS;
    case PeerState::ready:
        return begun && isHost ? COOP_LOAD_MS : 0;
    case PeerState::playing:
        // The host's input on a joiner: the host waits for a joiner loading its world and drops
        // one whose input is overdue before a joiner gives up on the host.
        return isHost ? 0 : COOP_LOAD_MS + COOP_OVERDUE_MS + COOP_SILENCE_MS;
    case PeerState::gone:
        return GOODBYE_MS;
    }
    return 0;
}

std::string overLimitReason(PeerState state, bool isHost)
{
    auto seconds = [&](int ms) { return std::to_string(ms / 1000) + " s"; };
    const int limit = stateLimitMs(state, true, isHost);
    switch (state) {
    case PeerState::connecting:
        return isHost ? "it said no hello in " + seconds(limit)
                      : "the host did not welcome this player in " + seconds(limit);
    case PeerState::saidHello:
    case PeerState::receivingModels:
        return isHost ? "its models made no progress for " + seconds(limit)
                      : "the host sent no model bytes for " + seconds(limit);
    case PeerState::ready:
        return "it did not begin the game within " + seconds(limit);
    case PeerState::playing:
        return isHost ? "its input was " + seconds(COOP_OVERDUE_MS) + " overdue"
                      : "the host's game sent nothing to play for " + seconds(limit);
    case PeerState::gone:
        break;
    }
    return "it went";
}

PeerSession::~PeerSession()
{
    if (host_)
        enet_host_destroy(host_);
}

void PeerSession::advanceClock(bool listened)
{
    const double wall = nowSeconds();
    const double gap = wall_ == 0 ? 0 : wall - wall_;
    wall_ = wall;
    clock_ += listened ? gap : std::min(gap, UNHEARD_GAP_SECONDS);
}

void PeerSession::service(int timeoutMs)
{
    if (!host_)
        return;
    advanceClock(false);
    ENetEvent event;
    for (std::size_t n = 0; n < MAX_EVENTS_PER_SERVICE; ++n) {
        if (enet_host_service(host_, &event, n == 0 ? std::max(0, timeoutMs) : 0) <= 0)
            break;
        if (n == 0)
            advanceClock(true);
        for (PeerLink *link : links())
            if (link->peer == event.peer)
                link->heard = clock_;
        handle(event);
        if (!host_)
            return;
    }
    advanceClock(true);
    checkSilence();
    if (!host_)
        return;
    periodic();
    if (host_)
        enet_host_flush(host_);
}

// A peer from which nothing has come for COOP_SILENCE_MS of time this machine listened, neither
// a message nor an answer to ENet's own pings (two a second), is gone.
void PeerSession::checkSilence()
{
    for (PeerLink *link : links()) {
        if (link->state == PeerState::gone || !link->peer ||
            link->peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        if (link->peer->lastReceiveTime != link->lastReceive) {
            link->lastReceive = link->peer->lastReceiveTime;
            link->heard = clock_;
        }
        if ((clock_ - link->heard) * 1000 > COOP_SILENCE_MS) {
            silent(*link);
            if (!host_)
                return;
        }
    }
}

void PeerSession::serviceDuring(const std::function<void()> &work)
{
    if (!host_)
        return work();
    // ENet is used by one thread at a time: the other one, while this one works without it.
    bool done = false;
    std::mutex mutex;
    std::thread server([&] {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (done)
                    return;
            }
            service(10);
        }
    });
    work();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    server.join();
}

std::vector<std::string> PeerSession::takeLines()
{
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
}

bool PeerSession::nextTick(std::vector<TickInput> &inputs, std::vector<int> &leaving)
{
    if (ended_ || !started())
        return false;
    if (lock_.next(inputs, leaving)) {
        waitSince_ = -1;
        return true;
    }
    if (waitSince_ < 0 && lock_.handed() < lock_.endTick())
        waitSince_ = clock_;
    return false;
}

void PeerSession::submitLocalInput(const TickInput &input)
{
    if (ended_ || !lock_.begun())
        return;
    lock_.submit(input);
    sendInputs();
    if (host_)
        enet_host_flush(host_);
}

bool PeerSession::ended(int &status) const
{
    if (ended_ || (lock_.begun() && ran_ >= lock_.endTick())) {
        status = ended_ ? status_ : 0;
        return true;
    }
    return false;
}

std::string PeerSession::waitLine() const
{
    if (ended_ || waitSince_ < 0 || !lock_.begun())
        return {};
    const double waited = clock_ - waitSince_;
    std::vector<int> missing = lock_.missing();
    // The host's input waits for the joiners' (it runs the tick first): name them alone.
    if (missing.size() > 1 && missing[0] == 0 && lock_.local() != 0)
        missing.erase(missing.begin());
    if (waited * 1000 < COOP_WAIT_SHOWN_MS || missing.empty())
        return {};
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") +
                 printableText(nameOf(missing[i]), COOP_MAX_NAME_BYTES);
    return "waiting for " + names + " (" + std::to_string(int(waited)) + " s)";
}

void PeerSession::leave()
{
    if (!host_)
        return endWith(status_);
    // The others first get every tick they need of this machine's (ENet's disconnect drops
    // whatever is still queued either way), bounded for a peer that never answers.
    const double flushUntil = nowSeconds() + LEAVE_FLUSH_MS / 1000.0;
    while (host_ && !ended_ && lock_.begun() && !delivered() && nowSeconds() < flushUntil)
        service(5);
    if (!host_)
        return endWith(status_);
    for (PeerLink *link : links())
        if (link->peer && link->peer->state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect_later(link->peer, 0);
    // Only the goodbyes' own traffic: nothing else is handled now.
    const double until = nowSeconds() + GOODBYE_MS / 1000.0;
    ENetEvent event;
    while (nowSeconds() < until && connectedPeers() > 0) {
        if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    enet_host_destroy(host_);
    host_ = nullptr;
    endWith(status_);
}

void PeerSession::setState(PeerLink &link, PeerState state)
{
    link.state = state;
    link.since = clock_;
}

bool PeerSession::overLimit(const PeerLink &link) const
{
    const int limit = stateLimitMs(link.state, lock_.begun(), isHost());
    return limit > 0 && (clock_ - link.since) * 1000 > limit;
}

void PeerSession::sendInputsTo(ENetPeer *peer, InputStream &stream,
                               const std::vector<int> &players, const std::vector<int> &acked,
                               double gap)
{
    const double now = nowSeconds();
    if (now - stream.lastSent < gap)
        return;
    Message m;
    m.kind = MessageKind::input;
    bool ackOwed = false;
    for (int p : acked) {
        m.acks.push_back({p, lock_.have(p)});
        ackOwed = ackOwed || lock_.have(p) != stream.ackSent[p];
    }
    // Ticks still unacknowledged go again once a round trip has passed, with room for its jitter.
    const double roundTrip = std::max(
        RESEND_SECONDS, (peer->roundTripTime + 2.0 * peer->roundTripTimeVariance) / 1000.0);
    const bool resend = now - stream.lastResend >= roundTrip;
    // On a link that loses datagrams (ENet counts its own), a tick goes in three messages.
    const bool lossy = peer->packetsLost > 0 ||
                       peer->packetLoss > ENET_PEER_PACKET_LOSS_SCALE / LOSSY_LINK_PERCENT_INVERSE;
    bool news = false; // an acknowledgement alone waits for input or a resend
    bool unacked = false;
    for (int p : players) {
        InputBlock block;
        const std::uint64_t from =
            resend ? stream.acked[p]
                   : std::max(stream.acked[p], lossy ? stream.sentEarlier[p] : stream.sentUpTo[p]);
        unacked = unacked || lock_.blockFrom(p, stream.acked[p], block);
        if (!lock_.blockFrom(p, from, block))
            continue;
        news = news || block.firstTick + block.ticks.size() > stream.sentUpTo[p];
        m.blocks.push_back(std::move(block));
    }
    if (!news && !((unacked || ackOwed) && resend))
        return;
    if (resend)
        stream.lastResend = now;
    for (int p : players) {
        stream.sentEarlier[p] = stream.sentBefore[p];
        stream.sentBefore[p] = stream.sentUpTo[p];
    }
    for (const InputBlock &block : m.blocks)
        stream.sentUpTo[block.player] = std::max(stream.sentUpTo[block.player],
                                                 block.firstTick + block.ticks.size());
    for (const InputAck &ack : m.acks)
        stream.ackSent[ack.player] = ack.next;
    stream.lastSent = now;
    sendMessage(peer, m);
}

std::size_t PeerSession::connectedPeers() const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < host_->peerCount; ++i)
        n += host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    return n;
}

void PeerSession::say(const std::string &line)
{
    lines_.push_back("fortress: " + printableText(line, 400));
}

} // namespace coopnet
