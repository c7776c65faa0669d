// libFuzzer target: every byte string goes through the savestate reader (all
// its file forms, compressions and layouts); a state it accepts is decoded,
// written back and read again, which must give the same state and words.

#include <cstddef>
#include <cstdint>

#include "byte_io.h"
#include "frame_buffer.h"
#include "savestate.h"
#include "state_bytes.h"

namespace {

hueloft::savestate::Bytes Words(const hueloft::Image& main, const hueloft::Image& state) {
    hueloft::MemorySink sink;
    hueloft::EncodeFrameBuffer(main, state, hueloft::FrameBufferForm::Plain, sink);
    return sink.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    std::shared_ptr<Savestate> state;
    try {
        state = OpenSavestate(data, size);
    } catch (const savestate::StateError&) {
        return 0;
    }
    Image main, picture;
    DecodeSavestate(*state, main, picture);
    // Packing large data again, or anything with xz, would make each run
    // slow; those round trips are tested elsewhere.
    if (state->dataSize() > (std::uint64_t{8} << 20) || state->packing() == "xz") return 0;
    MemorySink written;
    EncodeSavestate(*state, main, picture, written);
    const std::shared_ptr<Savestate> again = OpenSavestate(written.bytes().data(), written.bytes().size());
    if (again->format() != state->format() || again->dataSize() != state->dataSize()) __builtin_trap();
    Image main2, picture2;
    DecodeSavestate(*again, main2, picture2);
    if (Words(main2, picture2) != Words(main, picture)) __builtin_trap();
    return 0;
}
