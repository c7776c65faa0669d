/*
 * Checks WalkList, which follows a chain of packets through a RamView of drawing RAM and returns
 * each drawing command with its address, opcode and word count, or a fault that Sentence turns
 * into one message. The tests lay packets with DrawRam or an OrderingTable, walk them from a start
 * address, and compare the commands' order and sizes, the packet count and the start the walk
 * reports. A parameterised suite lays a malformed list at 0x4000 for each case and expects that
 * case's exact sentence. RamView itself refuses a buffer of another size than the RAM's.
 */
#include "list_walk.h"

#include <gtest/gtest.h>

#include <functional>

#include "draw_lists.h"

namespace hueloft::drawing {
namespace {

using namespace testing;

// Views the whole laid-out DrawRam as the byte span RamView takes.
ConstBytes Of(const DrawRam& ram) { return {ram.bytes.data(), ram.bytes.size()}; }

// Command addresses in walk order, so one comparison checks both which commands were found and in
// what order.
std::vector<std::uint32_t> Addresses(const WalkedList& list) {
    std::vector<std::uint32_t> out;
    for (const DrawCommand& c : list.commands) out.push_back(c.address);
    return out;
}

// An ordering table with primitives at three entries: the walk sends them
// from the last entry down, each entry's latest first.
TEST(ListWalk, SendsAnOrderingTableInItsOrder) {
    DrawRam ram;
    OrderingTable table(ram, 0x10000, 16, 0x20000);
    const std::uint32_t a = table.add(3, {Command(0x20), Xy(0, 0), Xy(10, 0), Xy(0, 10)});
    const std::uint32_t b = table.add(12, {DrawModeWord(640, 0, 4), Command(0x74), Xy(5, 5), Uv(0, 0, ClutId(0, 480))});
    // c goes to the same entry 12 after b, so the walk sends c before b.
    const std::uint32_t c = table.add(12, {Command(0x02), Xy(0, 0), Xy(16, 16)});
    const WalkedList list = WalkList(RamView(Of(ram)), table.head());
    EXPECT_FALSE(list.fault) << Sentence(list.fault);
    EXPECT_EQ(list.start, table.head());
    // The 16 table entries count as packets alongside the three packets added to them.
    EXPECT_EQ(list.packets, 16u + 3u);
    // Each command starts one header word into its packet; b's draw mode word at b + 4 is a
    // command of its own, which puts 0x74 at b + 8.
    EXPECT_EQ(Addresses(list), (std::vector<std::uint32_t>{c + 4, b + 4, b + 8, a + 4}));
    ASSERT_EQ(list.commands.size(), 4u);
    EXPECT_EQ(list.commands[0].opcode, 0x02);
    // The 0x02 fill takes its command, corner and size words: 3.
    EXPECT_EQ(list.commands[0].words, 3u);
    EXPECT_EQ(list.commands[1].opcode, 0xE1);
    EXPECT_EQ(list.commands[2].opcode, 0x74);
    EXPECT_EQ(list.commands[2].words, 3u);
    // a's 0x20 is a command word and three vertices: 4.
    EXPECT_EQ(list.commands[3].words, 4u);
}

// Sizes read from the words: a poly-line up to its end word, 0xA0 with its
// data (w x h halfwords, rounded up to words).
TEST(ListWalk, ReadsPolyLinesAndUploadsWhole) {
    DrawRam ram;
    ram.packet(0x1000, {Command(0x48), Xy(0, 0), Xy(5, 5), Xy(9, 0), 0x55555555,                    // 5 words
                        Command(0x58), Xy(0, 0), Command(0, 0xFF), Xy(5, 5), 0x50005000,           // 5 words
                        Command(0xA0), Xy(0, 0), Xy(3, 3), 1, 2, 3, 4, 5,                           // 3 + 5
                        Command(0xE1)});
    const WalkedList list = WalkList(RamView(Of(ram)), 0x1000);
    EXPECT_FALSE(list.fault) << Sentence(list.fault);
    ASSERT_EQ(list.commands.size(), 4u);
    EXPECT_EQ(list.commands[0].words, 5u);
    EXPECT_EQ(list.commands[1].words, 5u);
    // 3 x 3 is 9 halfwords, 4.5 words rounded up to 5, plus the 3 words of command, place and
    // size: 8.
    EXPECT_EQ(list.commands[2].words, 8u);
    // The 0xE1 word follows 5 + 5 + 8 = 18 words after the header.
    EXPECT_EQ(list.commands[3].address, 0x1000u + 4 + 4 * 18);
}

// Addresses beyond 2 MiB (a mirror of the RAM) are the RAM's own.
TEST(ListWalk, TakesAddressesInsideTheRam) {
    DrawRam ram;
    // The link 0x203100 lies one mirror above 0x3100, so the walk goes on to the packet laid
    // there.
    ram.packet(0x3000, {Command(0x00)}, 0x203000 + 0x100);
    ram.packet(0x3100, {Command(0x01)});
    // The start is given at 0x80003000 and reported as 0x3000.
    const WalkedList list = WalkList(RamView(Of(ram)), 0x80003000);
    EXPECT_FALSE(list.fault) << Sentence(list.fault);
    EXPECT_EQ(list.start, 0x3000u);
    EXPECT_EQ(Addresses(list), (std::vector<std::uint32_t>{0x3004, 0x3104}));
}

// One malformed list: the test's name, the function that lays it, and the exact sentence its fault
// must give.
struct BadCase {
    const char* name;
    std::function<void(DrawRam&)> lay;  // the list starts at 0x4000
    const char* sentence;
};

// In CutUpload, 0xA0 of 4 x 1 is 4 halfwords, 2 words, plus its 3: 5, against 4 left.
const BadCase kBadCases[] = {
    {"UnusedCommand", [](DrawRam& r) { r.packet(0x4000, {Command(0x00), 0xE7000000}); },
     "the packet at 0x004000 holds the word 0xE7000000 at 0x004008, which is no drawing command"},
    {"CutPolygon", [](DrawRam& r) { r.packet(0x4000, {Command(0x2C), Xy(0, 0), Uv(0, 0), Xy(1, 1)}); },
     "the packet at 0x004000 ends inside command 0x2C at 0x004004: it takes 9 words, 4 are left"},
    {"CutUpload", [](DrawRam& r) { r.packet(0x4000, {Command(0xA0), Xy(0, 0), Xy(4, 1), 0}); },
     "the packet at 0x004000 ends inside command 0xA0 at 0x004004: it takes 5 words, 4 are left"},
    {"UnendedPolyLine", [](DrawRam& r) { r.packet(0x4000, {Command(0x48), Xy(0, 0), Xy(5, 5), Xy(7, 7)}); },
     "the packet at 0x004000 ends inside the poly-line command 0x48 at 0x004004 (no end word 0x5XXX5XXX)"},
    {"VertexOutside", [](DrawRam& r) { r.packet(0x4000, {Command(0x60), Xy(1024, 3), Xy(8, 8)}); },
     "the packet at 0x004000 holds a vertex outside -1024..1023 in command at 0x004004 (x 1024, y 3)"},
    {"VertexOutsideBelow", [](DrawRam& r) { r.packet(0x4000, {Command(0x28), Xy(0, 0), Xy(1, 0), Xy(0, -1025), Xy(1, 1)}); },
     "the packet at 0x004000 holds a vertex outside -1024..1023 in command at 0x004004 (x 0, y -1025)"},
    {"SecondPacketBad",
     [](DrawRam& r) {
         // An empty first packet that links on, so the fault is found and named in the second
         // packet.
         r.packet(0x4000, {}, 0x5000);
         r.packet(0x5000, {Command(0x02), Xy(0, 0)});
     },
     "the packet at 0x005000 ends inside command 0x02 at 0x005004: it takes 3 words, 2 are left"},
    {"Loops",
     [](DrawRam& r) {
         r.packet(0x4000, {}, 0x4100);
         r.packet(0x4100, {Command(0x00)}, 0x4000);
     },
     "the list comes back to the packet at 0x004000: it loops"},
    {"LoopsBackIntoItsMiddle",
     [](DrawRam& r) {
         // The chain closes at 0x4100, not at the start, and the sentence names 0x4100 as the
         // packet met twice.
         r.packet(0x4000, {}, 0x4100);
         r.packet(0x4100, {Command(0x00)}, 0x4200);
         r.packet(0x4200, {}, 0x4100);
     },
     "the list comes back to the packet at 0x004100: it loops"},
    // Every word a header of 225 one-word commands whose next packet is the
    // following word: no packet comes twice, but each is sent inside the one
    // before. 226 words a packet pass the RAM's 524288 at the 2320th.
    {"PacketsInsidePackets",
     [](DrawRam& r) {
         // (a + 4) % kRamBytes links the last word back to address 0, so no packet ends the chain
         // and only the overlap bound stops the walk.
         for (std::uint32_t a = 0; a < kRamBytes; a += 4) r.put(a, 0xE1000000u | ((a + 4) % kRamBytes));
     },
     "the list's packets overlap: by the packet at 0x00643C it has sent more than the RAM's 524288 words"},
};

class BadListTest : public ::testing::TestWithParam<BadCase> {};

// Fresh RAM for each case, walked from 0x4000: the walk must stop with a fault whose sentence
// matches word for word.
TEST_P(BadListTest, StopsWithOneSentence) {
    DrawRam ram;
    GetParam().lay(ram);
    const WalkedList list = WalkList(RamView(Of(ram)), 0x4000);
    ASSERT_TRUE(list.fault);
    EXPECT_EQ(Sentence(list.fault), GetParam().sentence);
}

// Each instance is named by its case's name.
INSTANTIATE_TEST_SUITE_P(Lists, BadListTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListWalk, RefusesRamOfAnotherSize) {
    const std::vector<std::uint8_t> small(1024);
    // 1024 bytes is not the RAM's size, so the view throws before any walk.
    EXPECT_THROW(RamView(ConstBytes{small.data(), small.size()}), std::invalid_argument);
}

}  // namespace
}  // namespace hueloft::drawing
