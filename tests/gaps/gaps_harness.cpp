#include "gaps_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gaps_test {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads both pipes to their end together, so that neither can fill up and stall the child.
void Drain(int out_fd, int err_fd, std::string* out, std::string* err) {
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
    Check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    Check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    if (options.output == Output::kBrokenPipe) {
        ::close(out_pipe[0]);  // nobody reads: every write gets EPIPE
        out_pipe[0] = -1;
    }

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
                if (::dup2(options.input_fd, 0) < 0) ::_exit(126);
                break;
        }
        if (options.output == Output::kFullDevice) {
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
    RunResult result;
    Drain(out_pipe[0], err_pipe[0], &result.out, &result.err);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) Check(errno == EINTR, "waitpid");
    result.exited = WIFEXITED(wstatus);
    result.status = result.exited ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gaps_test.XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string PseudoRandomBytes(std::size_t count, std::uint32_t key) {
    std::uint32_t state = key * 2654435761u + 1;  // never 0, which xorshift cannot leave
    if (state == 0) state = 1;
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

ModelResult SewModel(const std::string& source, std::int64_t space, std::int64_t size) {
    ModelResult r;
    std::size_t next = 0;
    std::int64_t count = 0;
    for (;;) {
        r.target.append(static_cast<std::size_t>(space), '\0');
        for (std::int64_t i = 0; i < space; ++i) {
            if (next == source.size()) return r;
            r.target += source[next++];
            if (++count == size) {
                r.complete = true;
                return r;
            }
        }
    }
}

ModelResult SnipModel(const std::string& source, std::int64_t space, std::int64_t size) {
    ModelResult r;
    std::size_t next = 0;
    std::int64_t count = 0;
    for (;;) {
        for (int phase = 0; phase < 2; ++phase) {
            for (std::int64_t i = 0; i < space; ++i) {
                if (next == source.size()) return r;
                char byte = source[next++];
                if (phase == 1) r.target += byte;
                if (++count == size) {
                    r.complete = true;
                    return r;
                }
            }
        }
    }
}

std::string StartAndResult(const std::string& banner, const std::string& result) {
    return "\n" + banner + "\n\n" + result + "\n";
}

}  // namespace gaps_test
