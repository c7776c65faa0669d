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
    std::array<std::uint8_t, 766> greyForSum{}; // r+g+b -> nearest grey entry (0..39)
    // For that grey v: 2 v s - 3 v^2, so that the squared distance of (r, g, b)
    // to (v, v, v) is r^2 + g^2 + b^2 minus this.
    std::array<int, 766> greyGain{};
    // Per channel, packed so one sum of three entries gives all three results:
    // bits 0-15 the cube's squared error, 16-31 the cube index part, 32-63 c * c.
    std::array<std::uint64_t, 256> packedRed{}, packedGreen{}, packedBlue{};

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
            int cubeError = (c - kCubeLevels[best]) * (c - kCubeLevels[best]);
            auto pack = [&](int weight) {
                return static_cast<std::uint64_t>(c * c) << 32 | static_cast<std::uint64_t>(best * weight) << 16 |
                       static_cast<std::uint64_t>(cubeError);
            };
            packedRed[c] = pack(36);
            packedGreen[c] = pack(6);
            packedBlue[c] = pack(1);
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
            greyGain[s] = 2 * greys[best] * s - 3 * greys[best] * greys[best];
        }
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

const std::array<Colour, 256>& HalftonePalette() { return GetTables().palette; }

std::uint8_t NearestHalftoneIndex(Colour colour) {
    return NearestHalftoneIndexRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

std::uint8_t NearestHalftoneIndexRgb(unsigned r, unsigned g, unsigned b) {
    static const Tables& t = GetTables();
    // Cube levels are 51 apart, so no channel is ever halfway: the cube's nearest is unique.
    std::uint64_t v = t.packedRed[r] + t.packedGreen[g] + t.packedBlue[b];
    int dc = static_cast<int>(v & 0xFFFF);
    int cube = static_cast<int>((v >> 16) & 0xFFFF);
    unsigned sum = r + g + b;
    int dg = static_cast<int>(v >> 32) - t.greyGain[sum];
    // Cube entries have the lower indices, so a tie goes to the cube.
    return static_cast<std::uint8_t>(dg < dc ? kCubeEntries + t.greyForSum[sum] : cube);
}

}  // namespace hueloft
