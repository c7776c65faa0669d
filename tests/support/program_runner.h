#pragma once

// Runs a built program as a user would: arguments, bytes on standard input,
// both output streams captured, and a deadline after which the program is
// killed, so that a program that hangs fails its test instead of stalling it.

#include <chrono>
#include <string>
#include <vector>

namespace hueloft::testing {

// Text as lines with "\n" ends, whatever line ends the system writes.
inline std::string TextOf(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

struct ProgramRun {
    int status = -1;         // exit status; -1 when ended by a signal
    bool timedOut = false;   // killed at the deadline
    std::string out;         // the bytes as written (a picture streamed to "-")
    std::string err;         // as lines
    std::string outText() const { return TextOf(out); }
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace hueloft::testing
