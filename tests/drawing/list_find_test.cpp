#include "list_find.h"

#include <gtest/gtest.h>

#include <random>

#include "draw_lists.h"
#include "list_walk.h"

namespace hueloft::drawing {
namespace {

using namespace testing;

ConstBytes Of(const DrawRam& ram) { return {ram.bytes.data(), ram.bytes.size()}; }

std::vector<std::uint32_t> Heads(const DrawRam& ram) { return FindListHeads(RamView(Of(ram))); }

Words Triangle() { return {Command(0x20), Xy(0, 0), Xy(10, 0), Xy(0, 10)}; }

// Two ordering tables, as a game keeps for double buffering: both found,
// the longer first, at their last entries.
TEST(ListFind, FindsBothOrderingTables) {
    DrawRam ram;
    OrderingTable first(ram, 0x40000, 64, 0x50000);
    OrderingTable second(ram, 0x60000, 64, 0x70000);
    first.add(5, Triangle());
    second.add(7, Triangle());
    second.add(60, {Command(0x64), Xy(3, 3), Uv(0, 0, ClutId(0, 480)), Xy(16, 16)});
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{second.head(), first.head()}));
}

// A primitive of an earlier frame that still points into the table is no
// list of its own: its chain runs into the table's.
TEST(ListFind, LeftoverPrimitivesAreNoLists) {
    DrawRam ram;
    OrderingTable table(ram, 0x40000, 64, 0x50000);
    table.add(9, Triangle());
    ram.packet(0x58000, Triangle(), table.entry(20));
    ram.packet(0x58100, Triangle(), table.entry(3));
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{table.head()}));
}

// A copy of the table's entries lower in RAM (a program's constant data, from
// which it built the table) runs into the same chain: the table is the list.
TEST(ListFind, ACopyOfTheEntriesIsNoList) {
    DrawRam ram;
    OrderingTable table(ram, 0x40000, 8, 0x50000);
    for (int i = 1; i < 8; ++i) table.add(i, Triangle());
    for (std::uint32_t i = 0; i < 8; ++i) ram.put(0x2000 + 4 * i, ram.get(table.entry(static_cast<int>(i))));
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{table.head()}));
}

// A white poly-line's first word (0x48FFFFFF) reads as a packet of 72 words
// that ends a list, and the zeros after it as whole commands: inside a list's
// packet, or inside a copy of that packet in the program's data (leading into
// the table), it is no list of its own.
TEST(ListFind, APacketAmongCommandWordsIsNoList) {
    const Words polyLine = {Command(0x20), Xy(0, 0), Xy(8, 0), Xy(0, 8), Command(0x48, 0xFFFFFF),
                            Xy(0, 0),      Xy(8, 0), Xy(8, 8), 0x55555555u};
    DrawRam ram;
    OrderingTable table(ram, 0x40000, 8, 0x50000);
    table.add(2, Triangle());
    table.add(5, polyLine);
    ram.packet(0x2000, polyLine, table.entry(4));
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{table.head()}));
}

// A list that draws nothing, one with a cycle, one with a bad packet (the
// whole packets after it draw nothing), one leading outside the RAM: none is
// found, but the good one beside them is.
TEST(ListFind, OnlyWholeChainsThatDraw) {
    DrawRam ram;
    OrderingTable empty(ram, 0x10000, 32, 0x11000);
    empty.add(4, {Command(0xE1), Command(0xE2)});
    OrderingTable looping(ram, 0x20000, 32, 0x21000);
    looping.add(4, Triangle());
    ram.packet(looping.entry(0), {}, looping.entry(31));
    OrderingTable broken(ram, 0x30000, 32, 0x31000);
    broken.add(4, Triangle());
    broken.add(1, {Command(0x2C), Xy(0, 0)});
    OrderingTable outside(ram, 0x40000, 32, 0x41000);
    outside.add(4, Triangle());
    ram.packet(outside.entry(0), {}, 0x300000);
    OrderingTable good(ram, 0x50000, 32, 0x51000);
    good.add(4, Triangle());
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{good.head()}));
}

// Game RAM is full of words that look like headers: random bytes, and
// structured runs of 0xFF.., small numbers, zeros and pointers into the RAM
// hold no list.
TEST(ListFind, FindsNothingInRandomRam) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        DrawRam ram;
        std::mt19937 rng(seed);
        for (std::uint32_t at = 0; at < kRamBytes; at += 4) ram.put(at, rng());
        EXPECT_TRUE(Heads(ram).empty()) << "seed " << seed;
    }
}

TEST(ListFind, FindsNothingInStructuredRam) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        DrawRam ram;
        std::mt19937 rng(seed);
        for (std::uint32_t at = 0; at < kRamBytes; at += 4) {
            const std::uint32_t r = rng();
            std::uint32_t word = 0;
            switch (r % 8) {
                case 0: word = 0xFFFFFFFF; break;
                case 1: word = 0xFFFF0000u | (r >> 16); break;
                case 2: word = 0x00FFFFFF; break;                     // an end mark with no words
                case 3: word = (r >> 8) & 0xFF; break;                // a small number
                case 4: word = ((r >> 8) & 0x3F) << 2; break;         // a small multiple of four
                case 5: word = 0x80000000u | ((r >> 3) & 0x1FFFFC);  // a pointer into the RAM
                    break;
                case 6: word = (r >> 10) & 0x1FFFFC; break;           // an address of the RAM
                default: word = 0; break;
            }
            ram.put(at, word);
        }
        EXPECT_TRUE(Heads(ram).empty()) << "seed " << seed;
    }
}

TEST(ListFind, FindsNothingInEmptyOrFilledRam) {
    for (const std::uint8_t fill : {0x00, 0xFF}) {
        DrawRam ram;
        std::fill(ram.bytes.begin(), ram.bytes.end(), fill);
        EXPECT_TRUE(Heads(ram).empty()) << int(fill);
    }
}

// A list amid random RAM is found all the same.
TEST(ListFind, FindsAListAmidRandomRam) {
    DrawRam ram;
    std::mt19937 rng(9);
    for (std::uint32_t at = 0; at < kRamBytes; at += 4) ram.put(at, rng());
    OrderingTable table(ram, 0x123400, 256, 0x140000);
    for (int i = 0; i < 50; ++i) table.add(i * 5, Triangle());
    EXPECT_EQ(Heads(ram), (std::vector<std::uint32_t>{table.head()}));
    const WalkedList list = WalkList(RamView(Of(ram)), table.head());
    EXPECT_FALSE(list.fault);
    EXPECT_EQ(list.commands.size(), 50u);
}

}  // namespace
}  // namespace hueloft::drawing
