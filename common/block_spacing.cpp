#include "block_spacing.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "int_syntax.h"
#include "platform.h"
#include "version.h"

namespace hueloft {

namespace {

// Large enough that the system calls cost little next to the copying, small
// enough that memory stays a few MiB whatever the file size or block size.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Static rather than allocated: nothing can fail for want of memory, and the
// pages are only touched as far as a run uses them.
char g_source_buffer[kBufferSize];
char g_target_buffer[kBufferSize];

// A short write is resumed with the rest; only a write that fails or makes no
// progress counts as a failure, so the target holds every byte that could go out.
bool WriteAll(OsFile& file, const char* data, std::size_t length) {
    while (length > 0) {
        const std::int64_t written = file.write(data, length);
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The platform's line end.
#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// One write per line, so each line is out before the program goes on.
bool PutLine(const char* text) {
    const std::string line = std::string(text) + kLineEnd;
    OsFile out = OsFile::StandardOutput();
    return WriteAll(out, line.data(), line.size());
}

// Reads up to and including the next line end; end of input, a closed or
// failing standard input end the wait too.
void AwaitInputLine() {
    OsFile in = OsFile::StandardInput();
    char c;
    for (;;) {
        if (in.read(&c, 1) <= 0 || c == '\n') return;
    }
}

enum class Outcome { kComplete, kOpenError, kReadWriteError };

Outcome Convert(const SpacingProgram& program, const char* source_path, const char* target_path,
                std::int64_t space) {
    // Read-only: the source is never written, so a read-only file converts.
    // The open never waits on a FIFO or device, and only a regular file has a
    // size to count to: anything else counts as a source that cannot be
    // opened, before the target is touched.
    OsFile source = OsFile::OpenToRead(source_path);
    if (!source.valid() || source.kind() != OsFile::Kind::Regular) return Outcome::kOpenError;

    // Opened without emptying it, so that a target that turns out to be the
    // source itself (same path, link or hard link) is left as it was.
    // Write-only: the target is never read. New files get the usual mode.
    OsFile target = OsFile::OpenToWrite(target_path, true);
    if (!target.valid() || target.sameFileAs(source)) return Outcome::kOpenError;
    // Devices such as /dev/full cannot be emptied and need not be.
    if (target.kind() == OsFile::Kind::Regular && !target.truncate()) return Outcome::kOpenError;
    // The size is taken once both files are open, as late as possible.
    const std::optional<std::uint64_t> size = source.size();
    if (!size) return Outcome::kOpenError;

    SpacingSource in(source, static_cast<std::int64_t>(*size), g_source_buffer, kBufferSize);
    SpacingTarget out(target, g_target_buffer, kBufferSize);
    bool complete = program.pass(in, out, space);
    // Flushed whatever the pass ended with: the target keeps every byte produced.
    bool flushed = out.Flush();
    bool source_closed = source.close();
    bool target_closed = target.close();
    return complete && flushed && source_closed && target_closed ? Outcome::kComplete
                                                                 : Outcome::kReadWriteError;
}

}  // namespace

SpacingSource::SpacingSource(OsFile& file, std::int64_t size, char* buffer, std::size_t capacity)
    : file_(file),
      // A negative size cannot come from fstat; like 0 it sets no stop.
      limit_(size > 0 ? size : INT64_MAX),
      buffer_(buffer),
      capacity_(capacity) {}

bool SpacingSource::Next(std::int64_t max, const char** data, std::size_t* length) {
    if (max < 1 || count_ == limit_) return false;
    if (begin_ == end_) {
        // Never asks for bytes beyond the size: a file that grows meanwhile
        // still ends where its size said.
        std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(capacity_),
                                                            limit_ - count_));
        const std::int64_t got = file_.read(buffer_, wanted);
        // 0 before the size is met: the source shrank, or was empty.
        if (got <= 0) return false;
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    std::size_t taken = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(end_ - begin_), max));
    *data = buffer_ + begin_;
    *length = taken;
    begin_ += taken;
    count_ += static_cast<std::int64_t>(taken);
    return true;
}

SpacingTarget::SpacingTarget(OsFile& file, char* buffer, std::size_t capacity)
    : file_(file), buffer_(buffer), capacity_(capacity) {}

bool SpacingTarget::WriteOut(const char* data, std::size_t length) {
    return WriteAll(file_, data, length);
}

bool SpacingTarget::Write(const char* data, std::size_t length) {
    // A chunk at least as large as the buffer goes straight out when nothing
    // is held, saving the copy.
    if (used_ == 0 && length >= capacity_) return WriteOut(data, length);
    while (length > 0) {
        std::size_t part = std::min(length, capacity_ - used_);
        std::memcpy(buffer_ + used_, data, part);
        used_ += part;
        data += part;
        length -= part;
        if (used_ == capacity_ && !Flush()) return false;
    }
    return true;
}

bool SpacingTarget::WriteZeros(std::int64_t count) {
    // Filled into the same small buffer piece by piece: no allocation grows with S.
    while (count > 0) {
        std::size_t part = static_cast<std::size_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(capacity_ - used_)));
        std::memset(buffer_ + used_, 0, part);
        used_ += part;
        count -= static_cast<std::int64_t>(part);
        if (used_ == capacity_ && !Flush()) return false;
    }
    return true;
}

bool SpacingTarget::Flush() {
    std::size_t held = used_;
    used_ = 0;
    return WriteOut(buffer_, held);
}

int RunSpacingProgram(const SpacingProgram& program, int argc, const char* const* argv) {
    // A closed standard output or target pipe then shows as a failed write
    // instead of killing the program with a nonzero status.
    IgnoreBrokenPipes();

    // Every failure of standard output ends the run quietly with status 0;
    // the conversion is not started when its start lines cannot be shown.
    // `--version` alone is the one form added to the command line; with more
    // arguments it is a source name as before.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        PutLine((std::string(program.name) + " " + HUELOFT_VERSION).c_str());
        return 0;
    }
    if (argc < 2) {
        for (const char* line : program.usage) {
            if (!PutLine(line)) return 0;
        }
        AwaitInputLine();
        return 0;
    }
    if (!PutLine("") || !PutLine(program.banner) || !PutLine("")) return 0;

    const char* source = argv[1];
    std::string desten = argc >= 3 ? std::string(argv[2]) : std::string(source) + program.default_suffix;
    const char* space_text = argc >= 4 ? argv[3] : "1024";

    // Both checks come before any file is opened. "<Space>" is part of the
    // texts as written, not replaced by the argument.
    std::optional<std::int32_t> space = ParseInteger(space_text);
    if (!space) {
        PutLine("<Space> is not an integer!");
        return 0;
    }
    if (*space < 1) {
        PutLine("<Space> is smaller then 1");
        return 0;
    }

    switch (Convert(program, source, desten.c_str(), *space)) {
        case Outcome::kComplete:
            PutLine("Complete!");
            break;
        case Outcome::kOpenError:
            PutLine("File open error!");
            break;
        case Outcome::kReadWriteError:
            PutLine("Reading or writing error!");
            break;
    }
    return 0;
}

}  // namespace hueloft
