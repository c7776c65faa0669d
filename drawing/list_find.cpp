#include "list_find.h"

#include <algorithm>

#include "list_walk.h"

namespace hueloft::drawing {

namespace {

constexpr std::uint32_t kEndMark = 0xFFFFFF;
constexpr std::uint32_t kNone = ~std::uint32_t{0};

// What is known of the packet at each word of RAM.
struct Packet {
    std::uint32_t next = kNone;  // word index of the next packet; kNone: ends the list
    std::uint32_t length = 0;    // packets from here to the end, 0 while unknown or never
    enum State : std::uint8_t { Unknown, Visiting, Good, Bad } state = Unknown;
    bool whole = false;          // a header whose words are whole commands
    bool draws = false;          // this packet or one after it draws
    bool pointedAt = false;      // by a packet of a good chain
};

void NoteDrawing(void* context, const DrawCommand& command) {
    if (CommandOf(command.opcode).draws()) *static_cast<bool*>(context) = true;
}

// The packet at word `i` on its own: a next address inside the RAM (or the
// end mark) and whole commands. The cheap test comes first: most words fail it.
void Read(const RamView& ram, std::uint32_t i, Packet& p) {
    const std::uint32_t header = ram.word(i * 4);
    const std::uint32_t next = NextPacket(header);
    if (next != kEndMark && (next >= kMainRamBytes || (next & 3) != 0)) return;
    if (PacketWords(header) >= RamView::kWords - i) return;  // its words would wrap round the RAM
    bool draws = false;
    if (ReadPacket(ram, i * 4, &NoteDrawing, &draws)) return;
    p.whole = true;
    p.draws = draws;
    p.next = next == kEndMark ? kNone : next / 4;
}

// Settles the chain from `i`: Good when every packet is whole and it ends
// without a cycle. Iterative, since chains run to hundreds of thousands.
void Settle(std::vector<Packet>& packets, std::uint32_t i, std::vector<std::uint32_t>& path) {
    path.clear();
    std::uint32_t at = i;
    Packet::State outcome = Packet::Bad;
    std::uint32_t length = 0;
    bool draws = false;
    for (;;) {
        Packet& p = packets[at];
        if (p.state == Packet::Good) {
            outcome = Packet::Good;
            length = p.length;
            draws = p.draws;
            break;
        }
        if (p.state == Packet::Bad || p.state == Packet::Visiting || !p.whole) break;  // a cycle, or a broken packet
        p.state = Packet::Visiting;
        path.push_back(at);
        if (p.next == kNone) {
            outcome = Packet::Good;
            break;
        }
        at = p.next;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Packet& p = packets[*it];
        p.state = outcome;
        if (outcome == Packet::Good) {
            p.length = ++length;
            draws = p.draws = p.draws || draws;
        }
    }
}

// Whether the chain from `head` soon reaches a packet beside it: an ordering
// table's entries are consecutive words, each pointing at the one before (or
// after) it, with the primitives of an entry between.
bool StartsATable(const std::vector<Packet>& packets, std::uint32_t head) {
    constexpr int kLook = 256;
    std::uint32_t at = packets[head].next;
    for (int i = 0; i < kLook && at != kNone; ++i, at = packets[at].next)
        if (at + 1 == head || at == head + 1) return true;
    return false;
}

}  // namespace

std::vector<std::uint32_t> FindListHeads(const RamView& ram) {
    std::vector<Packet> packets(RamView::kWords);
    for (std::uint32_t i = 0; i < RamView::kWords; ++i) Read(ram, i, packets[i]);
    std::vector<std::uint32_t> path;
    for (std::uint32_t i = 0; i < RamView::kWords; ++i)
        if (packets[i].whole && packets[i].state == Packet::Unknown) Settle(packets, i, path);
    for (const Packet& p : packets)
        if (p.state == Packet::Good && p.next != kNone) packets[p.next].pointedAt = true;

    std::vector<std::uint32_t> heads;
    for (std::uint32_t i = 0; i < RamView::kWords; ++i)
        if (packets[i].state == Packet::Good && !packets[i].pointedAt && packets[i].draws) heads.push_back(i);
    // Ordering tables first, then the longer chains: a copy of a table's
    // entries elsewhere (a program's constant data) runs into its chain as
    // long as it.
    std::vector<bool> table(RamView::kWords);
    for (const std::uint32_t head : heads) table[head] = StartsATable(packets, head);
    std::stable_sort(heads.begin(), heads.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (table[a] != table[b]) return bool(table[a]);
        return packets[a].length > packets[b].length;
    });

    // A chain that runs into a longer one's packets is no list of its own,
    // nor one starting among the command words of a packet seen before (a
    // white poly-line's first word, 0x48FFFFFF, reads as a 72-word packet
    // that ends a list), be that packet in a list or in a chain running into
    // one (a primitive left over, a copy in the program's data).
    std::vector<bool> claimed(RamView::kWords);
    std::vector<std::uint32_t> lists;
    for (const std::uint32_t head : heads) {
        bool own = true;
        for (std::uint32_t at = head; at != kNone && own; at = packets[at].next) own = !claimed[at];
        for (std::uint32_t at = head; at != kNone && !claimed[at]; at = packets[at].next) {
            const std::uint32_t words = PacketWords(ram.word(at * 4));
            for (std::uint32_t i = 0; i <= words; ++i) claimed[at + i] = true;
        }
        if (own) lists.push_back(head * 4);
    }
    return lists;
}

}  // namespace hueloft::drawing
