#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "region_parameters.h"
#include "tim_file.h"
#include "word_search.h"
#include "workspace.h"

namespace hueloft {

// What a find looks for, in the words the pair holds (each word's state bit
// from the state picture) and how its lines name it.
struct FindTarget {
    WordRows rows;
    std::string what;  // "the 16 x 8 words at 320, 0", "the palette line's 16 words at 0, 480"
};

// The region's words as the get of `mode` takes them: W words a row, in
// mode 24 only the whole groups of three (as img-get24). Throws Failure for
// a region without words or one that reaches past the pair's edges.
FindTarget RegionTarget(const Workspace& images, const RegionParameters& p, TimMode mode);
// The palette line of 16 (mode 4) or 256 (mode 8) words from palX, palY.
FindTarget PaletteTarget(const Workspace& images, const RegionParameters& p, TimMode mode);

// Places listed at most; past them one line says there are more.
inline constexpr std::size_t kMaxFoundPlaces = 100;

struct FindReport {
    std::size_t places = 0;
    bool more = false;     // past kMaxFoundPlaces
    bool failed = false;   // a path could not be searched (whole)
    std::size_t files = 0; // searched, disc files counted one by one
    std::uint64_t bytes = 0;
};

// Where a place listed in a disc image's file lies, so its words can be
// written back (write_back.h): the file's path on the disc, the rows' first
// byte in it, and the bytes from one row's start to the next (0: back to
// back; inside a TIM, its block's row).
struct FoundSpot {
    std::string file;
    std::uint64_t offset = 0;
    std::uint64_t rowStride = 0;
};

// Searches each path for the target's words: a disc image (a .cue, a raw
// .bin or .img, an .iso) file by file as the console reads its files; a
// folder every regular file under it, byte for byte (a disc image in it as
// the plain file it is), in name order; any other file byte for byte. Each
// place is one line to `line`:
//   "tex.dat + 0x00000040: rows of 16 words back to back"
//   "game.cue: DATA/FONT.BIN + 0x00001A54 (image 0x0002B3DC): in the 4-bit TIM
//    at DATA/FONT.BIN + 0x00001A00, word 8, row 4 of its image block (64 x 32 words at 512, 0)"
// A path that cannot be searched is one sentence to `failure` and the others
// go on. `progress` hears the bytes done of all; `spot`, just before the
// line of a place in a disc image's file, where that place lies.
FindReport FindInPaths(const std::vector<std::string>& paths, const FindTarget& target,
                       const std::function<void(const std::string&)>& line,
                       const std::function<void(const std::string&)>& failure,
                       const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {},
                       const std::function<void(const FoundSpot&)>& spot = {});

// The last line of a find: none found ("not found: ..."), or more than
// the lines listed; empty when every place was listed.
std::string FindSummary(const FindReport& report, const FindTarget& target);

}  // namespace hueloft
