// The network session over ENet (CoopSession, net/coop.h): a star with the host in the middle.
// Channel 0 carries control messages reliably (hello, welcome, models, start, leaving, the end,
// hashes); channel 1 carries input unsequenced, each packet repeating every tick its receiver
// has not acknowledged yet, so a lost packet costs nothing but the next one's few bytes.
// hostCoopGame and joinCoopGame take a program version other than this build's: a test plays an
// older joiner or host through them.
#pragma once

#include <string>

#include "net/coop.h"
#include "net/host_session.h"
#include "net/join_session.h"

// This build's program version, as a hello carries it.
std::string coopProgramVersion();
