/*
 * Implements OsFile and the free functions of platform.h with Win32 calls. An OsFile keeps a
 * HANDLE in its intptr_t handle. Paths arrive as UTF-8 and reach the wide calls through Utf16;
 * system texts come back through Utf8. The read and write opens refuse device names before
 * touching the system. Reads and writes take at most 1 GiB a call, and failures are left for
 * GetLastError, which LastOsError reports.
 */
#include "platform.h"

#include <windows.h>

#include <shellapi.h>

#include <io.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace hueloft {

namespace {

HANDLE H(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A first call with no buffer asks for the size. With length -1 the wide text ends at its zero and
// the count includes that zero, which is then removed.
std::string Utf8(const wchar_t* wide, int length = -1) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
    return out;
}

// CON, NUL, COM1 and their kin name devices in every folder, with any extension.
bool IsDeviceName(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    const std::size_t slash = path.find_last_of("/\\:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Only the name before the first dot counts, without trailing blanks: 'c:\x\nul .txt' yields
    // NUL.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
        return true;
    // COM1 to COM9 and LPT1 to LPT9; COM0 or COM10 pass as ordinary names.
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

}  // namespace

OsFile OsFile::OpenToRead(const std::string& path) {
    if (IsDeviceName(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    // Others may read, write, rename or delete the file meanwhile, as on
    // Linux; backup semantics let a folder open, to be told apart.
    HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return h == INVALID_HANDLE_VALUE ? OsFile() : OsFile(Of(h));
}

OsFile OsFile::CreateNew(const std::string& path) {
    // CREATE_NEW fails when the path exists; others may read or delete the file meanwhile, but not
    // write it.
    HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? OsFile() : OsFile(Of(h));
}

OsFile OsFile::OpenToWrite(const std::string& path, bool create) {
    if (IsDeviceName(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    // OPEN_ALWAYS creates a missing file but, unlike CREATE_ALWAYS, never empties an existing one.
    HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? OsFile() : OsFile(Of(h));
}

// Marked standard so that close() leaves the process's handle open.
OsFile OsFile::StandardInput() { return OsFile(Of(::GetStdHandle(STD_INPUT_HANDLE)), true); }
OsFile OsFile::StandardOutput() { return OsFile(Of(::GetStdHandle(STD_OUTPUT_HANDLE)), true); }

OsFile::Kind OsFile::kind() const {
    switch (::GetFileType(H(handle_))) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info;
            if (!::GetFileInformationByHandle(H(handle_), &info)) return Kind::Other;
            // Ordinary files and folders both report FILE_TYPE_DISK; the attributes tell them
            // apart.
            return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Regular;
        }
        case FILE_TYPE_CHAR: return Kind::Device;
        case FILE_TYPE_PIPE: return Kind::Fifo;
        default: return Kind::Other;
    }
}

std::optional<std::uint64_t> OsFile::size() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(H(handle_), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool OsFile::sameFileAs(const OsFile& other) const {
    BY_HANDLE_FILE_INFORMATION a, b;
    // The volume serial number with the 64-bit file index, in its two halves, names one file.
    return ::GetFileInformationByHandle(H(handle_), &a) && ::GetFileInformationByHandle(H(other.handle_), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

std::int64_t OsFile::read(void* data, std::size_t n) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count; capping at 1 GiB keeps the cast exact, and a larger n gets a
    // short count back.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::ReadFile(H(handle_), data, want, &got, nullptr)) {
        // A pipe whose writer has gone is at its end.
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return got;
}

std::int64_t OsFile::readAt(std::uint64_t offset, void* data, std::size_t n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    // A positioned read at or past the end fails with ERROR_HANDLE_EOF, which is reported as end
    // of file, 0.
    if (!::ReadFile(H(handle_), data, want, &got, &at)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

std::int64_t OsFile::write(const void* data, std::size_t n) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::WriteFile(H(handle_), data, want, &put, nullptr)) return -1;
    return put;
}

std::int64_t OsFile::writeAt(std::uint64_t offset, const void* data, std::size_t n) {
    // A write at an offset moves the file's position there: it is put back.
    LARGE_INTEGER none{}, position{};
    // The current position, read by a zero move, is put back after the write whether or not the
    // write succeeded.
    if (!::SetFilePointerEx(H(handle_), none, &position, FILE_CURRENT)) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    const bool written = ::WriteFile(H(handle_), data, want, &put, &at);
    if (!::SetFilePointerEx(H(handle_), position, nullptr, FILE_BEGIN) || !written) return -1;
    return put;
}

std::int64_t OsFile::writePieces(const Piece* pieces, std::size_t count) {
    // No gathering write for ordinary files: one piece after the other.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t put = write(pieces[i].data, pieces[i].size);
        // A failure after some bytes went out reports those bytes; -1 only when nothing was
        // written.
        if (put < 0) return total > 0 ? total : -1;
        total += put;
        // A short write ends the batch, so no later piece lands after a gap.
        if (static_cast<std::size_t>(put) != pieces[i].size) break;
    }
    return total;
}

bool OsFile::truncate() {
    LARGE_INTEGER zero{};
    // Moves the position to 0 and cuts the file there, so later writes start at the beginning.
    return ::SetFilePointerEx(H(handle_), zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(H(handle_));
}

bool OsFile::sync() { return ::FlushFileBuffers(H(handle_)) != 0; }

namespace {

// Windows' locks keep other handles from reading or writing the bytes they
// cover: one byte far past any image's end is locked instead, so only those
// who ask for the lock meet it.
constexpr std::uint64_t kLockByte = std::uint64_t{1} << 62;

OVERLAPPED LockPlace() {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockByte);
    at.OffsetHigh = static_cast<DWORD>(kLockByte >> 32);
    return at;
}

}  // namespace

OsFile::Lock OsFile::tryLock() {
    OVERLAPPED at = LockPlace();
    // One byte at kLockByte, exclusive, failing at once instead of waiting; 2^62 splits into
    // Offset 0 and OffsetHigh 0x40000000.
    if (::LockFileEx(H(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return Lock::Taken;
    const DWORD error = ::GetLastError();
    // Both codes mean another handle already holds that byte.
    return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ? Lock::Busy : Lock::Failed;
}

void OsFile::unlock() {
    OVERLAPPED at = LockPlace();
    ::UnlockFileEx(H(handle_), 0, 1, 0, &at);
}

// A new file takes its folder's permissions; the read-only attribute, the one
// that matters here, refuses the save before this is reached.
void OsFile::copyPermissionsOf(const std::string&) {}

bool OsFile::close() {
    if (handle_ == kNone) return true;
    // Standard handles are left open but count as closed; a second close() returns true.
    const bool ok = standard_ || ::CloseHandle(H(handle_)) != 0;
    handle_ = kNone;
    return ok;
}

int LastOsError() { return static_cast<int>(::GetLastError()); }

std::string OsErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The system allocates the text, freed with LocalFree; n counts wide characters without a
    // zero. An unknown code reads as 'error' and its number.
    std::string out = n ? Utf8(text, static_cast<int>(n)) : "error " + std::to_string(error);
    if (text) ::LocalFree(text);
    // 'Access is denied.\r\n' becomes 'Access is denied'.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool IsNoPermissionError(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }
bool IsExistsError(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

std::optional<OsFile::Kind> KindAt(const std::string& path) {
    // Device names never reach the attribute query and always read as Device.
    if (IsDeviceName(path)) return OsFile::Kind::Device;
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? OsFile::Kind::Folder : OsFile::Kind::Regular;
}

bool MayWrite(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    // Only the read-only attribute decides; a missing file gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool MoveOver(const std::string& from, const std::string& to) {
    // Unlike rename() on Windows this replaces a file that exists.
    return ::MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(Utf16(path).c_str()) != 0; }
// NTFS journals its folder entries itself.
bool SyncFolderOf(const std::string&) { return true; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // When the wide parse counts differently from argc, the narrow argv is kept as given.
    if (!wide || count != argc) {
        if (wide) ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

void IgnoreBrokenPipes() {}

std::optional<std::string> OwnProgramPath() {
    // 32768 wide characters hold the longest extended path; a length that fills the buffer means
    // truncation and is refused.
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return std::nullopt;
    return Utf8(path.c_str(), static_cast<int>(length));
}

void RunInstead(const std::string& path, char**) {
    // The command line as this program got it, unparsed, so the other one
    // parses exactly the same arguments; its standard handles are ours.
    std::wstring commandLine = ::GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // TRUE passes the inheritable handles on, standard handles included; on failure GetLastError
    // says why.
    if (!::CreateProcessW(Utf16(path).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process))
        return;
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    // Buffered output of this process is written out before it ends with the child's status.
    std::fflush(stdout);
    std::fflush(stderr);
    ::ExitProcess(status);
}

void UseCallerConsole() {
    // Output only: the console's input belongs to the shell, which does not
    // wait for a windowed program.
    const std::pair<DWORD, FILE*> streams[] = {{STD_OUTPUT_HANDLE, stdout}, {STD_ERROR_HANDLE, stderr}};
    // A windowed program gets no handles unless its starter gave some (a
    // redirection, a pipe): those are kept.
    auto missing = [](DWORD which) {
        HANDLE h = ::GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE || ::GetFileType(h) == FILE_TYPE_UNKNOWN;
    };
    // Nothing to do when both output handles exist.
    if (!missing(STD_OUTPUT_HANDLE) && !missing(STD_ERROR_HANDLE)) return;
    // A program with its own console keeps it; AttachConsole fails when the parent has none.
    if (::GetConsoleWindow() != nullptr || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    for (const auto& [which, file] : streams) {
        // Streams that have a handle are kept. Each missing one is reopened on the attached
        // console and also made the process's standard handle, which GetStdHandle then returns.
        if (!missing(which) || !std::freopen("CONOUT$", "w", file)) continue;
        ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
    }
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console handle, so a redirection or a pipe reads false.
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::wstring Utf16(const std::string& utf8) {
    // MultiByteToWideChar fails on a zero length, so the empty text is returned directly.
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// _aligned_malloc takes any size, so no rounding is needed; no huge-page hint is given.
void* AllocateLarge(std::size_t bytes, std::size_t alignment) { return ::_aligned_malloc(bytes, alignment); }

void FreeLarge(void* memory) noexcept { ::_aligned_free(memory); }

}  // namespace hueloft
