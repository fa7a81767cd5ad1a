/*
 * Starts a child program with both outputs on pipes, then drains them while watching for its exit
 * and the deadline. The loop ends only once the child has been reaped and both pipes have reached
 * their end, so output still in a pipe at exit is kept. A failed start is carried as pid -1 and
 * comes back as a default result.
 */
#include "tests/support/process.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testproc {

Running start(const std::string &program, const std::vector<std::string> &args)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Running r;
    if (posix_spawn(&r.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        r.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends, or the reads in wait() would not reach end of file.
    close(out[1]);
    close(err[1]);
    r.outFd = out[0];
    r.errFd = err[0];
    return r;
}

Result wait(Running &r, int timeoutMs)
{
    Result result;
    if (r.pid < 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    rusage usage = {};
    bool exited = false;
    // poll skips negative descriptors, so a finished pipe is marked with -1 below.
    pollfd fds[2] = {{r.outFd, POLLIN, 0}, {r.errFd, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        int open = 0;
        for (pollfd &f : fds)
            open += f.fd >= 0;
        if (exited && open == 0)
            break;
        if (!exited && wait4(r.pid, &status, WNOHANG, &usage) == r.pid)
            exited = true;
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(r.pid, SIGKILL);
            // Collects the killed child, so that no zombie stays and usage is filled in.
            wait4(r.pid, &status, 0, &usage);
            exited = true;
        }
        // The 20 ms limit brings the loop back to the exit and deadline checks while the child is
        // silent.
        if (poll(fds, 2, 20) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                } else {
                    (i == 0 ? result.out : result.err).append(buffer, std::size_t(n));
                }
            }
        }
    }
    result.peakMemoryKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // A second wait() on the same object now returns at once instead of waiting for a reaped pid.
    r.pid = -1;
    return result;
}

Result run(const std::string &program, const std::vector<std::string> &args, int timeoutMs)
{
    Running r = start(program, args);
    return wait(r, timeoutMs);
}

} // namespace testproc
