// The network session over ENet: a star with the host in the middle. Channel 0 carries control
// messages reliably (hello, welcome, models, start, leaving, the end, hashes); channel 1 carries
// input unsequenced, each packet repeating every tick its receiver has not acknowledged yet, so
// a lost packet costs nothing but the next one's few bytes.
#include "net/session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include <enet/enet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/check.h"
#include "common/hash.h"
#include "common/outside_file.h"
#include "game/recording.h"
#include "net/lockstep.h"
#include "net/message.h"

namespace {

const std::uint8_t CHANNEL_CONTROL = 0;
const std::uint8_t CHANNEL_INPUT = 1;
const std::size_t CHANNELS = 2;
// The host's peer slots: the players and room to refuse a few more politely.
const std::size_t HOST_PEERS = 8;
const int HASH_EVERY = 60;               ///< ticks between state hash reports: one second
const std::size_t HASH_RING = 16;        ///< the host's own recent hashes kept for comparing
const std::size_t HASHES_AHEAD = 16;     ///< a joiner's reports kept until the host gets there
const double RESEND_SECONDS = 0.05;      ///< unacknowledged input is sent again after this
const int LEAVE_FLUSH_MS = 300;          ///< how long leave() waits for its goodbye to go out
const int PING_MS = 100;                 ///< ENet's ping in the lobby, for the round trip
const std::size_t CHUNKS_IN_FLIGHT = 8;  ///< model chunks a joiner asks for ahead
const std::size_t MAX_EVENTS_PER_SERVICE = 1000; ///< then the frame goes on; the rest waits
const std::size_t MAX_PACKET_BYTES = 1 << 20;
const std::size_t MAX_WAITING_BYTES = 4 << 20;
// A joiner that failed to receive its models ends with this status.
const int FAILED_STATUS = 1;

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

// Input goes unsequenced unless `reliable` asks otherwise (the last input before a goodbye).
void sendMessage(ENetPeer *peer, const Message &m, bool reliable = false)
{
    reliable = reliable || m.kind != MessageKind::input;
    const std::vector<unsigned char> bytes = encodeMessage(m);
    ENetPacket *packet = enet_packet_create(
        bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, reliable ? CHANNEL_CONTROL : CHANNEL_INPUT, packet) < 0)
        enet_packet_destroy(packet);
}

void setSilence(ENetPeer *peer)
{
    enet_peer_timeout(peer, 0, COOP_SILENCE_MS, COOP_SILENCE_MS);
}

std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hex16(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The name a joiner gives a model it received: its hash and the host's file name made safe,
// never a path the host chose. The end (with the extension the reader goes by) is kept.
std::string receivedName(const ModelPlacement &model)
{
    std::string base = model.path;
    for (char &c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    if (base.size() > 100)
        base = base.substr(base.size() - 100);
    return hex16(model.contentHash) + "-" + base;
}

std::uint64_t continueHash(std::uint64_t hash, const void *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const unsigned char *>(data)[i]) * 0x100000001b3ull;
    return hash;
}
const std::uint64_t HASH_START = 0xcbf29ce484222325ull; // hashBytes of nothing

// Creates the folder and those above it; false with why.
bool makeFolders(const std::string &folder, std::string &why)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return why = "cannot create '" + part + "': " + std::strerror(errno), false;
    }
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return why = "'" + folder + "' is not a folder", false;
    return true;
}

// What both ends keep: the ticks, the lines, how the game ended.
class Session : public CoopSession {
public:
    // Each kind's destructor says goodbye first (leave); what is left here is the socket.
    ~Session() override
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
            handle(event);
            if (!host_)
                return;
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
    virtual void periodic() = 0;
    virtual void sendInputs() = 0;
    virtual void flushInputs() = 0;

