#pragma once

// The few calls that differ between systems: files and standard streams
// behind one small class, the command line, and memory for large pictures.
// Everything above it (the picture files, the console programs, the batch
// mode) is the same code on Linux and Windows. Paths are UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hueloft {

class OsFile {
public:
    enum class Kind { Regular, Folder, Device, Fifo, Socket, Other };

    OsFile() = default;
    ~OsFile() { close(); }
    OsFile(OsFile&& other) noexcept : handle_(other.handle_), standard_(other.standard_) { other.handle_ = kNone; }
    OsFile& operator=(OsFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            standard_ = other.standard_;
            other.handle_ = kNone;
        }
        return *this;
    }
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // An existing file opened to read. The open itself never waits (a FIFO
    // without a writer, a device): what it is can then be asked with kind().
    static OsFile OpenToRead(const std::string& path);
    // A file made anew; fails when anything stands at the path.
    static OsFile CreateNew(const std::string& path);
    // An existing file, or a new one, opened to write; never emptied here.
    static OsFile OpenToWrite(const std::string& path, bool create);
    // The process's standard input and output, in binary mode; never closed.
    static OsFile StandardInput();
    static OsFile StandardOutput();

    bool valid() const { return handle_ != kNone; }
    Kind kind() const;
    // Size in bytes, or nothing when it cannot be taken.
    std::optional<std::uint64_t> size() const;
    // Both name the same file on disk (a link or another path to it).
    bool sameFileAs(const OsFile& other) const;

    // Bytes read (0 at the end), or -1 on a failure. Interrupted calls are retried.
    std::int64_t read(void* data, std::size_t n);
    std::int64_t readAt(std::uint64_t offset, void* data, std::size_t n);
    // Bytes written (perhaps fewer than n), or -1 on a failure.
    std::int64_t write(const void* data, std::size_t n);
    // The same at `offset`, over what is there; the position write() goes on
    // from stays where it was.
    std::int64_t writeAt(std::uint64_t offset, const void* data, std::size_t n);
    // Several pieces in order, in as few calls as the system allows; bytes
    // written (perhaps fewer than all), or -1 on a failure.
    struct Piece {
        const void* data;
        std::size_t size;
    };
    std::int64_t writePieces(const Piece* pieces, std::size_t count);
    bool truncate();
    // Waits until the file's bytes are on the disk.
    bool sync();
    // An advisory lock on the file, exclusive, held by this open of it alone
    // (another open conflicts, in this process too) until unlock() or the
    // process ends. Taken at once or not at all: Busy when another open
    // holds it, Failed (LastOsError says why) when it cannot be asked.
    // Reading and writing the file are never hindered by it.
    enum class Lock { Taken, Busy, Failed };
    Lock tryLock();
    void unlock();
    // Takes over the permission bits of the file at `path` where the system
    // has them (and its owner where allowed); a failure changes nothing.
    void copyPermissionsOf(const std::string& path);
    bool close();

private:
    static constexpr std::intptr_t kNone = -1;
    explicit OsFile(std::intptr_t handle, bool standard = false) : handle_(handle), standard_(standard) {}
    std::intptr_t handle_ = kNone;
    bool standard_ = false;
};

// The last failure of a call above, and its text for a message.
int LastOsError();
std::string OsErrorText(int error);
// Error codes that say "no room or no right to make a file here".
bool IsNoPermissionError(int error);
bool IsExistsError(int error);

// What stands at a path, following links; nothing when nothing does (or when
// it cannot be asked). Never opens it.
std::optional<OsFile::Kind> KindAt(const std::string& path);
// Whether a file that exists may be written by this process.
bool MayWrite(const std::string& path);
// Moves `from` over `to`, replacing it in one step where the system allows.
bool MoveOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Waits until the folder holding `path` has its entries (a file made or
// removed there) on the disk; true where the system keeps them anyway.
bool SyncFolderOf(const std::string& path);

// The command line as UTF-8 texts (on Windows from the system's own wide
// command line, so that any file name arrives whole).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Those texts as the argc/argv pair that main() passes on; lives as long as it.
class Utf8Argv {
public:
    Utf8Argv(int argc, char** argv) : texts_(Utf8Arguments(argc, argv)) {
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};
// A reader of standard output that goes away shows as a failed write instead
// of ending the program.
void IgnoreBrokenPipes();
// A program without a console of its own (Windows' windowed hueloft.exe) that
// was started from one writes there: the standard streams it was given no
// handle for go to the console of the program that started it. Elsewhere, and
// with a console or handles given, nothing changes.
void UseCallerConsole();
// Whether standard error goes to a terminal (where progress lines belong).
bool StandardErrorIsTerminal();

// The path of the running program's own file; nothing where it cannot be
// told.
std::optional<std::string> OwnProgramPath();
// Runs the program at `path` in place of this one with the arguments `argv`
// (argv[0] first, as the caller was given it): standard streams and exit
// status are then that program's. On Linux it takes over the process; Windows
// has no such call, so there it starts the program with this one's command
// line and handles, waits for it and ends with its status. Returns only when
// it could not be started (LastOsError() says why).
void RunInstead(const std::string& path, char** argv);

#ifdef _WIN32
// A UTF-8 text as the UTF-16 that Windows calls take.
std::wstring Utf16(const std::string& utf8);
#endif

// Memory for the pixels of large pictures, aligned for huge pages where the
// system has them; nullptr when there is none. Freed by FreeLarge only.
void* AllocateLarge(std::size_t bytes, std::size_t alignment);
void FreeLarge(void* memory) noexcept;

}  // namespace hueloft
