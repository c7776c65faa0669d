// libFuzzer target: the PPF reader. The first two bytes give the size of the
// image the records are checked against (in KiB); the rest is the patch.
// Every record it hands on must lie inside the patch's records and the
// image, hold 1 to 255 bytes, and the records must tile their part of the
// patch exactly.

#include <cstddef>
#include <cstdint>

#include "byte_io.h"
#include "ppf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    if (size < 2) return 0;
    const std::uint64_t imageSize = (std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8) << 10;
    data += 2;
    size -= 2;
    MemorySource source(data, size);
    try {
        const PpfHeader header = ReadPpfHeader(source);
        if (header.recordsBegin > header.recordsEnd || header.recordsEnd > size) __builtin_trap();
        if (!header.blockCheck.empty() && header.blockCheck.size() != kPpfBlockCheckSize) __builtin_trap();
        if (header.description.size() > kPpfDescriptionSize) __builtin_trap();
        std::uint64_t next = header.recordsBegin;
        const std::uint64_t head = header.version == 3 ? 9 : 5;
        ForEachPpfRecord(
            source, header,
            [&](const PpfRecord& r) {
                if (r.at != next || r.size == 0 || r.size > kPpfMaxRecord) __builtin_trap();
                if (r.offset > imageSize || imageSize - r.offset < r.size) __builtin_trap();
                next = r.at + head + r.size * (header.undo ? 2 : 1);
                if (next > header.recordsEnd) __builtin_trap();
                // The bytes handed on are readable.
                volatile std::uint8_t sum = 0;
                for (std::size_t i = 0; i < r.size; ++i) sum = sum + r.bytes[i] + (r.old ? r.old[i] : 0);
            },
            imageSize);
        if (next != header.recordsEnd) __builtin_trap();
    } catch (const PpfError&) {
    }
    return 0;
}
