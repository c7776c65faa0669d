#pragma once

#include <cstdint>
#include <string>

#include "byte_io.h"
#include "disc_file.h"
#include "sector_patch.h"
#include "tim_file.h"
#include "int_syntax.h"  // OffsetText, which the tim- commands print

namespace hueloft {

// Writes the TIM of the file `newTim` over the TIM that starts at `offset`
// in `path`, so that the file keeps its size and everything else in it:
// only when both have the same mode, the same block sizes and the same block
// lengths (the coordinates may differ). The file is replaced in one step once
// the new one is complete. Throws Failure naming the file and what did not
// match (nothing is written then); a raw disc image is refused: the disc
// functions below write into one.
void ReplaceTimInFile(const std::string& path, std::uint64_t offset, const std::string& newTim);

// The TIM at a place on a disc (FindDiscPlace), with its words. Throws
// Failure naming the image and the place when none starts there.
Tim ReadTimOnDisc(DiscImage& disc, const DiscPlace& place);

// The write that puts `fresh` over the TIM at `place` on the disc, checked
// as ReplaceTimInFile checks (`freshName` names the new TIM in messages).
DiscWrite TimReplacementOnDisc(DiscImage& disc, const DiscPlace& place, const Tim& fresh, const std::string& freshName);

// tim-replace on a disc image: the TIM of `newTim` over the one at `place`,
// across the sectors it spans with their checks made anew (sector_patch.h).
// Returns the place as a file offset ("DATA/FONT.BIN+0x00001A40") and the
// sectors written. Throws Failure; nothing is written then.
struct DiscTimReplaced {
    std::string place;
    std::size_t sectors = 0;
};
DiscTimReplaced ReplaceTimOnDisc(DiscImage& disc, const std::string& place, const std::string& newTim);

}  // namespace hueloft
