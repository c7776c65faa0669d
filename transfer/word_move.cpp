/*
 * Moves a rectangle of stored words within both pictures of the pair, clipping source and
 * destination to the area both pictures cover. Nothing changes unless both pictures store words
 * directly and the clipped source has pixels; then the recorder hears of both rectangles, and each
 * picture is copied out, cleared and written back at the offset.
 */
#include "word_move.h"

#include <algorithm>
#include <vector>

namespace hueloft {

namespace {

// The part of a rectangle inside both pictures.
PairRect InsidePair(const Workspace& images, const PairRect& r) {
    const Image& main = images.mainPicture;
    const Image& state = images.statePicture;
    // Clips to the smaller width and height of the two pictures: {-5, 10, 20, 4} in two 1024×512
    // pictures gives {0, 10, 15, 4}, and a rectangle wholly outside gives the empty rectangle.
    const std::int64_t right = std::min(main.width(), state.width()), bottom = std::min(main.height(), state.height());
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t x1 = std::min(r.x + r.w, right), y1 = std::min(r.y + r.h, bottom);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void MoveWords(Workspace& images, const PairRect& from, std::int64_t toX, std::int64_t toY, StepRecorder* recorder) {
    Image* pictures[2] = {&images.mainPicture, &images.statePicture};
    for (Image* picture : pictures)
        if (picture->storage() != Image::Storage::Direct) return;
    const PairRect source = InsidePair(images, from);
    if (source.w == 0) return;
    // The offset comes from the unclipped corner, so the clipped part keeps its place in the move:
    // from x -5 to toX 10 gives dx 15, so column 0 lands at column 15.
    const std::int64_t dx = toX - from.x, dy = toY - from.y;
    const PairRect target{source.x + dx, source.y + dy, source.w, source.h};
    if (recorder) {
        recorder->aboutToWrite(source);
        recorder->aboutToWrite(target);
    }
    for (Image* picture : pictures) {
        // Taken whole first: the two places may overlap.
        std::vector<std::uint32_t> moved(static_cast<std::size_t>(source.w * source.h));
        for (std::int64_t y = 0; y < source.h; ++y) {
            std::uint32_t* row = picture->directRow(source.y + y) + source.x;
            std::copy(row, row + source.w, moved.begin() + y * source.w);
            std::fill(row, row + source.w, 0u);
        }
        const PairRect landed = InsidePair(images, target);
        for (std::int64_t y = landed.y; y < landed.y + landed.h; ++y) {
            const std::uint32_t* in = moved.data() + (y - target.y) * source.w + (landed.x - target.x);
            std::copy(in, in + landed.w, picture->directRow(y) + landed.x);
        }
    }
}

}  // namespace hueloft
