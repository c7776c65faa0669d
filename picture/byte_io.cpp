#include "byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "failure.h"

namespace hueloft {

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err) {
    throw Failure(path + ": " + what + (err ? std::string(" (") + std::strerror(err) + ")" : ""));
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows symbolic links at the target to the path they finally name, so
// that the file behind them is replaced and not the link. A path where nothing
// exists (also at the end of a dangling link) is returned as it stands; a
// chain of links that does not end (a loop) gives nothing.
std::optional<std::string> ResolveTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
        std::string next(link.data(), static_cast<std::size_t>(n));
        at = next[0] == '/' ? next : FolderOf(at) + "/" + next;
    }
    return std::nullopt;
}

// Kinds of file that are never read or replaced, by the words a message uses.
const char* SpecialKind(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

bool g_dashMeansStandardStreams = false;

}  // namespace

std::size_t MemorySource::read(std::uint64_t offset, void* dst, std::size_t n) {
    if (offset >= size_) return 0;
    std::size_t available = static_cast<std::size_t>(size_ - offset);
    if (n > available) n = available;
    std::memcpy(dst, data_ + offset, n);
    return n;
}

FileSource::FileSource(const std::string& path) : path_(path) {
    if (path.empty()) Fail("(no file name)", "cannot open a file without a name", 0);
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // it is refused below before anything is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) Fail(path, "cannot open the file", errno);
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        Fail(path, "cannot take the file's size", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        Fail(path, SpecialKind(st.st_mode), 0);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    while (done < n) {
        ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(path_, "cannot read the file", errno);
        }
        if (got == 0) break;  // end of file
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void MemorySink::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
    if (target.empty()) Fail("(no file name)", "cannot create a file without a name", 0);
    std::optional<std::string> resolved = ResolveTarget(target);
    if (!resolved) Fail(target, "is a symbolic link that cannot be resolved; it is left as it is", 0);
    finalPath_ = *resolved;
    // Only the target's kind is looked at, never its content: opening a FIFO
    // or a device could block, and renaming over one would destroy it.
    struct stat old;
    bool exists = ::stat(finalPath_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) Fail(target, SpecialKind(old.st_mode), 0);

    std::string base = finalPath_.substr(finalPath_.rfind('/') == std::string::npos ? 0 : finalPath_.rfind('/') + 1);
    std::string folder = FolderOf(finalPath_);
    // A file the user may not write stays as it is, as it would with a plain overwrite.
    if (exists && ::access(finalPath_.c_str(), W_OK) != 0) Fail(target, "cannot write the file", errno);

    std::random_device rd;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        tempPath_ = folder + "/." + base + "." + suffix + ".part";
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            int err = errno;
            tempPath_.clear();
            if (exists && (err == EACCES || err == EPERM || err == EROFS)) {
                // A writable file in a folder that takes no new files: the only
                // way left is to overwrite it where it stands.
                fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                if (fd_ < 0) Fail(target, "cannot write the file", errno);
                inPlace_ = true;
                break;
            }
            Fail(target, "cannot create the file", err);
        }
    }
    if (fd_ < 0) Fail(target, "cannot create the file", EEXIST);
    buffer_.reserve(kWriteBuffer);
    if (inPlace_) return;  // the user's file keeps its own mode and owner
    if (exists) {
        // Keep the old file's permission bits (and owner, where allowed).
        ::fchmod(fd_, old.st_mode & 07777);
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not owning the old file is no reason to refuse the save.
        }
    }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void ReplacementFile::writeAll(const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, data + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            discard();
            Fail(target_, "cannot write the file", err);
        }
        done += static_cast<std::size_t>(put);
    }
}

void ReplacementFile::flushBuffer() {
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ReplacementFile::write(const void* data, std::size_t n) {
    if (fd_ < 0 || finished_) Fail(target_, "the file is no longer open for writing", 0);
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n >= kWriteBuffer / 4) {
        // Large blocks go straight to the file instead of through the buffer.
        flushBuffer();
        writeAll(p, n);
        return;
    }
    while (n > 0) {
        std::size_t room = kWriteBuffer - buffer_.size();
        if (room == 0) {
            flushBuffer();
            continue;
        }
        std::size_t take = n < room ? n : room;
        buffer_.insert(buffer_.end(), p, p + take);
        p += take;
        n -= take;
    }
}

