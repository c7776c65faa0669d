#include "gpu_commands.h"

#include <array>

namespace hueloft::drawing {

namespace {

// Ranges of opcodes and what they are. A row with no words takes its size
// from the opcode's bits (polygons, lines, rectangles); every byte no row
// names is unused.
struct Row {
    std::uint8_t first, last;
    CommandKind kind;
    std::uint8_t words;
};
constexpr Row kRows[] = {
    {0x00, 0x01, CommandKind::Misc, 1},         // no operation, clear cache
    {0x02, 0x02, CommandKind::Fill, 3},         // colour, corner, size
    {0x1F, 0x1F, CommandKind::Misc, 1},         // interrupt request
    {0x20, 0x3F, CommandKind::Polygon, 0},
    {0x40, 0x5F, CommandKind::Line, 0},
    {0x60, 0x7F, CommandKind::Rectangle, 0},
    {0x80, 0x9F, CommandKind::Copy, 4},         // source, destination, size
    {0xA0, 0xBF, CommandKind::ToVram, 3},       // place, size, then the data
    {0xC0, 0xDF, CommandKind::FromVram, 3},
    {0xE1, 0xE1, CommandKind::DrawMode, 1},
    {0xE2, 0xE6, CommandKind::Environment, 1},
};

GpuCommand Shaped(CommandKind kind, std::uint8_t opcode) {
    GpuCommand c;
    c.kind = kind;
    switch (kind) {
        case CommandKind::Polygon: {
            c.gouraud = opcode & 0x10;
            c.quad = opcode & 0x08;
            c.textured = opcode & 0x04;
            const int n = c.quad ? 4 : 3;
            c.words = static_cast<std::uint8_t>(1 + n * (c.textured ? 2 : 1) + (c.gouraud ? n - 1 : 0));
            break;
        }
        case CommandKind::Line:
            c.gouraud = opcode & 0x10;
            c.polyLine = opcode & 0x08;
            c.words = c.gouraud ? 4 : 3;
            break;
        case CommandKind::Rectangle: {
            c.textured = opcode & 0x04;
            constexpr std::uint8_t kSides[] = {0, 1, 8, 16};
            c.side = kSides[(opcode >> 3) & 3];
            c.words = static_cast<std::uint8_t>(2 + (c.textured ? 1 : 0) + (c.side == 0 ? 1 : 0));
            break;
        }
        default: break;
    }
    return c;
}

std::array<GpuCommand, 256> BuildTable() {
    std::array<GpuCommand, 256> table{};
    for (const Row& row : kRows)
        for (int op = row.first; op <= row.last; ++op) {
            table[op] = row.words ? GpuCommand{row.kind, row.words} : Shaped(row.kind, static_cast<std::uint8_t>(op));
        }
    return table;
}

}  // namespace

const GpuCommand& CommandOf(std::uint8_t opcode) {
    static const std::array<GpuCommand, 256> kTable = BuildTable();
    return kTable[opcode];
}

int VertexWord(const GpuCommand& command, int i) {
    switch (command.kind) {
        case CommandKind::Polygon:
        case CommandKind::Line: {
            // Per vertex: [colour after the first, gouraud], vertex, [u/v, textured].
            const int group = 1 + (command.gouraud ? 1 : 0) + (command.textured ? 1 : 0);
            if (i < 0 || i >= command.vertices()) return -1;
            return 1 + i * group;
        }
        case CommandKind::Rectangle: return i == 0 ? 1 : -1;
        default: return -1;
    }
}

int TexcoordWord(const GpuCommand& command, int i) {
    if (!command.textured) return -1;
    const int vertex = VertexWord(command, i);
    return vertex < 0 ? -1 : vertex + 1;
}

}  // namespace hueloft::drawing
