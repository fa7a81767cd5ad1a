// The host: a star's middle. Joiners talk only to it; its word settles who plays, where a
// leaver's input ends and after which tick the game ends.
#include "net/host_session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include <unistd.h>

#include "common/check.h"
#include "common/hash.h"
#include "common/outside_file.h"
#include "game/recording.h"
#include "net/companions.h"
#include "net/peer_session.h"

namespace {

using namespace coopnet;

// The host's peer slots: the players, callers that have not said hello yet (at most
// MAX_CALLERS: a new one lets the oldest go), and room for those refused or let go to hear why
// before their slots are freed.
const std::size_t HOST_PEERS = 48;
const std::size_t MAX_CALLERS = 16;
const std::size_t HASH_RING = 16;    ///< the host's own recent hashes kept for comparing
const std::size_t HASHES_AHEAD = 16; ///< a joiner's reports kept until the host gets there
const int PING_MS = 100;             ///< ENet's ping in the lobby, for the round trip

// A file the host sends a joiner that asks: a model or a file beside it.
struct OfferedFile {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint64_t hash = 0;
};

// One joiner as the host sees it.
struct Remote {
    PeerLink link;
    std::string address;
    bool outOfStep = false;
    PlayerSetup player;
    int number = -1;          ///< its player number once the game began
    std::uint64_t served = 0; ///< model bytes sent to it
    InputStream stream;       ///< the other players' input on its way to it
    std::deque<std::pair<std::uint64_t, std::uint64_t>> hashes; ///< (tick, hash) to compare

    // Its hello was taken and it has not gone: a player (of the lobby or the game).
    bool welcomed() const
    {
        return link.state != PeerState::connecting && link.state != PeerState::gone;
    }
};

class HostSession : public PeerSession {
public:
    ~HostSession() override { leave(); }

    bool open(const std::string &bindAddress, std::uint16_t port, const GameSetup &setup,
              const std::string &version, std::string &error)
    {
        version_ = version;
        setup_ = setup;
        FORTRESS_CHECK(!setup_.players.empty());
        setup_.players.resize(1);
        setup_.players[0].name = sanitiseName(setup_.players[0].name);
        if (setup_.models.size() > COOP_MAX_MODELS)
            return error = "a game played together takes at most " +
                           std::to_string(COOP_MAX_MODELS) + " models",
                   false;
        for (ModelPlacement &model : setup_.models) {
            std::uint64_t size = 0;
            std::string why;
            const int fd = openOutsideFile(model.path, size, why);
            if (fd < 0)
                return error = "cannot offer model '" + model.path + "': " + why, false;
            ::close(fd);
            if (model.contentHash == 0 && !hashFile(model.path, model.contentHash, why))
                return error = why, false;
            files_.push_back({model.path, size, model.contentHash});
        }
        // Each model's companions after all the models, in the models' order.
        for (const ModelPlacement &model : setup_.models) {
            companions_.emplace_back();
            const std::string folder = model.path.substr(0, model.path.find_last_of('/') + 1);
            for (const std::string &name : companionNames(model.path)) {
                CompanionFile c;
                c.name = name;
                std::string why;
                const int fd = openOutsideFile(folder + name, c.bytes, why);
                if (fd < 0 || (::close(fd), !hashFile(folder + name, c.hash, why)))
                    continue;
                companions_.back().push_back(c);
                files_.push_back({folder + name, c.bytes, c.hash});
            }
        }
        fileData_.resize(files_.size());
        if (!initEnet())
            return error = "the network library did not start", false;
        ENetAddress address;
        address.host = ENET_HOST_ANY;
        address.port = port;
        if (!bindAddress.empty() && enet_address_set_host(&address, bindAddress.c_str()) != 0)
            return error = "cannot find the address '" + bindAddress + "'", false;
        errno = 0;
        host_ = enet_host_create(&address, HOST_PEERS, CHANNELS, 0, 0);
        if (!host_)
            return error = "cannot listen on port " + std::to_string(port) +
                           (errno ? std::string(": ") + std::strerror(errno) : ""),
                   false;
        host_->maximumPacketSize = MAX_PACKET_BYTES;
        host_->maximumWaitingData = MAX_WAITING_BYTES;
        ENetAddress bound;
        port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : port;
        return true;
    }

