/*
 * Takes snapshots of the pair as one 16-bit word per position, in row order, and compares them.
 * InsertRegions takes PairWords before and after each put and counts the difference with
 * CountChanged. ChangePicture compares an earlier snapshot with the pair as it is now, dimming
 * whatever stayed the same.
 */
#include <algorithm>

#include "frame_view.h"
#include "recipe.h"
#include "region_rows.h"

// What a run changed: the pair's words before and after, counted and shown.

namespace hueloft {

std::vector<std::uint16_t> PairWords(const Workspace& images) {
    const Image& main = images.mainPicture;
    // A picture without pixels gives an empty snapshot.
    const std::int64_t w = main.hasPixels() ? main.width() : 0, h = main.hasPixels() ? main.height() : 0;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(w * h));
    std::vector<PixelWord> row;
    for (std::int64_t y = 0; y < h; ++y) {
        ReadRegionWords(main, images.statePicture, 0, y, w, row);
        // Row y starts at y * w: with w = 1024, row 2 starts at word 2048.
        std::copy(row.begin(), row.end(), words.begin() + y * w);
    }
    return words;
}

std::int64_t CountChanged(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& after) {
    std::int64_t count = 0;
    const std::size_t n = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < n; ++i) count += before[i] != after[i];
    // Each extra word in the longer vector counts as changed: 10 words before, 12 after and one
    // difference give 3.
    return count + static_cast<std::int64_t>(std::max(before.size(), after.size()) - n);
}

Image ChangePicture(const Workspace& images, const std::vector<std::uint16_t>& before) {
    const Image& main = images.mainPicture;
    const FrameView view(main, images.statePicture, ViewMode::Colour15, {0, 0, main.width(), main.height()});
    Image picture = Image::Direct(view.width(), view.height(), 24, true, {}, false);
    const std::vector<std::uint16_t> after = PairWords(images);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(view.width()));
    for (std::int64_t y = 0; y < view.height(); ++y) {
        view.render(0, y, view.width(), 1, row.data(), 0);
        std::uint32_t* out = picture.directRow(y);
        for (std::int64_t x = 0; x < view.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y * view.width() + x);
            // The top byte is cleared, so only the three colour channels remain.
            const std::uint32_t c = row[static_cast<std::size_t>(x)] & 0x00FFFFFFu;
            // Positions past the end of the earlier snapshot count as changed.
            const bool changedHere = i >= before.size() || before[i] != after[i];
            // Unchanged positions fade to a quarter of their brightness, so
            // whatever an edit touched stands out in its own colours.
            out[x] = changedHere ? c : (c >> 2) & 0x003F3F3Fu;
        }
    }
    return picture;
}

}  // namespace hueloft
