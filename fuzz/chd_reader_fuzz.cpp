// libFuzzer target: the CHD reader (header, track list, map and hunks),
// started from small CHDs chdman made (fuzz/chd_corpus). The input is the
// whole file. Whatever it holds, the reader refuses it in one Failure or
// gives the bytes it says it has; reading stops after a bounded amount, since
// a few bytes of map can describe a whole disc of copied hunks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chd_image.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "iso9660.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    constexpr std::uint64_t kReadAtMost = 256 * 1024;
    try {
        ChdImage chd("fuzz.chd", std::make_unique<MemorySource>(data, size));
        if (chd.trackStart() > chd.size()) __builtin_trap();
        std::vector<std::uint8_t> bytes(7000);
        for (std::uint64_t at = 0; at < chd.size() && at < kReadAtMost; at += bytes.size()) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), chd.size() - at));
            if (chd.read(at, bytes.data(), bytes.size()) != want) __builtin_trap();
        }
    } catch (const Failure&) {
    }
    try {
        auto disc = DiscImage::OpenBytes("fuzz.chd", std::make_unique<MemorySource>(data, size));
        std::uint64_t read = 0;
        for (const DiscFileEntry& entry : ListDiscFiles(*disc)) {
            DiscFileSource file(*disc, entry);
            std::vector<std::uint8_t> bytes(4096);
            for (std::uint64_t at = 0; at < file.size() && read < kReadAtMost; at += bytes.size(), read += bytes.size())
                if (file.read(at, bytes.data(), bytes.size()) == 0) __builtin_trap();
        }
    } catch (const Failure&) {
    }
    return 0;
}
