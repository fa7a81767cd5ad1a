// What the host's and a joiner's sessions share: ENet under both, the channels, the ticks of
// every player (Lockstep), the lines for standard error, and how the game ended for this machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <enet/enet.h>
#include <enet/time.h>

#include "net/coop.h"
#include "net/lockstep.h"
#include "net/message.h"

// The session's own names, kept out of the program's.
namespace coopnet {

const std::uint8_t CHANNEL_CONTROL = 0;
const std::uint8_t CHANNEL_INPUT = 1;
const std::size_t CHANNELS = 2;
const int HASH_EVERY = 60;               ///< ticks between state hash reports: one second
const double RESEND_SECONDS = 0.05;      ///< unacknowledged input is sent again after this
// Input goes to a peer at most this often (two ticks, a little less for a frame's jitter): each
// datagram carries two ticks or more, and the acknowledgements ride along, which halves the
// datagrams and their headers for at most one tick of delay (the input delay has room for it).
const double SEND_GAP_SECONDS = 0.03;
// How long leave() waits for its goodbye (and the input before it) to be acknowledged: several
// round trips of a slow link, and a resend or two.
const int LEAVE_FLUSH_MS = 1000;
const std::size_t MAX_EVENTS_PER_SERVICE = 1000; ///< then the frame goes on; the rest waits
// Bounds on what ENet gathers from one peer: a message, and fragments waiting to be whole.
const std::size_t MAX_PACKET_BYTES = 1 << 20;
const std::size_t MAX_WAITING_BYTES = 4 << 20;

// Seconds of a steady clock; only differences count.
double nowSeconds();
// Starts ENet once for the process; false when it cannot.
bool initEnet();
// "127.0.0.1:47600".
std::string addressText(const ENetAddress &address);
// Input goes unsequenced unless `reliable` asks otherwise (the last input before a goodbye);
// every other message reliably on the control channel.
void sendMessage(ENetPeer *peer, const Message &m, bool reliable = false);
// ENet's own timeout for the peer, left to service's count of silence.
void setSilence(ENetPeer *peer);
// The last part of a path.
std::string fileNameOf(const std::string &path);

// What both ends keep: the socket, the ticks, the lines, how the game ended. The host and the
// joiner each handle their own messages.
class PeerSession : public CoopSession {
public:
    // Each kind's destructor says goodbye first (leave); what is left here is the socket.
    ~PeerSession() override
    {
        if (host_)
            enet_host_destroy(host_);
    }

    void service(int timeoutMs) override
    {
        if (!host_)
            return;
        ENetEvent event;
        for (std::size_t n = 0; n < MAX_EVENTS_PER_SERVICE; ++n) {
            if (enet_host_service(host_, &event, n == 0 ? std::max(0, timeoutMs) : 0) <= 0)
                break;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                heardAt_.erase(event.peer);
            else
                heardAt_[event.peer] = host_->serviceTime;
            handle(event);
            if (!host_)
                return;
        }
        // A peer from which nothing has come for COOP_SILENCE_MS, neither a message nor an answer
        // to ENet's own pings (two a second), is gone, as if it had said goodbye.
        for (std::size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer *peer = &host_->peers[i];
            const auto heard = heardAt_.find(peer);
            if (peer->state != ENET_PEER_STATE_CONNECTED || heard == heardAt_.end())
                continue;
            if (peer->lastReceiveTime != 0 &&
                ENET_TIME_DIFFERENCE(host_->serviceTime, peer->lastReceiveTime) <
                    ENET_TIME_DIFFERENCE(host_->serviceTime, heard->second))
                heard->second = peer->lastReceiveTime;
            if (ENET_TIME_DIFFERENCE(host_->serviceTime, heard->second) <= COOP_SILENCE_MS)
                continue;
            heardAt_.erase(heard);
            event = ENetEvent();
            event.type = ENET_EVENT_TYPE_DISCONNECT;
            event.peer = peer;
            handle(event);
            if (!host_)
                return;
            enet_peer_reset(peer);
        }
        periodic();
        if (host_)
            enet_host_flush(host_);
    }
    const GameSetup &setup() const override { return setup_; }
    int localPlayer() const override { return lock_.local(); }
    int inputDelay() const override { return lock_.delay(); }
    std::uint16_t port() const override { return port_; }
    std::vector<std::string> takeLines() override
    {
        std::vector<std::string> lines;
        lines.swap(lines_);
        return lines;
    }
    bool nextTick(std::vector<TickInput> &inputs, std::vector<int> &leaving) override
    {
        if (ended_ || !started())
            return false;
        return lock_.next(inputs, leaving);
    }
    void submitLocalInput(const TickInput &input) override
    {
        if (ended_ || !lock_.begun())
            return;
        lock_.submit(input);
        sendInputs();
        if (host_)
            enet_host_flush(host_);
    }
    bool ended(int &status) const override
    {
        if (ended_ || (lock_.begun() && ran_ >= lock_.endTick())) {
            status = ended_ ? status_ : 0;
            return true;
        }
        return false;
    }
    void leave() override
    {
        if (!host_)
            return endWith(status_);
        // What the others still need of this machine's input goes reliably, ahead of the goodbye.
        flushInputs();
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect(&host_->peers[i], 0);
        // Only the goodbyes' own traffic: nothing else is handled now.
        const double until = nowSeconds() + LEAVE_FLUSH_MS / 1000.0;
        ENetEvent event;
        while (nowSeconds() < until && connectedPeers() > 0) {
            if (enet_host_service(host_, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
        enet_host_destroy(host_);
        host_ = nullptr;
        endWith(status_);
    }

protected:
    virtual void handle(ENetEvent &event) = 0;
    // When each connected peer was last heard from (ENet's milliseconds).
    std::map<const ENetPeer *, enet_uint32> heardAt_;
    virtual void periodic() = 0;
    virtual void sendInputs() = 0;
    virtual void flushInputs() = 0;

    // Every tick of `player` from `from` on that this machine has, reliably, in messages of
    // blocks of at most COOP_MAX_PACKET_TICKS ticks.
    void sendAllFrom(ENetPeer *peer, int player, std::uint64_t from,
                     const std::vector<InputAck> &acks)
    {
        InputBlock block;
        Message m;
        m.kind = MessageKind::input;
        m.acks = acks;
        while (lock_.blockFrom(player, from, block)) {
            from = block.firstTick + block.ticks.size();
            m.blocks.assign(1, block);
            sendMessage(peer, m, true);
        }
        if (m.blocks.empty())
            sendMessage(peer, m, true);
    }

    std::size_t connectedPeers() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            n += host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        return n;
    }
    void endWith(int status)
    {
        if (!ended_)
            status_ = status;
        ended_ = true;
    }
    void say(const std::string &line) { lines_.push_back("fortress: " + line); }
    const std::string &nameOf(int player) const { return setup_.players.at(player).name; }

    // An input message's acks: what this machine has of each player.
    void addAcks(Message &m, int except) const
    {
        for (int p = 0; p < lock_.players(); ++p)
            if (p != except)
                m.acks.push_back({p, lock_.have(p)});
    }

    ENetHost *host_ = nullptr;
    std::uint16_t port_ = 0;
    std::string version_;
    GameSetup setup_;
    Lockstep lock_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    int status_ = 0;
    std::uint64_t ran_ = 0; ///< the ticks run, as tickRan last said
};

} // namespace coopnet
