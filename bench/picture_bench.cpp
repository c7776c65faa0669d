// Picture model benchmark. Modes:
//   picture_bench make FILE            writes a 4096 x 4096 24-bit BMP of noisy colours
//   picture_bench load-save IN OUT     one LoadImageFile + SavePicture, then prints peak MiB
//   picture_bench time IN OUT RUNS     medians of (a) LoadImageFile + SavePicture and
//                                      (b) setting the loaded picture to the 8-bit indexed format

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench_util.h"
#include "bmp_codec.h"
#include "byte_io.h"
#include "image_files.h"

using namespace hueloft;

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3) {
        Image img = Image::Direct(4096, 4096, 24, true);
        std::mt19937 rng(7);
        for (int y = 0; y < 4096; ++y) {
            std::uint32_t* row = img.directRow(y);
            for (int x = 0; x < 4096; ++x) row[x] = (rng() & 0x3F3F3F) + static_cast<std::uint32_t>((x / 16) * 0x000301 + (y / 16) * 0x030000);
        }
        ReplacementFile out(argv[2]);
        EncodeBmp(img, out);
        out.commit();
        return 0;
    }
    if (mode == "load-save" && argc == 4) {
        Image img;
        LoadImageFile(img, argv[2]);
        SavePicture(img, argv[3]);
        std::printf("%.1f\n", bench::PeakMiB());
        return 0;
    }
    if (mode == "time" && argc == 5) {
        int runs = std::atoi(argv[4]);
        Image img;
        double loadSave = bench::MedianSeconds(runs, [&] {
            LoadImageFile(img, argv[2]);
            SavePicture(img, argv[3]);
        });
        double load = bench::MedianSeconds(runs, [&] { LoadImageFile(img, argv[2]); });
        Image copy;
        double indexed = bench::MedianSeconds(runs, [&] { copy.setFormat(Format::Indexed8); },
                                              [&] { copy = img; });
        std::printf("%.4f %.4f %.4f\n", loadSave, load, indexed);
        return 0;
    }
    std::fprintf(stderr, "usage: picture_bench make FILE | load-save IN OUT | time IN OUT RUNS\n");
    return 2;
}
