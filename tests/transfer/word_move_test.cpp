/*
 * Tests MoveWords on a 6 x 4 main and state picture pair filled with known values. A move copies
 * both pictures' values to the target and zeroes the source places that nothing lands on. Values
 * that fall outside the pair are dropped. An optional StepRecorder hears of every changed place,
 * and its finished step undoes the move.
 */
#include "word_move.h"

#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace hueloft {
namespace {

// Position (x, y) of a 6 x 4 pair holds the value 10 y + x + 1 in the main
// picture and 100 + that in the state picture.
class WordMoveTest : public ::testing::Test {
protected:
    Workspace images;
    void SetUp() override {
        images.mainPicture = Image::Direct(6, 4);
        images.statePicture = Image::Direct(6, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                images.mainPicture.directRow(y)[x] = static_cast<std::uint32_t>(10 * y + x + 1);
                images.statePicture.directRow(y)[x] = static_cast<std::uint32_t>(100 + 10 * y + x + 1);
            }
    }
    std::uint32_t main(int x, int y) const { return images.mainPicture.directRow(y)[x]; }
    std::uint32_t state(int x, int y) const { return images.statePicture.directRow(y)[x]; }
};

TEST_F(WordMoveTest, MovesValuesAndClearsWhatTheyLeft) {
    // 2 x 2 from (1, 1) to (2, 1): overlapping places.
    MoveWords(images, {1, 1, 2, 2}, 2, 1);
    EXPECT_EQ(main(1, 1), 0u);  // left behind: word 0x0000
    EXPECT_EQ(state(1, 1), 0u);
    // Target (2, 1) takes the value from source (1, 1), which is 10 * 1 + 1 + 1 = 12.
    EXPECT_EQ(main(2, 1), 12u);
    EXPECT_EQ(main(3, 1), 13u);
    // Source (2, 2) holds 100 + 20 + 2 + 1 = 123 in the state picture, so the state moves along
    // with the main picture.
    EXPECT_EQ(state(3, 2), 123u);
    EXPECT_EQ(main(4, 1), 15u);  // untouched
    EXPECT_EQ(main(0, 0), 1u);
}

TEST_F(WordMoveTest, WhatLandsOutsideIsDroppedAndTheRecorderHearsOfBothPlaces) {
    StepRecorder recorder(images.mainPicture, images.statePicture);
    MoveWords(images, {4, 2, 5, 5}, 5, 3, &recorder);  // only 2 x 2 lie inside
    // Only source (4, 2) lands inside, at (5, 3), carrying 10 * 2 + 4 + 1 = 25.
    EXPECT_EQ(main(5, 3), 25u);
    EXPECT_EQ(main(4, 2), 0u);
    EXPECT_EQ(main(5, 2), 0u);
    EXPECT_EQ(main(4, 3), 0u);
    const EditStep step = recorder.finish("move");
    // Restoring every original value shows that both the source and the destination places were
    // recorded.
    step.undo(images.mainPicture, images.statePicture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(main(x, y), static_cast<std::uint32_t>(10 * y + x + 1));
            EXPECT_EQ(state(x, y), static_cast<std::uint32_t>(100 + 10 * y + x + 1));
        }
}

TEST_F(WordMoveTest, ARectangleOutsideThePairMovesNothing) {
    StepRecorder recorder(images.mainPicture, images.statePicture);
    // The source lies wholly outside the 6 x 4 pair, so nothing changes and the recorder is never
    // told.
    MoveWords(images, {10, 10, 2, 2}, 0, 0, &recorder);
    EXPECT_FALSE(recorder.announced());
    EXPECT_EQ(main(0, 0), 1u);
}

}  // namespace
}  // namespace hueloft
