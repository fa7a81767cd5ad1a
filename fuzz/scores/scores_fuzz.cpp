// Feeds arbitrary bytes to the best games reader. A refusal says why; a table it takes holds at
// most ten games, best first, and written again reads back to the same games.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/scores.h"
#include "common/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<BestGame> games;
    std::string why;
    if (!parseScores(text, games, why)) {
        FORTRESS_CHECK(!why.empty());
        return 0;
    }
    FORTRESS_CHECK(games.size() <= std::size_t(BEST_GAMES_KEPT));
    std::vector<BestGame> again;
    FORTRESS_CHECK(parseScores(formatScores(games), again, why));
    FORTRESS_CHECK(again.size() == games.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        FORTRESS_CHECK(again[i].points == games[i].points && again[i].waves == games[i].waves);
        FORTRESS_CHECK(again[i].date == games[i].date && again[i].name == games[i].name &&
                       again[i].models == games[i].models);
    }
    return 0;
}