    // Every tick of `player` from `from` on that this machine has, reliably, in messages of
    // blocks of at most COOP_MAX_PACKET_TICKS ticks.
    void sendAllFrom(ENetPeer *peer, int player, std::uint64_t from, const std::vector<InputAck> &acks)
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

// One joiner as the host sees it.
struct Remote {
    ENetPeer *peer = nullptr;
    std::string address;
    double since = 0;        ///< when it connected (s)
    bool welcomed = false;   ///< its hello was taken: it is a player
    bool refused = false;    ///< told why not; waiting for it to go
    bool outOfStep = false;
    PlayerSetup player;
    int number = -1;         ///< its player number once the game began
    std::uint64_t served = 0; ///< model bytes sent to it
    std::array<std::uint64_t, MAX_PLAYERS> acked{};  ///< each player's ticks it has
    std::array<std::uint64_t, MAX_PLAYERS> sentUpTo{}; ///< each player's ticks sent to it
    std::uint64_t ackSent = 0;
    double lastSent = 0;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> hashes; ///< (tick, hash) to compare
};

class HostSession : public Session {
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
            return error = "fortress: a game played together takes at most " +
                           std::to_string(COOP_MAX_MODELS) + " models",
                   false;
        for (ModelPlacement &model : setup_.models) {
            std::uint64_t size = 0;
            std::string why;
            const int fd = openOutsideFile(model.path, size, why);
            if (fd < 0)
                return error = "fortress: cannot offer model '" + model.path + "': " + why, false;
            ::close(fd);
            if (model.contentHash == 0 && !hashFile(model.path, model.contentHash, why))
                return error = "fortress: " + why, false;
            modelBytes_.push_back(size);
        }
        modelData_.resize(setup_.models.size());
        if (!initEnet())
            return error = "fortress: the network library did not start", false;
        ENetAddress address;
        address.host = ENET_HOST_ANY;
        address.port = port;
        if (!bindAddress.empty() && enet_address_set_host(&address, bindAddress.c_str()) != 0)
            return error = "fortress: cannot find the address '" + bindAddress + "'", false;
        host_ = enet_host_create(&address, HOST_PEERS, CHANNELS, 0, 0);
        if (!host_)
            return error = "fortress: cannot listen on port " + std::to_string(port) +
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
            if (r->welcomed)
                list.push_back(r->player);
        return list;
    }
    void start() override
    {
        if (lock_.begun() || ended_)
            return;
        setup_.players = players();
        std::uint32_t roundTrip = 0;
        int number = 1;
        for (const auto &r : remotes_)
            if (r->welcomed) {
                roundTrip = std::max(roundTrip, r->peer->roundTripTime);
                r->number = number++;
            }
        // Half the round trip in ticks, and two ticks more for a frame's lateness either side.
        const int delay = int(std::ceil(roundTrip / 2.0 * 60 / 1000)) + 2;
        lock_.begin(int(setup_.players.size()), 0, std::clamp(delay, COOP_MIN_DELAY, COOP_MAX_DELAY));
        Message m;
        m.kind = MessageKind::start;
        m.setup.players = setup_.players;
        m.inputDelay = lock_.delay();
        for (const auto &r : remotes_)
            if (r->welcomed) {
                // Every machine has the empty ticks of the delay already.
                r->acked.fill(lock_.delay());
                r->sentUpTo.fill(lock_.delay());
                r->ackSent = lock_.delay();
                m.you = r->number;
                sendMessage(r->peer, m);
                enet_peer_ping_interval(r->peer, ENET_PEER_PING_INTERVAL);
            }
        enet_host_flush(host_);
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
            if (r->number >= 0)
                sendMessage(r->peer, m);
        enet_host_flush(host_);
    }

private:
    Remote *remoteOf(ENetPeer *peer)
    {
        for (const auto &r : remotes_)
            if (r->peer == peer)
                return r.get();
        return nullptr;
    }

