// Runs gapsew and gapsnip as child processes on Linux: fork, exec, pipes.

#include "gaps_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace gaps_test {

namespace {

// Throws with the errno text, so it must be called right after the failing system call.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads both pipes to their end together, so that neither can fill up and stall the child.
void Drain(int out_fd, int err_fd, std::string* out, std::string* err) {
    // A closed pipe keeps fd -1, which poll ignores; with kBrokenPipe only stderr is counted open.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open_count = 0;
    for (auto& f : fds) open_count += f.fd >= 0 ? 1 : 0;
    char chunk[4096];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            Check(false, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // Zero bytes means every write end is closed; a read error ends that pipe too.
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            }
        }
    }
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 clears the flag on the
    // copies made into 0, 1 and 2.
    Check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    Check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    if (options.output == Output::kBrokenPipe) {
        ::close(out_pipe[0]);  // nobody reads: every write gets EPIPE
        out_pipe[0] = -1;
    }

    // The argument array is built before fork, since the child may not allocate.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        switch (options.input) {
            case Input::kEmpty: {
                int null_fd = ::open("/dev/null", O_RDONLY);
                if (null_fd < 0 || ::dup2(null_fd, 0) < 0) ::_exit(126);
                break;
            }
            case Input::kClosed:
                ::close(0);
                break;
            case Input::kFile:
                // The child shares the file's open description, and so its offset, with input_fd.
                if (::dup2(options.input_fd, 0) < 0) ::_exit(126);
                break;
        }
        if (options.output == Output::kFullDevice) {
            // Writes to /dev/full fail with ENOSPC.
            int full_fd = ::open("/dev/full", O_WRONLY);
            if (full_fd < 0 || ::dup2(full_fd, 1) < 0) ::_exit(126);
        } else if (::dup2(out_pipe[1], 1) < 0) {
            ::_exit(126);
        }
        if (::dup2(err_pipe[1], 2) < 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }

    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The write ends were closed just above so each pipe reaches end of file when the child exits;
    // otherwise Drain would wait forever.
    RunResult result;
    Drain(out_pipe[0], err_pipe[0], &result.out, &result.err);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) Check(errno == EINTR, "waitpid");
    result.exited = WIFEXITED(wstatus);
    // A signal death, such as SIGPIPE under kBrokenPipe, is stored as the negated signal number.
    result.status = result.exited ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
}

}  // namespace gaps_test
