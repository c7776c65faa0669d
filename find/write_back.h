#pragma once

// The words a find looks for, written back at a place of a disc image:
// region-replace, the window's "Write back…" and a recipe's rows all write
// through here, into the image or into a patch (disc_change_out.h).

#include <cstdint>
#include <string>
#include <vector>

#include "disc_change_out.h"
#include "disc_file.h"
#include "find_places.h"
#include "sector_patch.h"

namespace hueloft {

// Where the rows go: the first row's first byte, and the bytes from one
// row's start to the next (0: back to back; inside a TIM block wider than
// the rows, the block's row).
struct WordsPlace {
    DiscPlace at;
    std::uint64_t rowStride = 0;
};

// The place a find line names on a disc, taken again in `disc`: the file
// by its path (the image may have been opened anew since). Throws Failure
// as FindDiscPlace does.
WordsPlace WordsPlaceOf(DiscImage& disc, const FoundSpot& spot);

// The writes that put the rows there: one for rows back to back, else one
// a row. Throws Failure for a row past the file's end or in a Form 2 file.
std::vector<DiscWrite> WordsWrites(const DiscImage& disc, const WordsPlace& place, const WordRows& rows);

// Writes the target's rows at the place through `out`; returns the line
// that tells it, `image` being the name the user gave the disc:
// "game.cue: the 4 x 2 words at 8, 3 (16 bytes) now at DATA/TIMS.BIN+0x000007FC (1 sector written)".
// Throws Failure (one line) with nothing written.
std::string WriteBackWords(DiscImage& disc, const std::string& image, const WordsPlace& place,
                           const FindTarget& target, const DiscChangeOut& out);

}  // namespace hueloft
