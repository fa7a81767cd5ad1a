// Sessions of one game on this machine's loopback, serviced in turn from the test's thread: who
// gets in, models a joiner lacks, every player's input reaching every machine in order, leaving,
// the end, a host that goes, a game out of step and a stranger sending garbage. Waits are on
// states, bounded at 20 s.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <map>
#include <ostream>

#include <enet/enet.h>
#include <glob.h>
#include <sys/stat.h>

#include "common/hash.h"
#include "net/message.h"
#include "net/session.h"
#include "../support/files.h"

// A tick's input as a failure shows it: "turn 1003,-3 key w".
void PrintTo(const TickInput &input, std::ostream *out)
{
    for (const InputEvent &e : input.events) {
        static const char *const kinds[] = {"?", "turn", "key", "press", "release"};
        *out << kinds[int(e.kind) <= 4 ? int(e.kind) : 0] << ' ';
        if (e.kind == InputKind::key)
            *out << char(e.a) << ' ';
        else
            *out << e.a << ',' << e.b << ' ';
    }
    *out << '.';
}

namespace {

const int WAIT_MS = 20000;

// One machine of the game: its session, the lines it printed and the ticks it ran.
struct Machine {
    std::unique_ptr<CoopSession> session;
    std::vector<std::string> lines;
    std::vector<std::vector<TickInput>> ticks; ///< each tick's inputs, in player order
    std::map<std::uint64_t, std::vector<int>> leaving;
    std::uint64_t submitted = 0;
    std::uint64_t wrongHashAt = 0; ///< reports a hash no other machine has at this tick
    bool held = false;             ///< services its traffic but runs no tick (a slow machine)
    bool frozen = false;           ///< does nothing at all (a machine that hung)

