/*
 * Checks and walks the GPU's linked drawing lists in a RamView. ReadPacket splits one packet's
 * words into GP0 commands. CommandWords sizes each command, reading its size from RAM for ToVram
 * commands and poly-lines, and VerticesFit range-checks the vertices of drawing commands; the
 * first fault ends the packet. WalkList follows the header chain from a start address and hands
 * each packet to ReadPacket, gathering the commands. It stops at the list's end, at a fault, at a
 * packet it has already sent, or once it has sent more words than the RAM holds. Sentence turns a
 * PacketFault into text, using Address and Word for its numbers.
 */
#include "list_walk.h"

#include <cstdio>

namespace hueloft::drawing {

namespace {

// Six hex digits cover every address below 2 MiB, so addresses line up in messages.
std::string Address(std::uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(a));
    return text;
}

std::string Word(std::uint32_t w) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(w));
    return text;
}

// Each half of a vertex word is read as a signed 16-bit value, the low half x and the high half y,
// and each half must lie in this range.
bool InRange(std::int16_t v) { return v >= -1024 && v <= 1023; }

bool VertexFits(std::uint32_t word) {
    return InRange(static_cast<std::int16_t>(word & 0xFFFF)) && InRange(static_cast<std::int16_t>(word >> 16));
}

// The words a command at `at` takes, reading what its size depends on; 0
// for a poly-line whose end word does not come within `left` words.
std::uint32_t CommandWords(const RamView& ram, const GpuCommand& command, std::uint32_t at, std::uint32_t left) {
    // The size is in the command's third word. With fewer than three words left it cannot be read,
    // so the fixed word count stands.
    if (command.kind == CommandKind::ToVram) {
        if (left < 3) return command.words;
        const std::uint32_t size = ram.word(at + 8);
        // A zero size wraps round to the largest: a width of 0 gives (0xFFFFFFFF % 1024) + 1 =
        // 1024, and a height of 0 gives 512.
        const std::uint32_t w = ((size & 0xFFFF) - 1) % 1024 + 1;
        const std::uint32_t h = ((size >> 16) - 1) % 512 + 1;
        // Two values go in each data word, rounded up: 16 x 16 takes 3 + 128 = 131 words, and 3 x
        // 3 takes 3 + (9 + 1) / 2 = 8.
        return 3 + (w * h + 1) / 2;
    }
    if (!command.polyLine) return command.words;
    // After the least vertices: a vertex (with its colour word first when
    // gouraud) until the end word, which stands where a group would start.
    const std::uint32_t group = command.gouraud ? 2 : 1;
    // The end word is looked for only where a new group would start, so a gouraud line skips its
    // colour positions. An end word found at index i makes the command i + 1 words long.
    for (std::uint32_t i = command.words; i < left; i += group)
        if (IsPolyLineEnd(ram.word(at + 4 * i))) return i + 1;
    // Without an end word inside the packet, ReadPacket reports an unended poly-line.
    return 0;
}

// The vertex words of a drawing command, in order, for the range check.
bool VerticesFit(const RamView& ram, const GpuCommand& command, std::uint32_t at, std::uint32_t words,
                 std::uint32_t& bad) {
    // Word 0 is the command and the last word is the end word, so the vertices sit at 1, 1 + group
    // and so on before it. `bad` keeps the last word tested, so the fault can show it.
    if (command.polyLine) {
        const std::uint32_t group = command.gouraud ? 2 : 1;
        for (std::uint32_t i = 1; i + 1 < words; i += group)
            if (!VertexFits(bad = ram.word(at + 4 * i))) return false;
        return true;
    }
    for (int v = 0; v < command.vertices(); ++v)
        if (!VertexFits(bad = ram.word(at + 4 * static_cast<std::uint32_t>(VertexWord(command, v))))) return false;
    return true;
}

}  // namespace

