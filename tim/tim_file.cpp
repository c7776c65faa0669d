#include "tim_file.h"

#include <cinttypes>
#include <cstdio>

#include "little_endian.h"

namespace hueloft {

namespace {

constexpr auto U32 = &Le32;
constexpr auto U16 = &Le16;

// The length counts two bytes more than its words take, and the file ends
// before them (only the last block, the image, is read that way).
bool IsLengthPastEnd(const TimBlock& b) { return b.statedLength && *b.statedLength == b.extent() + 2; }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::string Hex32(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
    return text;
}

// Reads the headers, checking each field in file order. A failure returns
// false, with its sentence in `why` when the caller wants one. `scanning`
// adds the scan's guard (see IsTimAt).
class HeaderReader {
public:
    HeaderReader(ByteSource& source, std::uint64_t offset, std::string* why, bool scanning = false)
        : source_(source), offset_(offset), why_(why), scanning_(scanning) {}

    bool read(Tim& tim) {
        const std::uint64_t size = source_.size();
        if (offset_ > size || size - offset_ < kTimHeaderBytes) return fail([] { return "ends inside its header (8 bytes)"; });
        available_ = size - offset_;
        std::uint8_t header[kTimHeaderBytes];
        if (source_.read(offset_, header, sizeof header) != sizeof header)
            return fail([] { return "ends inside its header (8 bytes)"; });
        const std::uint32_t tag = U32(header), flags = U32(header + 4);
        if (tag != kTimTag) return fail([&] { return "tag " + Hex32(tag) + " is not 0x00000010: no TIM"; });
        tim.mode = static_cast<TimMode>(flags & 3u);
        tim.otherFlags = flags & ~kTimKnownFlags;
        std::uint64_t at = kTimHeaderBytes;
        tim.palette.reset();
        if (flags & kTimPaletteFlag) {
            tim.palette.emplace();
            if (!block("palette", at, *tim.palette, false, false)) return false;
            at += tim.palette->extent();
        }
        if (!block("image", at, tim.image, true, tim.palette.has_value())) return false;
        if (scanning_ && !tim.palette && !confirmed(tim))
            return fail([] { return "nothing in its header but the tag confirms a TIM"; });
        return true;
    }

private:
    // Without a palette block, whose length must be right, the scan wants the
    // image block's length to be right, or else clean flags and a length as
    // the real files that get it wrong have it: the header and a whole part
    // of the words, one row perhaps (28 for 2060 bytes: 8 of 1024 words; 268
    // for 16396: 128 of 8192). Lengths and flags that chance makes are mostly
    // neither.
    static bool confirmed(const Tim& tim) {
        if (!tim.image.statedLength || IsLengthPastEnd(tim.image)) return true;
        const std::uint64_t stated = *tim.image.statedLength, words = std::uint64_t{tim.image.w} * tim.image.h;
        if (tim.otherFlags != 0 || stated <= kTimBlockHeaderBytes || stated % 2 != 0) return false;
        const std::uint64_t part = (stated - kTimBlockHeaderBytes) / 2;
        return part < words && words % part == 0;
    }

    template <class Text>
    bool fail(Text&& text) {
        if (why_) *why_ = text();
        return false;
    }

