#include "frame_view.h"

#include <gtest/gtest.h>

#include <random>

#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::MakeImage;

// A pair whose colours are anything (not only widened levels), with a state
// picture smaller than the main picture, so that regions reach outside one or
// both; the palette line runs past the main picture's right edge.
class FrameViewTest : public testing::TransferFixture {
protected:
    void SetUp() override {
        std::mt19937 random(7);
        images.mainPicture = MakeImage(14, 6, [&](int, int) { return static_cast<Colour>(random() & 0xFFFFFF); });
        images.statePicture = MakeImage(11, 5, [&](int, int) {
            const Colour kinds[] = {kBlack, kWhite, 0x000001, 0x808080};
            return kinds[random() % 4];
        });
    }

    // The region a command reads from the fields.
    ViewRegion regionOfFields() {
        TextRegionFields copy = fields;
        const RegionParameters p = ReadRegionParameters(copy);
        return {p.imgX, p.imgY, p.w, p.h};
    }

    FrameView viewOf(ViewMode mode) {
        TextRegionFields copy = fields;
        const RegionParameters p = ReadRegionParameters(copy);
        return FrameView(images.mainPicture, images.statePicture, mode, {p.imgX, p.imgY, p.w, p.h},
                         {fields.usePalette(), p.palX, p.palY});
    }

    static Image Rendered(const FrameView& view) {
        Image out = Image::Direct(view.width(), view.height());
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(std::max<std::int64_t>(view.width(), 1) *
                                                                  std::max<std::int64_t>(view.height(), 1)));
        view.render(0, 0, view.width(), view.height(), pixels.data(), view.width());
        for (std::int64_t y = 0; y < view.height(); ++y)
            for (std::int64_t x = 0; x < view.width(); ++x) {
                const std::uint32_t argb = pixels[static_cast<std::size_t>(y * view.width() + x)];
                EXPECT_EQ(argb >> 24, 0xFFu) << "view pixels are opaque";
                out.setPixel(x, y, Image::WordToColour(argb & 0xFFFFFF));
            }
        return out;
    }
};

// Same pixels; a view without pixels matches any image without pixels (an
// empty file reads back as 0 x 0).
bool SameView(const Image& view, const Image& expected) {
    if (!view.hasPixels() || !expected.hasPixels()) return view.hasPixels() == expected.hasPixels();
    return testing::SameImage(view, expected);
}

struct RegionCase {
    const char *x, *y, *w, *h;
};

// Inside, across the state picture's edge, past the right and bottom edges,
// left of and above the pair, odd widths, and sizes that give no view.
const RegionCase kRegions[] = {
    {"0", "0", "14", "6"}, {"2", "1", "5", "3"},  {"9", "3", "6", "4"}, {"-2", "-1", "4", "3"},
    {"12", "0", "7", "2"}, {"0", "5", "3", "2"},  {"3", "2", "2", "1"}, {"0", "0", "0", "3"},
};

TEST_F(FrameViewTest, EachModeShowsWhatItsGetCommandWrites) {
    for (bool usePalette : {false, true}) {
        for (const RegionCase& r : kRegions) {
            fields.setUsePalette(usePalette);
            setRegion(r.x, r.y, r.w, r.h);
            setPalette("7", "2");  // the line runs past the right edge: white there
            const std::string where = std::string(r.x) + "," + r.y + " " + r.w + "x" + r.h +
                                      (usePalette ? " with palette" : "");

            ImgGet15(env);
            EXPECT_TRUE(SameView(Rendered(viewOf(ViewMode::Colour15)), images.scratch)) << "15 " << where;

            ImgGet24(env);
            EXPECT_TRUE(SameView(Rendered(viewOf(ViewMode::Packed24)), images.scratch)) << "24 " << where;

            // Without Use Palette the indexed gets write grey i; the view
            // shows i (mode 8) or 17 i (mode 4). With it, the colour that the
            // extracted file's table gives the index.
            for (ViewMode mode : {ViewMode::Index8, ViewMode::Index4}) {
                const bool eight = mode == ViewMode::Index8;
                const std::string file = saveTo(eight ? "get8.bmp" : "get4.bmp");
                eight ? ImgGet8(env) : ImgGet4(env);
                Image expected;
                if (usePalette) {
                    ReadImageFile(expected, file);
                } else {
                    expected = images.scratch;
                    for (std::int64_t y = 0; y < expected.height(); ++y)
                        for (std::int64_t x = 0; x < expected.width(); ++x)
                            expected.setPixel(x, y, GreyColour((expected.pixel(x, y) & 0xFF) * (eight ? 1 : 17)));
                }
                EXPECT_TRUE(SameView(Rendered(viewOf(mode)), expected))
                    << ViewModeName(mode) << " " << where;
            }

            // The state view is white exactly where the word's bit 15 is set:
            // the top bit of each high byte that "8 bit get" writes.
            fields.setUsePalette(false);
            saveTo("state.bmp");
            ImgGet8(env);
            fields.setUsePalette(usePalette);
            const Image state = Rendered(viewOf(ViewMode::State));
            ASSERT_EQ(state.width() * 2, images.scratch.width()) << where;
            for (std::int64_t y = 0; y < state.height(); ++y)
                for (std::int64_t x = 0; x < state.width(); ++x)
                    EXPECT_EQ(state.pixel(x, y), (images.scratch.pixel(2 * x + 1, y) & 0x80) ? kWhite : kBlack)
                        << where << " at " << x << "," << y;
        }
    }
}

