// PCSX-Redux: a protobuf message. Field 1 is the state's info (1: a text
// "PCSX-Redux SaveState v4", 2: the version), 3 the memory (1: the RAM, 8 MiB
// of which the console's 2 MiB come first, 2: the BIOS, ...), 4 the registers,
// 5 the GPU (1: status, 2: control words, 3: the frame buffer, exactly 1 MiB
// of bytes), 6 the SPU and so on; fields holding zero are left out.

#include "layouts.h"

namespace hueloft::savestate {

namespace {

constexpr char kInfoText[] = "PCSX-Redux SaveState";

// A varint at `at`, moving `at` past it.
std::uint64_t Varint(ByteView data, std::uint64_t& at, const char* what) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = data.u8(at++, what);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) return value;
    }
    throw StateError(std::string(what) + " holds a number longer than 10 bytes");
}

// The one field `wanted` of a message, which must hold bytes: where they lie.
ByteView Field(ByteView message, std::uint64_t wanted, const std::string& what) {
    ByteView found;
    int count = 0;
    for (std::uint64_t at = 0; at < message.size();) {
        const std::uint64_t key = Varint(message, at, what.c_str());
        const std::uint64_t number = key >> 3;
        switch (key & 7) {
            case 0: Varint(message, at, what.c_str()); break;
            case 1: message.need(at, 8, what); at += 8; break;
            case 5: message.need(at, 4, what); at += 4; break;
            case 2: {
                const std::uint64_t length = Varint(message, at, what.c_str());
                const ByteView bytes = message.sub(at, length, what + "'s field " + std::to_string(number));
                if (number == wanted) {
                    found = bytes;
                    ++count;
                }
                at += length;
                break;
            }
            default:
                throw StateError(what + " has a field of wire type " + std::to_string(key & 7) +
                                 ", which PCSX-Redux never writes");
        }
        if (number == wanted && (key & 7) != 2)
            throw StateError(what + "'s field " + std::to_string(wanted) + " holds a number, not bytes");
    }
    if (count != 1)
        throw StateError(what + (count ? " has field " + std::to_string(wanted) + " " + std::to_string(count) + " times"
                                       : " has no field " + std::to_string(wanted)));
    return found;
}

bool Recognises(ByteView start) {
    // Field 1, its length, then its own field 1: the text.
    std::uint64_t at = 0;
    if (!start.has(0, 1) || start.data()[0] != 0x0A) return false;
    ++at;
    try {
        Varint(start, at, "the info");
        if (start.u8(at, "the info") != 0x0A) return false;
        ++at;
        Varint(start, at, "the info");
    } catch (const StateError&) {
        return false;
    }
    return start.startsWith(kInfoText, at);
}

FrameBufferPlace Locate(ByteView data, Wrapping) {
    const ByteView gpu = Field(data, 5, "the message");
    const ByteView vram = Field(gpu, 3, "the GPU message");
    if (vram.size() != kFrameBufferBytes)
        throw StateError("the GPU message's frame buffer holds " + ByteCount(vram.size()) + ", not 1 MiB");
    return {static_cast<std::uint64_t>(vram.data() - data.data()), false, "PCSX-Redux state"};
}

std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    try {
        const ByteView ram = Field(Field(data, 3, "the message"), 1, "the memory message");
        if (ram.size() < kMainRamBytes) return std::nullopt;
        return static_cast<std::uint64_t>(ram.data() - data.data());
    } catch (const StateError&) {
        return std::nullopt;
    }
}

}  // namespace

const Layout kReduxLayout{"PCSX-Redux state", &Recognises, &Locate, &LocateRam};

}  // namespace hueloft::savestate
