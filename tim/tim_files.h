#pragma once

// TIM files by name, for the commands: reading and writing them with
// messages that name the file, the ".tim" kind of the image gets and puts,
// and the placement of whole TIM files at their own coordinates.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "tim_file.h"
#include "tim_placement.h"
#include "workspace.h"

namespace hueloft {

// The whole file read as one TIM (bytes after it are allowed and not read).
// Throws Failure "PATH: reason".
Tim ReadTimFile(const std::string& path);
// Replaces the file only once the TIM is complete. Throws Failure.
void WriteTimFile(const Tim& tim, const std::string& path);

// tim-info's line for a file: DescribeTim, then its quirks, bytes after the
// TIM among them. Throws Failure.
std::string DescribeTimFile(const std::string& path);

// A TIM to cut from the pair: an image block of the region and, with
// `palettes` rows, a palette block of that many rows of the palette line
// (16 words wide in mode 4, 256 in the others).
struct TimRegion {
    TimMode mode = TimMode::Index4;
    std::int64_t x = 0, y = 0, w = 1, h = 1;
    int palettes = 0;
    std::int64_t palX = 0, palY = 0;
};

// Its headers. Throws TimError naming the field a TIM cannot hold.
Tim TimShape(const TimRegion& region);

// Cuts the shape's blocks out of the pair and writes the TIM. Throws Failure
// naming the path; nothing is written then.
void WriteTimOfPair(const Workspace& images, Tim shape, const std::string& path);

// The ".tim" kind of the image gets and tim-get: TimShape, then
// WriteTimOfPair. Throws Failure naming the path (and the field).
void WriteRegionTim(const Workspace& images, const TimRegion& region, const std::string& path);

// The ".tim" kind of the image puts: the TIM at `path`, which must be of
// `mode`, goes with its image block to (x, y) and, with `palette`, its first
// palette row to that position. Throws Failure (naming both modes for a TIM
// of another mode; the pair is unchanged then).
struct PalettePosition {
    std::int64_t x = 0, y = 0;
};
void PutTimAt(Workspace& images, const std::string& path, TimMode mode, std::int64_t x, std::int64_t y,
              const std::optional<PalettePosition>& palette, const BeforeBlock& before = {});

// Positions a placed block covered, after any override.
struct TimArea {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
    bool contains(std::int64_t px, std::int64_t py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

struct PlacedTim {
    std::string path;
    TimMode mode = TimMode::Index4;
    TimArea image;
    std::optional<TimArea> palette;
};

// Places TIM files at their own coordinates (or the overrides), as tim-put,
// a recipe and the window do: every file is read and checked first, so one
// bad file places none. Returns where each went, in the order given.
std::vector<PlacedTim> PlaceTimFiles(Workspace& images, const std::vector<std::string>& paths,
                                     const TimPlaceOverrides& at = {}, const BeforeBlock& before = {});

// The TIM under a position among those placed, the latest on top: its file
// name ("font.tim", or "font.tim, palette 3" on its palette rows, counted
// from 1); empty for none.
std::string PlacedTimAt(const std::vector<PlacedTim>& placed, std::int64_t x, std::int64_t y);

// The TIM as a picture, as the gets write the words: an indexed image in the
// colours of its first palette row (16 entries in mode 4, 256 in mode 8,
// black past the row's end) whose pixels are its indices; the grey index
// image without a palette block; the colours in modes 2 and 3. A TIM of
// palettes only gives the colours of its palette rows.
Image TimPicture(const Tim& tim);

}  // namespace hueloft
