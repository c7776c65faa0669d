#include "pair_files.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::MakeImage;
using testing::ReadBytes;
using testing::SameImage;
using testing::TempDir;
using testing::WriteBytes;

class PairFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    Workspace images;
    std::string bmp = dir.file("vram.bmp"), dib = dir.file("vram.bmp.dib");

    void writePair() {
        WriteImageFile(MakeImage(3, 2, [](int x, int y) { return static_cast<Colour>(x * 40 + y * 0x2000); }), bmp);
        WriteImageFile(MakeImage(3, 2, [](int x, int) { return x ? kWhite : kBlack; }), dib);
    }
};

TEST_F(PairFilesTest, LoadsAndSavesAs32Bit) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    EXPECT_EQ(images.mainPicture.pixel(2, 1), static_cast<Colour>(80 + 0x2000));
    EXPECT_EQ(images.statePicture.pixel(1, 0), kWhite);
    images.mainPicture.setPixel(0, 0, 0x00ABCDEF);
    SavePicturePair(images, dir.file("copy.bmp"), StatePathFor(dir.file("copy.bmp")));
    Image again;
    LoadImageFile(again, dir.file("copy.bmp"));
    EXPECT_TRUE(SameImage(again, images.mainPicture));
    EXPECT_EQ(ReadBytes(dir.file("copy.bmp.dib"))[28], 32);
}

TEST_F(PairFilesTest, EachPictureInTheFormItsNameAsksFor) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    const std::string png = dir.file("vram.png");
    SavePicturePair(images, png, StatePathFor(png));
    EXPECT_EQ(ReadBytes(png)[1], 'P');                       // PNG
    EXPECT_EQ(ReadBytes(StatePathFor(png))[28], 32);         // "vram.png.dib": a 32-bit BMP
    Workspace again;
    LoadPicturePair(again, png, StatePathFor(png));
    EXPECT_TRUE(SameImage(again.mainPicture, images.mainPicture));
    EXPECT_TRUE(SameImage(again.statePicture, images.statePicture));

    // A palette file name is no picture: refused, nothing written.
    EXPECT_THROW(SavePicturePair(images, dir.file("vram.pal"), dib), Failure);
    EXPECT_THROW(SavePicturePair(images, bmp, dir.file("state.act")), Failure);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib", "vram.png", "vram.png.dib"}));
}

TEST_F(PairFilesTest, FailedLoadsKeepWhatTheyHeld) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    Image main = images.mainPicture, state = images.statePicture;
    EXPECT_THROW(LoadPicturePair(images, dir.file("missing.bmp"), dib), Failure);
    EXPECT_TRUE(SameImage(images.mainPicture, main));
    EXPECT_TRUE(SameImage(images.statePicture, state));

    WriteImageFile(MakeImage(5, 5, [](int, int) { return 0x00112233u; }), dir.file("other.bmp"));
    EXPECT_THROW(LoadPicturePair(images, dir.file("other.bmp"), ""), Failure);
    EXPECT_EQ(images.mainPicture.width(), 5);  // the first load stays
    EXPECT_TRUE(SameImage(images.statePicture, state));
}

TEST_F(PairFilesTest, UnloadedPairNeverWipesFiles) {
    writePair();
    auto mainBytes = ReadBytes(bmp), stateBytes = ReadBytes(dib);
    // Nothing loaded: both targets hold pictures.
    EXPECT_THROW(SavePicturePair(images, bmp, dib), Failure);
    // Only the state target holds a picture; the main file is empty.
    WriteBytes(dir.file("empty.bmp"), {});
    EXPECT_THROW(SavePicturePair(images, dir.file("empty.bmp"), dib), Failure);
    EXPECT_EQ(ReadBytes(bmp), mainBytes);
    EXPECT_EQ(ReadBytes(dib), stateBytes);
    // New paths, or files that are empty already: empty pictures save as 0-byte files.
    SavePicturePair(images, dir.file("new.bmp"), dir.file("empty.bmp"));
    EXPECT_EQ(std::filesystem::file_size(dir.file("new.bmp")), 0u);
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty.bmp")), 0u);
}

TEST_F(PairFilesTest, AFailedSaveReplacesNeitherFile) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    images.mainPicture.setPixel(0, 0, 0x00FEDCBA);
    auto mainBytes = ReadBytes(bmp);
    EXPECT_THROW(SavePicturePair(images, bmp, dir.file("missing/vram.dib")), Failure);
    EXPECT_THROW(SavePicturePair(images, "", dib), Failure);
    EXPECT_EQ(ReadBytes(bmp), mainBytes);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

}  // namespace
}  // namespace hueloft