    bool ended() const
    {
        int status;
        return session->ended(status);
    }
    int status() const
    {
        int status = -1;
        session->ended(status);
        return status;
    }
    bool said(const std::string &line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// What player p does at tick t: a turn that names both, and keys and buttons now and then.
TickInput inputOf(int player, std::uint64_t tick)
{
    TickInput in;
    in.events.push_back({InputKind::turn, player * 1000 + int(tick), -int(tick % 7)});
    if (tick % 10 == 3)
        in.events.push_back({InputKind::key, "wasdzxcv"[(tick + player) % 8], 0});
    if (tick % 25 == std::uint64_t(player))
        in.events.push_back({InputKind::press, player % 3, 0});
    return in;
}

// A stand-in for the world's state: a hash of every input run so far.
std::uint64_t hashOf(const std::vector<std::vector<TickInput>> &ticks)
{
    std::uint64_t h = 0;
    for (const auto &tick : ticks)
        for (const TickInput &in : tick)
            for (const InputEvent &e : in.events)
                h = h * 31 + hashBytes(&e.a, sizeof e.a) + std::uint64_t(e.kind);
    return h;
}

// A stranger's ENet client that sends whatever the test tells it to.
class RawPeer {
public:
    RawPeer() : host_(enet_host_create(nullptr, 1, 2, 0, 0)) {}
    ~RawPeer() { enet_host_destroy(host_); }

    void call(std::uint16_t port)
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    void send(const std::vector<unsigned char> &bytes)
    {
        enet_peer_send(peer_, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    void service()
    {
        ENetEvent event;
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                if (event.packet->dataLength > 0)
                    kinds_.push_back(MessageKind(event.packet->data[0]));
                enet_packet_destroy(event.packet);
            }
            connected_ = connected_ || event.type == ENET_EVENT_TYPE_CONNECT;
            gone_ = gone_ || event.type == ENET_EVENT_TYPE_DISCONNECT;
        }
    }
    bool connected() const { return connected_; }
    bool gone() const { return gone_; }
    bool received(MessageKind kind) const
    {
        return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
    }
    std::uint16_t port() const
    {
        ENetAddress own;
        enet_socket_get_address(host_->socket, &own);
        return own.port;
    }

private:
    ENetHost *host_;
    ENetPeer *peer_ = nullptr;
    std::vector<MessageKind> kinds_;
    bool connected_ = false, gone_ = false;
};

// A host of the test's own that answers a joiner with whatever the test tells it to.
class RawHost {
public:
    RawHost()
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        host_ = enet_host_create(&address, 1, 2, 0, 0);
    }
    ~RawHost() { enet_host_destroy(host_); }

    std::uint16_t port() const
    {
        ENetAddress own;
        enet_socket_get_address(host_->socket, &own);
        return own.port;
    }
    void send(const std::vector<unsigned char> &bytes)
    {
        enet_peer_send(peer_, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    void send(const Message &m) { send(encodeMessage(m)); }
    void service()
    {
        ENetEvent event;
        while (enet_host_service(host_, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                peer_ = event.peer;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                if (event.packet->dataLength > 0 && event.packet->data[0] == 1)
                    heardHello_ = true;
                Message m;
                std::string why;
                if (decodeMessage(event.packet->data, event.packet->dataLength, m, why) &&
                    m.kind == MessageKind::modelRequest)
                    requests_.push_back(m);
                enet_packet_destroy(event.packet);
            }
        }
    }
    bool heardHello() const { return heardHello_; }
    // The joiner's model requests not yet taken.
    std::vector<Message> takeRequests()
    {
        std::vector<Message> taken;
        taken.swap(requests_);
        return taken;
    }
    // Goes at once, with a goodbye.
    void leave()
    {
        enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(host_);
    }

private:
    ENetHost *host_;
    ENetPeer *peer_ = nullptr;
    bool heardHello_ = false;
    std::vector<Message> requests_;
};

class NetSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testfiles::scratch("net-session", ::testing::UnitTest::GetInstance()
                                                          ->current_test_info()
                                                          ->name());
        std::system(("rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "'").c_str());
    }

    Machine &machine()
    {
        joiners_.emplace_back();
        return joiners_.back();
    }

    // The machine leaves while the others hear its goodbye, so that it does not wait out its
    // bound for an answer.
    void goodbye(Machine &leaving)
    {
        auto left = std::async(std::launch::async, [&] { leaving.session->leave(); });
        while (left.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            for (Machine *m : machines_)
                if (m != &leaving && m->session && !m->frozen) {
                    m->session->service(1);
                    for (std::string &line : m->session->takeLines())
                        m->lines.push_back(line);
                }
        left.get();
    }

    void TearDown() override
    {
        for (auto it = machines_.rbegin(); it != machines_.rend(); ++it)
            if ((*it)->session) {
                goodbye(**it);
                (*it)->session.reset();
            }
    }

    // One round: every machine services its traffic and, while its game runs, runs the ticks
    // whose input has come (up to `upTo` ticks), submitting its own input first.
    void round(std::uint64_t upTo)
    {
        for (Machine *m : machines_) {
            if (!m->session || m->frozen)
                continue;
            m->session->service(1);
            for (std::string &line : m->session->takeLines())
                m->lines.push_back(line);
            while (!m->held && m->session->started() && !m->ended() && m->ticks.size() < upTo) {
                const std::uint64_t t = m->ticks.size();
                if (m->submitted == t) {
                    m->session->submitLocalInput(
                        inputOf(m->session->localPlayer(), t + m->session->inputDelay()));
                    ++m->submitted;
                }
                std::vector<TickInput> inputs;
                std::vector<int> leaving;
                if (!m->session->nextTick(inputs, leaving))
                    break;
                m->ticks.push_back(inputs);
                if (!leaving.empty())
                    m->leaving[t] = leaving;
                const std::uint64_t ran = t + 1;
                m->session->tickRan(ran, hashOf(m->ticks) + (ran == m->wrongHashAt));
            }
        }
    }
    // Rounds until the condition holds; false after 20 s.
    bool until(const std::function<bool()> &condition, std::uint64_t upTo = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            round(upTo);
        }
        return true;
    }

    Machine &host(const std::string &name, const std::vector<std::string> &models = {})
    {
        GameSetup setup;
        setup.seed = 99;
        setup.players = {{name, 1.0f, false}};
        for (const std::string &path : models) {
            ModelPlacement m;
            m.path = path;
            setup.models.push_back(m);
        }
        std::string error;
        host_.session = CoopSession::host("127.0.0.1", 0, setup, error);
        EXPECT_TRUE(host_.session) << error;
        machines_.push_back(&host_);
        return host_;
    }

    // Joins while the other machines are serviced from this thread; error holds the refusal.
    std::unique_ptr<CoopSession> call(const std::string &name, std::string &error,
                                      const std::string &version = coopProgramVersion())
    {
        PlayerSetup me{name, 0.5f, true};
        const std::string folder = folder_ + "/received";
        const std::uint16_t port = host_.session->port();
        auto joining = std::async(std::launch::async, [&] {
            return joinCoopGame("127.0.0.1", port, me, folder, version, error);
        });
        while (joining.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            round(0);
        return joining.get();
    }
    Machine &join(Machine &machine, const std::string &name)
    {
        std::string error;
        machine.session = call(name, error);
        EXPECT_TRUE(machine.session) << error;
        machines_.push_back(&machine);
        return machine;
    }

    // The raw peer calls the host and says a hello of this build's version.
    bool callAsRaw(RawPeer &raw, const std::string &name)
    {
        raw.call(host_.session->port());
        if (!until([&] {
                raw.service();
                return raw.connected();
            }))
            return false;
        Message hello;
        hello.kind = MessageKind::hello;
        hello.version = coopProgramVersion();
        hello.player.name = name;
        raw.send(encodeMessage(hello));
        return true;
    }

    // Bea joins the raw host, which answers her hello with `welcome`; error holds a refusal.
    std::unique_ptr<CoopSession> joinRaw(RawHost &raw, const Message &welcome,
                                         const std::string &folder, std::string &error)
    {
        const PlayerSetup me{"Bea", 0.5f, true};
        auto joining = std::async(std::launch::async, [&] {
            return joinCoopGame("127.0.0.1", raw.port(), me, folder, coopProgramVersion(), error);
        });
        bool welcomed = false;
        while (joining.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            raw.service();
            if (raw.heardHello() && !welcomed) {
                raw.send(welcome);
                welcomed = true;
            }
        }
        return joining.get();
    }

    // Host and joiners have run `count` ticks.
    bool run(std::uint64_t count, const std::vector<Machine *> &which)
    {
        return until(
            [&] {
                for (Machine *m : which)
                    if (m->ticks.size() < count)
                        return false;
                return true;
            },
            count);
    }

    std::string folder_;
    Machine host_;
    std::deque<Machine> joiners_; ///< every other machine, alive until the goodbyes
    std::vector<Machine *> machines_;
};

std::vector<std::string> namesOf(const std::vector<PlayerSetup> &players)
{
    std::vector<std::string> names;
    for (const PlayerSetup &p : players)
        names.push_back(p.name);
    return names;
}

} // namespace

TEST_F(NetSession, EveryMachineRunsEveryPlayersInputInOrderAndEndsAfterTheSameTick)
{
    host("Ana");
    Machine &bea = machine(), &ana2 = machine();
    join(bea, "Bea");
    join(ana2, "Ana");
    const std::vector<std::string> names = {"Ana", "Bea", "Ana 2"};
    ASSERT_TRUE(until([&] { return bea.session->players().size() == 3; }));
    EXPECT_EQ(namesOf(host_.session->players()), names);
    EXPECT_EQ(namesOf(bea.session->players()), names);
    EXPECT_FALSE(bea.session->started());

    host_.session->start();
    ASSERT_TRUE(until([&] { return bea.session->started() && ana2.session->started(); }));
    EXPECT_EQ(bea.session->localPlayer(), 1);
    EXPECT_EQ(ana2.session->localPlayer(), 2);
    EXPECT_EQ(namesOf(ana2.session->setup().players), names);
    EXPECT_EQ(ana2.session->setup().players[1].sensitivity, 0.5f); // each player's own look
    EXPECT_EQ(ana2.session->setup().seed, 99u);
    const int delay = host_.session->inputDelay();
    EXPECT_GE(delay, COOP_MIN_DELAY);
    EXPECT_EQ(bea.session->inputDelay(), delay);

    ASSERT_TRUE(run(150, {&host_, &bea, &ana2}));
    host_.session->endGame();
    ASSERT_TRUE(until([&] { return host_.ended() && bea.ended() && ana2.ended(); }, 1000));
    EXPECT_EQ(host_.status(), 0);
    EXPECT_EQ(bea.status(), 0);
    // The end: after the ticks the host had sent its input for, the same on every machine.
    EXPECT_EQ(host_.ticks.size(), 150u + delay);
    EXPECT_EQ(bea.ticks, host_.ticks);
    EXPECT_EQ(ana2.ticks, host_.ticks);
    for (std::uint64_t t = 0; t < host_.ticks.size(); ++t)
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(host_.ticks[t][p], t < std::uint64_t(delay) ? TickInput() : inputOf(p, t))
                << "player " << p << " tick " << t;
    // A joiner going once its game ended is no player leaving.
    goodbye(ana2);
    round(0);
    EXPECT_TRUE(host_.lines.empty()) << host_.lines[0];
    EXPECT_EQ(bea.lines, std::vector<std::string>{"fortress: the host ended the game"});
}

TEST_F(NetSession, AHostThatEndsTheGameAndLeavesAtOnceLetsItsJoinersRunToTheEnd)
{
    host("Ana");
    Machine &bea = machine();
    join(bea, "Bea");
    host_.session->start();
    ASSERT_TRUE(run(60, {&host_, &bea}));
    // The joiner falls behind: the host runs to the end on the input it has already sent, and
    // goes the moment its own game ends, before the joiner has run the last ticks.
    bea.held = true;
    host_.session->endGame();
    ASSERT_TRUE(until([&] { return host_.ended(); }, 1000000));
    EXPECT_LT(bea.ticks.size(), host_.ticks.size());
    goodbye(host_);
    bea.held = false;
    ASSERT_TRUE(until([&] { return bea.ended(); }, 1000000));
    EXPECT_EQ(bea.status(), 0);
    EXPECT_EQ(bea.ticks, host_.ticks);
    round(0);
    EXPECT_EQ(bea.lines, std::vector<std::string>{"fortress: the host ended the game"});
}

TEST_F(NetSession, TheHostRefusesAnotherVersionAFullGameAndOneBegun)
{
    host("Ana");
    std::string error;
    EXPECT_FALSE(call("Old", error, "0.0.9"));
    EXPECT_EQ(error,
              "the host runs Fortress " + coopProgramVersion() + ", this is 0.0.9");

    Machine &b = machine(), &c = machine(), &d = machine();
    join(b, "B");
    join(c, "C");
    join(d, "D");
    EXPECT_FALSE(call("E", error));
    const std::string where = "127.0.0.1:" + std::to_string(host_.session->port());
    EXPECT_EQ(error, "the game at " + where + " is full (4 players)");

    goodbye(d);
    ASSERT_TRUE(until([&] { return host_.session->players().size() == 3; }));
    EXPECT_TRUE(host_.said("fortress: D left"));
    ASSERT_TRUE(until([&] { return b.said("fortress: D left"); }));
    host_.session->start();
    EXPECT_FALSE(call("E", error));
    EXPECT_EQ(error, "the game at " + where + " has already begun");
    // Nobody else is troubled by the ones refused.
    ASSERT_TRUE(run(30, {&host_, &b, &c}));
    EXPECT_EQ(b.ticks, host_.ticks);
}

TEST_F(NetSession, AJoinerReceivesTheModelsItLacksUnderNamesOfItsOwn)
{
    // The host's models: one the joiner has in its folder, one it lacks, one it has changed
    // (with a material library and a texture beside it, and a texture outside the folder that
    // is not sent), and a glTF with its buffer beside it, which the joiner has without it. The
    // lacking one is large enough to come in many chunks, and has a name to make safe.
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "v " + std::to_string(i) + " 0 1\n";
    const std::string hostFolder = folder_ + "/host";
    ::mkdir(hostFolder.c_str(), 0755);
    const std::string received = folder_ + "/received";
    ::mkdir(received.c_str(), 0755);
    const std::map<std::string, std::string> files = {
        {"kept.obj", "v 0 0 0\n"},
        {"odd name;rm -rf.obj", big},
        {"changed.obj", "mtllib changed.mtl\nv 1 1 1\n"},
        {"changed.mtl", "newmtl a\nmap_Kd -s 1 1 1 wood.png\nmap_Bump ../escape.png\n"},
        {"wood.png", "not really a picture"},
        {"scene.gltf", R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "scene.bin"}],
                          "images": [{"uri": "data:image/png;base64,AAAA"}]})"},
        {"scene.bin", std::string("\x01\x00\x02\x03", 4)},
    };
    for (const auto &file : files)
        testfiles::writeAll(hostFolder + "/" + file.first, file.second);
    testfiles::writeAll(folder_ + "/escape.png", "outside");
    testfiles::writeAll(received + "/kept.obj", files.at("kept.obj"));
    testfiles::writeAll(received + "/changed.obj", "v 2 2 2\n");
    // The same glTF without its buffer: received whole all the same.
    testfiles::writeAll(received + "/scene.gltf", files.at("scene.gltf"));

