#include "edit_history.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace hueloft {
namespace {

// A picture whose stored values are arbitrary 32-bit words, fourth byte
// included: what a BMP pair may hold, not only widened 5-bit levels.
Image Noise(std::int64_t w, std::int64_t h, unsigned seed) {
    Image image = Image::Direct(w, h);
    std::mt19937 random(seed);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) image.directRow(y)[x] = random();
    return image;
}

std::vector<std::uint32_t> Stored(const Image& image) {
    std::vector<std::uint32_t> values;
    for (std::int64_t y = 0; y < image.height(); ++y)
        values.insert(values.end(), image.directRow(y), image.directRow(y) + image.width());
    return values;
}

void Fill(Image& image, const PairRect& r, std::uint32_t value) {
    for (std::int64_t y = std::max<std::int64_t>(r.y, 0); y < std::min(r.y + r.h, image.height()); ++y)
        for (std::int64_t x = std::max<std::int64_t>(r.x, 0); x < std::min(r.x + r.w, image.width()); ++x)
            image.directRow(y)[x] = value;
}

class EditHistoryTest : public ::testing::Test {
protected:
    Image main = Noise(16, 8, 1), state = Noise(16, 8, 2);

    // One command: announces each rectangle, then writes it.
    EditStep command(const std::vector<PairRect>& writes, std::uint32_t value, const char* name = "step") {
        StepRecorder recorder(main, state);
        for (const PairRect& r : writes) {
            recorder.aboutToWrite(r);
            Fill(main, r, value);
            Fill(state, r, ~value);
        }
        return recorder.finish(name);
    }
};

TEST_F(EditHistoryTest, UndoAndRedoGiveBackTheStoredValuesExactly) {
    const auto main0 = Stored(main), state0 = Stored(state);
    EditHistory history;
    // Overlapping rectangles, written in turn, some partly outside the pair.
    history.add(command({{2, 1, 5, 3}, {4, 2, 6, 4}, {-3, -2, 5, 4}, {14, 6, 9, 9}}, 0x11223344u, "first"));
    const auto main1 = Stored(main), state1 = Stored(state);
    history.add(command({{0, 0, 16, 1}, {3, 3, 2, 2}}, 0xA5A5A5A5u, "second"));
    const auto main2 = Stored(main), state2 = Stored(state);

    history.undo(main, state);
    EXPECT_EQ(Stored(main), main1);
    EXPECT_EQ(Stored(state), state1);
    history.undo(main, state);
    EXPECT_EQ(Stored(main), main0);
    EXPECT_EQ(Stored(state), state0);
    history.redo(main, state);
    history.redo(main, state);
    EXPECT_EQ(Stored(main), main2);
    EXPECT_EQ(Stored(state), state2);
}

TEST_F(EditHistoryTest, AStepKeepsOnlyTheRectanglesThatChanged) {
    StepRecorder recorder(main, state);
    recorder.aboutToWrite({0, 0, 16, 4});  // announced, but written with what it held
    recorder.aboutToWrite({8, 4, 2, 2});
    EXPECT_TRUE(recorder.announced());
    EXPECT_FALSE(recorder.changed());
    Fill(main, {8, 4, 2, 2}, 7);
    EXPECT_TRUE(recorder.changed());
    const EditStep step = recorder.finish("put");
    // 2 x 2 main values, before and after (32 bytes); the unchanged state
    // rectangle and the 16 x 4 rectangles (512 bytes each way) are left out.
    EXPECT_LT(step.bytes(), 16 * 4 * 4u);
    EXPECT_GE(step.bytes(), 2 * 2 * 4 * 2u);
    EXPECT_EQ(step.name(), "put");
}

TEST_F(EditHistoryTest, AnUnchangedRectangleOverlappedByAnotherStaysForTheOrder) {
    // The first write changes a rectangle, the second writes the old values
    // back over part of it: undo must still restore the original everywhere.
    const auto main0 = Stored(main);
    StepRecorder recorder(main, state);
    recorder.aboutToWrite({0, 0, 4, 1});
    const std::uint32_t old = main.directRow(0)[1];
    Fill(main, {0, 0, 4, 1}, 9);
    recorder.aboutToWrite({1, 0, 1, 1});
    main.directRow(0)[1] = old;
    EditStep step = recorder.finish("back and forth");
    step.undo(main, state);
    EXPECT_EQ(Stored(main), main0);
}

