#pragma once

// Helpers for running the built gapsew and gapsnip on real files.

#include <cstdint>
#include <string>
#include <vector>

namespace gaps_test {

// Where the child's standard input comes from.
enum class Input { kEmpty, kClosed, kFile };
// Where the child's standard output goes.
enum class Output { kCaptured, kFullDevice, kBrokenPipe };

struct RunOptions {
    std::string cwd;  // empty: the test's own
    Input input = Input::kEmpty;
    int input_fd = -1;  // shared with the child when input is kFile
    Output output = Output::kCaptured;
};

struct RunResult {
    bool exited = false;  // false when ended by a signal
    int status = -1;
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);  // without following a final symlink

// Reproducible bytes of every value, from a small xorshift generator.
std::string PseudoRandomBytes(std::size_t count, std::uint32_t key);

// Byte-at-a-time reference of each pass. `size` is the source size the program
// takes when opening; a source shorter than it ends in a failure.
struct ModelResult {
    std::string target;
    bool complete = false;
};
ModelResult SewModel(const std::string& source, std::int64_t space, std::int64_t size);
ModelResult SnipModel(const std::string& source, std::int64_t space, std::int64_t size);
inline ModelResult SewModel(const std::string& source, std::int64_t space) {
    return SewModel(source, space, static_cast<std::int64_t>(source.size()));
}
inline ModelResult SnipModel(const std::string& source, std::int64_t space) {
    return SnipModel(source, space, static_cast<std::int64_t>(source.size()));
}

// The three start lines followed by one result line.
std::string StartAndResult(const std::string& banner, const std::string& result);

inline const char* const kComplete = "Complete!";
inline const char* const kOpenError = "File open error!";
inline const char* const kReadWriteError = "Reading or writing error!";
inline const char* const kNotInteger = "<Space> is not an integer!";
inline const char* const kBelowOne = "<Space> is smaller then 1";

inline const char* const kGapsewBanner = "Gapsew 1.0     GO...";
inline const char* const kGapsnipBanner = "Gapsnip 1.0     GO...";

}  // namespace gaps_test
