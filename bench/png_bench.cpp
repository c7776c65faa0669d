// PNG benchmark, our side: a 4096 x 4096 picture pair built in memory (tiles,
// gradients, flat areas with sprites and a quarter of noise), each get command
// on the whole of it saved as PNG, and each put reading that PNG back, timed in
// process as the window runs them (the pair already loaded). The same gets are
// also saved as BMP once, for the references in png_bench.sh to convert.
//
//   png_bench DIR RUNS [CASE...]
// (all cases, or the ones named) prints one line a case: "NAME GET_S PUT_S
// PNG_TO_BMP_S PNG_BYTES", the third being ReadImageFile of the PNG and
// WriteImageFile of a BMP: the conversion alone, without the import into the
// pair that a put does.
//
//   png_bench DIR RUNS adler
// then decodes each case's PNG from memory with and without the check of the
// zlib stream's Adler-32 and prints "NAME CHECKED_S UNCHECKED_S".
//
//   png_bench sample PAIR DIR RUNS
// loads the pair PAIR (the sample frame buffer of docs/sample) and runs each
// get on the whole of it into DIR/sample-NAME.png, the palette gets with the
// sample's palette lines; prints "NAME GET_S PNG_BYTES" a case.
//
//   png_bench big-make FILE      writes a 16384 x 16384 one-bit PNG
//   png_bench big FILE COMMAND [palette]
// runs one put of FILE at 0, 0 into a 1024 x 512 pair, once, in a process of
// its own; prints "SECONDS PEAK_MIB BOUND_MIB": the process's peak memory
// above what it held before the pair was made, and the pair plus twice the
// part of the image that lands, in the working format.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>

#include "bench_util.h"
#include "fixed_dialog.h"
#include "byte_io.h"
#include "image_files.h"
#include "png_codec.h"
#include "pair_files.h"
#include "transfer_commands.h"

using namespace hueloft;

namespace {

constexpr int kSide = 4096;

using bench::FixedDialog;

std::uint32_t Level(int v) {  // a 5-bit level widened, as the pair holds them
    v &= 31;
    return static_cast<std::uint32_t>(v << 3 | v >> 2);
}

std::uint32_t Word(int r, int g, int b) { return Level(r) << 16 | Level(g) << 8 | Level(b); }

void BuildPair(Workspace& ws) {
    ws.mainPicture = Image::Direct(kSide, kSide);
    ws.statePicture = Image::Direct(kSide, kSide);
    std::mt19937 rng(5);
    std::uint32_t palette[16];
    for (auto& c : palette) c = Word(static_cast<int>(rng()), static_cast<int>(rng()), static_cast<int>(rng()));
    std::uint8_t tiles[8][16][16];
    for (auto& tile : tiles)
        for (auto& row : tile)
            for (auto& px : row) px = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 16 : 0);
    for (int y = 0; y < kSide; ++y) {
        std::uint32_t* m = ws.mainPicture.directRow(y);
        std::uint32_t* s = ws.statePicture.directRow(y);
        for (int x = 0; x < kSide; ++x) {
            switch ((x / 1024 + y / 1024) % 4) {
            case 0:  // tiles of indexed art
                m[x] = palette[tiles[(x / 16 * 7 + y / 16 * 13) % 8][y % 16][x % 16]];
                break;
            case 1:  // smooth colour
                m[x] = Word(x / 32, y / 32, (x + y) / 64);
                break;
            case 2:  // noise
                m[x] = Word(static_cast<int>(rng()), static_cast<int>(rng()), static_cast<int>(rng()));
                break;
            default:  // flat backgrounds with sprites
                m[x] = ((x / 64 + y / 48) % 5 == 0 && (x % 64) < 40 && (y % 48) < 30) ? palette[(x / 64) % 16]
                                                                                       : palette[y / 512];
                break;
            }
            s[x] = ((x / 256 + y / 128) % 3 == 0) ? 0xFFFFFF : 0;
        }
    }
    // The palette line at (0, 0): 256 different colours, as a real one has.
    for (int i = 0; i < 256; ++i) ws.mainPicture.directRow(0)[i] = Word(i, i / 32 * 4 + 1, i * 7);
}

const TransferCommandInfo* Find(const std::string& name) {
    for (const auto& info : TransferCommands())
        if (info.name == name) return &info;
    return nullptr;
}

long long FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Each get of the whole sample pair, the palette gets with its palette lines:
// 256 colours at row 490, 16 at row 480 (see docs/sample/make_sample_vram.py).
int Sample(const std::string& pair, const std::string& dir, int runs) {
    Workspace ws;
    LoadPicturePair(ws, PairAt(pair));
    const struct {
        const char* name;
        const char* get;
        bool palette;
        int palY;
    } cases[] = {
        {"get8-grey", "img-get8", false, 0}, {"get4-grey", "img-get4", false, 0},
        {"get8-palette", "img-get8", true, 490}, {"get4-palette", "img-get4", true, 480},
        {"get15", "img-get15", false, 0}, {"get24", "img-get24", false, 0},
    };
    for (const auto& c : cases) {
        FixedDialog open, save;
        TextRegionFields fields;
        fields.setText(RegionFields::PalY, std::to_string(c.palY));
        fields.setText(RegionFields::ImgW, std::to_string(ws.mainPicture.width()));
        fields.setText(RegionFields::ImgH, std::to_string(ws.mainPicture.height()));
        fields.setUsePalette(c.palette);
        CommandEnv env{ws, fields, open, save};
        save.name = dir + "/sample-" + c.name + ".png";
        const double get = bench::MedianSeconds(runs, [&] { Find(c.get)->run(env); });
        std::printf("%s %.4f %lld\n", c.name, get, FileBytes(save.name));
    }
    return 0;
}

