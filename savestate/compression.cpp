#include "compression.h"

#include <algorithm>

namespace hueloft::savestate {

namespace {

// Every method, in the order a whole file's start is tried against them.
const Codec* const kCodecs[] = {&kGzipCodec, &kRzipCodec, &kZstdCodec, &kXzCodec, &kZlibCodec, &kStoredCodec};

Bytes StoredUnpack(ByteView packed, std::uint64_t limit, std::uint64_t, PackedForm& form) {
    if (packed.size() > limit) throw StateError(TooLarge(limit));
    form.method = Compression::None;
    return Bytes(packed.data(), packed.data() + packed.size());
}

void StoredPack(const PackedForm&, ByteView data, ByteSink& out) { out.write(data.data(), data.size()); }

Bytes StoredPeek(ByteView packed, std::size_t n) {
    return Bytes(packed.data(), packed.data() + std::min(n, packed.size()));
}

}  // namespace

const Codec kStoredCodec{Compression::None, "uncompressed", nullptr, &StoredUnpack, &StoredPack, &StoredPeek};

const Codec& CodecOf(Compression method) {
    for (const Codec* codec : kCodecs)
        if (codec->method == method) return *codec;
    return kStoredCodec;
}

const Codec& CodecOfFile(ByteView start) {
    for (const Codec* codec : kCodecs)
        if (codec->recognises && codec->recognises(start)) return *codec;
    return kStoredCodec;
}

std::string TooLarge(std::uint64_t limit) {
    return "it unpacks to more than " + std::to_string(limit >> 20) + " MiB, more than any savestate holds";
}

Unpacked::Unpacked(std::uint64_t limit, std::uint64_t expected) : limit_(limit) {
    // A size the container states is taken at its word only up to the limit;
    // the buffer still grows if the data turns out longer.
    // One byte more than the limit lets a stream of exactly `limit` bytes end
    // without asking for room it does not need.
    const std::uint64_t first = expected ? std::min(expected, limit) : std::min<std::uint64_t>(limit, 1 << 20);
    bytes_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(first, 1)));
}

std::uint8_t* Unpacked::room(std::size_t& available) {
    if (size_ == bytes_.size()) {
        const std::uint64_t grown =
            std::min<std::uint64_t>(limit_ + 1, size_ + std::max<std::size_t>(1 << 20, size_ / 2));
        bytes_.resize(static_cast<std::size_t>(grown));
    }
    available = bytes_.size() - size_;
    return bytes_.data() + size_;
}

void Unpacked::used(std::size_t n) {
    size_ += n;
    if (size_ > limit_) throw StateError(TooLarge(limit_));
}

Bytes Unpacked::finish() {
    // The spare room is kept rather than copied away: a copy would hold the
    // data twice at once.
    bytes_.resize(size_);
    return std::move(bytes_);
}

std::string Hex(std::uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}

std::string ByteCount(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string ByteView::text(std::uint64_t at, std::size_t n) const {
    std::string shown;
    for (std::size_t i = 0; i < n && has(at + i, 1); ++i) {
        const std::uint8_t c = data_[at + i];
        if (c == 0) break;
        shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return shown;
}

}  // namespace hueloft::savestate
