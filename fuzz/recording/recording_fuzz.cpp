// Feeds arbitrary bytes to the recording reader. Whatever it accepts, the writer must write again
// (a header the reader takes is one the writer takes) and the reader read back to the same
// header and ticks, now with the end mark; a refusal is one line. Nothing may crash, read out of
// bounds or take memory the bytes do not justify. The seeds are recordings of every format: whole
// games, cut ones, runs of a paused game, games played together, and the damaged or hostile
// headers the game refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/check.h"
#include "game/recording.h"

namespace {

std::string gScratch; ///< the file each accepted input is written to again

void removeScratch() { std::remove(gScratch.c_str()); }

const std::string &scratchPath()
{
    if (gScratch.empty()) {
        const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string path = std::string(folder) + "/fuzz_recording_XXXXXX";
        int fd = mkstemp(&path[0]);
        FORTRESS_CHECK(fd >= 0);
        close(fd);
        gScratch = path;
        std::atexit(removeScratch);
    }
    return gScratch;
}

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameHeader(const RecordingHeader &a, const RecordingHeader &b)
{
    if (a.seed != b.seed || !sameFloat(a.sensitivity, b.sensitivity) || a.invertY != b.invertY ||
        a.classic != b.classic || a.models.size() != b.models.size() ||
        a.localPlayer != b.localPlayer || a.players.size() != b.players.size())
        return false;
    for (std::size_t i = 0; i < a.players.size(); ++i) {
        const PlayerSetup &p = a.players[i], &q = b.players[i];
        if (p.name != q.name || !sameFloat(p.sensitivity, q.sensitivity) || p.invertY != q.invertY)
            return false;
    }
    for (std::size_t i = 0; i < a.models.size(); ++i) {
        const ModelPlacement &m = a.models[i], &n = b.models[i];
        if (m.path != n.path || m.isStatic != n.isStatic || m.placed != n.placed ||
            !sameFloat(m.at[0], n.at[0]) || !sameFloat(m.at[1], n.at[1]) ||
            !sameFloat(m.at[2], n.at[2]) || !sameFloat(m.size, n.size) ||
            !sameFloat(m.scale, n.scale) || m.contentHash != n.contentHash ||
            m.upAxis != n.upAxis)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Recording first;
    std::string error;
    if (!parseRecording(data, size, first, error)) {
        FORTRESS_CHECK(!error.empty() && error.find('\n') == std::string::npos);
        FORTRESS_CHECK(first.ticks.empty() && first.header.models.empty());
        return 0;
    }
    FORTRESS_CHECK(error.empty());
    {
        // A clock that stands still: empty runs end at their longest only.
        RecordingWriter writer([] { return 0.0; });
        FORTRESS_CHECK(writer.open(scratchPath(), first.header, error));
        std::uint64_t visited = 0;
        std::vector<TickInput> players; // a game played together: one tick of every player
        for (const TickInput &tick : first.ticks) {
            ++visited;
            if (first.header.players.empty()) {
                FORTRESS_CHECK(writer.writeTick(tick));
                continue;
            }
            players.push_back(tick);
            if (players.size() == first.header.players.size()) {
                FORTRESS_CHECK(writer.writePlayersTick(players));
                players.clear();
            }
        }
        FORTRESS_CHECK(visited == first.ticks.size() && players.empty());
        FORTRESS_CHECK(writer.close());
    }
    Recording again;
    FORTRESS_CHECK(readRecording(scratchPath(), again, error));
    FORTRESS_CHECK(again.complete);
    FORTRESS_CHECK(sameHeader(first.header, again.header));
    FORTRESS_CHECK(again.ticks == first.ticks);
    return 0;
}
