// What the host's and a joiner's sessions share: ENet under both, the channels, one model of a
// peer (its state and the time limit of each state), the ticks of every player (Lockstep), the
// pacing of input sent to a peer, the lines for standard error, and how the game ended here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <enet/enet.h>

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
// A host of two joiners or more sends every three ticks: its upstream carries every player's
// input to each joiner, and a datagram's headers weigh more than two ticks of input.
const double SEND_GAP_SECONDS = 0.03;
const double HUB_SEND_GAP_SECONDS = 0.045;
// A link losing more than 1 in this many datagrams sends each tick three times.
const int LOSSY_LINK_PERCENT_INVERSE = 100;
// How long leave() waits at most for the others to have every tick they need of this machine
// (it goes as soon as they have), and then for its goodbye: many round trips of a slow, lossy
// link, each losing a resend or two.
const int LEAVE_FLUSH_MS = 10000;
const int GOODBYE_MS = 1000;
const std::size_t MAX_EVENTS_PER_SERVICE = 1000; ///< then the frame goes on; the rest waits
// Bounds on what ENet gathers from one peer: a message, and fragments waiting to be whole.
const std::size_t MAX_PACKET_BYTES = 1 << 20;
const std::size_t MAX_WAITING_BYTES = 4 << 20;
// A pause in servicing longer than this (a frame that took long, a world being loaded) counts
// only this much towards any peer's time limit: the peer could not be heard meanwhile.
const double UNHEARD_GAP_SECONDS = 0.25;

// Seconds of a steady clock; only differences count.
double nowSeconds();
// Starts ENet once for the process; false when it cannot.
bool initEnet();
// "127.0.0.1:47600".
std::string addressText(const ENetAddress &address);
// Input goes unsequenced unless `reliable` asks otherwise (the last input before a goodbye);
// every other message reliably on the control channel.
void sendMessage(ENetPeer *peer, const Message &m, bool reliable = false);
// ENet's own timeout for the peer, left to the session's count of silence.
void setSilence(ENetPeer *peer);
// The last part of a path.
std::string fileNameOf(const std::string &path);

// What a peer is doing, as this machine sees it. Every state but `ready` before the game and
// `playing` (whose limit is on its input: COOP_OVERDUE_MS) ends after a time (stateLimitMs),
// and any peer from which nothing came for COOP_SILENCE_MS is gone.
enum class PeerState {
    connecting,      ///< the call is answered; no hello yet (the host) or no welcome (a joiner)
    saidHello,       ///< in the lobby, its models not yet asked for or sent
    receivingModels, ///< model bytes on their way; the limit counts from the last progress
    ready,           ///< every model there; from the start it loads the world
    playing,         ///< its input has come (the host) or the game runs (a joiner)
    gone,            ///< refused, dropped or left; its slot is freed after GOODBYE_MS
};

// One peer: the state, the session time it entered it or last made progress in it, and when
// anything last came from it.
struct PeerLink {
    ENetPeer *peer = nullptr;
    PeerState state = PeerState::connecting;
    double since = 0;            ///< session seconds
    double heard = 0;            ///< session seconds
    enet_uint32 lastReceive = 0; ///< ENet's receive time of it last seen (ms)
};

// The time a state may last (ms), 0 for none. begun: the game has begun.
int stateLimitMs(PeerState state, bool begun, bool isHost);
// Why a peer over its state's limit is let go, as a line tells it ("it said no hello in 5 s").
std::string overLimitReason(PeerState state, bool isHost);

// Where input to one peer stands: what it has acknowledged of each player, what has been sent
// to it, and when.
struct InputStream {
    std::array<std::uint64_t, MAX_PLAYERS> acked{};    ///< each player's ticks it has
    std::array<std::uint64_t, MAX_PLAYERS> sentUpTo{}; ///< each player's ticks sent to it
    std::array<std::uint64_t, MAX_PLAYERS> ackSent{};  ///< acknowledgements sent to it
    std::array<std::uint64_t, MAX_PLAYERS> sentBefore{}; ///< sentUpTo before the last message
    std::array<std::uint64_t, MAX_PLAYERS> sentEarlier{}; ///< and before the one before it
    double lastSent = 0;                               ///< wall seconds
    double lastResend = 0;                             ///< wall seconds: all unacknowledged sent
    void begin(std::uint64_t delay)
    {
        acked.fill(delay);
        sentUpTo.fill(delay);
        ackSent.fill(delay);
        sentBefore.fill(delay);
        sentEarlier.fill(delay);
    }
};

// What both ends keep: the socket, the session's clock, the ticks, the lines, how the game
// ended. The host and the joiner each handle their own messages.
class PeerSession : public CoopSession {
public:
    // Each kind's destructor says goodbye first (leave); what is left here is the socket.
    ~PeerSession() override;

    void service(int timeoutMs) override;
    void serviceDuring(const std::function<void()> &work) override;
    const GameSetup &setup() const override { return setup_; }
    int localPlayer() const override { return lock_.local(); }
    int inputDelay() const override { return lock_.delay(); }
    std::uint16_t port() const override { return port_; }
    std::vector<std::string> takeLines() override;
    bool nextTick(std::vector<TickInput> &inputs, std::vector<int> &leaving) override;
    void submitLocalInput(const TickInput &input) override;
    bool ended(int &status) const override;
    std::string waitLine() const override;
    void leave() override;

protected:
    virtual void handle(ENetEvent &event) = 0;
    // After each service: time limits, what is due to be sent.
    virtual void periodic() = 0;
    virtual void sendInputs() = 0;
    // Every peer has every tick of this machine's it needs (so leaving loses nothing).
    virtual bool delivered() const = 0;
    // The peers this machine talks to, for silence and goodbyes.
    virtual std::vector<PeerLink *> links() = 0;
    // The peer fell silent for COOP_SILENCE_MS.
    virtual void silent(PeerLink &link) = 0;
    virtual bool isHost() const = 0;

    // The one place a peer's state changes; the time it entered it is now.
    void setState(PeerLink &link, PeerState state);
    // The peer is past its state's time limit.
    bool overLimit(const PeerLink &link) const;
    double clock() const { return clock_; }

    // To one peer: blocks of each of `players`, and acknowledgements of `acked` players; at most
    // every `gap` seconds, an acknowledgement alone at most every RESEND_SECONDS. A message
    // carries the ticks new since the last one and, on a lossy link, those of the last two again
    // (datagrams lost alone or in pairs cost nothing); every round trip, everything not yet
    // acknowledged.
    void sendInputsTo(ENetPeer *peer, InputStream &stream, const std::vector<int> &players,
                      const std::vector<int> &acked, double gap = SEND_GAP_SECONDS);
    std::size_t connectedPeers() const;
    void endWith(int status)
    {
        if (!ended_)
            status_ = status;
        ended_ = true;
    }
    // A line for standard error; whatever a peer put into it is made printable here.
    void say(const std::string &line);
    const std::string &nameOf(int player) const { return setup_.players.at(player).name; }

    ENetHost *host_ = nullptr;
    std::uint16_t port_ = 0;
    std::string version_;
    GameSetup setup_;
    Lockstep lock_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    int status_ = 0;
    std::uint64_t ran_ = 0;  ///< the ticks run, as tickRan last said
    double waitSince_ = -1;  ///< session seconds since nextTick found input missing; -1: none

private:
    void advanceClock(bool listened);
    void checkSilence();
    double clock_ = 0;       ///< session seconds: wall time, less pauses in servicing
    double wall_ = 0;        ///< wall seconds at the last advance
};

} // namespace coopnet