    std::vector<PlayerSetup> players() const override
    {
        if (lock_.begun())
            return setup_.players;
        std::vector<PlayerSetup> list{setup_.players[0]};
        for (const auto &r : remotes_)
            if (r->welcomed())
                list.push_back(r->player);
        return list;
    }
    bool start() override
    {
        if (lock_.begun() || ended_ || players().size() < 2)
            return false;
        setup_.players = players();
        // A joiner's input reaches another through the host: half of each one's round trip.
        // roundTripTime is ENet's mean of the pings in the lobby; the variance is its jitter.
        std::uint32_t longest = 0, second = 0, jitter = 0;
        int number = 1;
        for (const auto &r : remotes_)
            if (r->welcomed()) {
                const std::uint32_t roundTrip = r->link.peer->roundTripTime;
                jitter = std::max(jitter, r->link.peer->roundTripTimeVariance);
                second = std::max(second, std::min(longest, roundTrip));
                longest = std::max(longest, roundTrip);
                r->number = number++;
            }
        // The longest way input travels in ticks (round trips halved; on two legs with their
        // jitter, which a datagram lost on either leg adds to), two ticks more for a frame's
        // lateness either side, and the ticks input waits for its turn to be sent: one
        // (SEND_GAP_SECONDS), or four on two legs through a host of several joiners (two, then
        // HUB_SEND_GAP_SECONDS's three).
        const bool twoLegs = number > 2;
        const int sendWait = twoLegs ? 4 : 1;
        const double way = (longest + second + (twoLegs ? 2 * jitter : 0)) / 2.0;
        const int delay = int(std::ceil(way * 60 / 1000)) + 2 + sendWait;
        lock_.begin(int(setup_.players.size()), 0,
                    std::clamp(delay, COOP_MIN_DELAY, COOP_MAX_DELAY));
        Message m;
        m.kind = MessageKind::start;
        m.setup.players = setup_.players;
        m.inputDelay = lock_.delay();
        for (const auto &r : remotes_)
            if (r->welcomed()) {
                // Every machine has the empty ticks of the delay already.
                r->stream.begin(lock_.delay());
                m.you = r->number;
                sendMessage(r->link.peer, m);
                enet_peer_ping_interval(r->link.peer, ENET_PEER_PING_INTERVAL);
                // The time limits after the start count from it.
                setState(r->link, r->link.state);
            }
        enet_host_flush(host_);
        return true;
    }
    bool started() const override { return lock_.begun(); }
    std::string progressLine() const override { return {}; }

    void tickRan(std::uint64_t tick, std::uint64_t stateHash) override
    {
        ran_ = tick;
        if (tick % HASH_EVERY != 0)
            return;
        ring_.push_back({tick, stateHash});
        if (ring_.size() > HASH_RING)
            ring_.pop_front();
        for (const auto &r : remotes_)
            compareHashes(*r);
    }
    void endGame() override
    {
        if (!lock_.begun() || lock_.endTick() != COOP_NO_TICK || ended_)
            return;
        // Joiners may have run every tick the host has sent its input for: the game ends after
        // the last of those, which no machine has passed.
        lock_.setEnd(lock_.have(0));
        Message m;
        m.kind = MessageKind::endAt;
        m.tick = lock_.endTick();
        for (const auto &r : remotes_)
            if (r->number >= 0 && r->welcomed())
                sendMessage(r->link.peer, m);
        enet_host_flush(host_);
    }

private:
    bool isHost() const override { return true; }

    std::vector<PeerLink *> links() override
    {
        std::vector<PeerLink *> all;
        for (const auto &r : remotes_)
            all.push_back(&r->link);
        return all;
    }

    Remote *remoteOf(ENetPeer *peer)
    {
        for (const auto &r : remotes_)
            if (r->link.peer == peer)
                return r.get();
        return nullptr;
    }

    void handle(ENetEvent &event) override
    {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            auto remote = std::make_unique<Remote>();
            remote->link.peer = event.peer;
            remote->link.heard = clock();
            remote->address = addressText(event.peer->address);
            setState(remote->link, PeerState::connecting);
            setSilence(event.peer);
            enet_peer_ping_interval(event.peer, PING_MS);
            remotes_.push_back(std::move(remote));
            makeRoomForCallers();
            return;
        }
        Remote *remote = remoteOf(event.peer);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (remote)
                forget(*remote);
            return;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            return;
        Message m;
        std::string why;
        const bool decoded = decodeMessage(event.packet->data, event.packet->dataLength, m, why);
        enet_packet_destroy(event.packet);
        if (!remote || remote->link.state == PeerState::gone)
            return;
        if (!decoded)
            return drop(*remote, "it sent a message the game cannot read (" + why + ")");
        receive(*remote, m);
    }

