#include "halftone.h"

#include <cstdlib>

namespace hueloft {

namespace {

constexpr int kCubeLevels[6] = {0, 51, 102, 153, 204, 255};
constexpr int kCubeEntries = 216;
constexpr int kGreyEntries = 40;

Colour Rgb(int r, int g, int b) {
    return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}

struct Tables {
    std::array<Colour, 256> palette{};
    std::array<int, kGreyEntries> greys{};
    std::array<std::uint8_t, 256> cubeStep{};   // channel value -> nearest cube level (0..5)
    std::array<std::uint8_t, 766> greyForSum{}; // r+g+b -> nearest grey entry (0..39)

    Tables() {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette[r * 36 + g * 6 + b] = Rgb(kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
        // Eight greys in each of the five gaps between the cube's grey levels.
        int n = 0;
        for (int gap = 0; gap < 5; ++gap)
            for (int k = 1; k <= 8; ++k) {
                int v = kCubeLevels[gap] + (51 * k + 4) / 9;
                greys[n] = v;
                palette[kCubeEntries + n] = Rgb(v, v, v);
                ++n;
            }
        for (int c = 0; c < 256; ++c) {
            int best = 0;
            for (int i = 1; i < 6; ++i)
                if (std::abs(c - kCubeLevels[i]) < std::abs(c - kCubeLevels[best])) best = i;
            cubeStep[c] = static_cast<std::uint8_t>(best);
        }
        // For a grey v the distance to (r, g, b) is 3 (v - s/3)^2 + const, s = r + g + b:
        // the order of greys by distance depends on (3v - s)^2 alone.
        for (int s = 0; s <= 765; ++s) {
            int best = 0;
            long bestD = -1;
            for (int i = 0; i < kGreyEntries; ++i) {
                long d = static_cast<long>(3 * greys[i] - s) * (3 * greys[i] - s);
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            greyForSum[s] = static_cast<std::uint8_t>(best);
        }
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

int Distance(Colour a, Colour b) {
    int dr = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    int db = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

const std::array<Colour, 256>& HalftonePalette() { return GetTables().palette; }

std::uint8_t NearestHalftoneIndex(Colour colour) {
    const Tables& t = GetTables();
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // Cube levels are 51 apart, so no channel is ever halfway: the cube's nearest is unique.
    int cube = t.cubeStep[r] * 36 + t.cubeStep[g] * 6 + t.cubeStep[b];
    int grey = kCubeEntries + t.greyForSum[r + g + b];
    int dc = Distance(colour, t.palette[cube]);
    int dg = Distance(colour, t.palette[grey]);
    // Cube entries have the lower indices, so a tie goes to the cube.
    return static_cast<std::uint8_t>(dg < dc ? grey : cube);
}

}  // namespace hueloft
