// The host's end of a game played together: it takes joiners in (or refuses them), sends them
// its models, starts the game, passes every player's input on, compares state hashes, and
// settles the ticks at which players leave and the game ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/coop.h"

// CoopSession::host for a program of the given version.
std::unique_ptr<CoopSession> hostCoopGame(const std::string &bindAddress, std::uint16_t port,
                                          const GameSetup &setup, const std::string &version,
                                          std::string &error);
