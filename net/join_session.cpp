// A joiner: it knows only the host. Models it lacks come from the host in chunks it asks for,
// into a folder of its own under names it makes itself.
#include "net/join_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/outside_file.h"
#include "game/recording.h"
#include "net/model_cache.h"
#include "net/peer_session.h"

namespace {

using namespace coopnet;

const std::size_t CHUNKS_IN_FLIGHT = 8; ///< model chunks a joiner asks for ahead
// A joiner that could not come in or receive its models, or whose host broke the rules, ends
// with this status.
const int FAILED_STATUS = 1;

std::string hex16(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Where a joiner keeps a model it received, within its model folder: a folder named by the
// model's hash, and in it the host's file name made safe, never a path the host chose (the end,
// with the extension the reader goes by, is kept). The model's companions go beside it under
// the names the model gives them, which isCompanionName has made sure are plain and safe.
std::string receivedFolder(const ModelPlacement &model) { return hex16(model.contentHash); }

std::string receivedName(const std::string &hostName)
{
    std::string base = hostName;
    for (char &c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    if (base.size() > 100)
        base = base.substr(base.size() - 100);
    if (base[0] == '.')
        base[0] = '_';
    return base;
}

// The file at path has this size and hash.
bool sameFile(const std::string &path, std::uint64_t bytes, std::uint64_t hash)
{
    std::uint64_t size = 0, found = 0;
    std::string why;
    const int fd = openOutsideFile(path, size, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return size == bytes && hashFile(path, found, why) && found == hash;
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

class JoinSession : public PeerSession {
public:
    ~JoinSession() override
    {
        leave();
        // A model cut short is no use to anyone.
        if (partFd_ >= 0) {
            closePart();
            ::unlink(partPath_.c_str());
        }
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
            return error = "the network library did not start", false;
        ENetAddress address;
        if (enet_address_set_host(&address, hostName.c_str()) != 0)
            return error = "cannot find the host '" + printableText(hostName, 255) + "'", false;
        address.port = port;
        host_ = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
        if (!host_)
            return error = "cannot open a network socket", false;
        host_->maximumPacketSize = MAX_PACKET_BYTES;
        host_->maximumWaitingData = MAX_WAITING_BYTES;
        link_.peer = enet_host_connect(host_, &address, CHANNELS, 0);
        if (!link_.peer)
            return error = "cannot call " + printableText(hostName, 255), false;
        setSilence(link_.peer);
        setState(link_, PeerState::connecting);
        where_ = printableText(hostName, 255) + ":" + std::to_string(port);
        // The connecting state's time limit ends the wait (periodic).
        while (link_.state == PeerState::connecting && !ended_)
            service(20);
        opened_ = true;
        if (!ended_)
            return true;
        error = joinError_;
        return false;
    }

    std::vector<PlayerSetup> players() const override { return setup_.players; }
    bool start() override { return false; }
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
        if (tick == lock_.endTick())
            say("the host ended the game");
        if (tick % HASH_EVERY != 0 || !host_ || ended_)
            return;
        Message m;
        m.kind = MessageKind::hash;
        m.tick = tick;
        m.stateHash = stateHash;
        sendMessage(link_.peer, m);
    }
    void endGame() override {}

private:
    bool isHost() const override { return false; }
    std::vector<PeerLink *> links() override { return {&link_}; }
    bool welcomed() const { return link_.state != PeerState::connecting; }
    bool modelsReady() const { return welcomed() && next_ >= queue_.size(); }

    void handle(ENetEvent &event) override
    {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected_ = true;
            Message m;
            m.kind = MessageKind::hello;
            m.version = version_;
            m.player = me_;
            sendMessage(link_.peer, m);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            hostGone(connected_ ? "the host at " + where_ + " closed the connection"
                                : "no Fortress host answers at " + where_);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Message m;
            std::string why;
            const bool decoded =
                decodeMessage(event.packet->data, event.packet->dataLength, m, why);
            enet_packet_destroy(event.packet);
            if (ended_)
                return;
            if (!decoded)
                return fault("a message the game cannot read (" + why + ")");
            receive(m);
        }
    }

    void silent(PeerLink &) override { hostGone("nothing came from the host for " +
                                                std::to_string(COOP_SILENCE_MS / 1000) + " s"); }

    // The host went (a goodbye or silence). A host that ended the game and left after sending
    // every tick up to the end leaves this machine to run them; in the game it is the end of it
    // for this machine; before the game, this player could not join.
    void hostGone(const std::string &beforeWelcome)
    {
        if (!ended_) {
            if (!welcomed())
                fail(beforeWelcome);
            else if (!lock_.begun() || !modelsReady())
                fail("the host left before the game began");
            else if (!(lock_.endTick() != COOP_NO_TICK && lock_.complete(lock_.endTick()))) {
                say("the host left");
                endWith(0);
            }
        }
        enet_host_destroy(host_);
        host_ = nullptr;
    }

    // This player cannot go on: before the join is done the reason is open()'s error, after it
    // a line; status FAILED_STATUS, and the host is told at once.
    void fail(const std::string &why)
    {
        if (ended_)
            return;
        if (!opened_)
            joinError_ = why;
        else
            say(why);
        endWith(FAILED_STATUS);
        if (host_ && link_.peer) {
            enet_peer_disconnect_now(link_.peer, 0);
            enet_host_flush(host_);
        }
        setState(link_, PeerState::gone);
    }

    // The host broke the rules: this joiner leaves the game with a line.
    void fault(const std::string &what)
    {
        fail((opened_ ? "the host sent " : "the host at " + where_ + " sent ") + what);
    }

    void receive(const Message &m)
    {
        // Input comes unreliably on a channel of its own and may overtake a welcome or a start
        // that had to be sent again: it is sent again too, until acknowledged.
        if (m.kind == MessageKind::input && !lock_.begun())
            return;
        if (!welcomed()) {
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
            if (!lock_.begun() || lock_.endTick() != COOP_NO_TICK || m.tick < lock_.handed() ||
                m.tick > lock_.farthest())
                return fault("an end at tick " + std::to_string(m.tick));
            lock_.setEnd(m.tick);
            if (ran_ >= m.tick)
                say("the host ended the game");
            return;
        case MessageKind::outOfStep:
            if (!lock_.begun())
                return fault("an out-of-step message before the start");
            say("out of step with " + nameOf(0) + " at tick " + std::to_string(m.tick));
            endWith(OUT_OF_STEP_STATUS);
            enet_peer_disconnect(link_.peer, 0);
            return;
        default:
            return fault("a message out of turn");
        }
    }

    void refused(const Message &m)
    {
        switch (m.reason) {
        case RefusalReason::version:
            return fail("the host runs Fortress " + printableText(m.version, COOP_MAX_VERSION_BYTES) +
                        ", this is " + version_);
        case RefusalReason::full:
            return fail("the game at " + where_ + " is full (" + std::to_string(MAX_PLAYERS) +
                        " players)");
        case RefusalReason::begun:
            return fail("the game at " + where_ + " has already begun");
        case RefusalReason::busy:
            return fail("the host at " + where_ + " is busy with other callers: try again");
        }
    }

    void welcome(const Message &m)
    {
        setup_ = m.setup;
        std::string error;
        if (!findModels(m, error))
            return fail(error);
        for (ModelPlacement &model : setup_.models)
            model.fromPeer = true;
        if (queue_.empty())
            return modelsHere();
        setState(link_, PeerState::receivingModels);
    }

    // Every model is here: the host hears so, and the cache keeps to its size.
    void modelsHere()
    {
        setState(link_, lock_.begun() ? PeerState::playing : PeerState::ready);
        Message m;
        m.kind = MessageKind::ready;
        sendMessage(link_.peer, m);
        std::vector<std::string> inUse;
        for (const ModelPlacement &model : setup_.models)
            inUse.push_back(model.path.substr(0, model.path.find_last_of('/')));
        std::vector<std::string> removed;
        keepModelCache(modelFolder_, inUse, COOP_MODEL_CACHE_BYTES, removed);
    }

    // Each model from a file of this machine's with the same hash (and its companions beside it
    // the same too), or else marked to be received with its companions.
    bool findModels(const Message &m, std::string &error)
    {
        std::uint64_t missing = 0;
        std::string missingNames;
        std::size_t companionFile = setup_.models.size();
        for (std::size_t i = 0; i < setup_.models.size(); ++i) {
            ModelPlacement &model = setup_.models[i];
            const std::vector<CompanionFile> &companions = m.companions[i];
            const std::string name = model.path;
            const std::string shown = printableText(name, COOP_MAX_FILE_NAME_BYTES);
            const std::string own = modelFolder_ + "/" + receivedFolder(model);
            // Each file of the folder it would be received into is named once.
            std::vector<std::string> names{receivedName(name)};
            for (const CompanionFile &c : companions) {
                if (std::find(names.begin(), names.end(), c.name) != names.end())
                    return error = "the host's model '" + shown + "' names '" + c.name +
                                   "' twice beside it",
                           false;
                names.push_back(c.name);
            }
            // A file of this machine's with the same bytes (and companions) serves as well.
            bool found = false;
            for (const std::string &folder : {std::string("."), modelFolder_, own}) {
                const std::string candidate =
                    folder + "/" + (folder == own ? receivedName(name) : name);
                found = sameFile(candidate, m.modelBytes[i], model.contentHash) &&
                        std::all_of(companions.begin(), companions.end(), [&](const auto &c) {
                            return sameFile(folder + "/" + c.name, c.bytes, c.hash);
                        });
                if (found) {
                    model.path = folder == "." ? name : candidate;
                    break;
                }
            }
            if (found && model.path.compare(0, own.size(), own) == 0) {
                touchFolder(own);
            } else if (!found) {
                model.path = own + "/" + receivedName(name);
                queue_.push_back({i, model.path, m.modelBytes[i], model.contentHash});
                for (std::size_t k = 0; k < companions.size(); ++k)
                    queue_.push_back({companionFile + k, own + "/" + companions[k].name,
                                      companions[k].bytes, companions[k].hash});
                missingNames += (missingNames.empty() ? "'" : ", '") + shown + "'";
            }
            companionFile += companions.size();
        }
        for (const Incoming &file : queue_)
            missing += file.bytes;
        if (missing > COOP_MAX_MODEL_BYTES)
            return error = "the host's models " + missingNames + " are more than " +
                           std::to_string(COOP_MAX_MODEL_BYTES >> 20) + " MB together",
                   false;
        for (const Incoming &file : queue_)
            if (!makeFolders(file.path.substr(0, file.path.find_last_of('/')), error))
                return false;
        needed_ = missing;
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
        stream_.begin(lock_.delay());
        if (modelsReady())
            setState(link_, PeerState::playing);
    }

    void takeInput(const Message &m)
    {
        for (const InputAck &ack : m.acks) {
            if (ack.player >= lock_.players() || ack.next > lock_.have(ack.player))
                return fault("an acknowledgement of input never sent");
            stream_.acked[ack.player] = std::max(stream_.acked[ack.player], ack.next);
        }
        for (const InputBlock &block : m.blocks) {
            if (block.player >= lock_.players() || block.player == lock_.local())
                return fault("input for player " + std::to_string(block.player));
            // Ticks it has already: the acknowledgement was lost, so it goes again.
            if (block.firstTick + block.ticks.size() <= lock_.have(block.player))
                stream_.ackSent[block.player] = COOP_NO_TICK;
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
        if (modelsReady() || partFd_ < 0 || std::size_t(m.file) != queue_[next_].file ||
            m.offset != written_ ||
            m.bytes.size() !=
                std::min<std::uint64_t>(COOP_CHUNK_BYTES, queue_[next_].bytes - written_))
            return fault("model bytes it was not asked for");
        if (!writeAll(m.bytes.data(), m.bytes.size()))
            return;
        setState(link_, PeerState::receivingModels); // progress: the limit counts from here
        written_ += m.bytes.size();
        received_ += m.bytes.size();
        partHash_ = continueHash(partHash_, m.bytes.data(), m.bytes.size());
        if (written_ == queue_[next_].bytes)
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
        partPath_ = queue_[next_].path + ".part";
        partFd_ = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         0644);
        if (partFd_ < 0)
            return fail("cannot write '" + partPath_ + "': " + std::strerror(errno));
        written_ = 0;
        requested_ = 0;
        partHash_ = HASH_START;
        if (queue_[next_].bytes == 0)
            finishModel();
    }

    void finishModel()
    {
        const Incoming &file = queue_[next_];
        closePart();
        if (partHash_ != file.hash)
            return failModel("'" + fileNameOf(file.path) + "' from the host does not match its hash");
        if (::rename(partPath_.c_str(), file.path.c_str()) != 0)
            return failModel("cannot rename '" + partPath_ + "': " + std::strerror(errno));
        if (++next_ == queue_.size()) {
            touchFolder(file.path.substr(0, file.path.find_last_of('/')));
            modelsHere();
        }
    }

    void closePart()
    {
        if (partFd_ >= 0)
            ::close(partFd_);
        partFd_ = -1;
    }

    // A model that cannot be received ends the join; nothing of it stays.
    void failModel(const std::string &why)
    {
        closePart();
        ::unlink(partPath_.c_str());
        fail(why);
    }

    void periodic() override
    {
        if (ended_)
            return;
        // While the game runs, `since` is the last time this machine had every input it needed.
        if (link_.state == PeerState::playing && lock_.missing().empty())
            setState(link_, PeerState::playing);
        if (overLimit(link_)) {
            if (link_.state == PeerState::connecting)
                return fail(connected_ ? "the host at " + where_ + " did not welcome this player"
                                       : "no Fortress host answers at " + where_);
            return fail(overLimitReason(link_.state, false));
        }
        if (!welcomed())
            return;
        if (!modelsReady()) {
            if (partFd_ < 0)
                openPart();
            // Keeps a few chunks on their way, so the transfer runs at the link's pace.
            while (partFd_ >= 0 && !ended_ && requested_ < queue_[next_].bytes &&
                   requested_ - written_ < CHUNKS_IN_FLIGHT * COOP_CHUNK_BYTES) {
                Message m;
                m.kind = MessageKind::modelRequest;
                m.file = int(queue_[next_].file);
                m.offset = requested_;
                m.length = std::uint32_t(
                    std::min<std::uint64_t>(COOP_CHUNK_BYTES, queue_[next_].bytes - requested_));
                requested_ += m.length;
                sendMessage(link_.peer, m);
            }
        }
        // Input (and acknowledgements) once the models are here: the host counts this player
        // as playing from its first input message.
        if (!lock_.begun() || ended_ || !modelsReady())
            return;
        if (lock_.handed() > stream_.acked[lock_.local()] + COOP_AHEAD_TICKS)
            return fault("no acknowledgement of this player's input for " +
                         std::to_string(COOP_AHEAD_TICKS / 60) + " s of play");
        sendInputs();
        for (int p = 0; p < lock_.players(); ++p)
            lock_.forget(p, p == lock_.local() ? stream_.acked[p] : lock_.handed());
    }

    bool delivered() const override
    {
        const int me = lock_.local();
        return stream_.acked[me] >= std::min(lock_.have(me), lock_.endTick());
    }

    void sendInputs() override
    {
        if (ended_ || !host_ || !lock_.begun())
            return;
        std::vector<int> others;
        for (int p = 0; p < lock_.players(); ++p)
            if (p != lock_.local())
                others.push_back(p);
        sendInputsTo(link_.peer, stream_, {lock_.local()}, others);
    }

    PlayerSetup me_;
    std::string modelFolder_;
    std::string where_; ///< "HOST:PORT" for lines
    PeerLink link_;     ///< the host
    bool connected_ = false; ///< the host answered the call
    bool opened_ = false;    ///< open() has returned: failures are lines from then on
    std::string joinError_;
    // Models: the ones to receive, one after another.
    // A file to receive: its number on the host, where it goes here, its size and hash.
    struct Incoming {
        std::size_t file;
        std::string path;
        std::uint64_t bytes;
        std::uint64_t hash;
    };
    std::vector<Incoming> queue_;
    std::size_t next_ = 0; ///< the file being received (or the count when all are here)
    std::uint64_t needed_ = 0, received_ = 0;
    std::uint64_t written_ = 0, requested_ = 0, partHash_ = HASH_START;
    int partFd_ = -1;
    std::string partPath_;
    InputStream stream_; ///< this player's input on its way to the host
};

} // namespace

std::unique_ptr<CoopSession> joinCoopGame(const std::string &hostName, std::uint16_t port,
                                          const PlayerSetup &me, const std::string &modelFolder,
                                          const std::string &version, std::string &error)
{
    auto session = std::make_unique<JoinSession>();
    if (!session->open(hostName, port, me, modelFolder, version, error))
        return nullptr;
    return session;
}
