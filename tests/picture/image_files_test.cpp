/*
 * Exercises reading and writing pictures through the file layer. ReadImageFile keeps a file's own
 * format, LoadImageFile turns it into the working format, and the write calls pick PNG or BMP from
 * the name alone. Failed reads leave the target image as it was and name the file, and failed
 * writes leave no file behind. Palette and TIM names are refused before any file is opened or
 * made. The scratch helpers take their path from a ScriptedDialog, which hands out queued answers
 * in order, where no answer means cancel.
 */
#include "image_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <functional>

#include "bmp_fixture.h"
#include "failure.h"
#include "test_files.h"

namespace hueloft {
namespace {

using testing::ReadBytes;
using testing::ReadU32;
using testing::ScriptedDialog;
using testing::TempDir;
using testing::WriteBytes;

// Builds a 3 x 2 image with two set pixels; a 32-bit BMP of it is 54 header bytes plus 6 x 4 = 24
// pixel bytes.
Image Sample() {
    Image img;
    img.setSize(3, 2);
    img.setPixel(0, 0, 0x00102030);
    img.setPixel(2, 1, 0x00A0B0C0);
    return img;
}

// Builds one row of two 24-bit pixels stored blue, green, red; the 6 bytes are padded with two
// zeros to the 4-byte row length BMP needs.
std::vector<std::uint8_t> Rgb24File() {
    testing::BmpLayout s;
    s.width = 2;
    s.height = 1;
    s.pixels = {0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0, 0, 0};
    return testing::MakeBmp(s);
}

TEST(ImageFilesTest, LoadKeepsColoursAndSaveWrites32Bit) {
    TempDir dir;
    WriteBytes(dir.file("in.bmp"), Rgb24File());
    Image img;
    ReadImageFile(img, dir.file("in.bmp"));
    // A read on its own keeps the file's 24 bits per pixel; only the load below converts.
    EXPECT_EQ(img.bitsPerPixel(), 24);
    EXPECT_TRUE(img.inFileFormat());
    LoadImageFile(img, dir.file("in.bmp"));
    EXPECT_TRUE(img.isWorkingFormat());
    EXPECT_EQ(img.pixel(0, 0), 0x00302010u);  // stored blue 0x30, green 0x20, red 0x10
    SavePicture(img, dir.file("out.bmp"));
    auto b = ReadBytes(dir.file("out.bmp"));
    ASSERT_EQ(b.size(), 54u + 8);
    // Offset 28 of a BMP header holds the bits per pixel, and offset 10 holds where the pixel data
    // starts.
    EXPECT_EQ(b[28], 32);
    EXPECT_EQ(ReadU32(b, 10), 54u);
    // Saving writes each pixel as blue, green, red, 0, read back little endian: the stored bytes
    // 0x30 0x20 0x10 0x00 give 0x00102030.
    EXPECT_EQ(ReadU32(b, 54), 0x00102030u);
    EXPECT_EQ(ReadU32(b, 58), 0x00A0B0C0u);
}

TEST(ImageFilesTest, FailedReadsNameTheFileAndLeaveTheImage) {
    TempDir dir;
    WriteBytes(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'});
    std::filesystem::create_directory(dir.file("folder.bmp"));
    // The paths are a missing file, a text that is no BMP, a folder and an empty path; the empty
    // path has no name to look for in the message.
    for (const std::string& path : {dir.file("missing.bmp"), dir.file("text.bmp"), dir.file("folder.bmp"), std::string()}) {
        Image img = Sample();
        try {
            LoadImageFile(img, path);
            ADD_FAILURE() << "no failure for " << path;
        } catch (const Failure& e) {
            if (!path.empty()) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
        }
        // Each path gets a fresh Sample, so these checks show that each failure left the earlier
        // image whole.
        EXPECT_EQ(img.width(), 3);
        EXPECT_EQ(img.pixel(2, 1), 0x00A0B0C0u);
    }
}

TEST(ImageFilesTest, EmptyFileReadsAsEmptyImageAndWritesBackEmpty) {
    TempDir dir;
    WriteBytes(dir.file("empty.bmp"), {});
    Image img = Sample();
    // A zero-byte file is no failure: it replaces the image with an empty one, and writing that
    // empty image gives a zero-byte file again.
    LoadImageFile(img, dir.file("empty.bmp"));
    EXPECT_FALSE(img.hasPixels());
    WriteImageFile(img, dir.file("again.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("again.bmp")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("again.bmp")), 0u);
}

TEST(ImageFilesTest, WriteReplacesTheFileKeepingItsPermissions) {
    TempDir dir;
    std::string path = dir.file("pic.bmp");
    WriteBytes(path, {1, 2, 3});
    namespace fs = std::filesystem;
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, mode);
    // The mode is taken after the change because the system may keep only part of it; the write
    // must then leave whatever was kept as it was.
    const fs::perms before = fs::status(path).permissions();
    WriteImageFile(Sample(), path);
    // As far as the system keeps modes (all of them on Linux, the write bit on Windows).
    EXPECT_EQ(fs::status(path).permissions(), before);
#ifndef _WIN32
    EXPECT_EQ(before, mode);
#endif
    EXPECT_EQ(ReadBytes(path).size(), 54u + 24);
    // The replacement leaves no temporary file beside the picture.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"pic.bmp"});  // no leftovers
}

TEST(ImageFilesTest, WriteFollowsSymbolicLinks) {
    TempDir dir;
    WriteBytes(dir.file("real.bmp"), {1});
    std::error_code noLinks;
    std::filesystem::create_symlink(dir.file("real.bmp"), dir.file("link.bmp"), noLinks);
    // The test is skipped rather than failed where the system refuses to make the link.
    if (noLinks) GTEST_SKIP() << "this system makes no symbolic links here (" << noLinks.message() << ")";
    WriteImageFile(Sample(), dir.file("link.bmp"));
    // The link itself stays a link, and the new bytes land in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.bmp")));
    EXPECT_EQ(ReadBytes(dir.file("real.bmp")).size(), 54u + 24);
}

TEST(ImageFilesTest, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    // A missing parent folder, a path naming a folder and an empty path must all throw.
    for (const std::string& path : {dir.file("missing/pic.bmp"), dir.file("sub"), std::string()})
        EXPECT_THROW(WriteImageFile(Sample(), path), Failure) << path;
    // A failed write leaves no new file in the test folder or in sub.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));
}

TEST(ImageFilesTest, ScratchDialogsCancelOrChoose) {
    TempDir dir;
    WriteBytes(dir.file("in.bmp"), Rgb24File());
    ScriptedDialog open, save;
    // Each dialog answers first with a cancel (nullopt), then with a chosen path.
    open.answer(std::nullopt);
    open.answer(dir.file("in.bmp"));
    save.answer(std::nullopt);
    save.answer(dir.file("out.bmp"));

    Image scratch = Sample();
    // A cancel returns false and leaves the scratch image at its 3 x 2 size.
    EXPECT_FALSE(OpenScratchImage(scratch, open));
    EXPECT_EQ(scratch.width(), 3);
    EXPECT_TRUE(OpenScratchImage(scratch, open));
    EXPECT_EQ(scratch.width(), 2);
    EXPECT_EQ(open.fileName(), dir.file("in.bmp"));

    // A cancelled save writes no file; the next one saves the loaded 2 x 1 image as 54 + 8 bytes.
    EXPECT_FALSE(SaveScratchImage(scratch, save));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    EXPECT_TRUE(SaveScratchImage(scratch, save));
    EXPECT_EQ(ReadBytes(dir.file("out.bmp")).size(), 54u + 8);
}

TEST(ImageFilesTest, PngGoesByNameInAnyCaseAndEverythingElseIsBmp) {
    TempDir dir;
    const Image sample = Sample();
    for (const char* name : {"a.png", "b.PNG", "c.Png"}) {
        // Any letter case of the .png extension writes PNG, and the file reads back with the same
        // pixels.
        WriteImageFile(sample, dir.file(name));
        const auto b = ReadBytes(dir.file(name));
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "\x89PNG\r\n\x1a\n") << name;
        Image back;
        LoadImageFile(back, dir.file(name));
        ASSERT_EQ(back.width(), 3);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(back.pixel(x, y), sample.pixel(x, y));
    }
    // Other names are BMP, byte for byte as before; a BMP named .png is no PNG.
    for (const char* name : {"d.bmp", "e.png.bmp", "f"}) {
        WriteImageFile(sample, dir.file(name));
        MemorySink bmp;
        // Gives the reference BMP bytes, encoded in memory under a .bmp name; each file written
        // above must match them exactly.
        EncodeImageFile(sample, "any.bmp", bmp);
        EXPECT_EQ(ReadBytes(dir.file(name)), bmp.bytes()) << name;
    }
    WriteBytes(dir.file("bmp-inside.png"), ReadBytes(dir.file("d.bmp")));
    Image img = Sample();
    try {
        // The kind comes from the name only, so BMP bytes under a .png name fail the PNG signature
        // check rather than loading as BMP.
        ReadImageFile(img, dir.file("bmp-inside.png"));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("bmp-inside.png") + ": is not a PNG file (no PNG signature)");
    }
}

TEST(ImageFilesTest, PaletteAndTimFileNamesAreRefusedBeforeAnythingIsTouched) {
    TempDir dir;
    WriteBytes(dir.file("kept.pal"), {'J', 'A', 'S', 'C'});
    WriteBytes(dir.file("kept.tim"), {0x10, 0, 0, 0});
    const std::string palette = ": is a palette file name; palette files go with the palette commands only";
    const std::string tim = ": is a TIM file name; TIM files go with the image commands and the tim- commands only";
    // Covers files that exist and files not yet made, in several letter cases, for both refused
    // kinds.
    const std::pair<const char*, std::string> names[] = {
        {"kept.pal", palette}, {"new.gpl", palette}, {"NEW.ACT", palette}, {"kept.tim", tim}, {"New.Tim", tim}};
    for (const auto& named : names) {
        const char* name = named.first;
        const std::string& reason = named.second;
        const std::string path = dir.file(name);
        Image img = Sample();
        ScriptedDialog open, save;
        open.answer(path);
        save.answer(path);
        // Passes only if the operation throws a Failure whose text is exactly the path followed by
        // the reason.
        auto refused = [&](const std::function<void()>& operation) {
            try {
                operation();
                ADD_FAILURE() << "no failure for " << name;
            } catch (const Failure& e) {
                EXPECT_EQ(std::string(e.what()), path + reason);
            }
        };
        refused([&] { ReadImageFile(img, path); });
        refused([&] { LoadImageFile(img, path); });
        // The dialogs answer with the refused name, so the scratch helpers are refused in the same
        // way as the direct calls.
        refused([&] { OpenScratchImage(img, open); });
        refused([&] { WriteImageFile(img, path); });
        refused([&] { SavePicture(img, path); });
        refused([&] { SaveScratchImage(img, save); });
        EXPECT_EQ(img.pixel(2, 1), 0x00A0B0C0u);
    }
    // No new.gpl, NEW.ACT or New.Tim was made, and the kept files are byte for byte as written.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"kept.pal", "kept.tim"}));
    EXPECT_EQ(ReadBytes(dir.file("kept.pal")), (std::vector<std::uint8_t>{'J', 'A', 'S', 'C'}));
    EXPECT_EQ(ReadBytes(dir.file("kept.tim")), (std::vector<std::uint8_t>{0x10, 0, 0, 0}));
}

TEST(ImageFilesTest, DamagedPngReplacingTheScratchImage) {
    // The scratch image gives up its pixels once the file's header has passed
    // its checks; data found damaged after that leaves it empty, a header
    // refused before that leaves it as it was. The file is never changed.
    TempDir dir;
    // Pixel colours change from place to place, so the PNG's data runs well past its header;
    // shifting right by 8 keeps the top byte zero.
    Image big = Image::Direct(300, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) big.setPixel(x, y, static_cast<Colour>((x * 7919 + y * 104729) * 2654435761u) >> 8);
    WriteImageFile(big, dir.file("big.png"));
    auto cut = ReadBytes(dir.file("big.png"));
    cut.resize(cut.size() - 100);
    WriteBytes(dir.file("cut.png"), cut);
    Image scratch = Sample();
    EXPECT_THROW(ReadImageFileReplacing(scratch, dir.file("cut.png")), Failure);
    EXPECT_FALSE(scratch.hasPixels());
    EXPECT_EQ(ReadBytes(dir.file("cut.png")), cut);

    // Twenty bytes are the 8-byte PNG signature and only part of the IHDR chunk, so the header
    // itself is refused and the scratch image keeps its pixels.
    cut.resize(20);
    WriteBytes(dir.file("header.png"), cut);
    scratch = Sample();
    EXPECT_THROW(ReadImageFileReplacing(scratch, dir.file("header.png")), Failure);
    EXPECT_EQ(scratch.pixel(2, 1), 0x00A0B0C0u);

    // A reader that is handed the image itself keeps it whole either way.
    Image kept = Sample();
    EXPECT_THROW(LoadImageFile(kept, dir.file("cut.png")), Failure);
    EXPECT_EQ(kept.pixel(2, 1), 0x00A0B0C0u);
}

TEST(ImageFilesTest, EmptyImageAsPngIsAnEmptyFile) {
    TempDir dir;
    // An empty image written under a .png name gives a zero-byte file, not a PNG with a signature,
    // and reading it back gives an empty image again.
    WriteImageFile(Image(), dir.file("empty.png"));
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty.png")), 0u);
    Image img = Sample();
    LoadImageFile(img, dir.file("empty.png"));
    EXPECT_FALSE(img.hasPixels());
}

}  // namespace
}  // namespace hueloft