    host("Ana", {hostFolder + "/kept.obj", hostFolder + "/odd name;rm -rf.obj",
                 hostFolder + "/changed.obj", hostFolder + "/scene.gltf"});
    Machine &bea = machine();
    join(bea, "Bea");
    bool sawProgress = false;
    ASSERT_TRUE(until([&] {
        const std::string line = bea.session->progressLine();
        if (!line.empty()) {
            EXPECT_EQ(line.rfind("receiving models: ", 0), 0u) << line;
            EXPECT_NE(line.find(" of 0.3 MB"), std::string::npos) << line;
            sawProgress = true;
        }
        return host_.session->players().size() == 2 && line.empty();
    }));
    EXPECT_TRUE(sawProgress);
    host_.session->start();
    ASSERT_TRUE(until([&] { return bea.session->started(); }));

    auto folderOf = [&](const std::string &name) {
        const std::string &bytes = files.at(name);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(hashBytes(bytes.data(), bytes.size())));
        return received + "/" + hex + "/";
    };
    const std::vector<ModelPlacement> &models = bea.session->setup().models;
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0].path, received + "/kept.obj");
    EXPECT_EQ(models[1].path, folderOf("odd name;rm -rf.obj") + "odd_name_rm_-rf.obj");
    EXPECT_EQ(models[2].path, folderOf("changed.obj") + "changed.obj");
    EXPECT_EQ(models[3].path, folderOf("scene.gltf") + "scene.gltf");
    for (const ModelPlacement &m : models) {
        const std::string bytes = testfiles::readAll(m.path);
        EXPECT_EQ(m.contentHash, hashBytes(bytes.data(), bytes.size())) << m.path;
    }
    EXPECT_EQ(testfiles::readAll(models[1].path), big);
    for (const char *name : {"changed.mtl", "wood.png"})
        EXPECT_EQ(testfiles::readAll(folderOf("changed.obj") + name), files.at(name)) << name;
    EXPECT_EQ(testfiles::readAll(folderOf("scene.gltf") + "scene.bin"), files.at("scene.bin"));
    struct stat info;
    EXPECT_NE(::stat((folderOf("changed.obj") + "escape.png").c_str(), &info), 0);
    EXPECT_NE(::stat((received + "/escape.png").c_str(), &info), 0);
    EXPECT_EQ(testfiles::readAll(received + "/changed.obj"), "v 2 2 2\n"); // left as it was
}

