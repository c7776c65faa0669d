#pragma once

// Walking a drawing list as the GPU's DMA (channel 2, linked-list mode) sends
// it: packets of a header word (bits 0-23 the next packet's address, bits
// 24-31 how many words follow) and whole GP0 commands. Every address is taken
// inside the 2 MiB of RAM. A walk that comes back to a packet it has sent
// would loop for ever, and one that sends more words than the RAM holds can
// only be sending some twice (packets inside packets): both stop there.

#include <cstdint>
#include <string>
#include <vector>

#include "gpu_commands.h"
#include "ram_view.h"

namespace hueloft::drawing {

// A header whose next address has bit 23 set ends the list (games write 0xFFFFFF).
inline bool EndsList(std::uint32_t header) { return (header & 0x800000u) != 0; }
inline std::uint32_t NextPacket(std::uint32_t header) { return header & 0xFFFFFFu; }
inline unsigned PacketWords(std::uint32_t header) { return header >> 24; }

// One GP0 command of a list: where its first word lies and how many it has.
struct DrawCommand {
    std::uint32_t address = 0;
    std::uint32_t words = 0;
    std::uint8_t opcode = 0;
};

// What is wrong with a packet, found without building any text; Sentence()
// tells it.
struct PacketFault {
    enum Kind : std::uint8_t { None, UnusedCommand, CutCommand, UnendedPolyLine, VertexOutside, Loops, Overlong } kind = None;
    std::uint32_t packet = 0;   // the header's address (Loops: the packet come back to)
    std::uint32_t at = 0;       // the command's address
    std::uint32_t word = 0;     // the command word, or the bad vertex word
    std::uint32_t needed = 0;   // CutCommand: the command's words
    std::uint32_t left = 0;     // CutCommand: the words the packet has left for it
    explicit operator bool() const { return kind != None; }
};

// "the packet at 0x01A2C0 ends inside command 0x2C at 0x01A2D8: it takes 9 words, 3 are left"
std::string Sentence(const PacketFault& fault);

// Reads the commands of the packet at `address` in order, handing each to
// `each` (which may be null); the first fault ends it. The packet's words must
// be whole commands, each vertex inside -1024..1023.
PacketFault ReadPacket(const RamView& ram, std::uint32_t address, void (*each)(void* context, const DrawCommand&),
                       void* context);

struct WalkedList {
    std::uint32_t start = 0;
    std::vector<DrawCommand> commands;
    std::uint32_t packets = 0;
    PacketFault fault;  // why the walk stopped before the end of the list, if it did
};

// The list whose first packet is at `start`, up to its end or its first bad
// packet.
WalkedList WalkList(const RamView& ram, std::uint32_t start);

}  // namespace hueloft::drawing