TEST_F(FrameViewTest, AnyPartRendersAsTheWholeDoes) {
    setRegion("-1", "0", "14", "7");
    setPalette("2", "3");
    fields.setUsePalette(true);
    for (ViewMode mode : {ViewMode::Colour15, ViewMode::Index8, ViewMode::Index4, ViewMode::Packed24, ViewMode::State}) {
        const FrameView view = viewOf(mode);
        const Image whole = Rendered(view);
        // Parts that start and end inside words and groups.
        const std::int64_t parts[][4] = {{1, 1, 5, 3}, {3, 0, 1, 7}, {0, 6, view.width(), 1}, {view.width() - 3, 2, 3, 2}};
        for (const auto& part : parts) {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(part[2] * part[3]));
            view.render(part[0], part[1], part[2], part[3], pixels.data(), part[2]);
            for (std::int64_t y = 0; y < part[3]; ++y)
                for (std::int64_t x = 0; x < part[2]; ++x)
                    EXPECT_EQ(Image::WordToColour(pixels[static_cast<std::size_t>(y * part[2] + x)] & 0xFFFFFF),
                              whole.pixel(part[0] + x, part[1] + y))
                        << ViewModeName(mode) << " part at " << part[0] << "," << part[1];
        }
    }
}

TEST(FrameViewGeometryTest, ModesAndSizes) {
    struct Case {
        const char* name;
        ViewMode mode;
        std::int64_t widthOf7, columnOfView5;
    };
    const Case cases[] = {
        {"15", ViewMode::Colour15, 7, 5}, {"8", ViewMode::Index8, 14, 2},  {"4", ViewMode::Index4, 28, 1},
        {"24", ViewMode::Packed24, 4, 6}, {"state", ViewMode::State, 7, 5},
    };
    Image empty;
    for (const Case& c : cases) {
        EXPECT_EQ(ParseViewMode(c.name), c.mode);
        EXPECT_EQ(ViewModeName(c.mode), c.name);
        EXPECT_EQ(ViewWidthOf(c.mode, 7), c.widthOf7) << c.name;
        EXPECT_EQ(ViewWidthOf(c.mode, -3), 0) << c.name;
        EXPECT_EQ(FrameView(empty, empty, c.mode, {0, 0, 7, 2}).positionOfColumn(5), c.columnOfView5) << c.name;
    }
    EXPECT_FALSE(ParseViewMode("16"));
    EXPECT_FALSE(ParseViewMode(""));
}

TEST(FrameViewTransparencyTest, MarksWhatTheConsoleTakesAsTransparent) {
    // Row 0: words 0x0000, 0x0001, 0x8000 (black with the state bit), then
    // 0x0000 three times. The palette line in row 1: entry 1 is white, every
    // other entry in the picture has the word 0x0000.
    const Colour level1 = static_cast<Colour>(LevelToChannel(1));
    Image main = testing::MakeImage(
        6, 2, [&](int x, int y) { return y == 0 && x == 1 ? level1 : y == 1 && x == 1 ? kWhite : kBlack; });
    Image state = testing::MakeImage(6, 2, [](int x, int y) { return y == 0 && x == 2 ? kWhite : kBlack; });
    auto alphas = [&](ViewMode mode, bool usePalette, bool mark) {
        FrameView view(main, state, mode, {0, 0, 6, 1}, {usePalette, 0, 1});
        view.markTransparent(mark);
        std::vector<std::uint32_t> row(static_cast<std::size_t>(view.width()));
        view.render(0, 0, view.width(), 1, row.data(), 0);
        std::string out;
        for (std::uint32_t argb : row) out += (argb >> 24) == 0 ? '.' : (argb >> 24) == 0xFF ? '#' : '?';
        return out;
    };
    EXPECT_EQ(alphas(ViewMode::Colour15, false, true), ".##...");
    EXPECT_EQ(alphas(ViewMode::Colour15, false, false), "######");
    // Bytes 00 00 | 01 00 | 00 80 | 00 00 ...: index 1 is white, index 128
    // lies outside the picture; the others' entries have the word 0x0000.
    // In grey nothing is transparent.
    EXPECT_EQ(alphas(ViewMode::Index8, true, true), "..#..#......");
    EXPECT_EQ(alphas(ViewMode::Index8, true, false), "############");
    EXPECT_EQ(alphas(ViewMode::Index8, false, true), "############");
    EXPECT_EQ(alphas(ViewMode::State, false, true), "######");
    // Mode 24: colours of three zero bytes (00 00 01 | 00 00 80 | 00 00 00 | 00 00 00).
    EXPECT_EQ(alphas(ViewMode::Packed24, false, true), "##..");
}

}  // namespace
}  // namespace hueloft
