// A virtual X screen of the test's own, larger than the suite's 1024 x 768: an Xvfb started by
// the test process and ended by it, for windows that would not fit on the shared screen.
#pragma once

#include <string>

namespace ownscreen {

// Starts Xvfb with one 24-bit screen of width x height on a free display and points DISPLAY at
// it, before anything opens a window. False with the reason in error when it cannot.
bool start(int width, int height, std::string &error);
// Ends the server started by start (by its process id), if any. Everything that talks to it must
// be closed first (glutExit): a connection that outlives its server ends the program.
void stop();

} // namespace ownscreen
