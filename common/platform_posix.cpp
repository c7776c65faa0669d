/*
 * Implements OsFile and the free functions of platform.h with POSIX calls. An OsFile keeps a file
 * descriptor in its intptr_t handle, and every method passes it to the matching system call.
 * Reads, writes and the lock retry while interrupted. The standard streams are marked so that
 * close() leaves their descriptors open. Failures stay in errno for LastOsError.
 */
#include "platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace hueloft {

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

OsFile OsFile::OpenToRead(const std::string& path) {
    // O_NONBLOCK keeps a FIFO or device from holding up the open; it is
    // cleared again so that a regular file reads as usual.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // The failure stays in errno; the default OsFile reports valid() false.
    if (fd < 0) return {};
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return OsFile(fd);
}

OsFile OsFile::CreateNew(const std::string& path) {
    // O_EXCL makes the open fail when anything stands at the path, a link included; the process's
    // umask narrows 0666.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    return fd < 0 ? OsFile() : OsFile(fd);
}

OsFile OsFile::OpenToWrite(const std::string& path, bool create) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), 0666);
    return fd < 0 ? OsFile() : OsFile(fd);
}

OsFile OsFile::StandardInput() { return OsFile(STDIN_FILENO, true); }
OsFile OsFile::StandardOutput() { return OsFile(STDOUT_FILENO, true); }

OsFile::Kind OsFile::kind() const {
    struct stat st;
    if (::fstat(Fd(handle_), &st) != 0) return Kind::Other;
    if (S_ISREG(st.st_mode)) return Kind::Regular;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Kind::Device;
    if (S_ISFIFO(st.st_mode)) return Kind::Fifo;
    if (S_ISSOCK(st.st_mode)) return Kind::Socket;
    return Kind::Other;
}

std::optional<std::uint64_t> OsFile::size() const {
    struct stat st;
    if (::fstat(Fd(handle_), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool OsFile::sameFileAs(const OsFile& other) const {
    struct stat a, b;
    // Device and inode together name one file; an inode number alone can repeat across
    // filesystems.
    return ::fstat(Fd(handle_), &a) == 0 && ::fstat(Fd(other.handle_), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::int64_t OsFile::read(void* data, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(Fd(handle_), data, n);
        // Only EINTR is retried; any other failure returns -1 with errno set.
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::int64_t OsFile::readAt(std::uint64_t offset, void* data, std::size_t n) {
    for (;;) {
        ssize_t got = ::pread(Fd(handle_), data, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::int64_t OsFile::write(const void* data, std::size_t n) {
    for (;;) {
        ssize_t put = ::write(Fd(handle_), data, n);
        if (put < 0 && errno == EINTR) continue;
        return put;
    }
}

std::int64_t OsFile::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    for (;;) {
        ssize_t put = ::pwrite(Fd(handle_), data, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        return put;
    }
}

std::int64_t OsFile::writePieces(const Piece* pieces, std::size_t count) {
    constexpr std::size_t kMost = 512;  // well below IOV_MAX
    iovec io[kMost];
    // At most 512 pieces go into one call; any more are left unwritten and show as a count short
    // of the total. A count of 0 writes nothing.
    const std::size_t n = count < kMost ? count : kMost;
    for (std::size_t i = 0; i < n; ++i) io[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
    for (;;) {
        ssize_t put = ::writev(Fd(handle_), io, static_cast<int>(n));
        if (put < 0 && errno == EINTR) continue;
        return put;
    }
}

// Cuts the file to length 0; the write position is not moved.
bool OsFile::truncate() { return ::ftruncate(Fd(handle_), 0) == 0; }

bool OsFile::sync() { return ::fsync(Fd(handle_)) == 0; }

// flock, not fcntl: its lock belongs to this open of the file, so a second
// open in the same process conflicts, and closing another descriptor of the
// file does not drop it.
OsFile::Lock OsFile::tryLock() {
    for (;;) {
        if (::flock(Fd(handle_), LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
        if (errno == EINTR) continue;
        // EWOULDBLOCK means another open holds the lock; anything else is a failure left in errno.
        return errno == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
    }
}

void OsFile::unlock() { ::flock(Fd(handle_), LOCK_UN); }

void OsFile::copyPermissionsOf(const std::string& path) {
    struct stat old;
    if (::stat(path.c_str(), &old) != 0) return;
    ::fchmod(Fd(handle_), old.st_mode & 07777);
    if (::fchown(Fd(handle_), old.st_uid, old.st_gid) != 0) {
        // Not owning the old file is no reason to refuse the save.
    }
}

bool OsFile::close() {
    if (handle_ == kNone) return true;
    // Standard streams are never closed but count as closed; the handle is forgotten either way,
    // so a second close() returns true.
    const bool ok = standard_ || ::close(Fd(handle_)) == 0;
    handle_ = kNone;
    return ok;
}

int LastOsError() { return errno; }
std::string OsErrorText(int error) { return std::strerror(error); }
bool IsNoPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }
bool IsExistsError(int error) { return error == EEXIST; }

std::optional<OsFile::Kind> KindAt(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) return OsFile::Kind::Regular;
    if (S_ISDIR(st.st_mode)) return OsFile::Kind::Folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return OsFile::Kind::Device;
    if (S_ISFIFO(st.st_mode)) return OsFile::Kind::Fifo;
    if (S_ISSOCK(st.st_mode)) return OsFile::Kind::Socket;
    return OsFile::Kind::Other;
}

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }
bool MoveOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // '.' for a bare name, '/' for a file in the root: 'a/b.png' gives 'a', '/b.png' gives '/'.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::fsync(fd) == 0;
    ::close(fd);
    return done;
}

// Arguments arrive as the system's bytes and are passed on unchanged.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

// With SIGPIPE ignored, a write to a pipe with no reader returns -1 with EPIPE.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::optional<std::string> OwnProgramPath() {
    // Linux names it here; argv[0] would depend on how the program was typed.
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminating zero and does not report truncation, so a length that fills
    // the buffer is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// execv returns only when it fails, with errno set.
void RunInstead(const std::string& path, char** argv) { ::execv(path.c_str(), argv); }

// Empty here: a POSIX program keeps the streams it was started with.
void UseCallerConsole() {}
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void* AllocateLarge(std::size_t bytes, std::size_t alignment) {
    // aligned_alloc wants a size that is a multiple of the alignment, so bytes are rounded up:
    // 5000 with alignment 4096 becomes 8192.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, rounded);
    // Huge pages mean fewer page faults when a large picture is first written;
    // only a hint, fine if refused.
    if (memory) ::madvise(memory, rounded, MADV_HUGEPAGE);
    return memory;
}

void FreeLarge(void* memory) noexcept { std::free(memory); }

}  // namespace hueloft
