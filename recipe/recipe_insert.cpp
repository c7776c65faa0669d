#include "recipe.h"
#include "region_command.h"
#include "region_rows.h"

// insert: each region's put, in order, stopped where two regions disagree.

namespace hueloft {

namespace {

// Who wrote each position in one insert, and what. A region whose put writes
// other words where an earlier region wrote would undo an edit made in that
// region's file (or lose its own): the run stops there.
class WriteLedger {
public:
    WriteLedger(std::int64_t width, std::size_t positions) : width_(width), writer_(positions, -1), words_(positions) {}

    // Takes region `index`'s rectangles and the pair's words after its put;
    // throws naming both regions where they differ from an earlier region's.
    void take(const std::vector<const RecipeRegion*>& regions, int index, const std::vector<PairRect>& rects,
              const std::vector<std::uint16_t>& after) {
        std::int64_t clashes = 0, firstX = 0, firstY = 0;
        int other = -1;
        for (const PairRect& r : rects)
            for (std::int64_t y = r.y; y < r.y + r.h; ++y)
                for (std::int64_t x = r.x; x < r.x + r.w; ++x) {
                    const std::size_t p = static_cast<std::size_t>(y * width_ + x);
                    if (p >= after.size()) continue;
                    if (writer_[p] >= 0 && writer_[p] != index && words_[p] != after[p] && clashes++ == 0) {
                        other = writer_[p];
                        firstX = x;
                        firstY = y;
                    }
                    writer_[p] = index;
                    words_[p] = after[p];
                }
        if (clashes == 0) return;
        throw Failure("regions \"" + regions[static_cast<std::size_t>(other)]->name + "\" and \"" +
                      regions[static_cast<std::size_t>(index)]->name + "\" write different words to " +
                      std::to_string(clashes) + (clashes == 1 ? " position" : " positions") + " (the first at " +
                      std::to_string(firstX) + ", " + std::to_string(firstY) +
                      "): one would undo an edit made in the other's file");
    }

private:
    std::int64_t width_;
    std::vector<int> writer_;
    std::vector<std::uint16_t> words_;
};

}  // namespace

std::vector<std::int64_t> InsertRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                                        const std::function<void(const std::string&)>& warn, StepRecorder* recorder) {
    std::vector<std::int64_t> changed;
    std::vector<std::uint16_t> before = PairWords(images);
    // The recorder tells the rectangles each put writes.
    StepRecorder own(images.mainPicture, images.statePicture);
    StepRecorder& writes = recorder ? *recorder : own;
    WriteLedger ledger(images.mainPicture.hasPixels() ? images.mainPicture.width() : 0, before.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::size_t earlier = writes.announcedRects().size();
        RunRegionCommand(images, *regions[i], true, warn, &writes);
        std::vector<std::uint16_t> after = PairWords(images);
        std::vector<PairRect> rects = writes.announcedRects();
        rects.erase(rects.begin(), rects.begin() + static_cast<std::ptrdiff_t>(earlier));
        try {
            ledger.take(regions, static_cast<int>(i), rects, after);
        } catch (const Failure&) {
            // The clashing put is taken back; the regions before it stay, as
            // with any region that fails.
            const std::int64_t width = images.mainPicture.width();
            for (std::size_t p = 0; p < before.size(); ++p)
                if (before[p] != after[p]) {
                    const PixelWord word = before[p];
                    WriteRegionWords(images.mainPicture, images.statePicture, static_cast<std::int64_t>(p) % width,
                                     static_cast<std::int64_t>(p) / width, &word, 1);
                }
            throw;
        }
        changed.push_back(CountChanged(before, after));
        before.swap(after);
    }
    return changed;
}

}  // namespace hueloft