void ReplacementFile::writeBlocks(const ByteBlock* blocks, std::size_t count) {
    if (fd_ < 0 || finished_) Fail(target_, "the file is no longer open for writing", 0);
    flushBuffer();
    constexpr std::size_t kBatch = 512;
    iovec io[kBatch];
    while (count > 0) {
        std::size_t n = count < kBatch ? count : kBatch;
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            io[i].iov_base = const_cast<void*>(blocks[i].data);
            io[i].iov_len = blocks[i].size;
            total += blocks[i].size;
        }
        ssize_t put = ::writev(fd_, io, static_cast<int>(n));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            int err = errno;
            discard();
            Fail(target_, "cannot write the file", err);
        }
        if (static_cast<std::size_t>(put) != total) {
            // A short gathered write: finish these blocks one by one.
            std::size_t skip = static_cast<std::size_t>(put);
            for (std::size_t i = 0; i < n; ++i) {
                const auto* p = static_cast<const std::uint8_t*>(blocks[i].data);
                if (skip >= blocks[i].size) {
                    skip -= blocks[i].size;
                    continue;
                }
                writeAll(p + skip, blocks[i].size - skip);
                skip = 0;
            }
        }
        blocks += n;
        count -= n;
    }
}

void ReplacementFile::finish() {
    if (finished_) return;
    if (fd_ < 0) Fail(target_, "the file is no longer open for writing", 0);
    flushBuffer();
    if (::fsync(fd_) != 0) {
        int err = errno;
        discard();
        Fail(target_, "cannot write the file", err);
    }
    if (::close(fd_) != 0) {
        int err = errno;
        fd_ = -1;
        discard();
        Fail(target_, "cannot close the file", err);
    }
    fd_ = -1;
    finished_ = true;
}

void ReplacementFile::commit() {
    finish();
    if (inPlace_) return;
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        int err = errno;
        discard();
        Fail(target_, "cannot replace the file", err);
    }
    tempPath_.clear();
}

void SetDashMeansStandardStreams(bool on) { g_dashMeansStandardStreams = on; }
bool DashMeansStandardStreams() { return g_dashMeansStandardStreams; }
bool IsStandardStreamName(const std::string& path) { return g_dashMeansStandardStreams && path == "-"; }

std::string DisplayName(const std::string& path, bool forWriting) {
    if (IsStandardStreamName(path)) return forWriting ? "standard output" : "standard input";
    return path;
}

namespace {

// Standard input as one block of memory, read on first use and kept, so that
// every reader of "-" in a run sees the same bytes.
class StandardInputSource final : public ByteSource {
public:
    StandardInputSource() {
        static const std::vector<std::uint8_t> bytes = ReadAll();
        bytes_ = &bytes;
    }
    std::uint64_t size() const override { return bytes_->size(); }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        return MemorySource(bytes_->data(), bytes_->size()).read(offset, dst, n);
    }

private:
    static std::vector<std::uint8_t> ReadAll() {
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[1 << 16];
        for (;;) {
            ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail("standard input", "cannot read", errno);
            if (got == 0) return bytes;
            if (bytes.size() + static_cast<std::size_t>(got) > kMaxStandardInput)
                Fail("standard input", "holds more than the largest picture file accepted (1 GiB)", 0);
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }
    const std::vector<std::uint8_t>* bytes_;
};

// Standard output: written as it comes, since a stream cannot be replaced
// afterwards; a write that fails (a closed pipe) fails the command.
class StandardOutputFile final : public OutputFile {
public:
    void write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (n > 0) {
            ssize_t put = ::write(STDOUT_FILENO, p, n);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Fail("standard output", "cannot write", put < 0 ? errno : 0);
            p += put;
            n -= static_cast<std::size_t>(put);
        }
    }
    void finish() override {}
    void commit() override {}
};

}  // namespace

std::unique_ptr<ByteSource> OpenInput(const std::string& path) {
    if (IsStandardStreamName(path)) return std::make_unique<StandardInputSource>();
    return std::make_unique<FileSource>(path);
}

std::unique_ptr<OutputFile> CreateOutput(const std::string& path) {
    if (IsStandardStreamName(path)) return std::make_unique<StandardOutputFile>();
    return std::make_unique<ReplacementFile>(path);
}

}  // namespace hueloft
