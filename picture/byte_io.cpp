#include "byte_io.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "failure.h"
#include "platform.h"

namespace hueloft {

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err) {
    throw Failure(path + ": " + what + (err ? " (" + OsErrorText(err) + ")" : ""));
}

namespace fs = std::filesystem;

// Paths are UTF-8 texts everywhere; the library's paths take them so.
fs::path PathOf(const std::string& text) { return fs::u8path(text); }

// Follows symbolic links at the target to the path they finally name, so
// that the file behind them is replaced and not the link. A path where nothing
// exists (also at the end of a dangling link) is returned as it stands; a
// chain of links that does not end (a loop) gives nothing.
std::optional<std::string> ResolveTarget(const std::string& path) {
    fs::path at = PathOf(path);
    for (int hops = 0; hops <= 40; ++hops) {
        std::error_code error;
        if (fs::symlink_status(at, error).type() != fs::file_type::symlink) return at.u8string();
        const fs::path next = fs::read_symlink(at, error);
        if (error) return std::nullopt;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return std::nullopt;
}

// Kinds of file that are never read or replaced, by the words a message uses.
const char* SpecialKind(OsFile::Kind kind) {
    switch (kind) {
        case OsFile::Kind::Folder: return "is a folder";
        case OsFile::Kind::Device: return "is a device, not a regular file";
        case OsFile::Kind::Fifo: return "is a FIFO, not a regular file";
        case OsFile::Kind::Socket: return "is a socket, not a regular file";
        case OsFile::Kind::Regular:
        case OsFile::Kind::Other: break;
    }
    return "is not a regular file";
}

bool g_dashMeansStandardStreams = false;

}  // namespace

std::size_t MemorySource::read(std::uint64_t offset, void* dst, std::size_t n) {
    if (offset >= size_) return 0;
    std::size_t available = static_cast<std::size_t>(size_ - offset);
    if (n > available) n = available;
    // An empty block's words may have no storage at all: copy nothing then.
    if (n > 0) std::memcpy(dst, data_ + offset, n);
    return n;
}

FileSource::FileSource(const std::string& path) : path_(path) {
    if (path.empty()) Fail("(no file name)", "cannot open a file without a name", 0);
    // The open never waits; anything but a regular file is refused before a
    // byte is read.
    OsFile file = OsFile::OpenToRead(path);
    if (!file.valid()) Fail(path, "cannot open the file", LastOsError());
    const OsFile::Kind kind = file.kind();
    if (kind != OsFile::Kind::Regular) Fail(path, SpecialKind(kind), 0);
    const std::optional<std::uint64_t> size = file.size();
    if (!size) Fail(path, "cannot take the file's size", LastOsError());
    size_ = *size;
    file_ = std::move(file);
}

FileSource::~FileSource() = default;