    // The console never reads the image block's length, so any value passes
    // there; the palette block's finds the image block and must be right.
    // `mayBeEmpty`: 0 x 0 words are allowed (a TIM of palettes alone).
    bool block(const std::string& name, std::uint64_t at, TimBlock& b, bool image, bool mayBeEmpty) {
        std::uint8_t header[kTimBlockHeaderBytes];
        if (available_ - at < kTimBlockHeaderBytes ||
            source_.read(offset_ + at, header, sizeof header) != sizeof header)
            return fail([&] { return "ends inside its " + name + " block header"; });
        const std::uint32_t length = U32(header);
        b.x = U16(header + 4);
        b.y = U16(header + 6);
        b.w = U16(header + 8);
        b.h = U16(header + 10);
        b.words.clear();
        const bool empty = mayBeEmpty && b.w == 0 && b.h == 0;
        if (b.w == 0 && !empty) return fail([&] { return name + " block width is 0"; });
        if (b.h == 0 && !empty) return fail([&] { return name + " block height is 0"; });
        if (b.w > kTimMaxWidth)
            return fail([&] { return name + " block width " + std::to_string(b.w) + " is over 1024 words"; });
        if (b.h > kTimMaxHeight)
            return fail([&] { return name + " block height " + std::to_string(b.h) + " is over 512 rows"; });
        const std::uint32_t exact = static_cast<std::uint32_t>(kTimBlockHeaderBytes + 2u * b.w * b.h);
        if (length != exact && length != exact + 2 && !image)
            return fail([&] {
                return name + " block length " + std::to_string(length) + " does not match " + std::to_string(b.w) +
                       " x " + std::to_string(b.h) + " words (" + std::to_string(exact) + " bytes, or " +
                       std::to_string(exact + 2) + ")";
            });
        b.padded = length == exact + 2;
        b.padding = {0, 0};
        b.statedLength.reset();
        // An image block counting two bytes more than the file holds after
        // its words: the console reads w x h words and never the length, so
        // the words are all there; the length is kept as it was.
        if (image && b.padded && available_ - at < b.extent() && available_ - at >= exact) b.padded = false;
        if (length != exact && !b.padded) b.statedLength = length;
        if (available_ - at < b.extent())
            return fail([&] {
                return "ends inside its " + name + " block (" + std::to_string(b.extent()) + " bytes, " +
                       std::to_string(available_ - at) + " left)";
            });
        return true;
    }

