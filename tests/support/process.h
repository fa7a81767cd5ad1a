// Runs a program with standard input from /dev/null and collects what it writes, with a
// deadline; for tests of the real executables.
#pragma once

#include <string>
#include <vector>

namespace testproc {

struct Result {
    int exitStatus = -1; ///< exit code, or -1 when the program did not exit normally
    int signal = 0;      ///< the signal that ended it, if one did
    bool timedOut = false;
    long peakMemoryKb = 0; ///< the program's largest resident memory (kilobytes)
    std::string out, err;
};

// Starts the program and returns at once; wait() collects it.
struct Running {
    int pid = -1;
    int outFd = -1, errFd = -1;
};

Running start(const std::string &program, const std::vector<std::string> &args = {});
// Waits up to timeoutMs, killing the program when the time is up.
Result wait(Running &running, int timeoutMs);
Result run(const std::string &program, const std::vector<std::string> &args, int timeoutMs);

} // namespace testproc
