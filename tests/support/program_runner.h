#pragma once

// Runs a built program as a user would: arguments, bytes on standard input,
// both output streams captured, and a deadline after which the program is
// killed, so that a program that hangs fails its test instead of stalling it.

#include <chrono>
#include <string>
#include <vector>

namespace hueloft::testing {

struct ProgramRun {
    int status = -1;         // exit status; -1 when ended by a signal
    bool timedOut = false;   // killed at the deadline
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace hueloft::testing