    void handle(ENetEvent &event) override
    {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            auto remote = std::make_unique<Remote>();
            remote->peer = event.peer;
            remote->address = addressText(event.peer->address);
            remote->since = nowSeconds();
            setSilence(event.peer);
            enet_peer_ping_interval(event.peer, PING_MS);
            remotes_.push_back(std::move(remote));
            return;
        }
        Remote *remote = remoteOf(event.peer);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (remote)
                gone(*remote);
            return;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            return;
        Message m;
        std::string why;
        const bool decoded = decodeMessage(event.packet->data, event.packet->dataLength, m, why);
        enet_packet_destroy(event.packet);
        if (!remote || remote->refused)
            return;
        if (!decoded)
            return drop(*remote, "it sent a message the game cannot read (" + why + ")");
        receive(*remote, m);
    }

    void receive(Remote &r, const Message &m)
    {
        if (!r.welcomed) {
            if (m.kind != MessageKind::hello)
                return drop(r, "it spoke before saying hello");
            return hello(r, m);
        }
        switch (m.kind) {
        case MessageKind::modelRequest:
            return serveModel(r, m);
        case MessageKind::input:
            if (r.number < 0)
                return drop(r, "it sent input before the game began");
            return takeInput(r, m);
        case MessageKind::hash:
            if (r.number < 0)
                return drop(r, "it sent a state hash before the game began");
            return takeHash(r, m);
        default:
            return drop(r, "it sent a message out of turn");
        }
    }

    void refuse(Remote &r, RefusalReason reason)
    {
        Message m;
        m.kind = MessageKind::refusal;
        m.reason = reason;
        m.version = version_;
        sendMessage(r.peer, m);
        enet_peer_disconnect_later(r.peer, 0);
        r.refused = true;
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
        r.welcomed = true;
        list.push_back(r.player);
        Message welcome;
        welcome.kind = MessageKind::welcome;
        welcome.setup = setup_;
        for (ModelPlacement &model : welcome.setup.models)
            model.path = fileNameOf(model.path);
        welcome.setup.players = list;
        welcome.modelBytes = modelBytes_;
        sendMessage(r.peer, welcome);
        tellPlayers(&r);
    }

    // The lobby's players to every welcomed joiner but one.
    void tellPlayers(const Remote *except)
    {
        Message m;
        m.kind = MessageKind::players;
        m.setup.players = players();
        for (const auto &r : remotes_)
            if (r->welcomed && r.get() != except)
                sendMessage(r->peer, m);
    }

    void serveModel(Remote &r, const Message &m)
    {
        if (std::size_t(m.model) >= setup_.models.size())
            return drop(r, "it asked for model " + std::to_string(m.model) + " of " +
                               std::to_string(setup_.models.size()));
        const std::uint64_t size = modelBytes_[m.model];
        if (m.length == 0 || m.offset + m.length > size)
            return drop(r, "it asked for bytes past the end of a model");
        if (r.served + m.length > COOP_MAX_MODEL_BYTES)
            return drop(r, "it asked for more than " +
                               std::to_string(COOP_MAX_MODEL_BYTES >> 20) + " MB of models");
        std::string &data = modelData_[m.model];
        const ModelPlacement &model = setup_.models[m.model];
        if (data.empty()) {
            std::string why;
            if (!readOutsideFile(model.path, data, why, COOP_MAX_MODEL_BYTES))
                return drop(r, "cannot send it model '" + model.path + "': " + why);
            if (data.size() != size || hashBytes(data.data(), data.size()) != model.contentHash) {
                data.clear();
                return drop(r, "cannot send it model '" + model.path +
                                   "': the file changed since the game was set up");
            }
        }
        r.served += m.length;
        Message chunk;
        chunk.kind = MessageKind::modelChunk;
        chunk.model = m.model;
        chunk.offset = m.offset;
        chunk.bytes = data.substr(m.offset, m.length);
        sendMessage(r.peer, chunk);
    }

    void takeInput(Remote &r, const Message &m)
    {
        for (const InputAck &ack : m.acks) {
            if (ack.player >= lock_.players() || ack.next > lock_.have(ack.player))
                return drop(r, "it acknowledged input it was never sent");
            r.acked[ack.player] = std::max(r.acked[ack.player], ack.next);
        }
        for (const InputBlock &block : m.blocks) {
            if (block.player != r.number)
                return drop(r, "it sent input for player " + std::to_string(block.player));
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
                    sendMessage(r.peer, m);
                    // The joiner ends; the others play on without it.
                    enet_peer_disconnect_later(r.peer, 0);
                }
        }
    }

    // Drops a joiner that broke the rules, with a line, at once.
    void drop(Remote &r, const std::string &why)
    {
        say("dropped " + (r.welcomed ? r.player.name + " (" + r.address + ")" : r.address) +
            ": " + why);
        ENetPeer *peer = r.peer;
        gone(r);
        enet_peer_disconnect_now(peer, 0);
    }

    // A joiner went (goodbye, silence or dropped): before the game it leaves the lobby; in the
    // game its input ends where the host's ends, and everyone is told the tick.
    void gone(Remote &r)
    {
        auto it = std::find_if(remotes_.begin(), remotes_.end(),
                               [&](const auto &p) { return p.get() == &r; });
        if (it == remotes_.end())
            return;
        std::unique_ptr<Remote> remote = std::move(*it);
        remotes_.erase(it);
        if (!remote->welcomed || remote->refused)
            return;
        say(remote->player.name + " left");
        if (remote->number < 0) {
            if (!lock_.begun())
                tellPlayers(nullptr);
            return;
        }
        const int p = remote->number;
        // Every tick of its input the host has may already be on its way to the others, and
        // none after it is: that is where its input ends on every machine.
        const std::uint64_t tick = std::max(lock_.have(p), lock_.handed());
        lock_.setLeave(p, tick);
        Message m;
        m.kind = MessageKind::leaveAt;
        m.leaver = p;
        m.tick = tick;
        for (const auto &other : remotes_)
            if (other->number >= 0)
                sendMessage(other->peer, m);
    }

    void periodic() override
    {
        const double now = nowSeconds();
        for (std::size_t i = 0; i < remotes_.size();) {
            Remote &r = *remotes_[i];
            if (!r.welcomed && !r.refused && now - r.since > COOP_SILENCE_MS / 1000.0) {
                drop(r, "it said no hello");
                continue;
            }
            ++i;
        }
        if (!lock_.begun())
            return;
        for (std::size_t i = 0; i < remotes_.size();) {
            if (lagging(*remotes_[i])) {
                drop(*remotes_[i], "it acknowledged no input for " +
                                       std::to_string(COOP_AHEAD_TICKS / 60) + " s of play");
                continue;
            }
            ++i;
        }
        sendInputs();
        for (int p = 0; p < lock_.players(); ++p) {
            std::uint64_t needed = lock_.handed();
            for (const auto &r : remotes_)
                if (r->number >= 0 && r->number != p)
                    needed = std::min(needed, r->acked[p]);
            lock_.forget(p, needed);
        }
    }

    void flushInputs() override
    {
        if (!lock_.begun())
            return;
        for (const auto &r : remotes_)
            if (r->number >= 0 && !r->outOfStep)
                for (int p = 0; p < lock_.players(); ++p)
                    if (p != r->number)
                        sendAllFrom(r->peer, p, r->acked[p], {{r->number, lock_.have(r->number)}});
    }

    // A joiner that takes input but does not say so would have the host keep every tick since.
    bool lagging(const Remote &r) const
    {
        if (r.number < 0)
            return false;
        for (int p = 0; p < lock_.players(); ++p)
            if (p != r.number &&
                std::min(lock_.handed(), lock_.leaveTick(p)) > r.acked[p] + COOP_AHEAD_TICKS)
                return true;
        return false;
    }

    void sendInputs() override
    {
        const double now = nowSeconds();
        for (const auto &r : remotes_) {
            if (r->number < 0 || r->outOfStep)
                continue;
            Message m;
            m.kind = MessageKind::input;
            m.acks.push_back({r->number, lock_.have(r->number)});
            bool news = m.acks[0].next != r->ackSent;
            for (int p = 0; p < lock_.players(); ++p) {
                InputBlock block;
                if (p == r->number || !lock_.blockFrom(p, r->acked[p], block))
                    continue;
                const std::uint64_t upTo = block.firstTick + block.ticks.size();
                news = news || upTo > r->sentUpTo[p];
                m.blocks.push_back(std::move(block));
            }
            if (!news && (m.blocks.empty() || now - r->lastSent < RESEND_SECONDS))
                continue;
            for (const InputBlock &block : m.blocks)
                r->sentUpTo[block.player] = std::max(r->sentUpTo[block.player],
                                                     block.firstTick + block.ticks.size());
            r->ackSent = m.acks[0].next;
            r->lastSent = now;
            sendMessage(r->peer, m);
        }
    }

    std::vector<std::unique_ptr<Remote>> remotes_;
    std::vector<std::uint64_t> modelBytes_;
    std::vector<std::string> modelData_; ///< read when a joiner first asks
    std::deque<std::pair<std::uint64_t, std::uint64_t>> ring_; ///< (tick, hash), oldest first
};