TEST_F(NetSession, APlayerWhoLeavesLeavesAtTheSameTickOnEveryMachine)
{
    host("Ana");
    Machine &bea = machine(), &cid = machine();
    join(bea, "Bea");
    join(cid, "Cid");
    host_.session->start();
    ASSERT_TRUE(run(90, {&host_, &bea, &cid}));
    goodbye(cid);
    ASSERT_TRUE(until([&] { return !host_.leaving.empty() && !bea.leaving.empty(); }, 1000000));
    ASSERT_TRUE(run(host_.leaving.begin()->first + 60, {&host_, &bea}));

    EXPECT_EQ(host_.leaving, bea.leaving);
    const std::uint64_t left = host_.leaving.begin()->first;
    EXPECT_EQ(host_.leaving.begin()->second, std::vector<int>{2});
    EXPECT_GE(left, 90u);
    EXPECT_EQ(bea.ticks, host_.ticks);
    EXPECT_EQ(host_.ticks[left - 1][2], inputOf(2, left - 1));
    EXPECT_EQ(host_.ticks[left][2], TickInput());
    EXPECT_TRUE(host_.said("fortress: Cid left"));
    EXPECT_TRUE(bea.said("fortress: Cid left"));
}

TEST_F(NetSession, APlayerSilentForFiveSecondsCountsAsGone)
{
    host("Ana");
    Machine &bea = machine(), &cid = machine();
    join(bea, "Bea");
    join(cid, "Cid");
    host_.session->start();
    ASSERT_TRUE(run(30, {&host_, &bea, &cid}));
    cid.frozen = true;
    // No goodbye comes: the host finds it gone by its silence and settles where its input ends.
    ASSERT_TRUE(until([&] { return bea.said("fortress: Cid left") && !host_.leaving.empty(); },
                      1000000));
    EXPECT_TRUE(host_.said("fortress: Cid left"));
    const std::uint64_t left = host_.leaving.begin()->first;
    ASSERT_TRUE(run(left + 30, {&host_, &bea}));
    EXPECT_EQ(bea.ticks, host_.ticks);
}

