// libFuzzer target: every byte string goes through the TIM reader, the scan
// and the placement. What the reader takes must write back as the same bytes;
// every TIM the scan finds must read at its offset; a TIM placed into a small
// pair and cut out again at the same place must come back word for word where
// it lay inside the pair.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_io.h"
#include "tim_files.h"
#include "tim_placement.h"
#include "tim_scan.h"

namespace {

using namespace hueloft;

void CheckPlacement(const Tim& tim) {
    // A pair around the image block's own place, smaller than the block when
    // the block is large, so that clipping is exercised as well.
    const std::int64_t w = 64, h = 32;
    Image main = Image::Direct(w, h), state = Image::Direct(w, h);
    Tim moved = tim;
    moved.image.x = 0;
    moved.image.y = 0;
    moved.palette.reset();
    PlaceTim(main, state, moved);
    Tim again = moved;
    CutTim(main, state, again);
    for (std::int64_t r = 0; r < moved.image.h && r < h; ++r)
        for (std::int64_t c = 0; c < moved.image.w && c < w; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * moved.image.w + c);
            if (again.image.words[i] != moved.image.words[i]) __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    try {
        const Tim tim = ReadTim(source);
        MemorySink sink;
        WriteTim(tim, sink);
        if (sink.bytes().size() != tim.size() || tim.size() > size ||
            std::memcmp(sink.bytes().data(), data, sink.bytes().size()) != 0)
            __builtin_trap();
        const Image picture = TimPicture(tim);
        const bool palettesOnly = tim.image.w == 0;
        const std::int64_t w = palettesOnly ? tim.palette->w : TimPixelWidth(tim.mode, tim.image.w);
        const std::int64_t h = palettesOnly ? tim.palette->h : tim.image.h;
        if (picture.height() != h || picture.width() != w) __builtin_trap();
        DescribeTim(tim);
        CheckPlacement(tim);
    } catch (const TimError&) {
    }
    std::uint64_t last = 0;
    bool any = false;
    ScanForTims(source, [&](std::uint64_t offset, const Tim& found) {
        if (any && offset < last) __builtin_trap();  // in order, never inside the one before
        const Tim whole = ReadTim(source, offset);      // throws, and so fails, if the scan was wrong
        if (whole.size() != found.size()) __builtin_trap();
        last = offset + found.size();
        any = true;
    });
    return 0;
}
