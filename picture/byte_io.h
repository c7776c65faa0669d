#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace hueloft {

// Random-access input of known size. read() copies what lies in
// [offset, offset + n) and returns how many bytes that was (less at the end);
// several threads may read at once (the frame buffer reader does).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual std::size_t read(std::uint64_t offset, void* dst, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// An open file, read only; closed by the destructor. Throws Failure (naming
// the path) when it cannot be opened, is no regular file, or a read fails.
// Anything but a regular file (after following symbolic links) is refused
// before a byte is read, and the open itself never waits (a FIFO with no
// writer, a device).
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    std::string path_;
    OsFile file_;
    std::uint64_t size_ = 0;
};

struct ByteBlock {
    const void* data;
    std::size_t size;
};

// Sequential output.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t n) = 0;
    // Several blocks in order, as if written one by one.
    virtual void writeBlocks(const ByteBlock* blocks, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) write(blocks[i].data, blocks[i].size);
    }
    // Writes over n bytes already written at `offset` (a header whose fields
    // are known only at the end). Outputs that cannot go back (a stream)
    // throw Failure.
    virtual void rewrite(std::uint64_t offset, const void* data, std::size_t n);
};

class MemorySink final : public ByteSink {
public:
    void write(const void* data, std::size_t n) override;
    void rewrite(std::uint64_t offset, const void* data, std::size_t n) override;
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A file being written. Nothing is final until commit(); an output dropped
// before that leaves the target as it was wherever the medium allows.
class OutputFile : public ByteSink {
public:
    // Everything written is out and flushed; after this only commit() remains.
    virtual void finish() = 0;
    virtual void commit() = 0;
};

// Writes a file by replacing it: the bytes go to a new file in the target's
// folder, which commit() flushes and renames over the target (keeping the old
// file's permission bits). Until then, and whenever a step fails, the old file
// stays as it was; a replacement never committed is removed. Symbolic links at
// the target are followed, so the file they name is the one replaced. Only a
// regular file, or a path where nothing exists yet, is ever replaced: a
// folder, device, FIFO, socket or a link that leads nowhere resolvable is
// refused untouched and unopened. A file that may not be written is refused;
// a writable file in a folder where no new file can be made is overwritten in
// place, without that guarantee.
class ReplacementFile final : public OutputFile {
public:
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile() override;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(const void* data, std::size_t n) override;
    // Gathers the blocks into as few system calls as it can.
    void writeBlocks(const ByteBlock* blocks, std::size_t count) override;
    // Before finish() only.
    void rewrite(std::uint64_t offset, const void* data, std::size_t n) override;
    void finish() override;
    void commit() override;
    const std::string& target() const { return target_; }

private:
    void flushBuffer();
    void writeAll(const std::uint8_t* data, std::size_t n);
    void discard();

    std::string target_;     // the path the caller named
    std::string finalPath_;  // the file that gets replaced (symlinks followed)
    std::string tempPath_;
    OsFile file_;
    bool finished_ = false;
    bool inPlace_ = false;  // writing the target itself (its folder takes no new files)
    std::vector<std::uint8_t> buffer_;
};

// Standard input and output for scripts. Off by default: only the batch mode
// lets the name "-" stand for them, so a window path "-" stays a file name.
void SetDashMeansStandardStreams(bool on);
bool DashMeansStandardStreams();
bool IsStandardStreamName(const std::string& path);

// Most that standard input may hold: the largest picture file we accept.
inline constexpr std::uint64_t kMaxStandardInput = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// Opens a file to read whole: a FileSource, or standard input read fully into
// memory (once; later opens give the same bytes) when "-" stands for it.
std::unique_ptr<ByteSource> OpenInput(const std::string& path);
// Creates the output for a path: a ReplacementFile, or standard output.
std::unique_ptr<OutputFile> CreateOutput(const std::string& path);
// How a path reads in a message: "standard input/output" for "-".
std::string DisplayName(const std::string& path, bool forWriting);

}  // namespace hueloft
