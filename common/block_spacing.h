#pragma once

// The frame shared by Gapsew and Gapsnip: command line and defaults, the check
// of `space`, opening the two files, the one pass over the source and the
// result lines. Each program brings only its texts and its pass.

#include <array>
#include <cstddef>
#include <cstdint>

namespace hueloft {

class OsFile;

// Hands out the source in chunks read into a caller-given buffer, never past
// the size taken when the files were opened, so the pass can stop right after
// the byte that meets that size.
// Sizes and counts are 64-bit: files of 2 GiB and more convert like any other.
class SpacingSource {
public:
    // A size of 0 sets no stop at all: an empty file then ends in a read
    // failure, as does a file whose size reads 0 but that has bytes to give.
    SpacingSource(OsFile& file, std::int64_t size, char* buffer, std::size_t capacity);

    // Gives the next 1 to `max` bytes (max >= 1). False on a read failure and
    // when the source ends before its size (it shrank while being read).
    bool Next(std::int64_t max, const char** data, std::size_t* length);

    // True once the bytes handed out have met the source size.
    bool Done() const { return count_ == limit_; }

    std::int64_t count() const { return count_; }

private:
    OsFile& file_;
    std::int64_t limit_;
    std::int64_t count_ = 0;
    char* buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Collects the target's bytes in a caller-given buffer and writes it out when
// full. After a failure, Flush() puts out what is still held so that the
// target keeps every byte produced before it.
class SpacingTarget {
public:
    SpacingTarget(OsFile& file, char* buffer, std::size_t capacity);

    bool Write(const char* data, std::size_t length);
    bool WriteZeros(std::int64_t count);
    bool Flush();

private:
    bool WriteOut(const char* data, std::size_t length);

    OsFile& file_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// One program's pass: true when the source size was met, false on a read or
// write failure. `space` is the block size, 1 to 2147483647.
using SpacingPass = bool (*)(SpacingSource& source, SpacingTarget& target, std::int64_t space);

struct SpacingProgram {
    const char* name;                  // "gapsew", as `--version` prints it
    std::array<const char*, 9> usage;  // lines without their line end
    const char* banner;                // the middle one of the three start lines
    const char* default_suffix;        // appended to the whole source name
    SpacingPass pass;
};

// Runs one program call and returns its exit status, which is always 0.
int RunSpacingProgram(const SpacingProgram& program, int argc, const char* const* argv);

}  // namespace hueloft
