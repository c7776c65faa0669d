/*
 * Shared helpers for the gaps tests: a self-removing temporary folder, whole-file byte I/O,
 * repeatable pseudo-random content, byte-at-a-time models of both programs' output, and the
 * expected standard output. Tests run the real programs and compare their files and text against
 * these.
 */
#include "gaps_harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace gaps_test {

TempDir::TempDir() {
    // A name no other run has: made with create_directory, which fails when
    // the folder exists.
    std::random_device random;
    // Up to 100 random names are tried before giving up; a clash only costs another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("gaps_test." + std::to_string(random()));
        if (std::filesystem::create_directory(path)) {
            path_ = path.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing if removal fails.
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
    // The stream state is sticky, so this one check also catches a failed open or write.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow the link, so a dangling symlink counts as present.
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

std::string PseudoRandomBytes(std::size_t count, std::uint32_t key) {
    std::uint32_t state = key * 2654435761u + 1;  // never 0, which xorshift cannot leave
    // For some keys the product plus one wraps to 0, a state xorshift never leaves.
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

// Each round writes `space` zeros, then up to `space` source bytes. E.g. source "abc", space 2,
// size 3 gives \0\0ab\0\0c with complete set; an empty source gives only `space` zeros,
// incomplete.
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

// Alternates a dropped run and a kept run of `space` bytes, both counted toward size. E.g. 5 bytes
// with space 1 keeps bytes 1 and 3 and completes on byte 4.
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