    // Callers that say nothing must not take every slot from players still to come: past
    // MAX_CALLERS, the one that has waited longest without a hello is let go.
    void makeRoomForCallers()
    {
        std::size_t callers = 0;
        Remote *oldest = nullptr;
        for (const auto &r : remotes_)
            if (r->link.state == PeerState::connecting) {
                ++callers;
                if (!oldest || r->link.since < oldest->link.since)
                    oldest = r.get();
            }
        if (callers > MAX_CALLERS)
            refuse(*oldest, RefusalReason::busy);
    }

    void receive(Remote &r, const Message &m)
    {
        if (r.link.state == PeerState::connecting) {
            if (m.kind != MessageKind::hello)
                return drop(r, "it spoke before saying hello");
            return hello(r, m);
        }
        switch (m.kind) {
        case MessageKind::modelRequest:
            return serveModel(r, m);
        case MessageKind::ready:
            if (r.link.state == PeerState::ready)
                return drop(r, "it said twice that its models are here");
            // Input travels unordered beside it and may have come first.
            if (r.link.state != PeerState::playing)
                setState(r.link, PeerState::ready);
            return;
        case MessageKind::input:
            if (r.number < 0)
                return drop(r, "it sent input before the game began");
            // Its first input plays; acknowledgements alone may come while models still do.
            if (r.link.state != PeerState::playing && !m.blocks.empty())
                setState(r.link, PeerState::playing);
            return takeInput(r, m);
        case MessageKind::hash:
            if (r.number < 0)
                return drop(r, "it sent a state hash before the game began");
            return takeHash(r, m);
        default:
            return drop(r, "it sent a message out of turn");
        }
    }

    // Tells the caller why it cannot come in; it goes, and its slot is freed after GOODBYE_MS.
    void refuse(Remote &r, RefusalReason reason)
    {
        Message m;
        m.kind = MessageKind::refusal;
        m.reason = reason;
        m.version = version_;
        sendMessage(r.link.peer, m);
        enet_peer_disconnect_later(r.link.peer, 0);
        setState(r.link, PeerState::gone);
    }

    void hello(Remote &r, const Message &m)
    {
        if (m.protocol != COOP_PROTOCOL || m.version != version_)
            return refuse(r, RefusalReason::version);
        if (lock_.begun())
            return refuse(r, RefusalReason::begun);
        std::vector<PlayerSetup> list = players();
        if (list.size() >= std::size_t(MAX_PLAYERS))
            return refuse(r, RefusalReason::full);
        r.player = m.player;
        std::vector<std::string> taken;
        for (const PlayerSetup &p : list)
            taken.push_back(p.name);
        r.player.name = uniqueName(m.player.name, taken);
        setState(r.link, PeerState::saidHello);
        list.push_back(r.player);
        Message welcome;
        welcome.kind = MessageKind::welcome;
        welcome.setup = setup_;
        for (ModelPlacement &model : welcome.setup.models)
            model.path = fileNameOf(model.path);
        welcome.setup.players = list;
        for (std::size_t i = 0; i < setup_.models.size(); ++i)
            welcome.modelBytes.push_back(files_[i].bytes);
        welcome.companions = companions_;
        sendMessage(r.link.peer, welcome);
        tellPlayers(&r);
    }

    // The lobby's players to every welcomed joiner but one.
    void tellPlayers(const Remote *except)
    {
        Message m;
        m.kind = MessageKind::players;
        m.setup.players = players();
        for (const auto &r : remotes_)
            if (r->welcomed() && r.get() != except)
                sendMessage(r->link.peer, m);
    }

