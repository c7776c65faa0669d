// libFuzzer target: the first byte picks the frame buffer form (plain or
// spaced) and the second the width in words (1 to 64); the rest goes through
// the frame buffer reader. What it reads, saved in the same form, must be the
// same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_io.h"
#include "frame_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    if (size < 2) return 0;
    const FrameBufferForm form = data[0] & 1 ? FrameBufferForm::Spaced : FrameBufferForm::Plain;
    const int width = 1 + data[1] % 64;
    MemorySource source(data + 2, size - 2);
    Image main, state;
    try {
        DecodeFrameBuffer(source, form, width, main, state);
    } catch (const FrameBufferError&) {
        return 0;
    }
    if (main.width() != width || state.width() != width || main.height() != state.height() || !main.hasPixels())
        __builtin_trap();
    MemorySink sink;
    EncodeFrameBuffer(main, state, form, sink);
    if (sink.bytes().size() != size - 2 || std::memcmp(sink.bytes().data(), data + 2, size - 2) != 0)
        __builtin_trap();
    return 0;
}
