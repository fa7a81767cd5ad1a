// The helpers both ends of a session use.
#include "net/peer_session.h"

#include <chrono>
#include <mutex>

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

} // namespace coopnet