    void serveModel(Remote &r, const Message &m)
    {
        if (r.link.state != PeerState::saidHello && r.link.state != PeerState::receivingModels)
            return drop(r, "it asked for model bytes after saying its models were here");
        if (std::size_t(m.file) >= files_.size())
            return drop(r, "it asked for file " + std::to_string(m.file) + " of " +
                               std::to_string(files_.size()));
        const OfferedFile &file = files_[m.file];
        const std::uint64_t size = file.bytes;
        if (m.length == 0 || m.offset + m.length > size)
            return drop(r, "it asked for bytes past the end of a model");
        if (r.served + m.length > COOP_MAX_MODEL_BYTES)
            return drop(r, "it asked for more than " +
                               std::to_string(COOP_MAX_MODEL_BYTES >> 20) + " MB of models");
        std::string &data = fileData_[m.file];
        if (data.empty()) {
            std::string why;
            if (!readOutsideFile(file.path, data, why, COOP_MAX_MODEL_BYTES))
                return drop(r, "cannot send it '" + file.path + "': " + why);
            if (data.size() != size || hashBytes(data.data(), data.size()) != file.hash) {
                data.clear();
                return drop(r, "cannot send it '" + file.path +
                                   "': the file changed since the game was set up");
            }
        }
        setState(r.link, PeerState::receivingModels); // progress: the limit counts from here
        r.served += m.length;
        Message chunk;
        chunk.kind = MessageKind::modelChunk;
        chunk.file = m.file;
        chunk.offset = m.offset;
        chunk.bytes = data.substr(m.offset, m.length);
        sendMessage(r.link.peer, chunk);
    }

    void takeInput(Remote &r, const Message &m)
    {
        for (const InputAck &ack : m.acks) {
            if (ack.player >= lock_.players() || ack.next > lock_.have(ack.player))
                return drop(r, "it acknowledged input it was never sent");
            r.stream.acked[ack.player] = std::max(r.stream.acked[ack.player], ack.next);
        }
        for (const InputBlock &block : m.blocks) {
            if (block.player != r.number)
                return drop(r, "it sent input for player " + std::to_string(block.player));
            // Ticks it has already: the acknowledgement was lost, so it goes again.
            if (block.firstTick + block.ticks.size() <= lock_.have(block.player))
                r.stream.ackSent[block.player] = COOP_NO_TICK;
            std::string why;
            if (!lock_.take(block, why))
                return drop(r, "it sent " + why);
        }
    }

    void takeHash(Remote &r, const Message &m)
    {
        if (m.tick == 0 || m.tick % HASH_EVERY != 0 || m.tick > lock_.farthest())
            return drop(r, "it sent a state hash for tick " + std::to_string(m.tick));
        if (r.outOfStep)
            return;
        if (m.tick <= ran_ && (ring_.empty() || m.tick < ring_.front().first))
            return; // older than any hash kept here
        if (r.hashes.size() >= HASHES_AHEAD)
            return drop(r, "it sent state hashes far ahead of the game");
        r.hashes.push_back({m.tick, m.stateHash});
        compareHashes(r);
    }

    void compareHashes(Remote &r)
    {
        while (!r.outOfStep && !r.hashes.empty() && r.hashes.front().first <= ran_) {
            const auto reported = r.hashes.front();
            r.hashes.pop_front();
            for (const auto &own : ring_)
                if (own.first == reported.first && own.second != reported.second) {
                    r.outOfStep = true;
                    say("out of step with " + r.player.name + " at tick " +
                        std::to_string(reported.first));
                    Message m;
                    m.kind = MessageKind::outOfStep;
                    m.tick = reported.first;
                    sendMessage(r.link.peer, m);
                    // The joiner ends; the others play on without it.
                    enet_peer_disconnect_later(r.link.peer, 0);
                }
        }
    }

    // Lets a joiner go with a line, at once: it broke the rules or passed a time limit.
    void drop(Remote &r, const std::string &why)
    {
        say("dropped " + (r.welcomed() ? r.player.name + " (" + r.address + ")" : r.address) +
            ": " + why);
        ENetPeer *peer = r.link.peer;
        forget(r);
        enet_peer_disconnect_now(peer, 0);
    }

    void silent(PeerLink &link) override
    {
        for (const auto &r : remotes_)
            if (&r->link == &link) {
                ENetPeer *peer = link.peer;
                forget(*r);
                enet_peer_reset(peer);
                return;
            }
    }

