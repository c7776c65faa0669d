/*
 * Tests ReplaceTimInFile, which writes the TIM held in one file over a TIM at a given offset in
 * another. The fixture puts an old TIM between filler bytes. The tests expect a replacement to
 * match the old TIM's mode, palette presence, block sizes and block lengths so that the file keeps
 * its layout, and expect each refusal to leave the target untouched. Raw disc images are refused
 * and detected by IsRawDiscImage; OffsetText formats the hex offsets the messages print.
 */
#include "tim_replace.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "sector.h"
#include "test_files.h"
#include "tim_fixture.h"

namespace hueloft {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::TimBlockBytes;
using testing::TimBytes;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

class TimReplaceTest : public ::testing::Test {
protected:
    TempDir dir;
    // Mode 0 with a 16 × 1 palette and a 4 × 8 image. The messages below show that the fifth value
    // adds bytes to a block's length: the image is 12 + 4 × 8 × 2 = 76, plus 2 gives 78, and the
    // palette is 12 + 32 = 44.
    const Bytes old = TimBytes(0, TimBlockBytes{0, 480, 16, 1, 0, 3}, TimBlockBytes{512, 0, 4, 8, 2, 4});
    Bytes archive;
    std::string file = dir.file("game.dat");
    // 1001 is 0x3E9, the offset the failure messages print.
    static constexpr std::uint64_t kAt = 1001;

    void SetUp() override {
        // 1001 bytes of 0x5A, then the 130-byte old TIM (8-byte header, 44-byte palette block,
        // 78-byte image block), then 333 bytes of 0xA5.
        archive.assign(kAt, 0x5A);
        archive.insert(archive.end(), old.begin(), old.end());
        archive.insert(archive.end(), 333, 0xA5);
        WriteBytes(file, archive);
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        WriteBytes(dir.file(name), bytes);
        return dir.file(name);
    }
    // Returns the Failure's message, or "(no failure)", so a replacement that wrongly goes through
    // still shows up as a string mismatch.
    std::string failureOf(std::uint64_t at, const std::string& fresh) {
        try {
            ReplaceTimInFile(file, at, fresh);
        } catch (const Failure& e) {
            return e.what();
        }
        return "(no failure)";
    }
};

TEST_F(TimReplaceTest, WritesTheNewTimOverTheOldAndKeepsEverythingElse) {
    // Other words, other places, the same shape.
    const Bytes fresh = TimBytes(0, TimBlockBytes{16, 481, 16, 1, 0, 7}, TimBlockBytes{600, 8, 4, 8, 2, 8});
    ReplaceTimInFile(file, kAt, write("new.tim", fresh));
    Bytes expected = archive;
    // Only the TIM's own bytes may differ; the listing shows that no other file is left behind in
    // the directory.
    std::copy(fresh.begin(), fresh.end(), expected.begin() + kAt);
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"game.dat", "new.tim"}));
}

