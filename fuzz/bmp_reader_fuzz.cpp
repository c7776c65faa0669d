// libFuzzer target: every byte string goes through the BMP reader, and what it
// decodes goes through the conversions and the writer, which must hold for any
// image the reader accepts.

#include <cstddef>
#include <cstdint>

#include "bmp_codec.h"
#include "byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    MemorySource source(data, size);
    Image image;
    // Small limits keep each run quick; the limit checks themselves are tested elsewhere.
    BmpLimits limits;
    limits.maxPixels = 1 << 20;
    try {
        DecodeBmp(source, image, limits);
    } catch (const BmpError&) {
        return 0;
    }
    for (std::int64_t y = -1; y <= image.height(); y += 7)
        for (std::int64_t x = -1; x <= image.width(); x += 5) image.setPixel(x, y, image.pixel(x, y));
    MemorySink sink;
    EncodeBmp(image, sink);
    Image copy;
    MemorySource again(sink.bytes().data(), sink.bytes().size());
    DecodeBmp(again, copy);  // what the writer writes, the reader reads
    image.setFormat(Format::Indexed8);
    image.setWidth(image.width() + 1);
    image.setFormat(Format::Working);
    return 0;
}