class JoinSession : public Session {
public:
    ~JoinSession() override
    {
        leave();
        closePart();
    }

    // Calls the host and waits for its welcome or refusal; false with one line in error.
    bool open(const std::string &hostName, std::uint16_t port, const PlayerSetup &me,
              const std::string &modelFolder, const std::string &version, std::string &error)
    {
        version_ = version;
        modelFolder_ = modelFolder.empty() ? "." : modelFolder;
        me_ = me;
        me_.name = sanitiseName(me.name);
        port_ = port;
        if (!initEnet())
            return error = "fortress: the network library did not start", false;
        ENetAddress address;
        if (enet_address_set_host(&address, hostName.c_str()) != 0)
            return error = "fortress: cannot find the host '" + hostName + "'", false;
        address.port = port;
        host_ = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
        if (!host_)
            return error = "fortress: cannot open a network socket", false;
        host_->maximumPacketSize = MAX_PACKET_BYTES;
        host_->maximumWaitingData = MAX_WAITING_BYTES;
        peer_ = enet_host_connect(host_, &address, CHANNELS, 0);
        if (!peer_)
            return error = "fortress: cannot call " + hostName, false;
        setSilence(peer_);
        where_ = hostName + ":" + std::to_string(port);
        const double until = nowSeconds() + COOP_SILENCE_MS / 1000.0 + 1;
        while (!welcomed_ && !ended_ && nowSeconds() < until)
            service(20);
        if (welcomed_ && !ended_)
            return true;
        error = joinError_.empty() ? "fortress: no Fortress host answers at " + where_ : joinError_;
        return false;
    }

