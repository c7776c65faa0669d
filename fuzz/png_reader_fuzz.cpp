// libFuzzer target: every byte string goes through the PNG reader (our glue
// around libspng and its limits), and what it decodes goes through the writer
// and back, which must give the same image again.

#include <cstddef>
#include <cstdint>

#include "byte_io.h"
#include "png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    MemorySource source(data, size);
    Image image;
    // Small limits keep each run quick; the limit checks themselves are tested elsewhere.
    PngLimits limits;
    limits.maxPixels = 1 << 20;
    limits.maxChunk = 64 << 10;
    limits.maxChunkCache = 256 << 10;
    bool hookRan = false;
    try {
        DecodePng(source, image, limits, [&] { hookRan = true; });
    } catch (const PngError&) {
        return 0;
    }
    if (image.hasPixels() && !hookRan) __builtin_trap();
    MemorySink sink;
    EncodePng(image, sink);
    Image copy;
    MemorySource again(sink.bytes().data(), sink.bytes().size());
    DecodePng(again, copy);  // what the writer writes, the reader reads
    if (copy.width() != image.width() || copy.height() != image.height()) __builtin_trap();
    for (std::int64_t y = 0; y < image.height(); ++y)
        for (std::int64_t x = 0; x < image.width(); ++x) {
            if (copy.pixel(x, y) != image.pixel(x, y)) __builtin_trap();
            if (image.storage() == Image::Storage::Indexed &&
                copy.indexRow(y)[x] != static_cast<const Image&>(image).indexRow(y)[x])
                __builtin_trap();
        }
    return 0;
}
