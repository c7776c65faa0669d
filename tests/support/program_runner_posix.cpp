/*
 * Runs the program in a forked child with its standard streams on three pipes, then feeds input
 * and collects both outputs in one poll loop until the program closes them or the deadline passes.
 * The child is always reaped with waitpid before the result returns.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hueloft::testing {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      std::chrono::milliseconds deadline) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the executed program; the copies dup2 makes on 0, 1
    // and 2 lack the flag, so only those survive execv.
    Check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        // Exit statuses 126 and 127 mark a failed redirection and a failed execv, apart from the
        // program's own exits.
        if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Input goes in as the program takes it, interleaved with reading its
    // output, so that neither side can stall the other.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::size_t inputSent = 0;
    int inFd = in[1];
    // Closing at once gives a program that reads standard input an end of file instead of a wait.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }

    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int outFd = out[0], errFd = err[0];
    char chunk[65536];
    while (outFd >= 0 || errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        // poll ignores entries whose descriptor is negative, so streams already closed stay in the
        // array as -1.
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (::poll(fds, 3, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            Check(false, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? outFd : errFd;
            if (fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // A read of 0 bytes is end of file; it or an error closes that stream, and the loop
            // ends once both outputs are closed.
            if (got <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                (i == 0 ? run.out : run.err).append(chunk, static_cast<std::size_t>(got));
            }
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            ssize_t put = ::write(inFd, input.data() + inputSent, input.size() - inputSent);
            if (put > 0) inputSent += static_cast<std::size_t>(put);
            if (put < 0 && errno != EAGAIN && errno != EINTR) inputSent = input.size();  // the program closed it
            if (inputSent == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    for (int fd : {outFd, errFd, inFd})
        if (fd >= 0) ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed at the deadline did not exit, so its status is -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace hueloft::testing