    std::vector<PlayerSetup> players() const override { return setup_.players; }
    void start() override {}
    bool started() const override { return lock_.begun() && modelsReady(); }
    std::string progressLine() const override
    {
        if (modelsReady() || ended_)
            return {};
        char line[96];
        std::snprintf(line, sizeof line, "receiving models: %.1f of %.1f MB", received_ / 1e6,
                      needed_ / 1e6);
        return line;
    }
    void tickRan(std::uint64_t tick, std::uint64_t stateHash) override
    {
        ran_ = tick;
        if (tick % HASH_EVERY != 0 || !host_ || ended_)
            return;
        Message m;
        m.kind = MessageKind::hash;
        m.tick = tick;
        m.stateHash = stateHash;
        sendMessage(peer_, m);
    }
    void endGame() override {}

private:
    bool modelsReady() const { return welcomed_ && next_ >= setup_.models.size(); }

    void handle(ENetEvent &event) override
    {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            Message m;
            m.kind = MessageKind::hello;
            m.version = version_;
            m.player = me_;
            sendMessage(peer_, m);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (!welcomed_) {
                if (joinError_.empty() && connected())
                    joinError_ = "fortress: the host at " + where_ + " closed the connection";
                endWith(0);
            } else if (!ended_ && !(lock_.endTick() != COOP_NO_TICK &&
                                    lock_.complete(lock_.endTick()))) {
                // A host that ended the game and left after sending every tick up to the end
                // leaves this machine to run them.
                say("the host left");
                endWith(0);
            }
            enet_host_destroy(host_);
            host_ = nullptr;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Message m;
            std::string why;
            const bool decoded = decodeMessage(event.packet->data, event.packet->dataLength, m, why);
            enet_packet_destroy(event.packet);
            if (ended_)
                return;
            if (!decoded)
                return fault("a message the game cannot read (" + why + ")");
            receive(m);
        }
    }
    bool connected() const { return peer_ && peer_->state == ENET_PEER_STATE_CONNECTED; }

    // The host broke the rules: this joiner leaves the game with a line.
    void fault(const std::string &what)
    {
        if (!welcomed_)
            joinError_ = "fortress: the host at " + where_ + " sent " + what;
        else
            say("the host sent " + what);
        endWith(FAILED_STATUS);
        enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(host_);
    }

    void receive(const Message &m)
    {
        if (!welcomed_) {
            if (m.kind == MessageKind::refusal)
                return refused(m);
            if (m.kind != MessageKind::welcome)
                return fault("another message before its welcome");
            return welcome(m);
        }
        switch (m.kind) {
        case MessageKind::players:
            if (lock_.begun())
                return fault("the players again after the start");
            return lobbyPlayers(m.setup.players);
        case MessageKind::modelChunk:
            return takeChunk(m);
        case MessageKind::start:
            return begin(m);
        case MessageKind::input:
            return takeInput(m);
        case MessageKind::leaveAt:
            return leaveAt(m);
        case MessageKind::endAt:
            if (!lock_.begun() || m.tick < lock_.handed() || m.tick > lock_.farthest())
                return fault("an end at tick " + std::to_string(m.tick));
            lock_.setEnd(m.tick);
            return;
        case MessageKind::outOfStep:
            if (!lock_.begun())
                return fault("an out-of-step message before the start");
            say("out of step with " + nameOf(0) + " at tick " + std::to_string(m.tick));
            endWith(OUT_OF_STEP_STATUS);
            enet_peer_disconnect(peer_, 0);
            return;
        default:
            return fault("a message out of turn");
        }
    }

    void refused(const Message &m)
    {
        switch (m.reason) {
        case RefusalReason::version:
            joinError_ = "fortress: the host runs Fortress " + m.version + ", this is " + version_;
            break;
        case RefusalReason::full:
            joinError_ = "fortress: the game at " + where_ + " is full (" +
                         std::to_string(MAX_PLAYERS) + " players)";
            break;
        case RefusalReason::begun:
            joinError_ = "fortress: the game at " + where_ + " has already begun";
            break;
        }
        endWith(FAILED_STATUS);
    }

    void welcome(const Message &m)
    {
        setup_ = m.setup;
        modelBytes_ = m.modelBytes;
        std::string error;
        if (!findModels(error)) {
            joinError_ = "fortress: " + error;
            endWith(FAILED_STATUS);
            enet_peer_disconnect_now(peer_, 0);
            return;
        }
        welcomed_ = true;
    }

    // Each model from a file of this machine's with the same hash, or else marked to be received.
    bool findModels(std::string &error)
    {
        std::uint64_t missing = 0;
        std::string missingNames;
        for (std::size_t i = 0; i < setup_.models.size(); ++i) {
            ModelPlacement &model = setup_.models[i];
            const std::string name = model.path;
            bool found = false;
            for (const std::string &candidate :
                 {name, modelFolder_ + "/" + name, modelFolder_ + "/" + receivedName(model)}) {
                std::uint64_t size = 0, hash = 0;
                std::string why;
                const int fd = openOutsideFile(candidate, size, why);
                if (fd < 0)
                    continue;
                ::close(fd);
                if (size == modelBytes_[i] && hashFile(candidate, hash, why) &&
                    hash == model.contentHash) {
                    model.path = candidate;
                    found = true;
                    break;
                }
            }
            if (!found) {
                missing += modelBytes_[i];
                missingNames += (missingNames.empty() ? "'" : ", '") + name + "'";
                wanted_.push_back(i);
            }
        }
        if (missing > COOP_MAX_MODEL_BYTES)
            return error = "the host's models " + missingNames + " are more than " +
                           std::to_string(COOP_MAX_MODEL_BYTES >> 20) +
                           " MB together: bring them into " + modelFolder_ + " yourself",
                   false;
        if (!wanted_.empty() && !makeFolders(modelFolder_, error))
            return false;
        needed_ = missing;
        while (next_ < setup_.models.size() &&
               std::find(wanted_.begin(), wanted_.end(), next_) == wanted_.end())
            ++next_;
        return true;
    }

    void lobbyPlayers(const std::vector<PlayerSetup> &list)
    {
        for (const PlayerSetup &old : setup_.players)
            if (std::none_of(list.begin(), list.end(),
                             [&](const PlayerSetup &p) { return p.name == old.name; }))
                say(old.name + " left");
        setup_.players = list;
    }

    void begin(const Message &m)
    {
        if (lock_.begun())
            return fault("a second start");
        lobbyPlayers(m.setup.players);
        if (m.setup.players.size() < 2 || m.you == 0)
            return fault("a start without this player");
        lock_.begin(int(m.setup.players.size()), m.you, m.inputDelay);
        acked_ = sentUpTo_ = lock_.delay();
        ackSent_.fill(lock_.delay());
    }

    void takeInput(const Message &m)
    {
        if (!lock_.begun())
            return fault("input before the start");
        for (const InputAck &ack : m.acks) {
            if (ack.player >= lock_.players() || ack.next > lock_.have(ack.player))
                return fault("an acknowledgement of input never sent");
            if (ack.player == lock_.local())
                acked_ = std::max(acked_, ack.next);
        }
        for (const InputBlock &block : m.blocks) {
            if (block.player >= lock_.players() || block.player == lock_.local())
                return fault("input for player " + std::to_string(block.player));
            std::string why;
            if (!lock_.take(block, why))
                return fault(why);
        }
    }

    void leaveAt(const Message &m)
    {
        if (!lock_.begun() || m.leaver >= lock_.players() || m.leaver == 0 ||
            m.leaver == lock_.local() || lock_.leaveTick(m.leaver) != COOP_NO_TICK ||
            m.tick < lock_.handed() || m.tick > lock_.farthest())
            return fault("a leaving tick that cannot be (player " + std::to_string(m.leaver) +
                         ", tick " + std::to_string(m.tick) + ")");
        lock_.setLeave(m.leaver, m.tick);
        say(nameOf(m.leaver) + " left");
    }

    void takeChunk(const Message &m)
    {
        if (modelsReady() || std::size_t(m.model) != next_ || m.offset != written_ ||
            m.bytes.size() != std::min<std::uint64_t>(COOP_CHUNK_BYTES, modelBytes_[next_] - written_))
            return fault("model bytes it was not asked for");
        if (!writeAll(m.bytes.data(), m.bytes.size()))
            return;
        written_ += m.bytes.size();
        received_ += m.bytes.size();
        partHash_ = continueHash(partHash_, m.bytes.data(), m.bytes.size());
        if (written_ == modelBytes_[next_])
            finishModel();
    }

    bool writeAll(const char *data, std::size_t size)
    {
        while (size > 0) {
            const ::ssize_t n = ::write(partFd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failModel("cannot write '" + partPath_ + "': " + std::strerror(errno));
                return false;
            }
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }

    void openPart()
    {
        ModelPlacement &model = setup_.models[next_];
        finalPath_ = modelFolder_ + "/" + receivedName(model);
        partPath_ = finalPath_ + ".part";
        partFd_ = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (partFd_ < 0)
            return failModel("cannot write '" + partPath_ + "': " + std::strerror(errno));
        written_ = 0;
        requested_ = 0;
        partHash_ = HASH_START;
        if (modelBytes_[next_] == 0)
            finishModel();
    }

    void finishModel()
    {
        ModelPlacement &model = setup_.models[next_];
        closePart();
        if (partHash_ != model.contentHash) {
            ::unlink(partPath_.c_str());
            return failModel("model '" + fileNameOf(model.path) +
                             "' from the host does not match its hash");
        }
        if (::rename(partPath_.c_str(), finalPath_.c_str()) != 0)
            return failModel("cannot rename '" + partPath_ + "': " + std::strerror(errno));
        model.path = finalPath_;
        do
            ++next_;
        while (next_ < setup_.models.size() &&
               std::find(wanted_.begin(), wanted_.end(), next_) == wanted_.end());
    }

    void closePart()
    {
        if (partFd_ >= 0)
            ::close(partFd_);
        partFd_ = -1;
    }

    void failModel(const std::string &why)
    {
        closePart();
        say(why);
        endWith(FAILED_STATUS);
        enet_peer_disconnect(peer_, 0);
    }

    void periodic() override
    {
        if (ended_ || !welcomed_)
            return;
        if (!modelsReady()) {
            if (partFd_ < 0)
                openPart();
            // Keeps a few chunks on their way, so the transfer runs at the link's pace.
            while (partFd_ >= 0 && !ended_ && requested_ < modelBytes_[next_] &&
                   requested_ - written_ < CHUNKS_IN_FLIGHT * COOP_CHUNK_BYTES) {
                Message m;
                m.kind = MessageKind::modelRequest;
                m.model = int(next_);
                m.offset = requested_;
                m.length = std::uint32_t(
                    std::min<std::uint64_t>(COOP_CHUNK_BYTES, modelBytes_[next_] - requested_));
                requested_ += m.length;
                sendMessage(peer_, m);
            }
        }
        if (!lock_.begun())
            return;
        if (lock_.handed() > acked_ + COOP_AHEAD_TICKS)
            return fault("no acknowledgement of this player's input for " +
                         std::to_string(COOP_AHEAD_TICKS / 60) + " s of play");
        sendInputs();
        for (int p = 0; p < lock_.players(); ++p)
            lock_.forget(p, p == lock_.local() ? acked_ : lock_.handed());
    }

    void flushInputs() override
    {
        if (!lock_.begun() || ended_)
            return;
        Message acks;
        addAcks(acks, lock_.local());
        sendAllFrom(peer_, lock_.local(), acked_, acks.acks);
    }

    void sendInputs() override
    {
        if (ended_ || !host_)
            return;
        const double now = nowSeconds();
        Message m;
        m.kind = MessageKind::input;
        addAcks(m, lock_.local());
        InputBlock block;
        const bool pending = lock_.blockFrom(lock_.local(), acked_, block);
        bool news = pending && block.firstTick + block.ticks.size() > sentUpTo_;
        for (const InputAck &ack : m.acks)
            news = news || ack.next > ackSent_[ack.player];
        if (!news && (!pending || now - lastSent_ < RESEND_SECONDS))
            return;
        if (pending) {
            sentUpTo_ = std::max(sentUpTo_, block.firstTick + block.ticks.size());
            m.blocks.push_back(std::move(block));
        }
        for (const InputAck &ack : m.acks)
            ackSent_[ack.player] = ack.next;
        lastSent_ = now;
        sendMessage(peer_, m);
    }

    PlayerSetup me_;
    std::string modelFolder_;
    std::string where_; ///< "HOST:PORT" for lines
    ENetPeer *peer_ = nullptr;
    bool welcomed_ = false;
    std::string joinError_;
    // Models: the ones to receive, one after another.
    std::vector<std::uint64_t> modelBytes_;
    std::vector<std::size_t> wanted_;
    std::size_t next_ = 0; ///< the model being received (or the count when all are here)
    std::uint64_t needed_ = 0, received_ = 0;
    std::uint64_t written_ = 0, requested_ = 0, partHash_ = HASH_START;
    int partFd_ = -1;
    std::string partPath_, finalPath_;
    // Input.
    std::uint64_t acked_ = 0;   ///< the host has this player's ticks before this
    std::uint64_t sentUpTo_ = 0;
    std::array<std::uint64_t, MAX_PLAYERS> ackSent_{};
    double lastSent_ = 0;
};

} // namespace

