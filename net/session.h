// The network session over ENet (CoopSession, net/coop.h), and its ways in for a program version
// other than this build's: a test plays an older joiner or host through them. CoopSession::host
// and ::join call them with this build's.
#pragma once

#include <memory>
#include <string>

#include "net/coop.h"

// This build's program version, as a hello carries it.
std::string coopProgramVersion();

std::unique_ptr<CoopSession> hostCoopGame(const std::string &bindAddress, std::uint16_t port,
                                          const GameSetup &setup, const std::string &version,
                                          std::string &error);
std::unique_ptr<CoopSession> joinCoopGame(const std::string &hostName, std::uint16_t port,
                                          const PlayerSetup &me, const std::string &modelFolder,
                                          const std::string &version, std::string &error);
