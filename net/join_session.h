// A joiner's end of a game played together: it calls the host, finds or receives the models,
// and sends its player's input and state hashes to the host alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/coop.h"

// CoopSession::join for a program of the given version.
std::unique_ptr<CoopSession> joinCoopGame(const std::string &hostName, std::uint16_t port,
                                          const PlayerSetup &me, const std::string &modelFolder,
                                          const std::string &version, std::string &error);