    ByteSource& source_;
    std::uint64_t offset_;
    std::string* why_;
    bool scanning_;
    std::uint64_t available_ = 0;
};

void ReadWords(ByteSource& source, std::uint64_t at, TimBlock& b) {
    const std::size_t count = std::size_t{b.w} * b.h;
    std::vector<std::uint8_t> bytes(2 * count + (b.padded ? 2 : 0));
    if (source.read(at + kTimBlockHeaderBytes, bytes.data(), bytes.size()) != bytes.size())
        throw TimError("ends inside a block it said it holds");
    b.words.resize(count);
    for (std::size_t i = 0; i < count; ++i) b.words[i] = U16(&bytes[2 * i]);
    if (b.padded) b.padding = {bytes[2 * count], bytes[2 * count + 1]};
}

void AppendBlock(std::vector<std::uint8_t>& out, const TimBlock& b, const char* name) {
    if (b.words.size() != std::size_t{b.w} * b.h)
        throw TimError(std::string(name) + " block holds " + std::to_string(b.words.size()) + " words, not " +
                       std::to_string(b.w) + " x " + std::to_string(b.h));
    PutU32(out, b.length());
    for (std::uint16_t v : {b.x, b.y, b.w, b.h}) PutU16(out, v);
    for (PixelWord word : b.words) PutU16(out, word);
    if (b.padded) out.insert(out.end(), b.padding.begin(), b.padding.end());
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

const char* TimModeName(TimMode mode) {
    switch (mode) {
        case TimMode::Index4: return "4-bit";
        case TimMode::Index8: return "8-bit";
        case TimMode::Colour16: return "16-bit";
        case TimMode::Colour24: return "24-bit";
    }
    return "?";
}

std::string TimModeDescription(TimMode mode) {
    return std::string(mode == TimMode::Index8 ? "an " : "a ") + TimModeName(mode) + " TIM (mode " +
           std::to_string(static_cast<int>(mode)) + ")";
}

std::int64_t TimPixelWidth(TimMode mode, std::int64_t words) {
    switch (mode) {
        case TimMode::Index4: return 4 * words;
        case TimMode::Index8: return 2 * words;
        case TimMode::Colour16: return words;
        case TimMode::Colour24: return 2 * (words / 3);  // whole pixel pairs, as the 24-bit get reads them
    }
    return words;
}

Tim ReadTim(ByteSource& source, std::uint64_t offset, bool withWords) {
    Tim tim;
    std::string why;
    if (!HeaderReader(source, offset, &why).read(tim)) throw TimError(why);
    if (withWords) {
        std::uint64_t at = offset + kTimHeaderBytes;
        if (tim.palette) {
            ReadWords(source, at, *tim.palette);
            at += tim.palette->extent();
        }
        ReadWords(source, at, tim.image);
    }
    return tim;
}

bool IsTimAt(ByteSource& source, std::uint64_t offset, Tim& tim) {
    return HeaderReader(source, offset, nullptr, true).read(tim);
}

void WriteTim(const Tim& tim, ByteSink& sink) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(tim.size()));
    PutU32(out, kTimTag);
    PutU32(out, static_cast<std::uint32_t>(tim.mode) | (tim.palette ? kTimPaletteFlag : 0u) |
                    (tim.otherFlags & ~kTimKnownFlags));
    if (tim.palette) AppendBlock(out, *tim.palette, "palette");
    AppendBlock(out, tim.image, "image");
    sink.write(out.data(), out.size());
}

std::vector<std::string> TimQuirks(const Tim& tim) {
    std::vector<std::string> quirks;
    if (tim.palette && tim.palette->padded) quirks.push_back("palette block length +2");
    if (tim.image.padded) quirks.push_back("image block length +2");
    if (IsLengthPastEnd(tim.image))
        quirks.push_back("image block length +2, and the file ends before those 2 bytes");
    else if (tim.image.statedLength)
        quirks.push_back("image block length " + std::to_string(*tim.image.statedLength) + " for " +
                         std::to_string(tim.image.extent()) + " bytes");
    if (tim.otherFlags != 0) quirks.push_back("unknown flag bits " + Hex32(tim.otherFlags));
    if (tim.palette && (tim.mode == TimMode::Colour16 || tim.mode == TimMode::Colour24))
        quirks.push_back(std::string("a palette in a ") + TimModeName(tim.mode) + " TIM");
    // Puts leave out what lies outside the pair, so on the console's frame
    // buffer such a block is placed in part.
    auto past = [&](const TimBlock& b, const char* name) {
        if (b.w == 0 || (b.x + b.w <= kTimMaxWidth && b.y + b.h <= kTimMaxHeight)) return;
        quirks.push_back(std::string(name) + " block runs past 1024 x 512 words (its last word at " +
                         std::to_string(b.x + b.w - 1) + ", " + std::to_string(b.y + b.h - 1) + ")");
    };
    if (tim.palette) past(*tim.palette, "palette");
    past(tim.image, "image");
    return quirks;
}

std::string DescribeTim(const Tim& tim) {
    const TimBlock& image = tim.image;
    std::string text = std::string(TimModeName(tim.mode)) + " (mode " + std::to_string(static_cast<int>(tim.mode)) +
                       "), ";
    if (image.w == 0)
        text += "palettes only (image 0 x 0 words at " + std::to_string(image.x) + ", " + std::to_string(image.y) + "); ";
    else
        text += std::to_string(TimPixelWidth(tim.mode, image.w)) + " x " + std::to_string(image.h) + " pixels; image " +
                std::to_string(image.w) + " x " + std::to_string(image.h) + " words at " + std::to_string(image.x) +
                ", " + std::to_string(image.y) + "; ";
    if (tim.palette) {
        const TimBlock& palette = *tim.palette;
        text += Plural(palette.h, "palette", "palettes") + " of " + Plural(palette.w, "colour", "colours") + " at " +
                std::to_string(palette.x) + ", " + std::to_string(palette.y);
    } else {
        text += "no palette";
    }
    return text;
}

}  // namespace hueloft
