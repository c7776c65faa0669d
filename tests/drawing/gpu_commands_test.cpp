/*
 * Table-driven checks of the GPU command table: each opcode looked up through CommandOf must
 * report the expected kind, word count, textured/quad/poly-line flags and fixed side. Further
 * tests check where vertex and u/v words sit within a packet, as found by VertexWord and
 * TexcoordWord, and which words IsPolyLineEnd takes as a poly-line's end mark.
 */
#include "gpu_commands.h"

#include <gtest/gtest.h>

namespace hueloft::drawing {
namespace {

// One opcode's expected entry; Unused opcodes expect zero words and every flag false.
struct Case {
    int opcode;
    CommandKind kind;
    int words;
    bool textured, quad, polyLine;
    // A rectangle's fixed side (1, 8 or 16), or 0 when its size comes from a w/h word or it is no
    // rectangle: 0x60 has colour, vertex and w/h, so 3 words, while 0x68 with side 1 drops the w/h
    // word and has 2.
    int side;
};

// Sizes as the GPU reads them: polygons a colour word, a vertex word per
// vertex, a u/v word per vertex when textured, a colour word per further
// vertex when gouraud; rectangles a colour, a vertex, [u/v], [w/h].
const Case kCases[] = {
    {0x00, CommandKind::Misc, 1, false, false, false, 0},
    {0x01, CommandKind::Misc, 1, false, false, false, 0},
    {0x02, CommandKind::Fill, 3, false, false, false, 0},
    {0x1F, CommandKind::Misc, 1, false, false, false, 0},
    {0x20, CommandKind::Polygon, 4, false, false, false, 0},
    {0x24, CommandKind::Polygon, 7, true, false, false, 0},
    {0x27, CommandKind::Polygon, 7, true, false, false, 0},
    {0x28, CommandKind::Polygon, 5, false, true, false, 0},
    {0x2C, CommandKind::Polygon, 9, true, true, false, 0},
    {0x30, CommandKind::Polygon, 6, false, false, false, 0},
    {0x34, CommandKind::Polygon, 9, true, false, false, 0},
    {0x38, CommandKind::Polygon, 8, false, true, false, 0},
    {0x3C, CommandKind::Polygon, 12, true, true, false, 0},
    {0x40, CommandKind::Line, 3, false, false, false, 0},
    {0x48, CommandKind::Line, 3, false, false, true, 0},
    {0x50, CommandKind::Line, 4, false, false, false, 0},
    {0x58, CommandKind::Line, 4, false, false, true, 0},
    {0x60, CommandKind::Rectangle, 3, false, false, false, 0},
    {0x64, CommandKind::Rectangle, 4, true, false, false, 0},
    {0x68, CommandKind::Rectangle, 2, false, false, false, 1},
    {0x6C, CommandKind::Rectangle, 3, true, false, false, 1},
    {0x70, CommandKind::Rectangle, 2, false, false, false, 8},
    {0x74, CommandKind::Rectangle, 3, true, false, false, 8},
    {0x78, CommandKind::Rectangle, 2, false, false, false, 16},
    {0x7D, CommandKind::Rectangle, 3, true, false, false, 16},
    {0x80, CommandKind::Copy, 4, false, false, false, 0},
    {0xA0, CommandKind::ToVram, 3, false, false, false, 0},
    {0xC0, CommandKind::FromVram, 3, false, false, false, 0},
    {0xE1, CommandKind::DrawMode, 1, false, false, false, 0},
    {0xE2, CommandKind::Environment, 1, false, false, false, 0},
    {0xE6, CommandKind::Environment, 1, false, false, false, 0},
    {0x03, CommandKind::Unused, 0, false, false, false, 0},
    {0x1E, CommandKind::Unused, 0, false, false, false, 0},
    {0xE0, CommandKind::Unused, 0, false, false, false, 0},
    {0xE7, CommandKind::Unused, 0, false, false, false, 0},
    {0xFF, CommandKind::Unused, 0, false, false, false, 0},
};

// Every field is compared, so a changed word count or flag in any listed opcode fails here.
TEST(GpuCommands, EachOpcodeHasItsKindAndSize) {
    for (const Case& c : kCases) {
        // Each failure is traced to the opcode that caused it.
        SCOPED_TRACE(c.opcode);
        const GpuCommand& command = CommandOf(static_cast<std::uint8_t>(c.opcode));
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.words, c.words);
        EXPECT_EQ(command.textured, c.textured);
        EXPECT_EQ(command.quad, c.quad);
        EXPECT_EQ(command.polyLine, c.polyLine);
        EXPECT_EQ(command.side, c.side);
    }
}

// Where the vertices and u/v words lie: 0x3C is colour, vertex, u/v, then
// three times colour, vertex, u/v.
TEST(GpuCommands, VertexAndTexcoordWords) {
    // A texcoord position of -1 means the command carries no u/v word for that vertex.
    const struct {
        int opcode;
        std::vector<int> vertices, texcoords;
    } cases[] = {
        {0x3C, {1, 4, 7, 10}, {2, 5, 8, 11}},
        {0x2C, {1, 3, 5, 7}, {2, 4, 6, 8}},
        {0x24, {1, 3, 5}, {2, 4, 6}},
        {0x34, {1, 4, 7}, {2, 5, 8}},
        {0x30, {1, 3, 5}, {-1, -1, -1}},
        {0x50, {1, 3}, {-1, -1}},
        {0x64, {1}, {2}},
        {0x60, {1}, {-1}},
    };
    // For 0x3C, 12 words are colour, vertex, u/v and then three times colour, vertex, u/v, so the
    // vertices fall at 1, 4, 7 and 10 and their u/v words one word after each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        const GpuCommand& command = CommandOf(static_cast<std::uint8_t>(c.opcode));
        // The vertex count must match first, since the loop below indexes the expected vectors by
        // it.
        ASSERT_EQ(command.vertices(), static_cast<int>(c.vertices.size()));
        for (int i = 0; i < command.vertices(); ++i) {
            EXPECT_EQ(VertexWord(command, i), c.vertices[i]);
            EXPECT_EQ(TexcoordWord(command, i), c.texcoords[i]);
        }
        // Asking for the vertex one past the last gives -1 rather than a word position.
        EXPECT_EQ(VertexWord(command, command.vertices()), -1);
    }
}

// The top nibble of both 16-bit halves must be 5; 0x5000F000 fails on its lower half, and
// 0x00500050 has its fives in the wrong nibbles.
TEST(GpuCommands, PolyLinesEndAtAWord5xxx5xxx) {
    EXPECT_TRUE(IsPolyLineEnd(0x55555555));
    EXPECT_TRUE(IsPolyLineEnd(0x50005000));
    EXPECT_FALSE(IsPolyLineEnd(0x00500050));
    EXPECT_FALSE(IsPolyLineEnd(0x5000F000));
}

}  // namespace
}  // namespace hueloft::drawing
