#pragma once

// Runs the batch mode in this process, as `hueloft ARGS...` would run, with
// both output streams captured.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch.h"

namespace hueloft::testing {

struct BatchResult {
    int status;
    std::string out, err;
};

inline BatchResult RunHueloft(std::vector<std::string> args) {
    args.insert(args.begin(), "hueloft");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// A usage error as the batch mode gives it: status 2, the reason on one line
// "hueloft: ..." and one more line naming the help to read.
template <typename Run>
::testing::AssertionResult IsUsageError(const Run& r) {
    const std::size_t end = r.err.find('\n');
    const std::string second = end == std::string::npos ? "" : r.err.substr(end + 1);
    if (r.status == 2 && r.err.rfind("hueloft: ", 0) == 0 && second.rfind("Run 'hueloft ", 0) == 0 &&
        second.find(" --help'") != std::string::npos && second.find('\n') == second.size() - 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << r.status << ", stderr:\n" << r.err;
}

}  // namespace hueloft::testing
