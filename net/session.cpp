// The ways in to a session for this build's program version.
#include "net/session.h"

// FORTRESS_VERSION becomes a string here for both host and join below, so one build hosts and
// joins under the same version.
std::string coopProgramVersion() { return FORTRESS_VERSION; }

// The caller owns the returned session; error is handed on by reference for hostCoopGame to fill.
std::unique_ptr<CoopSession> CoopSession::host(const std::string &bindAddress, std::uint16_t port,
                                               const GameSetup &setup, std::string &error)
{
    return hostCoopGame(bindAddress, port, setup, coopProgramVersion(), error);
}

std::unique_ptr<CoopSession> CoopSession::join(const std::string &hostName, std::uint16_t port,
                                               const PlayerSetup &me,
                                               const std::string &modelFolder, std::string &error)
{
    return joinCoopGame(hostName, port, me, modelFolder, coopProgramVersion(), error);
}
