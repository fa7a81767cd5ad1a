// Feeds arbitrary bytes to the decoder of the messages peers send. A refusal is one line; a
// message it accepts holds only what a game can take (names fit for a terminal, model names
// without folders, players and ticks in range), and written again it reads back to the same
// bytes. Nothing may crash, read out of bounds or take memory the bytes do not justify.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/check.h"
#include "net/message.h"

namespace {

void checkName(const std::string &name)
{
    FORTRESS_CHECK(!name.empty() && name.size() <= COOP_MAX_NAME_BYTES);
    FORTRESS_CHECK(sanitiseName(name) == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Message first;
    std::string why;
    if (!decodeMessage(data, size, first, why)) {
        FORTRESS_CHECK(!why.empty() && why.find('\n') == std::string::npos);
        return 0;
    }
    FORTRESS_CHECK(why.empty());
    if (first.kind == MessageKind::hello && first.protocol == COOP_PROTOCOL)
        checkName(first.player.name);
    FORTRESS_CHECK(printableText(first.version, COOP_MAX_VERSION_BYTES) == first.version);
    for (const PlayerSetup &p : first.setup.players)
        checkName(p.name);
    for (const ModelPlacement &m : first.setup.models)
        FORTRESS_CHECK(isPlainFileName(m.path));
    for (const InputBlock &b : first.blocks)
        FORTRESS_CHECK(b.player < MAX_PLAYERS && b.firstTick <= COOP_MAX_TICK &&
                       b.ticks.size() <= COOP_MAX_PACKET_TICKS);
    const std::vector<unsigned char> bytes = encodeMessage(first);
    Message again;
    FORTRESS_CHECK(decodeMessage(bytes.data(), bytes.size(), again, why));
    FORTRESS_CHECK(encodeMessage(again) == bytes);
    return 0;
}