std::size_t FileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    while (done < n) {
        const std::int64_t got = file_.readAt(offset + done, out + done, n - done);
        if (got < 0) Fail(path_, "cannot read the file", LastOsError());
        if (got == 0) break;  // end of file
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void ByteSink::rewrite(std::uint64_t, const void*, std::size_t) {
    throw Failure("the output cannot be written over once written (a stream)");
}

void MemorySink::rewrite(std::uint64_t offset, const void* data, std::size_t n) {
    if (offset > bytes_.size() || n > bytes_.size() - offset) throw Failure("rewriting bytes that were never written");
    std::memcpy(bytes_.data() + offset, data, n);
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
    const std::optional<OsFile::Kind> kind = KindAt(finalPath_);
    const bool exists = kind.has_value();
    if (exists && *kind != OsFile::Kind::Regular) Fail(target, SpecialKind(*kind), 0);
    // A file the user may not write stays as it is, as it would with a plain overwrite.
    if (exists && !MayWrite(finalPath_)) Fail(target, "cannot write the file", LastOsError());

    const fs::path final = PathOf(finalPath_);
    const std::string base = final.filename().u8string();
    const std::string folder = final.has_parent_path() ? final.parent_path().u8string() : std::string(".");
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        tempPath_ = (PathOf(folder) / PathOf("." + base + "." + suffix + ".part")).u8string();
        file_ = OsFile::CreateNew(tempPath_);
        if (file_.valid()) break;
        const int err = LastOsError();
        if (IsExistsError(err)) continue;
        tempPath_.clear();
        if (exists && IsNoPermissionError(err)) {
            // A writable file in a folder that takes no new files: the only
            // way left is to overwrite it where it stands.
            file_ = OsFile::OpenToWrite(finalPath_, false);
            if (!file_.valid() || !file_.truncate()) Fail(target, "cannot write the file", LastOsError());
            inPlace_ = true;
            break;
        }
        Fail(target, "cannot create the file", err);
    }
    if (!file_.valid()) Fail(target, "cannot create the file", 0);
    buffer_.reserve(kWriteBuffer);
    if (inPlace_) return;  // the user's file keeps its own mode and owner
    if (exists) file_.copyPermissionsOf(finalPath_);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    file_.close();
    if (!tempPath_.empty()) {
        RemoveFile(tempPath_);
        tempPath_.clear();
    }
}

void ReplacementFile::writeAll(const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t put = file_.write(data + done, n - done);
        // A short write goes on with the rest; none at all is a failure.
        if (put <= 0) {
            const int err = put < 0 ? LastOsError() : 0;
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
    if (!file_.valid() || finished_) Fail(target_, "the file is no longer open for writing", 0);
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
    if (!file_.valid() || finished_) Fail(target_, "the file is no longer open for writing", 0);
    flushBuffer();
    constexpr std::size_t kBatch = 512;
    OsFile::Piece pieces[kBatch];
    while (count > 0) {
        const std::size_t n = count < kBatch ? count : kBatch;
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            pieces[i] = {blocks[i].data, blocks[i].size};
            total += blocks[i].size;
        }
        const std::int64_t put = file_.writePieces(pieces, n);
        if (put < 0) {
            const int err = LastOsError();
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

void ReplacementFile::rewrite(std::uint64_t offset, const void* data, std::size_t n) {
    if (!file_.valid() || finished_) Fail(target_, "the file is no longer open for writing", 0);
    flushBuffer();  // what lies at `offset` is on the file first
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < n;) {
        const std::int64_t put = file_.writeAt(offset + done, p + done, n - done);
        if (put <= 0) {
            const int err = put < 0 ? LastOsError() : 0;
            discard();
            Fail(target_, "cannot write the file", err);
        }
        done += static_cast<std::size_t>(put);
    }
}

void ReplacementFile::finish() {
    if (finished_) return;
    if (!file_.valid()) Fail(target_, "the file is no longer open for writing", 0);
    flushBuffer();
    if (!file_.sync()) {
        const int err = LastOsError();
        discard();
        Fail(target_, "cannot write the file", err);
    }
    if (!file_.close()) {
        const int err = LastOsError();
        discard();
        Fail(target_, "cannot close the file", err);
    }
    finished_ = true;
}

void ReplacementFile::commit() {
    finish();
    if (inPlace_) return;
    if (!MoveOver(tempPath_, finalPath_)) {
        const int err = LastOsError();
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
        OsFile in = OsFile::StandardInput();
        for (;;) {
            const std::int64_t got = in.read(chunk, sizeof chunk);
            if (got < 0) Fail("standard input", "cannot read", LastOsError());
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
            const std::int64_t put = out_.write(p, n);
            if (put <= 0) Fail("standard output", "cannot write", put < 0 ? LastOsError() : 0);
            p += put;
            n -= static_cast<std::size_t>(put);
        }
    }
    void finish() override {}
    void commit() override {}

private:
    OsFile out_ = OsFile::StandardOutput();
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
