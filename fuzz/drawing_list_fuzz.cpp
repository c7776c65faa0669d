// libFuzzer target: byte strings laid into a RAM of 2 MiB go through the list
// finder, the walker and the textures. Every list the finder gives must walk
// to its end without a fault and draw; a walk from any address must end (at
// the end mark, a bad packet with its sentence, or the cycle limit) with every
// command inside the RAM; every textured primitive must have a depth, a page
// and a texel rectangle of at least one word.
//
// Input: a u32 start address for one walk, a u32 place, then the bytes laid
// into the RAM from that place on (wrapping round its end).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "little_endian.h"
#include "list_find.h"
#include "list_walk.h"
#include "textures.h"

namespace {

using namespace hueloft;
using namespace hueloft::drawing;

void CheckTextures(const RamView& ram, const WalkedList& list) {
    for (const TexturedPrimitive& p : TexturedPrimitives(ram, list).primitives) {
        if (p.depth != 4 && p.depth != 8 && p.depth != 15) __builtin_trap();
        if (p.texels.w < 1 || p.texels.h < 1 || p.texels.x < p.pageX || p.texels.y < p.pageY) __builtin_trap();
        if (p.pageX > 960 || p.pageY > 256 || p.clutX > 1008 || p.clutY > 511) __builtin_trap();
        if (p.hasClut == (p.depth == 15)) __builtin_trap();
    }
}

void CheckWalk(const WalkedList& list) {
    for (const DrawCommand& c : list.commands)
        if (c.address >= kMainRamBytes || c.words == 0 || CommandOf(c.opcode).kind == CommandKind::Unused) __builtin_trap();
    if (list.fault && Sentence(list.fault).empty()) __builtin_trap();
    if (list.packets == 0 || list.packets > RamView::kWords) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    static std::vector<std::uint8_t> bytes(kMainRamBytes);
    std::fill(bytes.begin(), bytes.end(), 0);
    const std::uint32_t start = Le32(data), place = Le32(data + 4) & (kMainRamBytes - 1);
    for (std::size_t i = 8; i < size; ++i) bytes[(place + i - 8) % kMainRamBytes] = data[i];
    const RamView ram(ConstBytes{bytes.data(), bytes.size()});

    const WalkedList any = WalkList(ram, start);
    CheckWalk(any);
    CheckTextures(ram, any);

    for (const std::uint32_t head : FindListHeads(ram)) {
        const WalkedList list = WalkList(ram, head);
        CheckWalk(list);
        if (list.fault || list.commands.empty()) __builtin_trap();
        bool draws = false;
        for (const DrawCommand& c : list.commands) draws = draws || CommandOf(c.opcode).draws();
        if (!draws) __builtin_trap();
        CheckTextures(ram, list);
    }
    return 0;
}
