#pragma once

#include <iosfwd>

namespace hueloft {

// `hueloft COMMAND [OPTIONS] ...`: runs one command without a window.
// Returns the exit status: 0 done, 1 failed (one "hueloft: ..." line on err,
// every file left as it was), 2 usage error (one line on err, and one
// naming `hueloft COMMAND --help`).
int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// True when the arguments ask for the batch mode rather than the window.
bool WantsBatch(int argc, const char* const* argv);

void PrintBatchUsage(std::ostream& out);

}  // namespace hueloft