TEST_F(NetSession, TheHostLeavingEndsTheGameForItsJoiners)
{
    host("Ana");
    Machine &bea = machine();
    join(bea, "Bea");
    host_.session->start();
    ASSERT_TRUE(run(30, {&host_, &bea}));
    goodbye(host_);
    ASSERT_TRUE(until([&] { return bea.ended(); }, 1000000));
    EXPECT_EQ(bea.status(), 0);
    EXPECT_EQ(bea.lines, std::vector<std::string>{"fortress: the host left"});
    EXPECT_TRUE(host_.ended());
}

TEST_F(NetSession, AJoinerOutOfStepIsToldSoAndEndsWhileTheOthersPlayOn)
{
    host("Ana");
    Machine &bea = machine(), &cid = machine();
    join(bea, "Bea");
    join(cid, "Cid");
    cid.wrongHashAt = 120;
    host_.session->start();
    ASSERT_TRUE(until([&] { return cid.ended(); }, 1000000));
    EXPECT_EQ(cid.status(), OUT_OF_STEP_STATUS);
    EXPECT_EQ(cid.lines, std::vector<std::string>{"fortress: out of step with Ana at tick 120"});
    // The host said so before it told Cid, but its line is taken at its own next turn, which a
    // busy machine may give after Cid's.
    EXPECT_TRUE(until([&] { return host_.said("fortress: out of step with Cid at tick 120"); },
                      1000000));
    ASSERT_TRUE(until([&] { return bea.said("fortress: Cid left"); }, 1000000));
    ASSERT_TRUE(run(300, {&host_, &bea}));
    EXPECT_FALSE(bea.ended());
    EXPECT_EQ(bea.ticks, host_.ticks);
}

TEST_F(NetSession, AStrangerSendingGarbageIsDroppedWhileTheOthersPlayOn)
{
    host("Ana");
    Machine &bea = machine();
    join(bea, "Bea");
    // A raw ENet client: it says a proper hello, is taken in, and then sends garbage.
    RawPeer mal;
    ASSERT_TRUE(callAsRaw(mal, "Mal"));
    ASSERT_TRUE(until([&] {
        mal.service();
        return bea.session->players().size() == 3;
    }));
    host_.session->start();
    // Mal sends no input: the others run the ticks of the delay, then wait for it.
    ASSERT_TRUE(until([&] { return bea.session->started(); }));
    ASSERT_TRUE(run(bea.session->inputDelay(), {&host_, &bea}));
    mal.send({0xff, 0x00, 0x13});
    ASSERT_TRUE(until([&] {
        mal.service();
        return bea.said("fortress: Mal left");
    }, 1000000));
    EXPECT_TRUE(host_.said("fortress: dropped Mal (127.0.0.1:" + std::to_string(mal.port()) +
                           "): it sent a message the game cannot read (unknown message kind 255)"))
        << (host_.lines.empty() ? "" : host_.lines[0]);
    ASSERT_TRUE(run(200, {&host_, &bea}));
    EXPECT_EQ(bea.ticks, host_.ticks);
    EXPECT_EQ(bea.ticks[199][1], inputOf(1, 199));
}

