#pragma once

// The GPU's drawing commands (GP0) by their first byte: what each is and how
// many words it takes, from one table (gpu_commands.cpp).

#include <cstdint>

namespace hueloft::drawing {

enum class CommandKind : std::uint8_t {
    Unused,        // no game sends it: a list holding it is no list
    Misc,          // no operation, clear cache, interrupt request
    Fill,          // 0x02: a rectangle of VRAM filled with one colour
    Polygon,       // 0x20-0x3F
    Line,          // 0x40-0x5F
    Rectangle,     // 0x60-0x7F
    Copy,          // 0x80: VRAM to VRAM
    ToVram,        // 0xA0: data words follow
    FromVram,      // 0xC0
    DrawMode,      // 0xE1: texture page, depth, flips
    Environment,   // 0xE2-0xE6: texture window, drawing area, offset, mask
};

struct GpuCommand {
    CommandKind kind = CommandKind::Unused;
    // Words with the command word. A poly-line's least (two vertices, without
    // its end word); 0xA0's without its data.
    std::uint8_t words = 0;
    bool textured = false;
    bool quad = false;      // polygons: four vertices, else three
    bool gouraud = false;   // a colour word before each vertex after the first
    bool polyLine = false;  // vertices until a word 0x5XXX5XXX
    // Rectangles: the side of a fixed-size one (1, 8, 16), 0 for a w/h word.
    std::uint8_t side = 0;

    int vertices() const { return kind == CommandKind::Polygon ? (quad ? 4 : 3) : kind == CommandKind::Line ? 2 : 1; }
    bool draws() const {
        return kind == CommandKind::Polygon || kind == CommandKind::Line || kind == CommandKind::Rectangle;
    }
};

const GpuCommand& CommandOf(std::uint8_t opcode);

// A poly-line's end word.
inline bool IsPolyLineEnd(std::uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }

// Where in a primitive's words (0: the command word) vertex `i` lies, and
// its u/v word for a textured one; -1 where it has none.
int VertexWord(const GpuCommand& command, int i);
int TexcoordWord(const GpuCommand& command, int i);

}  // namespace hueloft::drawing
