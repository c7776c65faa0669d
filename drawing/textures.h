#pragma once

// What the frame's drawing lists take from VRAM: each textured primitive's
// texture page, colour depth, palette line (CLUT) and the rectangle of VRAM
// words its texture coordinates reach.

#include <cstdint>
#include <string>
#include <vector>

#include "console_memory.h"
#include "list_walk.h"

namespace hueloft::drawing {

enum class TexturedKind : std::uint8_t { Polygon3, Polygon4, Rectangle };
const char* NameOf(TexturedKind kind);  // "polygon3", "polygon4", "rectangle"

// A rectangle of VRAM words.
struct WordRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WordRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct TexturedPrimitive {
    std::uint32_t address = 0;  // its first word in RAM
    std::uint8_t command = 0;
    TexturedKind kind = TexturedKind::Polygon3;
    int depth = 4;              // 4, 8 or 15
    int pageX = 0, pageY = 0;   // the texture page's corner, in words
    bool hasClut = false;       // 4 and 8 bits
    int clutX = 0, clutY = 0;   // the palette line's first word
    WordRect texels;            // the words the inclusive u/v bounds reach
};

struct DrawnList {
    std::uint32_t start = 0;  // the first packet
    std::vector<TexturedPrimitive> primitives;
};

// The textured primitives of a walked list, in order. The draw mode (page,
// depth, flips) starts at zero, changes with each 0xE1 word and each textured
// polygon's page, and gives rectangles theirs.
DrawnList TexturedPrimitives(const RamView& ram, const WalkedList& list);

// Every list FindListHeads finds in `ram` (2 MiB), walked; none for no RAM.
std::vector<DrawnList> DrawnLists(ConstBytes ram);

// One texture of a list: a distinct (depth, page, palette line), the union of
// its primitives' texel rectangles and how many use it, in order of first use.
struct TextureUse {
    int depth = 4;
    int pageX = 0, pageY = 0;
    bool hasClut = false;
    int clutX = 0, clutY = 0;
    WordRect texels;
    int primitives = 0;
};
std::vector<TextureUse> TexturesOf(const DrawnList& list);

}  // namespace hueloft::drawing
