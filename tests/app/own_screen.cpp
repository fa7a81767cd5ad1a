/*
 * Runs one Xvfb server as a child process and points this process's DISPLAY at it, so programs
 * started later inherit that screen. start() forks the server and waits on a pipe for its display
 * number; stop() ends and reaps it. Both share gServer, so a second start() without stop() would
 * lose the first server's pid.
 */
#include "tests/app/own_screen.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ownscreen {
namespace {

pid_t gServer = -1;
const int kStartWaitMs = 30000;

} // namespace

bool start(int width, int height, std::string &error)
{
    int ready[2];
    if (pipe(ready) != 0) {
        error = "no pipe for Xvfb";
        return false;
    }
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp", nullptr};
    gServer = fork();
    if (gServer == 0) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(ready[0]);
        execvp("Xvfb", const_cast<char *const *>(argv));
        // Reached only if exec failed; exiting closes the pipe's last write end, which ends the
        // parent's wait early.
        _exit(127);
    }
    // While the parent held this end open, read() could not report end of file if Xvfb died.
    close(ready[1]);
    if (gServer < 0) {
        close(ready[0]);
        error = "Xvfb cannot be started: no process";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {ready[0], POLLIN, 0};
        // Short waits let the loop recheck the deadline; a timeout or an interrupted poll just
        // tries again.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c[16];
        const ssize_t n = read(ready[0], c, sizeof c);
        if (n <= 0)
            break;
        number.append(c, std::size_t(n));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        stop();
        error = "Xvfb gave no display number (is the xvfb package installed?)";
        return false;
    }
    // The newline proves the number is whole: "99\n" becomes DISPLAY ":99".
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void stop()
{
    if (gServer < 0)
        return;
    kill(gServer, SIGTERM);
    int status = 0;
    while (waitpid(gServer, &status, 0) < 0 && errno == EINTR) {
    }
    gServer = -1;
}

} // namespace ownscreen
