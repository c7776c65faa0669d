// Makes the TIM fuzz target's starting corpus in fuzz/tim_corpus with our own
// writer: one small TIM of every mode, with and without a palette block, with
// the quirks of real files (+2 block lengths, an image block length that says
// anything, unknown flag bits, palettes without an image, a block past
// 1024 x 512), and one TIM between other bytes.
//
//   g++ -std=c++17 -O1 -Itim -Ipicture -Icommon -Ibuild/release/common fuzz/make_tim_corpus.cpp \
//       tim/tim_file.cpp picture/byte_io.cpp common/platform_posix.cpp -o /tmp/make_tim_corpus
//   /tmp/make_tim_corpus fuzz/tim_corpus

#include <cstdio>
#include <string>
#include <vector>

#include "tim_file.h"

namespace {

using namespace hueloft;

class Bytes final : public ByteSink {
public:
    void write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<std::uint8_t> bytes;
};

TimBlock Block(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, bool padded, unsigned seed) {
    TimBlock b;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    b.padded = padded;
    for (unsigned i = 0; i < unsigned{w} * h; ++i) b.words.push_back(static_cast<PixelWord>(i * 2654435761u + seed));
    return b;
}

bool Save(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) std::fclose(f);
    return ok;
}

std::vector<std::uint8_t> Encoded(TimMode mode, bool palette, std::uint16_t paletteWidth, std::uint16_t rows,
                                  std::uint16_t w, std::uint16_t h, bool padded) {
    Tim tim;
    tim.mode = mode;
    if (palette) tim.palette = Block(0, 480, paletteWidth, rows, padded, 7);
    tim.image = Block(512, 16, w, h, padded, 3);
    Bytes out;
    WriteTim(tim, out);
    return out.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tim_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = Save(dir, "mode0-palette.tim", Encoded(TimMode::Index4, true, 16, 1, 4, 8, false)) &&
              Save(dir, "mode0-bare.tim", Encoded(TimMode::Index4, false, 0, 0, 2, 3, false)) &&
              Save(dir, "mode1-palettes-padded.tim", Encoded(TimMode::Index8, true, 16, 4, 6, 5, true)) &&
              Save(dir, "mode2.tim", Encoded(TimMode::Colour16, false, 0, 0, 5, 3, false)) &&
              Save(dir, "mode3-palette-padded.tim", Encoded(TimMode::Colour24, true, 16, 1, 6, 2, true));
    Tim font;
    font.palette = Block(0, 480, 16, 1, false, 5);
    font.image = Block(960, 0, 8, 4, false, 6);
    font.image.statedLength = 28;
    Tim flagged;
    flagged.mode = TimMode::Index8;
    flagged.otherFlags = 0x0028F600;
    flagged.palette = Block(0, 500, 16, 1, false, 8);
    flagged.image = Block(1020, 508, 6, 6, false, 9);
    Tim palettes;
    palettes.palette = Block(0, 496, 16, 3, false, 10);
    palettes.image = Block(0, 0, 0, 0, false, 0);
    for (const auto& [name, tim] : {std::pair<const char*, const Tim*>{"quirk-image-length.tim", &font},
                                    {"quirk-flags-past-edge.tim", &flagged},
                                    {"quirk-palettes-only.tim", &palettes}}) {
        Bytes out;
        WriteTim(*tim, out);
        ok = ok && Save(dir, name, out.bytes);
    }
    std::vector<std::uint8_t> archive(37, 0x10);
    const std::vector<std::uint8_t> inside = Encoded(TimMode::Index4, true, 16, 2, 3, 3, false);
    archive.insert(archive.end(), inside.begin(), inside.end());
    archive.insert(archive.end(), {0x10, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3});
    ok = ok && Save(dir, "archive.bin", archive);
    return ok ? 0 : 1;
}