constexpr std::int64_t kBigSide = 16384;

// Two colours in tiles of 64 x 64, each tile its own pattern of bits.
int BigMake(const std::string& path) {
    Image image = Image::Indexed(kBigSide, kBigSide, 8, {0x00202020, 0x00E0C0A0}, false, false);
    std::mt19937 rng(9);
    std::uint8_t tiles[16][64][64];
    for (auto& tile : tiles)
        for (auto& row : tile)
            for (auto& px : row) px = static_cast<std::uint8_t>(rng() % 3 == 0);
    for (std::int64_t y = 0; y < kBigSide; ++y) {
        std::uint8_t* row = image.indexRow(y);
        for (std::int64_t x = 0; x < kBigSide; ++x) row[x] = tiles[(x / 64 * 5 + y / 64 * 3) % 16][y % 64][x % 64];
    }
    WriteImageFile(image, path);
    return 0;
}

int Big(const std::string& path, const std::string& command, bool palette) {
    const double before = bench::PeakMiB();
    Workspace ws;
    ws.mainPicture = Image::Direct(1024, 512);
    ws.statePicture = Image::Direct(1024, 512);
    const TransferCommandInfo* put = Find(command);
    if (!put || !put->isPut) return 2;
    FixedDialog open, save;
    open.name = path;
    TextRegionFields fields;
    fields.setUsePalette(palette);
    CommandEnv env{ws, fields, open, save};
    const double seconds = bench::MedianSeconds(1, [&] { put->run(env); });
    // Pixels a word: 2 for put8, 4 for put4, 1 for put15, 2 per 3 words for put24.
    const double perWord = command == "img-put8" ? 2 : command == "img-put4" ? 4 : command == "img-put24" ? 2.0 / 3 : 1;
    const double pairMiB = 2 * 1024 * 512 * 4 / 1048576.0;
    const double landingMiB = 1024 * perWord * 512 * 4 / 1048576.0;
    std::printf("%.3f %.1f %.1f\n", seconds, bench::PeakMiB() - before, pairMiB + 2 * landingMiB);
    return 0;
}

}  // namespace

// What the Adler-32 check adds to reading each PNG the cases wrote.
int TimeAdler32(const std::string& dir, int runs) {
    for (const char* name : {"get8-grey", "get4-grey", "get8-palette", "get4-palette", "get15", "get24"}) {
        std::vector<std::uint8_t> bytes;
        {
            FileSource file(dir + "/" + name + ".png");
            bytes.resize(file.size());
            file.read(0, bytes.data(), bytes.size());
        }
        auto decode = [&](bool skip) {
            PngLimits limits;
            limits.skipAdler32 = skip;
            return bench::MedianSeconds(runs, [&] {
                MemorySource source(bytes.data(), bytes.size());
                Image image;
                DecodePng(source, image, limits);
            });
        };
        const double checked = decode(false);
        const double unchecked = decode(true);
        std::printf("%s %.4f %.4f\n", name, checked, unchecked);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "sample") return Sample(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 3 && std::string(argv[1]) == "big-make") return BigMake(argv[2]);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "big")
        return Big(argv[2], argv[3], argc == 5 && std::string(argv[4]) == "palette");
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: png_bench DIR RUNS [CASE...] | png_bench DIR RUNS adler | png_bench sample PAIR DIR RUNS"
                     " | png_bench big-make FILE | png_bench big FILE COMMAND [palette]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = std::atoi(argv[2]);
    if (argc == 4) return TimeAdler32(dir, runs);
    Workspace ws;
    BuildPair(ws);
    const struct {
        const char* name;
        const char* get;
        const char* put;
        bool palette;
    } cases[] = {
        {"get8-grey", "img-get8", "img-put8", false},   {"get4-grey", "img-get4", "img-put4", false},
        {"get8-palette", "img-get8", "img-put8", true}, {"get4-palette", "img-get4", "img-put4", true},
        {"get15", "img-get15", "img-put15", false},     {"get24", "img-get24", "img-put24", false},
    };
    for (const auto& c : cases) {
        if (argc > 3 && std::find(argv + 3, argv + argc, std::string(c.name)) == argv + argc) continue;
        FixedDialog open, save;
        TextRegionFields fields;
        fields.setText(RegionFields::ImgW, std::to_string(kSide));
        fields.setText(RegionFields::ImgH, std::to_string(kSide));
        fields.setUsePalette(c.palette);
        CommandEnv env{ws, fields, open, save};
        const std::string base = dir + "/" + c.name;
        save.name = base + ".bmp";
        Find(c.get)->run(env);
        save.name = base + ".png";
        const double get = bench::MedianSeconds(runs, [&] { Find(c.get)->run(env); });
        open.name = base + ".png";
        // Each put writes the same words back, so the pair stays as built.
        const double put = bench::MedianSeconds(runs, [&] { Find(c.put)->run(env); });
        // The conversion alone, as the references do it: PNG in, BMP out.
        Image converted;
        const double convert = bench::MedianSeconds(runs, [&] {
            ReadImageFile(converted, base + ".png");
            WriteImageFile(converted, base + "-ours.bmp");
        });
        std::printf("%s %.4f %.4f %.4f %lld\n", c.name, get, put, convert, FileBytes(open.name));
        std::fflush(stdout);
    }
    return 0;
}