    // A joiner went (goodbye, silence or dropped): before the game it leaves the lobby; in the
    // game its input ends where the host's ends, and everyone is told the tick.
    void forget(Remote &r)
    {
        auto it = std::find_if(remotes_.begin(), remotes_.end(),
                               [&](const auto &p) { return p.get() == &r; });
        if (it == remotes_.end())
            return;
        std::unique_ptr<Remote> remote = std::move(*it);
        remotes_.erase(it);
        if (!remote->welcomed())
            return;
        const int p = remote->number;
        // Every tick of its input the host has may already be on its way to the others, and
        // none after it is: that is where its input ends on every machine. One that goes with
        // every tick up to the game's end sent just ended the game with the others.
        const std::uint64_t tick = p < 0 ? 0 : std::max(lock_.have(p), lock_.handed());
        if (p >= 0 && tick >= lock_.endTick())
            return;
        say(remote->player.name + " left");
        if (p < 0) {
            if (!lock_.begun())
                tellPlayers(nullptr);
            return;
        }
        lock_.setLeave(p, tick);
        Message m;
        m.kind = MessageKind::leaveAt;
        m.leaver = p;
        m.tick = tick;
        for (const auto &other : remotes_)
            if (other->number >= 0 && other->welcomed())
                sendMessage(other->link.peer, m);
    }

    void periodic() override
    {
        for (std::size_t i = 0; i < remotes_.size();) {
            Remote &r = *remotes_[i];
            if (r.link.state == PeerState::playing && !overdue(r))
                setState(r.link, PeerState::playing);
            if (r.link.state == PeerState::gone && overLimit(r.link)) {
                enet_peer_reset(r.link.peer);
                remotes_.erase(remotes_.begin() + std::ptrdiff_t(i));
                continue;
            }
            if (overLimit(r.link) || (r.link.state == PeerState::playing &&
                                      (clock() - r.link.since) * 1000 > COOP_OVERDUE_MS)) {
                drop(r, overLimitReason(r.link.state, true));
                continue;
            }
            if (lagging(r)) {
                drop(r, "it acknowledged no input for " + std::to_string(COOP_AHEAD_TICKS / 60) +
                            " s of play");
                continue;
            }
            ++i;
        }
        if (!lock_.begun())
            return;
        sendInputs();
        for (int p = 0; p < lock_.players(); ++p) {
            std::uint64_t needed = lock_.handed();
            for (const auto &r : remotes_)
                if (r->number >= 0 && r->number != p && r->welcomed())
                    needed = std::min(needed, r->stream.acked[p]);
            lock_.forget(p, needed);
        }
    }

    // The host's game waits for this player's input now. A playing joiner's `since` is the last
    // time it did not, so the wait counts from there.
    bool overdue(const Remote &r) const
    {
        const std::vector<int> missing = lock_.missing();
        return std::find(missing.begin(), missing.end(), r.number) != missing.end();
    }

    // A joiner that takes input but does not say so would have the host keep every tick since.
    bool lagging(const Remote &r) const
    {
        if (r.number < 0 || !r.welcomed())
            return false;
        for (int p = 0; p < lock_.players(); ++p)
            if (p != r.number &&
                std::min(lock_.handed(), lock_.leaveTick(p)) > r.stream.acked[p] + COOP_AHEAD_TICKS)
                return true;
        return false;
    }

    bool delivered() const override
    {
        for (const auto &r : remotes_) {
            if (r->number < 0 || !r->welcomed() || r->outOfStep)
                continue;
            for (int p = 0; p < lock_.players(); ++p)
                if (p != r->number &&
                    r->stream.acked[p] < std::min({lock_.have(p), lock_.leaveTick(p),
                                                   lock_.endTick()}))
                    return false;
        }
        return true;
    }

    void sendInputs() override
    {
        for (const auto &r : remotes_) {
            if (r->number < 0 || r->outOfStep || !r->welcomed())
                continue;
            std::vector<int> others;
            for (int p = 0; p < lock_.players(); ++p)
                if (p != r->number)
                    others.push_back(p);
            sendInputsTo(r->link.peer, r->stream, others, {r->number},
                         lock_.players() > 2 ? HUB_SEND_GAP_SECONDS : SEND_GAP_SECONDS);
        }
    }

    std::vector<std::unique_ptr<Remote>> remotes_;
    std::vector<OfferedFile> files_; ///< the models, then each model's companions
    std::vector<std::vector<CompanionFile>> companions_; ///< each model's
    std::vector<std::string> fileData_; ///< read when a joiner first asks
    std::deque<std::pair<std::uint64_t, std::uint64_t>> ring_; ///< (tick, hash), oldest first
};

} // namespace

std::unique_ptr<CoopSession> hostCoopGame(const std::string &bindAddress, std::uint16_t port,
                                          const GameSetup &setup, const std::string &version,
                                          std::string &error)
{
    auto session = std::make_unique<HostSession>();
    if (!session->open(bindAddress, port, setup, version, error))
        return nullptr;
    return session;
}
