#pragma once

// A frame drawn through an ordering table, for the view's overlay and the
// window: a 4-bit quad drawn twice through palette line (0, 490) and once
// through (0, 491), an 8 x 8 4-bit sprite inside it through (32, 492), an
// 8-bit 16 x 16 rectangle through (16, 491), a 15-bit triangle and an
// untextured one. The texel rectangles, worked out by hand, are below.

#include "draw_lists.h"

namespace hueloft::testing {

struct DrawnFrame {
    DrawRam ram;
    OrderingTable table{ram, 0x100000, 8, 0x100400};

    // In VRAM words: x, y, w, h.
    static constexpr int kQuad[4] = {640, 0, 16, 64};       // u 0..63 at 4 bits: 16 words
    static constexpr int kSprite[4] = {642, 8, 2, 8};       // u 8..15 at 4 bits
    static constexpr int kRectangle[4] = {520, 256, 8, 16}; // u 16..31 at 8 bits
    static constexpr int kTriangle[4] = {768, 0, 8, 4};

    DrawnFrame() {
        // Each is sent before those added earlier at its entry: 490 comes first.
        for (int clutY : {491, 490, 490})
            table.add(7, {Command(0x2C), Xy(0, 0), Uv(0, 0, ClutId(0, clutY)), Xy(64, 0), Uv(63, 0, Page(640, 0, 4)),
                          Xy(0, 64), Uv(0, 63), Xy(64, 64), Uv(63, 63)});
        table.add(6, {DrawModeWord(640, 0, 4), Command(0x74), Xy(100, 100), Uv(8, 8, ClutId(32, 492))});
        table.add(5, {DrawModeWord(512, 256, 8), Command(0x7C), Xy(10, 10), Uv(16, 0, ClutId(16, 491))});
        table.add(2, {Command(0x34), Xy(0, 0), Uv(0, 0), Command(0), Xy(8, 0), Uv(7, 0, Page(768, 0, 15)),
                      Command(0), Xy(0, 4), Uv(0, 3)});
        table.add(1, {Command(0x20), Xy(0, 0), Xy(1, 0), Xy(0, 1)});
    }
};

}  // namespace hueloft::testing