std::string Sentence(const PacketFault& f) {
    const std::string packet = "the packet at " + Address(f.packet);
    const std::string command = "command " + Word(f.word).substr(0, 4) + " at " + Address(f.at);
    switch (f.kind) {
        case PacketFault::None: return {};
        case PacketFault::UnusedCommand:
            return packet + " holds the word " + Word(f.word) + " at " + Address(f.at) + ", which is no drawing command";
        case PacketFault::CutCommand:
            return packet + " ends inside " + command + ": it takes " + std::to_string(f.needed) + " words, " +
                   std::to_string(f.left) + (f.left == 1 ? " is" : " are") + " left";
        case PacketFault::UnendedPolyLine:
            return packet + " ends inside the poly-line " + command + " (no end word 0x5XXX5XXX)";
        case PacketFault::VertexOutside:
            return packet + " holds a vertex outside -1024..1023 in command at " + Address(f.at) + " (x " +
                   std::to_string(static_cast<std::int16_t>(f.word & 0xFFFF)) + ", y " +
                   std::to_string(static_cast<std::int16_t>(f.word >> 16)) + ")";
        case PacketFault::Loops: return "the list comes back to " + packet + ": it loops";
        case PacketFault::Overlong:
            return "the list's packets overlap: by " + packet + " it has sent more than the RAM's " +
                   std::to_string(RamView::kWords) + " words";
    }
    return {};
}

PacketFault ReadPacket(const RamView& ram, std::uint32_t address, void (*each)(void*, const DrawCommand&), void* context) {
    // Masking keeps the header and every command address inside RAM; addresses wrap round at 2 MiB
    // instead of reading past it.
    address = RamView::Masked(address);
    const std::uint32_t count = PacketWords(ram.word(address));
    PacketFault fault;
    fault.packet = address;
    // `i` counts the words after the header, and each pass takes one whole command. A count that
    // ends partway through a command therefore fails instead of reading into the next header.
    for (std::uint32_t i = 0; i < count;) {
        const std::uint32_t at = RamView::Masked(address + 4 + 4 * i);
        const std::uint32_t first = ram.word(at);
        const std::uint8_t opcode = static_cast<std::uint8_t>(first >> 24);
        const GpuCommand& command = CommandOf(opcode);
        // These are filled in before the checks, so whichever check fails returns the command's
        // address and first word.
        fault.at = at;
        fault.word = first;
        const std::uint32_t left = count - i;
        if (command.kind == CommandKind::Unused) {
            fault.kind = PacketFault::UnusedCommand;
            return fault;
        }
        const std::uint32_t words = CommandWords(ram, command, at, left);
        if (words == 0) {
            fault.kind = PacketFault::UnendedPolyLine;
            return fault;
        }
        if (words > left) {
            fault.kind = PacketFault::CutCommand;
            fault.needed = words;
            fault.left = left;
            return fault;
        }
        std::uint32_t bad = 0;
        // Only drawing commands have vertices to check. Commands before a faulty one have already
        // gone to `each`, so the caller keeps them even when the packet fails.
        if (command.draws() && !VerticesFit(ram, command, at, words, bad)) {
            fault.kind = PacketFault::VertexOutside;
            fault.word = bad;
            return fault;
        }
        if (each) each(context, DrawCommand{at, words, opcode});
        i += words;
    }
    // A default fault, of kind None, means the packet read whole.
    return {};
}

WalkedList WalkList(const RamView& ram, std::uint32_t start) {
    WalkedList list;
    list.start = RamView::Masked(start);
    std::uint32_t at = list.start;
    const auto keep = [](void* context, const DrawCommand& command) {
        static_cast<std::vector<DrawCommand>*>(context)->push_back(command);
    };
    // Both bounds keep a hostile RAM from growing the command list past the
    // RAM's own words.
    std::vector<bool> sent(RamView::kWords);
    std::uint32_t words = 0;
    for (;;) {
        const std::uint32_t header = ram.word(at);
        // The revisit test comes before the word count, so a packet sent twice is reported as
        // Loops even when it would also overflow.
        if (sent[at / 4]) {
            list.fault.kind = PacketFault::Loops;
            list.fault.packet = at;
            return list;
        }
        // Each packet sends its header plus its count of words: a count of 9 adds 10.
        words += 1 + PacketWords(header);
        if (words > RamView::kWords) {
            list.fault.kind = PacketFault::Overlong;
            list.fault.packet = at;
            return list;
        }
        sent[at / 4] = true;
        ++list.packets;
        // Commands of a faulty packet up to the fault stay in list.commands. The packet is already
        // counted in list.packets.
        list.fault = ReadPacket(ram, at, keep, &list.commands);
        if (list.fault || EndsList(header)) return list;
        // The next address is masked, so every header read stays inside the 2 MiB.
        at = RamView::Masked(NextPacket(header));
    }
}

}  // namespace hueloft::drawing
