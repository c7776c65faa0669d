#include "byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Follows symbolic links at the target so that the file they name is replaced,
// not the link. A target that does not exist yet is used as it stands.
std::string ResolveTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return path;
}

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
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
        Fail(path, "is not a regular file", 0);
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
    finalPath_ = ResolveTarget(target);
    struct stat old;
    bool exists = ::stat(finalPath_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) Fail(target, "is a folder", 0);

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

}  // namespace hueloft