TEST_F(TimReplaceTest, RefusesWhatWouldChangeTheFilesLayout) {
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"mode", TimBytes(1, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{512, 0, 4, 8, 2}),
         "is an 8-bit TIM (mode 1), the TIM it replaces a 4-bit TIM (mode 0)"},
        {"no palette", TimBytes(0, std::nullopt, TimBlockBytes{512, 0, 4, 8, 2}),
         "has no palette block, the TIM it replaces has one"},
        {"palette size", TimBytes(0, TimBlockBytes{0, 480, 16, 2}, TimBlockBytes{512, 0, 4, 8, 2}),
         "has a palette block of 16 x 2 words, the TIM it replaces 16 x 1 words"},
        {"image size", TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{512, 0, 8, 4, 2}),
         "has an image block of 8 x 4 words, the TIM it replaces 4 x 8 words"},
        {"image length", TimBytes(0, TimBlockBytes{0, 480, 16, 1}, TimBlockBytes{512, 0, 4, 8}),
         "has an image block length of 76 bytes, the TIM it replaces 78"},
        {"palette length", TimBytes(0, TimBlockBytes{0, 480, 16, 1, 2}, TimBlockBytes{512, 0, 4, 8, 2}),
         "has a palette block length of 46 bytes, the TIM it replaces 44"},
    };
    for (const auto& c : cases) {
        const std::string fresh = write(std::string(c.name) + ".tim", c.bytes);
        // Each message names the new file, then the one difference, then the offset and the target
        // file.
        EXPECT_EQ(failureOf(kAt, fresh), fresh + ": " + c.message + " at 0x000003E9 in " + file) << c.name;
    }
    const std::string good = write("good.tim", old);
    // Read one byte past the TIM's start, the four tag bytes do not match, so the tag check fails.
    EXPECT_EQ(failureOf(kAt + 1, good), file + ": no TIM at 0x000003EA: tag 0x08000000 is not 0x00000010: no TIM");
    // 1001 + 130 + 333 + 5 = 1469 = 0x5BD lies past the file's end, so not even the 8-byte header
    // fits.
    EXPECT_EQ(failureOf(archive.size() + 5, good),
              file + ": no TIM at 0x000005BD: ends inside its header (8 bytes)");
    const std::string broken = write("broken.tim", {0x10, 0, 0, 0, 9, 0, 0, 0});
    // The new file is checked as well: its eight bytes end before the palette block header they
    // call for.
    EXPECT_EQ(failureOf(kAt, broken), broken + ": ends inside its palette block header");
    // None of the refusals above changed a byte of the target.
    EXPECT_EQ(ReadBytes(file), archive);
}

TEST_F(TimReplaceTest, RawDiscImagesAreRefused) {
    // Two raw sectors, each opening with the sync pattern, the TIM in the
    // first sector's data.
    Bytes disc(2 * 2352, 0);
    // Each sector opens with the sync pattern: 0x00, ten bytes of 0xFF, 0x00.
    for (std::size_t sector : {0u, 2352u}) {
        disc[sector] = 0x00;
        std::fill(disc.begin() + static_cast<std::ptrdiff_t>(sector) + 1, disc.begin() + static_cast<std::ptrdiff_t>(sector) + 11, 0xFF);
        disc[sector + 11] = 0x00;
    }
    // The TIM sits in the first sector at byte 24, as it would sit in a raw sector's data.
    std::copy(old.begin(), old.end(), disc.begin() + 24);
    WriteBytes(file, disc);
    // A raw image is refused even though the new TIM matches the old one exactly, and the file
    // keeps every byte.
    EXPECT_EQ(failureOf(24, write("same.tim", old)),
              file + ": is a raw disc image (2352-byte sectors with sync patterns and checksums); give tim-replace "
                     "the image as a disc (its .cue) and the TIM's place on it");
    EXPECT_EQ(ReadBytes(file), disc);

    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t offset;
        bool raw;
    } images[] = {
        {"two sectors", disc, 24, true},
        {"one byte more", [&] { Bytes b = disc; b.push_back(0); return b; }(), 24, false},
        {"no sync in the first, sync where the offset is", [&] { Bytes b = disc; b[1] = 0; return b; }(), 2400, true},
        {"no sync anywhere", Bytes(2352, 0xFF), 0, false},
        {"a plain file", archive, kAt, false},
        {"empty", Bytes{}, 0, false},
    };
    // One byte more makes the size no multiple of 2352, and the file is no longer taken as raw.
    // Offset 2400 lies in the second sector (2400 / 2352 = 1), whose sync is whole, so a broken
    // first sector still gives raw. All 0xFF, the plain archive and the empty file have no sync,
    // so none of them counts as raw.
    for (const auto& image : images) {
        MemorySource source(image.bytes.data(), image.bytes.size());
        EXPECT_EQ(IsRawDiscImage(source, image.offset), image.raw) << image.name;
    }
}

TEST(TimOffsetTextTest, HexWithAtLeastEightDigits) {
    EXPECT_EQ(OffsetText(0), "0x00000000");
    EXPECT_EQ(OffsetText(0x1A000), "0x0001A000");
    // Values longer than eight hex digits keep all of their digits, in upper case.
    EXPECT_EQ(OffsetText(0x123456789ABull), "0x123456789AB");
}

}  // namespace
}  // namespace hueloft
