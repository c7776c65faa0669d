// libFuzzer target: the first byte picks the palette file kind (JASC, GIMP or
// Adobe), the rest goes through that reader; what it reads is written in the
// same kind and read again, which must give the same colours.

#include <cstddef>
#include <cstdint>

#include "byte_io.h"
#include "palette_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    if (size == 0) return 0;
    static const FileKind kKinds[] = {FileKind::JascPalette, FileKind::GimpPalette, FileKind::AdobePalette};
    const FileKind kind = kKinds[data[0] % 3];
    MemorySource source(data + 1, size - 1);
    std::vector<Colour> colours;
    try {
        colours = DecodePalette(kind, source);
    } catch (const PaletteFileError&) {
        return 0;
    }
    if (colours.empty()) __builtin_trap();
    for (Colour c : colours)
        if (c > 0xFFFFFF) __builtin_trap();
    MemorySink sink;
    EncodePalette(kind, colours, "fuzz", sink);
    MemorySource again(sink.bytes().data(), sink.bytes().size());
    if (DecodePalette(kind, again) != colours) __builtin_trap();  // what the writer writes, the reader reads
    return 0;
}
