// DuckStation: a 216-byte header (little-endian u32 words but for the texts),
//   0 magic 0x43435544, 4 version (42 and on load; 86 now),
//   8 title (128 bytes), 136 serial (32),
//   168 media path length, 172 its offset, 176 subimage (before 51: playlist
//       path length), 180 screenshot compression (before 69; before 51: the
//       playlist path's offset), 184 screenshot width, 188 height,
//   192 screenshot size (packed, from 69), 196 its offset,
//   200 data compression (0 none, 1 zlib, 2 zstd, 3 xz), 204 data packed
//       size, 208 data size, 212 data offset,
// then the media path, the screenshot and last the data, packed whole. In the
// data, markers (a u32 length and the text) stand before each part; the
// 1 MiB of the frame buffer follows the marker "GPU-VRAM". The part "Bus"
// holds (from version 52) the RAM's size, 2 or 8 MiB, then five access times
// of three s32 each, then the RAM; before version 52 the RAM is 2 MiB and
// the size is left out.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "file_forms.h"

namespace hueloft::savestate {

namespace {

constexpr std::uint32_t kMagic = 0x43435544;
constexpr std::uint32_t kOldestVersion = 42;
constexpr std::size_t kHeader = 216;
constexpr char kFamily[] = "DuckStation state";

enum Field : std::size_t {
    MediaLength = 168, MediaOffset = 172, PlaylistLength = 176, PlaylistOffset = 180,
    ScreenshotSize = 192, ScreenshotOffset = 196,
    DataCompression = 200, DataPackedSize = 204, DataSize = 208, DataOffset = 212,
};

const Compression kCompressions[] = {Compression::None, Compression::Zlib, Compression::Zstd, Compression::Xz};

// Parts of the file the header points at, as (length field, offset field):
// their offsets move when the packed data before them changes size.
struct Part {
    Field length, offset;
    std::uint32_t before;  // the first version without it; 0: every version has it
    const char* name;
};
constexpr Part kParts[] = {
    {MediaLength, MediaOffset, 0, "media path"},
    {PlaylistLength, PlaylistOffset, 51, "playlist path"},
    {ScreenshotSize, ScreenshotOffset, 0, "screenshot"},
};

std::uint32_t Word(const std::uint8_t* header, Field field) { return ByteView::Le32(header + field); }

bool HasPart(const Part& part, std::uint32_t version) { return part.before == 0 || version < part.before; }

bool Recognises(ByteView start) { return start.has(0, 4) && ByteView::Le32(start.data()) == kMagic; }

Unwrapped Unwrap(ByteView file) {
    file.need(0, kHeader, "the 216-byte header");
    const std::uint8_t* header = file.data();
    const std::uint32_t version = file.u32(4, "the header");
    if (version < kOldestVersion)
        throw StateError("its version is " + std::to_string(version) + ", older than 42, the oldest DuckStation loads");
    for (const Part& part : kParts) {
        const std::uint32_t length = Word(header, part.length);
        if (HasPart(part, version) && length > 0)
            file.need(Word(header, part.offset), length, std::string("its ") + part.name + " (as the header places it)");
    }
    const std::uint32_t type = Word(header, DataCompression);
    const std::uint32_t packedSize = Word(header, DataPackedSize);
    const std::uint32_t size = Word(header, DataSize);
    const std::uint32_t offset = Word(header, DataOffset);
    if (type >= std::size(kCompressions))
        throw StateError("its data compression is " + std::to_string(type) + ", which DuckStation does not have");
    if (offset < kHeader) throw StateError("its data starts at byte " + std::to_string(offset) + ", inside the header");
    const ByteView packed = file.sub(offset, packedSize, "its data (as the header places it)");
    if (size > kMaxStateBytes) throw StateError(TooLarge(kMaxStateBytes));

    Unwrapped out;
    out.data = CodecOf(kCompressions[type]).unpack(packed, kMaxStateBytes, size, out.form);
    if (out.data.size() != size)
        throw StateError("its data unpacks to " + ByteCount(out.data.size()) + ", not the " + ByteCount(size) +
                         " its header gives");
    out.wrapping = Wrapping::DuckStation;
    out.before.assign(file.data(), file.data() + offset);
    out.after.assign(file.data() + offset + packedSize, file.data() + file.size());
    out.layout = &kDuckStationLayout;
    return out;
}

// Passes bytes on, counting them.
class CountingSink final : public ByteSink {
public:
    explicit CountingSink(ByteSink& to) : to_(to) {}
    void write(const void* data, std::size_t n) override {
        to_.write(data, n);
        count_ += n;
    }
    std::uint64_t count() const { return count_; }

private:
    ByteSink& to_;
    std::uint64_t count_ = 0;
};

void Rewrap(const Unwrapped& unwrapped, ByteSink& out) {
    // The header gives the packed size, known only once the data is packed:
    // the header goes out as it was and is written over at the end, so the
    // packed data never waits in memory.
    out.write(unwrapped.before.data(), unwrapped.before.size());
    CountingSink packed(out);
    CodecOf(unwrapped.form.method).pack(unwrapped.form, ByteView(unwrapped.data), packed);
    out.write(unwrapped.after.data(), unwrapped.after.size());

    Bytes header(unwrapped.before.begin(), unwrapped.before.begin() + kHeader);
    // What lies after the data moves with its new end.
    const std::uint64_t oldEnd = unwrapped.before.size() + Word(header.data(), DataPackedSize);
    const std::uint64_t newEnd = unwrapped.before.size() + packed.count();
    const std::uint32_t version = Word(header.data(), static_cast<Field>(4));
    for (const Part& part : kParts) {
        const std::uint32_t at = Word(header.data(), part.offset);
        if (HasPart(part, version) && Word(header.data(), part.length) > 0 && at >= oldEnd)
            PutLe32(header.data() + part.offset, static_cast<std::uint32_t>(at - oldEnd + newEnd));
    }
    PutLe32(header.data() + DataPackedSize, static_cast<std::uint32_t>(packed.count()));
    out.rewrite(0, header.data(), header.size());
}

Bytes Peek(ByteView, std::size_t) { return {}; }

// The marker: its length as a u32, then its text.
constexpr std::string_view kVramMarker("\x08\x00\x00\x00GPU-VRAM", 12);

FrameBufferPlace Locate(ByteView data, Wrapping) {
    const auto* begin = reinterpret_cast<const char*>(data.data());
    const auto* end = begin + data.size();
    const std::boyer_moore_horspool_searcher search(kVramMarker.begin(), kVramMarker.end());
    const char* first = std::search(begin, end, search);
    if (first == end) throw StateError("its data has no marker GPU-VRAM");
    if (std::search(first + 1, end, search) != end) throw StateError("its data has the marker GPU-VRAM more than once");
    const std::uint64_t at = static_cast<std::uint64_t>(first - begin) + kVramMarker.size();
    data.need(at, kFrameBufferBytes, "the frame buffer after the marker GPU-VRAM");
    return {at, false, kFamily};
}

// Where the first `marker` ends in the data, if anywhere.
std::optional<std::uint64_t> After(ByteView data, std::string_view marker) {
    const auto* begin = reinterpret_cast<const char*>(data.data());
    const auto* end = begin + data.size();
    const char* first = std::search(begin, end, std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
    if (first == end) return std::nullopt;
    return static_cast<std::uint64_t>(first - begin) + marker.size();
}

constexpr std::string_view kBusMarker("\x03\x00\x00\x00" "Bus", 7);
constexpr std::uint64_t kAccessTimes = 5 * 3 * 4;

std::optional<std::uint64_t> LocateRam(ByteView data, Wrapping) {
    const std::optional<std::uint64_t> bus = After(data, kBusMarker);
    if (!bus || !data.has(*bus, 4)) return std::nullopt;
    // The size word is 2 or 8 MiB; an access time (older states) is a few cycles.
    const std::uint32_t first = ByteView::Le32(data.data() + *bus);
    const bool sized = first == kMainRamBytes || first == 4 * kMainRamBytes;
    const std::uint64_t at = *bus + (sized ? 4 : 0) + kAccessTimes;
    if (!data.has(at, kMainRamBytes)) return std::nullopt;
    return at;
}

}  // namespace

const FileForm kDuckStationFile{&Recognises, &Unwrap, &Rewrap, &Peek};
const Layout kDuckStationLayout{kFamily, nullptr, &Locate, &LocateRam};

}  // namespace hueloft::savestate