TEST_F(EditHistoryTest, NamesStatesAndTheStepsANewStepDrops) {
    EditHistory history;
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoName(), "");
    const std::uint64_t start = history.state();
    history.add(command({{0, 0, 2, 2}}, 1, "Put 8 bit at 0, 0"));
    const std::uint64_t afterFirst = history.state();
    history.add(command({{4, 0, 2, 2}}, 2, "Put 15 bit at 4, 0"));
    EXPECT_EQ(history.undoName(), "Put 15 bit at 4, 0");
    history.undo(main, state);
    EXPECT_EQ(history.state(), afterFirst);
    EXPECT_EQ(history.redoName(), "Put 15 bit at 4, 0");
    history.undo(main, state);
    EXPECT_EQ(history.state(), start);
    EXPECT_FALSE(history.canUndo());
    history.redo(main, state);
    EXPECT_EQ(history.state(), afterFirst);
    // A new step drops the one that could have been redone; its state is new.
    history.add(command({{8, 0, 2, 2}}, 3, "Paste at 8, 0"));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.steps(), 2u);
    EXPECT_NE(history.state(), afterFirst);
    EXPECT_NE(history.state(), start);
    // A new history: nothing to undo, and a state no earlier one had.
    const std::uint64_t before = history.state();
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_NE(history.state(), before);
    EXPECT_NE(history.state(), start);
    EXPECT_EQ(history.bytes(), 0u);
}

TEST_F(EditHistoryTest, TheOldestStepsGoOnceTheLimitIsPassed) {
    main = Noise(64, 64, 3);
    state = Noise(64, 64, 4);
    // Each step changes 32 x 32 values of both pictures: 16 KiB of pixels.
    const std::size_t oneStep = command({{0, 0, 32, 32}}, 5).bytes();
    EditHistory history(3 * oneStep + oneStep / 2);
    for (int i = 0; i < 5; ++i) history.add(command({{i * 8, 0, 32, 32}}, 10u + i));
    EXPECT_EQ(history.steps(), 3u);
    EXPECT_LE(history.bytes(), 3 * oneStep + oneStep / 2);
    const auto latest = Stored(main);
    for (int i = 0; i < 3; ++i) history.undo(main, state);
    EXPECT_FALSE(history.canUndo());
    // Two steps were dropped: the pair is as it was after them.
    EXPECT_NE(Stored(main), latest);
    for (int i = 0; i < 3; ++i) history.redo(main, state);
    EXPECT_EQ(Stored(main), latest);

    // A step larger than the whole limit cannot be kept at all.
    EditHistory small(oneStep / 2);
    small.add(command({{0, 0, 32, 32}}, 99));
    EXPECT_FALSE(small.canUndo());
    EXPECT_EQ(small.bytes(), 0u);
}

TEST_F(EditHistoryTest, RectanglesOutsideThePairRecordNothing) {
    StepRecorder recorder(main, state);
    recorder.aboutToWrite({100, 100, 4, 4});
    recorder.aboutToWrite({0, 0, 0, 5});
    EXPECT_TRUE(recorder.announced());
    EXPECT_FALSE(recorder.changed());
    const EditStep step = recorder.finish("outside");
    const auto before = Stored(main);
    step.undo(main, state);
    step.redo(main, state);
    EXPECT_EQ(Stored(main), before);
}

TEST_F(EditHistoryTest, BoundsAreTheChangedRectanglesClippedToThePair) {
    struct Case {
        std::vector<PairRect> writes;
        PairRect bounds;
    };
    const Case cases[] = {
        {{{2, 1, 5, 3}}, {2, 1, 5, 3}},
        {{{2, 1, 5, 3}, {10, 5, 2, 2}}, {2, 1, 10, 6}},
        {{{-3, -2, 5, 4}, {14, 6, 9, 9}}, {0, 0, 16, 8}},  // clipped to the 16 x 8 pair
        {{{100, 100, 4, 4}}, {0, 0, 0, 0}},                 // nothing changed
    };
    std::uint32_t value = 0x5A5A5A5Au;
    for (const Case& c : cases) {
        // A value of its own each time: words written as they were are no change.
        const PairRect b = command(c.writes, ++value).bounds();
        EXPECT_EQ(b.x, c.bounds.x);
        EXPECT_EQ(b.y, c.bounds.y);
        EXPECT_EQ(b.w, c.bounds.w);
        EXPECT_EQ(b.h, c.bounds.h);
    }
}

}  // namespace
}  // namespace hueloft