std::string coopProgramVersion() { return FORTRESS_VERSION; }

std::unique_ptr<CoopSession> hostCoopGame(const std::string &bindAddress, std::uint16_t port,
                                          const GameSetup &setup, const std::string &version,
                                          std::string &error)
{
    auto session = std::make_unique<HostSession>();
    if (!session->open(bindAddress, port, setup, version, error))
        return nullptr;
    return session;
}

std::unique_ptr<CoopSession> joinCoopGame(const std::string &hostName, std::uint16_t port,
                                          const PlayerSetup &me, const std::string &modelFolder,
                                          const std::string &version, std::string &error)
{
    auto session = std::make_unique<JoinSession>();
    if (!session->open(hostName, port, me, modelFolder, version, error))
        return nullptr;
    return session;
}

std::unique_ptr<CoopSession> CoopSession::host(const std::string &bindAddress, std::uint16_t port,
                                               const GameSetup &setup, std::string &error)
{
    return hostCoopGame(bindAddress, port, setup, coopProgramVersion(), error);
}

std::unique_ptr<CoopSession> CoopSession::join(const std::string &hostName, std::uint16_t port,
                                               const PlayerSetup &me,
                                               const std::string &modelFolder, std::string &error)
{
    return joinCoopGame(hostName, port, me, modelFolder, coopProgramVersion(), error);
}