TEST_F(NetSession, AJoinersMessageOutOfTurnOrOfRangeDropsIt)
{
    const std::string model = folder_ + "/crate.obj";
    testfiles::writeAll(model, "v 0 0 0\n"); // 8 bytes
    auto message = [](MessageKind kind, const std::function<void(Message &)> &fill) {
        Message m;
        m.kind = kind;
        fill(m);
        return m;
    };
    auto input = [](int player, std::uint64_t tick) {
        return [=](Message &m) { m.blocks = {{player, tick, {TickInput()}}}; };
    };
    const struct Case {
        const char *what;
        bool inGame; ///< sent once the game has begun, else in the lobby
        Message message;
        const char *why;
    } cases[] = {
        {"a second hello", false, message(MessageKind::hello, [](Message &m) {
             m.version = coopProgramVersion();
         }), "it sent a message out of turn"},
        {"a start", true, message(MessageKind::start, [](Message &m) {
             m.setup.players.resize(2);
             m.you = 1;
             m.inputDelay = 2;
         }), "it sent a message out of turn"},
        {"a model the game has not", false, message(MessageKind::modelRequest, [](Message &m) {
             m.file = 3;
             m.length = 8;
         }), "it asked for file 3 of 1"},
        {"bytes past a model's end", false, message(MessageKind::modelRequest, [](Message &m) {
             m.offset = 4;
             m.length = 8;
         }), "it asked for bytes past the end of a model"},
        {"input in the lobby", false, message(MessageKind::input, input(1, 2)),
         "it sent input before the game began"},
        {"a hash in the lobby", false, message(MessageKind::hash, [](Message &m) { m.tick = 60; }),
         "it sent a state hash before the game began"},
        {"another player's input", true, message(MessageKind::input, input(0, 2)),
         "it sent input for player 0"},
        {"input far ahead", true, message(MessageKind::input, input(1, 5000)),
         "it sent input for tick 5000, far ahead of tick 0"},
        {"an acknowledgement of input never sent", true,
         message(MessageKind::input, [](Message &m) { m.acks = {{0, 1000}}; }),
         "it acknowledged input it was never sent"},
        {"a hash between seconds", true, message(MessageKind::hash, [](Message &m) { m.tick = 7; }),
         "it sent a state hash for tick 7"},
        {"a second ready", true, message(MessageKind::ready, [](Message &) {}),
         "it said twice that its models are here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host_.session.reset();
        host_.lines.clear();
        machines_.clear();
        host("Ana", {model});
        RawPeer mal;
        ASSERT_TRUE(callAsRaw(mal, "Mal"));
        ASSERT_TRUE(until([&] {
            mal.service();
            return host_.session->players().size() == 2;
        }));
        if (c.inGame) {
            // A joiner says its models are here before it may play.
            mal.send(encodeMessage(message(MessageKind::ready, [](Message &) {})));
            host_.session->start();
            ASSERT_TRUE(until([&] {
                mal.service();
                return mal.received(MessageKind::start);
            }));
        }
        mal.send(encodeMessage(c.message));
        ASSERT_TRUE(until([&] {
            mal.service();
            return mal.gone();
        }));
        EXPECT_EQ(host_.lines.at(0), "fortress: dropped Mal (127.0.0.1:" +
                                         std::to_string(mal.port()) + "): " + c.why);
    }
}

TEST_F(NetSession, AJoinerLeavesAHostThatBreaksTheRulesWithALine)
{
    const std::vector<PlayerSetup> players = {{"Ana", 1.0f, false}, {"Bea", 0.5f, true}};
    auto message = [](MessageKind kind, const std::function<void(Message &)> &fill) {
        Message m;
        m.kind = kind;
        fill(m);
        return m;
    };
    Message welcome = message(MessageKind::welcome, [&](Message &m) { m.setup.players = players; });
    Message start = message(MessageKind::start, [&](Message &m) {
        m.setup.players = players;
        m.you = 1;
        m.inputDelay = 2;
    });
    // Input comes on a channel of its own and may come before the start: that is no fault.
    Message early = message(MessageKind::input, [](Message &m) {
        m.blocks = {{0, 2, {TickInput()}}};
    });
    const struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        const char *why; ///< null: no fault
    } cases[] = {
        {"input before the start", encodeMessage(early), nullptr},
        {"garbage", {0xff, 1}, "a message the game cannot read (unknown message kind 255)"},
        {"the players after the start",
         encodeMessage(
             message(MessageKind::players, [&](Message &m) { m.setup.players = players; })),
         "the players again after the start"},
        {"a second start", encodeMessage(start), "a second start"},
        {"the host leaving", encodeMessage(message(MessageKind::leaveAt, [](Message &m) {
             m.leaver = 0;
             m.tick = 5;
         })), "a leaving tick that cannot be (player 0, tick 5)"},
        {"an end far ahead", encodeMessage(message(MessageKind::endAt, [](Message &m) {
             m.tick = 100000;
         })), "an end at tick 100000"},
        {"model bytes not asked for",
         encodeMessage(message(MessageKind::modelChunk, [](Message &m) { m.bytes = "v 0 0 0\n"; })),
         "model bytes it was not asked for"},
        {"this player's own input", encodeMessage(message(MessageKind::input, [](Message &m) {
             m.blocks = {{1, 2, {TickInput()}}};
         })), "input for player 1"},
        {"a joiner's message", encodeMessage(message(MessageKind::hash, [](Message &m) {
             m.tick = 60;
         })), "a message out of turn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawHost raw;
        std::string error;
        Machine &bea = machine();
        bea.session = joinRaw(raw, welcome, folder_, error);
        ASSERT_TRUE(bea.session) << error;
        machines_ = {&bea};
        const bool early = c.why == nullptr;
        if (early)
            raw.send(c.bytes);
        raw.send(start);
        ASSERT_TRUE(until([&] {
            raw.service();
            return bea.session->started() || bea.ended();
        }));
        ASSERT_TRUE(bea.session->started()) << (bea.lines.empty() ? "" : bea.lines[0]);
        if (early) {
            EXPECT_FALSE(bea.ended());
            EXPECT_TRUE(bea.lines.empty());
            continue;
        }
        raw.send(c.bytes);
        ASSERT_TRUE(until([&] {
            raw.service();
            return bea.ended();
        }));
        EXPECT_EQ(bea.status(), 1);
        EXPECT_EQ(bea.lines, std::vector<std::string>{std::string("fortress: the host sent ") +
                                                      c.why});
    }
}

TEST_F(NetSession, AHostAloneCannotBeginTheGame)
{
    host("Ana");
    EXPECT_FALSE(host_.session->start());
    EXPECT_FALSE(host_.session->started());
    Machine &bea = machine();
    join(bea, "Bea");
    EXPECT_TRUE(host_.session->start());
    ASSERT_TRUE(run(10, {&host_, &bea}));
}

// A player that keeps its connection but sends no input holds the game: everyone is shown whom
// it waits for, and the host drops that player once its input is COOP_OVERDUE_MS late.
TEST_F(NetSession, APlayerWhoseInputStopsIsShownThenDroppedAndTheGameGoesOn)
{
    host("Ana");
    Machine &bea = machine(), &cid = machine();
    join(bea, "Bea");
    join(cid, "Cid");
    host_.session->start();
    ASSERT_TRUE(run(30, {&host_, &bea, &cid}));
    cid.held = true;
    const std::string waiting = "waiting for Cid (";
    ASSERT_TRUE(until([&] {
        return host_.session->waitLine().rfind(waiting, 0) == 0 &&
               bea.session->waitLine().rfind(waiting, 0) == 0;
    }, 1000000));
    ASSERT_TRUE(until([&] { return bea.said("fortress: Cid left"); }, 1000000));
    ASSERT_EQ(host_.lines.size(), 2u);
    EXPECT_EQ(host_.lines[0].rfind("fortress: dropped Cid (127.0.0.1:", 0), 0u) << host_.lines[0];
    EXPECT_NE(host_.lines[0].find("): its input was 10 s overdue"), std::string::npos);
    EXPECT_EQ(host_.lines[1], "fortress: Cid left");
    const std::uint64_t from = host_.ticks.size();
    ASSERT_TRUE(run(from + 30, {&host_, &bea}));
    EXPECT_EQ(host_.session->waitLine(), "");
    bea.ticks.resize(host_.ticks.size());
    EXPECT_EQ(bea.ticks, host_.ticks);
}

// Callers that never say hello cannot keep players out: past the callers the host keeps, the
// one that waited longest is told the host is busy, and a player still gets in.
TEST_F(NetSession, CallersThatNeverSayHelloDoNotKeepPlayersOut)
{
    host("Ana");
    std::deque<RawPeer> strangers(20);
    for (RawPeer &s : strangers)
        s.call(host_.session->port());
    ASSERT_TRUE(until([&] {
        std::size_t connected = 0;
        for (RawPeer &s : strangers) {
            s.service();
            connected += s.connected();
        }
        return connected == strangers.size();
    }));
    ASSERT_TRUE(until([&] {
        for (RawPeer &s : strangers)
            s.service();
        return strangers[0].received(MessageKind::refusal);
    }));
    Machine &bea = machine();
    join(bea, "Bea");
    EXPECT_EQ(namesOf(host_.session->players()), (std::vector<std::string>{"Ana", "Bea"}));
}

// A host that sends the wrong bytes, bytes of another hash, goes away or stops while a joiner
// receives its models: the joiner ends at once with the reason and leaves no part behind.
TEST_F(NetSession, AJoinerWhoseModelsCannotComeEndsWithTheReason)
{
    const std::string content(40000, 'v');
    Message welcome;
    welcome.kind = MessageKind::welcome;
    welcome.setup.players = {{"Ana", 1.0f, false}, {"Bea", 0.5f, true}};
    ModelPlacement crate;
    crate.path = "crate.obj";
    crate.contentHash = hashBytes(content.data(), content.size());
    welcome.setup.models = {crate};
    welcome.modelBytes = {content.size()};
    welcome.companions = {{}};
    enum class Host { wrongOffset, wrongHash, leaves, stalls };
    const struct Case {
        const char *what;
        Host host;
        const char *line;
    } cases[] = {
        {"bytes not asked for", Host::wrongOffset,
         "fortress: the host sent model bytes it was not asked for"},
        {"bytes of another hash", Host::wrongHash,
         "fortress: 'crate.obj' from the host does not match its hash"},
        {"the host goes", Host::leaves, "fortress: the host left before the game began"},
        {"the host stops sending", Host::stalls, "fortress: the host sent no model bytes for 10 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = folder_ + "/" + std::to_string(int(c.host));
        RawHost raw;
        std::string error;
        Machine &bea = machine();
        bea.session = joinRaw(raw, welcome, folder, error);
        ASSERT_TRUE(bea.session) << error;
        machines_ = {&bea};
        bool answered = false;
        ASSERT_TRUE(until([&] {
            raw.service();
            for (const Message &request : raw.takeRequests()) {
                Message chunk;
                chunk.kind = MessageKind::modelChunk;
                chunk.file = request.file;
                chunk.offset = request.offset + (c.host == Host::wrongOffset ? 1 : 0);
                chunk.bytes = content.substr(request.offset, request.length);
                if (c.host == Host::wrongHash)
                    chunk.bytes.assign(request.length, 'w');
                if (c.host == Host::leaves && answered) {
                    raw.leave();
                    break;
                }
                if (c.host != Host::stalls || !answered)
                    raw.send(chunk);
                answered = true;
            }
            return bea.ended();
        }));
        EXPECT_EQ(bea.status(), 1);
        EXPECT_EQ(bea.lines, std::vector<std::string>{c.line});
        EXPECT_FALSE(bea.session->started());
        bea.session.reset();
        glob_t parts;
        EXPECT_NE(glob((folder + "/*/*.part").c_str(), 0, nullptr, &parts), 0) << parts.gl_pathv[0];
        globfree(&parts);
    }
}

// Whatever a host names is printed as text, never as a terminal's commands.
TEST_F(NetSession, AHostsTextsArePrintedClean)
{
    RawHost raw;
    Message welcome;
    welcome.kind = MessageKind::welcome;
    welcome.setup.players = {{"Ana", 1.0f, false}, {"Bea", 0.5f, true}};
    ModelPlacement big;
    big.path = "\x1b]0;PWNED\a\x1b[2J.obj";
    big.contentHash = 1;
    welcome.setup.models = {big};
    welcome.modelBytes = {COOP_MAX_MODEL_BYTES + 1};
    welcome.companions = {{}};
    std::string error;
    EXPECT_FALSE(joinRaw(raw, welcome, folder_, error));
    EXPECT_EQ(error, "the host's models '?]0;PWNED??[2J.obj' are more than 64 MB together");
}

// Time this machine did not listen (a world loading, a frame that took seconds) does not count
// towards anyone's silence; a machine that loads through serviceDuring is heard meanwhile.
TEST_F(NetSession, TimeAMachineCouldNotListenDoesNotCountAgainstTheOthers)
{
    host("Ana");
    Machine &bea = machine();
    join(bea, "Bea");
    host_.session->start();
    ASSERT_TRUE(run(30, {&host_, &bea}));
    bea.frozen = true;
    std::thread loading([&] {
        bea.session->serviceDuring(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(COOP_SILENCE_MS + 1500)); });
    });
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(COOP_SILENCE_MS + 1500);
    while (std::chrono::steady_clock::now() < until)
        round(30);
    loading.join();
    bea.frozen = false;
    // Now nobody listens at all for as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(COOP_SILENCE_MS + 1500));
    ASSERT_TRUE(run(90, {&host_, &bea}));
    EXPECT_TRUE(host_.lines.empty()) << host_.lines[0];
    EXPECT_TRUE(bea.lines.empty()) << bea.lines[0];
    EXPECT_EQ(bea.ticks, host_.ticks);
}

// The game may begin while a joiner still receives its models: acknowledgements of the others'
// input may come meanwhile, and its model requests are still served.
TEST_F(NetSession, AGameBegunWhileAJoinerReceivesItsModelsServesThemOn)
{
    const std::string model = folder_ + "/crate.obj";
    testfiles::writeAll(model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\n");
    host("Ana", {model});
    RawPeer raw;
    ASSERT_TRUE(callAsRaw(raw, "Bea"));
    ASSERT_TRUE(until([&] {
        raw.service();
        return host_.session->players().size() == 2;
    }));
    host_.session->start();
    ASSERT_TRUE(until([&] {
        raw.service();
        return raw.received(MessageKind::start);
    }));
    Message acks;
    acks.kind = MessageKind::input;
    acks.acks = {{0, 2}};
    raw.send(encodeMessage(acks));
    Message request;
    request.kind = MessageKind::modelRequest;
    request.length = 8;
    raw.send(encodeMessage(request));
    ASSERT_TRUE(until([&] {
        raw.service();
        return raw.received(MessageKind::modelChunk) || raw.gone();
    }));
    EXPECT_TRUE(host_.lines.empty()) << host_.lines[0];
}
