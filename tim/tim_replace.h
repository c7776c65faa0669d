#pragma once

#include <cstdint>
#include <string>

#include "byte_io.h"
#include "int_syntax.h"  // OffsetText, which the tim- commands print

namespace hueloft {

// Writes the TIM of the file `newTim` over the TIM that starts at `offset`
// in `path`, so that the file keeps its size and everything else in it:
// only when both have the same mode, the same block sizes and the same block
// lengths (the coordinates may differ). The file is replaced in one step once
// the new one is complete. Throws Failure naming the file and what did not
// match (nothing is written then); a raw disc image is refused.
void ReplaceTimInFile(const std::string& path, std::uint64_t offset, const std::string& newTim);

}  // namespace hueloft
