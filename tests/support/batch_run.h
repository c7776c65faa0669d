#pragma once

// Runs the batch mode in this process, as `hueloft ARGS...` would run, with
// both output streams captured.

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

}  // namespace hueloft::testing