namespace hueloft {
namespace {

// Permission checks do not bind root, so these run for ordinary users only.
TEST(ImageFilesPermissionTest, ReadOnlyFileIsRefusedAndLockedFolderIsWrittenInPlace) {
#ifdef _WIN32
    // The read-only attribute refuses a save; folders have no mode that locks new files out.
    TempDir dir;
    const std::string locked = dir.file("locked.bmp");
    WriteBytes(locked, {1, 2, 3});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    EXPECT_THROW(WriteImageFile(Sample(), locked), Failure);
    EXPECT_EQ(ReadBytes(locked), (std::vector<std::uint8_t>{1, 2, 3}));
    // Write access is restored so the folder can be removed; the EXPECT checks above do not stop
    // the test, so this line is always reached.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"locked.bmp"});
#else
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, whom file permissions do not bind, so a read-only file cannot be shown";
    TempDir dir;
    std::string locked = dir.file("locked.bmp");
    WriteBytes(locked, {1, 2, 3});
    ::chmod(locked.c_str(), 0444);
    // The 0444 file must refuse the write and keep its three bytes.
    EXPECT_THROW(WriteImageFile(Sample(), locked), Failure);
    EXPECT_EQ(ReadBytes(locked), (std::vector<std::uint8_t>{1, 2, 3}));

    std::string inside = dir.file("sub/pic.bmp");
    std::filesystem::create_directory(dir.file("sub"));
    WriteBytes(inside, {1});
    ::chmod(dir.file("sub").c_str(), 0555);
    // With the folder at 0555 no new file can be made beside the picture, so this rewrite has to
    // go into the existing file itself, and it must still succeed.
    WriteImageFile(Sample(), inside);
    EXPECT_EQ(ReadBytes(inside).size(), 54u + 24);
    // A new name in the same folder still fails, because it needs a new entry in the locked
    // folder.
    EXPECT_THROW(WriteImageFile(Sample(), dir.file("sub/new.bmp")), Failure);
    ::chmod(dir.file("sub").c_str(), 0755);
#endif
}

}  // namespace
}  // namespace hueloft
