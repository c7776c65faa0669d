/*
 * Tests loading and saving the main and state pictures of a Workspace in the form a path asks for:
 * BMP or PNG pairs with a ".dib" state file beside them, frame buffer dumps that hold both
 * pictures as 16-bit words, and Mednafen savestates recognised by their content. LoadPicturePair
 * fills the Workspace and, for a state, its origin. SavePicturePair writes the pictures back in
 * the form the target's name or an existing state calls for, and SaveTargets lists the files it
 * would write. The tests check what a failed load keeps, that failed or empty saves leave existing
 * files alone, and that disc images are refused both ways.
 */
#include "pair_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "failure.h"
#include "savestate.h"
#include "state_builders.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::MakeImage;
using testing::ReadBytes;
using testing::SameImage;
using testing::TempDir;
using testing::WriteBytes;

// Each test gets a fresh temporary directory and an empty Workspace; the state path is the main
// path plus ".dib", as StatePathFor gives in later tests.
class PairFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    Workspace images;
    std::string bmp = dir.file("vram.bmp"), dib = dir.file("vram.bmp.dib");

    void writePair() {
        // A 3 × 2 main picture whose colour at (x, y) is x × 40 + y × 0x2000, so (2, 1) holds 80 +
        // 0x2000, and a state picture black in column 0 and white in the others.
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
    // Byte 28 of a BMP holds its bits per pixel, so the state file is expected to be written at 32
    // bits.
    EXPECT_EQ(ReadBytes(dir.file("copy.bmp.dib"))[28], 32);
}

TEST_F(PairFilesTest, EachPictureInTheFormItsNameAsksFor) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    const std::string png = dir.file("vram.png");
    SavePicturePair(images, png, StatePathFor(png));
    // Byte 1 of the PNG signature is 'P', so the main file is a PNG while its state file stays a
    // 32-bit BMP.
    EXPECT_EQ(ReadBytes(png)[1], 'P');                       // PNG
    EXPECT_EQ(ReadBytes(StatePathFor(png))[28], 32);         // "vram.png.dib": a 32-bit BMP
    Workspace again;
    LoadPicturePair(again, png, StatePathFor(png));
    EXPECT_TRUE(SameImage(again.mainPicture, images.mainPicture));
    EXPECT_TRUE(SameImage(again.statePicture, images.statePicture));

    // A palette file name is no picture: refused, nothing written.
    EXPECT_THROW(SavePicturePair(images, dir.file("vram.pal"), dib), Failure);
    EXPECT_THROW(SavePicturePair(images, bmp, dir.file("state.act")), Failure);
    // Both palette-named saves throw before writing anything, as the listing holds only the four
    // files from before.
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
    // The main file loads before the empty state path fails; the test expects the 5-wide main
    // picture to remain while the state picture keeps its old contents.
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
    // The save is refused when the main target is an empty file but the state target holds a
    // picture, and both files keep their bytes.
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
    // The state target's directory does not exist; vram.bmp keeps its old bytes although the main
    // picture was edited, so the failed state write did not leave the main file replaced.
    EXPECT_THROW(SavePicturePair(images, bmp, dir.file("missing/vram.dib")), Failure);
    // An empty main path fails too, and the listing shows no leftover or temporary file.
    EXPECT_THROW(SavePicturePair(images, "", dib), Failure);
    EXPECT_EQ(ReadBytes(bmp), mainBytes);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}


// ---- Frame buffer files -------------------------------------------------------

std::vector<std::uint8_t> Words(std::size_t n) {
    // Returns n little-endian 16-bit words, word i being i × 40503 cut to 16 bits: word 1 is
    // 0x9E37, stored as 0x37 then 0x9E.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) {
        const auto w = static_cast<PixelWord>(i * 40503u);
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

TEST_F(PairFilesTest, AFrameBufferNameIsTheWholePair) {
    // 48 words at width 8 make an 8 × 6 pair.
    WriteBytes(dir.file("vram.bin"), Words(8 * 6));
    // The state path is not used: nothing stands there.
    LoadPicturePair(images, PairLocation{dir.file("vram.bin"), dir.file("missing.dib"), 8});
    EXPECT_EQ(images.mainPicture.width(), 8);
    EXPECT_EQ(images.statePicture.height(), 6);
    // WordToColor splits word 1, 40503, into a main and a state colour, expected at (1, 0) of each
    // picture.
    const ColourPair first = WordToColor(static_cast<PixelWord>(40503u));
    EXPECT_EQ(images.mainPicture.pixel(1, 0), first.main);
    EXPECT_EQ(images.statePicture.pixel(1, 0), first.state);

    // Saved in the form each name asks for; a frame buffer name writes one file.
    SavePicturePair(images, PairAt(dir.file("copy.raw"), 8));
    // The .raw name writes a single file of words and the .bmp name writes a BMP pair, both from
    // the same pictures.
    SavePicturePair(images, PairAt(dir.file("copy.bmp"), 8));
    // Encoding the pictures back to words gives exactly the loaded bytes.
    EXPECT_EQ(ReadBytes(dir.file("copy.raw")), Words(8 * 6));
    Workspace again;
    LoadPicturePair(again, PairAt(dir.file("copy.bmp")));
    EXPECT_TRUE(SameImage(again.mainPicture, images.mainPicture));
    EXPECT_TRUE(SameImage(again.statePicture, images.statePicture));
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"copy.bmp", "copy.bmp.dib", "copy.raw", "vram.bin"}));
}

TEST_F(PairFilesTest, AFailedFrameBufferLoadKeepsBothPictures) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    Image main = images.mainPicture, state = images.statePicture;
    WriteBytes(dir.file("odd.pvv"), std::vector<std::uint8_t>(1024 + 3, 0));
    WriteBytes(dir.file("ten.bin"), Words(10));
    // Each load must throw and leave both pictures as they were: a 1027-byte file, a missing file,
    // and 10 words read at width 1024.
    for (const PairLocation& where : {PairAt(dir.file("odd.pvv")), PairAt(dir.file("missing.bin")),
                                      PairLocation{dir.file("ten.bin"), dib, 1024}}) {
        EXPECT_THROW(LoadPicturePair(images, where), Failure) << where.bmp;
        EXPECT_TRUE(SameImage(images.mainPicture, main));
        EXPECT_TRUE(SameImage(images.statePicture, state));
    }
}

TEST_F(PairFilesTest, ADiscImageIsNoPair) {
    writePair();
    LoadPicturePair(images, bmp, dib);
    const Image main = images.mainPicture, state = images.statePicture;
    // Two raw sectors: sync bytes, then anything; a .bin by name, as games
    // come, which a frame buffer file's name would be too.
    std::vector<std::uint8_t> sectors(2 * 2352, 0x11);
    // Each sector starts 0x00, ten bytes of 0xFF, 0x00; the rest of each sector stays 0x11.
    for (std::size_t at : {std::size_t{0}, std::size_t{2352}}) {
        sectors[at] = sectors[at + 11] = 0;
        std::fill(sectors.begin() + static_cast<std::ptrdiff_t>(at) + 1, sectors.begin() + static_cast<std::ptrdiff_t>(at) + 11, 0xFF);
    }
    WriteBytes(dir.file("game.bin"), sectors);
    WriteBytes(dir.file("game.cue"), {'F', 'I', 'L', 'E'});
    // game.iso is expected to be refused although its 4096 zero bytes hold no volume descriptor.
    WriteBytes(dir.file("game.iso"), std::vector<std::uint8_t>(4096, 0));
    // ISO 9660's volume descriptor at sector 16, under names a frame buffer
    // or a pair could have: 2048-byte sectors, and raw ones (no sync bytes at
    // the start) after a Mode 1 and a Mode 2 header.
    const std::vector<std::uint8_t> descriptor = {1, 'C', 'D', '0', '0', '1', 1};
    // Fills at + 2048 bytes with 0x11 and puts the descriptor's opening bytes at `at`: 16 × 2048 =
    // 32768 for 2048-byte sectors, and 16 × 2352 + 16 = 37648 and 16 × 2352 + 24 = 37656 past the
    // raw sectors' headers.
    auto withDescriptorAt = [&](std::size_t at) {
        std::vector<std::uint8_t> bytes(at + 2048, 0x11);
        std::copy(descriptor.begin(), descriptor.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    WriteBytes(dir.file("cooked.bin"), withDescriptorAt(16 * 2048));
    WriteBytes(dir.file("mode1.img"), withDescriptorAt(16 * 2352 + 16));
    WriteBytes(dir.file("mode2.raw"), withDescriptorAt(16 * 2352 + 24));
    for (const std::string name : {"game.bin", "game.cue", "game.iso", "cooked.bin", "mode1.img", "mode2.raw"}) {
        const std::string path = dir.file(name);
        // DiscImageRefusal returns an optional message; the load must throw exactly that message,
        // and both pictures must stay as they were.
        ASSERT_TRUE(DiscImageRefusal(path)) << name;
        try {
            LoadPicturePair(images, PairAt(path, 8));
            ADD_FAILURE() << name << " loaded";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), *DiscImageRefusal(path));
            EXPECT_EQ(std::string(e.what()),
                      path + " is a disc image, not a frame buffer: list its files with disc-ls, its TIMs with "
                             "tim-scan, or find where the region's words lie on it with find (Find on disc, Ctrl+F, in "
                             "the window)");
        }
        EXPECT_TRUE(SameImage(images.mainPicture, main));
        EXPECT_TRUE(SameImage(images.statePicture, state));
    }
    // Saved over, the image would be gone; it stays as it was.
    try {
        // Saving over the raw image is refused with its own message, and the file keeps every
        // byte.
        SavePicturePair(images, PairAt(dir.file("game.bin"), 3));
        ADD_FAILURE() << "saved over the disc";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("game.bin") + " is a disc image: a save would replace it; nothing saved");
    }
    EXPECT_EQ(ReadBytes(dir.file("game.bin")), sectors);
    // A pair's name too: its main picture would replace the image.
    for (const std::string name : {"cooked.bin", "mode1.img"}) {
        // The pair form would also write name.dib beside the image; the check after the save shows
        // that file is not created either.
        const std::vector<std::uint8_t> before = ReadBytes(dir.file(name));
        try {
            SavePicturePair(images, PairAt(dir.file(name), 3));
            ADD_FAILURE() << "saved over " << name;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), dir.file(name) + " is a disc image: a save would replace it; nothing saved");
        }
        EXPECT_EQ(ReadBytes(dir.file(name)), before);
        EXPECT_FALSE(std::filesystem::exists(dir.file(name) + ".dib"));
    }
    // A dump of the same size whose words happen to be other bytes loads.
    sectors[1] = 0xFE;
    // One changed sync byte in the first sector stops the refusal: the 4704 bytes load as 2352
    // words, 8 wide and 294 rows.
    WriteBytes(dir.file("dump.bin"), sectors);
    EXPECT_FALSE(DiscImageRefusal(dir.file("dump.bin")));
    LoadPicturePair(images, PairAt(dir.file("dump.bin"), 8));
    EXPECT_EQ(images.mainPicture.width(), 8);
}

TEST_F(PairFilesTest, UnloadedPairNeverWipesAFrameBuffer) {
    const auto bytes = Words(1024);
    WriteBytes(dir.file("vram.pvv"), bytes);
    // With nothing loaded, a frame buffer target is refused even where no file exists, unlike the
    // BMP case above where a new path got a 0-byte file; only the message's ending is checked.
    for (const char* name : {"vram.pvv", "new.bin"}) {
        try {
            SavePicturePair(images, PairAt(dir.file(name)));
            ADD_FAILURE() << name << " saved";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find("nothing saved"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadBytes(dir.file("vram.pvv")), bytes);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"vram.pvv"});
}


TEST_F(PairFilesTest, OtherExistingFilesAreToldByTheFileNotThePath) {
    writePair();
    WriteBytes(dir.file("other.bmp"), {1, 2, 3});
    // A hard link is a second path to the same file, so IsOtherExistingFile has to compare files
    // rather than path strings.
    std::filesystem::create_hard_link(bmp, dir.file("linked.bmp"));
    const PairLocation loaded = PairAt(bmp);
    struct Case {
        std::string path;
        bool other;
    };
    const Case cases[] = {
        {bmp, false},
        {dib, false},
        {dir.file("./vram.bmp"), false},  // another path to the same file
        {dir.file("linked.bmp"), false},  // a link to it
        {dir.file("other.bmp"), true},
        {dir.file("missing.bmp"), false},
        {"", false},
    };
    // Among these cases only other.bmp, an existing file that is neither of the loaded pair's
    // files, counts as other; missing and empty paths do not.
    for (const Case& c : cases) EXPECT_EQ(IsOtherExistingFile(c.path, loaded), c.other) << c.path;
}

// ---- Savestates --------------------------------------------------------------

class StatePairTest : public PairFilesTest {
protected:
    // The frame buffer bytes the state holds; built keeps the gzip file and, in built.data, the
    // uncompressed bytes and the frame buffer's offset in them.
    const testing::Bytes vram = testing::WordBytes(512 * 1024, 11);
    const testing::BuiltState built = testing::GzipState(testing::MednafenData(vram));

    // The pictures' words, row by row.
    static testing::Bytes Words(const Workspace& w) {
        // Encodes both pictures into the plain frame buffer form, for comparison with the bytes
        // inside a state.
        MemorySink sink;
        EncodeFrameBuffer(w.mainPicture, w.statePicture, FrameBufferForm::Plain, sink);
        return sink.bytes();
    }
    // The frame buffer inside a Mednafen state file.
    testing::Bytes VramOf(const std::string& path) const {
        // Uncompresses the file and takes vram.size() bytes at the frame buffer offset recorded
        // when the state was built.
        const testing::Bytes data = testing::Gunzip(ReadBytes(path));
        return testing::Bytes(data.begin() + static_cast<std::ptrdiff_t>(built.data.vram),
                              data.begin() + static_cast<std::ptrdiff_t>(built.data.vram + vram.size()));
    }
};

TEST_F(StatePairTest, AStateIsToldByItsContentWhateverItsName) {
    // Named like a dump, a pair and nothing at all: a state each time.
    for (const char* name : {"game.bin", "game.bmp", "game"}) {
        WriteBytes(dir.file(name), built.file);
        Workspace loaded;
        // The width 64 and the state path passed here are ignored: the loaded picture is 1024 wide
        // and carries the state as its origin.
        LoadPicturePair(loaded, PairLocation{dir.file(name), dir.file("unused.dib"), 64});
        ASSERT_TRUE(loaded.origin) << name;
        EXPECT_EQ(loaded.origin->format(), "Mednafen state");
        EXPECT_EQ(loaded.mainPicture.width(), 1024);
        EXPECT_EQ(Words(loaded), vram);
    }
}

TEST_F(StatePairTest, SaveWritesTheEditsBackIntoTheStateAndKeepsTheRest) {
    const std::string path = dir.file("game.mc0");
    WriteBytes(path, built.file);
    LoadPicturePair(images, PairAt(path));
    images.mainPicture.setPixel(3, 2, 0x00F8F8F8);
    const testing::Bytes edited = Words(images);
    SavePicturePair(images, PairAt(path));
    EXPECT_EQ(VramOf(path), edited);
    testing::Bytes before = testing::Gunzip(built.file), after = testing::Gunzip(ReadBytes(path));
    // The rest of the state is expected unchanged: the old uncompressed bytes with the edited
    // words spliced in at the frame buffer offset must equal the new ones.
    std::copy(edited.begin(), edited.end(), before.begin() + static_cast<std::ptrdiff_t>(built.data.vram));
    EXPECT_EQ(after, before);
}

TEST_F(StatePairTest, SaveAsWritesACopyOfTheStateUnlessTheNameAsksForADumpOrAPair) {
    const std::string path = dir.file("game.mc0");
    WriteBytes(path, built.file);
    LoadPicturePair(images, PairAt(path));
    images.statePicture.setPixel(0, 0, kWhite);
    const testing::Bytes edited = Words(images);
    // With a state loaded, the .mc1 name gets a copy of the state, .bin a raw dump and .bmp a
    // pair, and the loaded file keeps its bytes.
    SavePicturePair(images, PairAt(dir.file("copy.mc1")));
    SavePicturePair(images, PairAt(dir.file("copy.bin")));
    SavePicturePair(images, PairAt(dir.file("copy.bmp")));
    EXPECT_EQ(ReadBytes(path), built.file);
    EXPECT_EQ(VramOf(dir.file("copy.mc1")), edited);
    EXPECT_EQ(ReadBytes(dir.file("copy.bin")), edited);
    Workspace pair;
    LoadPicturePair(pair, PairAt(dir.file("copy.bmp")));
    // Reloaded, the BMP pair has no origin but holds the same words.
    EXPECT_FALSE(pair.origin);
    EXPECT_EQ(Words(pair), edited);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"copy.bin", "copy.bmp", "copy.bmp.dib", "copy.mc1", "game.mc0"}));
}

TEST_F(StatePairTest, ADumpSavedOverAStateGoesIntoIt) {
    // No state loaded: a state standing at the target takes the words, keeping the rest.
    const std::string path = dir.file("game.mc0");
    WriteBytes(path, built.file);
    const testing::Bytes other = testing::WordBytes(512 * 1024, 12);
    WriteBytes(dir.file("vram.bin"), other);
    LoadPicturePair(images, PairAt(dir.file("vram.bin")));
    EXPECT_FALSE(images.origin);
    // With no origin, an existing state at the target takes the dump's words and keeps its
    // uncompressed size.
    SavePicturePair(images, PairAt(path));
    EXPECT_EQ(VramOf(path), other);
    EXPECT_EQ(testing::Gunzip(ReadBytes(path)).size(), built.data.data.size());
    // A dump of another width is no frame buffer a state holds.
    WriteBytes(dir.file("wide.bin"), testing::WordBytes(2048 * 4, 13));
    // 2048 × 4 words at width 2048 do not fit the state's 1024 × 512 frame buffer, so the save
    // throws and the state keeps the words written before.
    LoadPicturePair(images, PairAt(dir.file("wide.bin"), 2048));
    EXPECT_THROW(SavePicturePair(images, PairAt(path)), Failure);
    EXPECT_EQ(VramOf(path), other);
}

TEST_F(StatePairTest, ABmpPairLoadedAfterAStateForgetsIt) {
    WriteBytes(dir.file("game.mc0"), built.file);
    LoadPicturePair(images, PairAt(dir.file("game.mc0")));
    writePair();
    LoadPicturePair(images, bmp, dib);
    // Loading a BMP pair clears the origin that the state load set.
    EXPECT_FALSE(images.origin);
    // A name that asks for nothing in particular is then a BMP pair again.
    SavePicturePair(images, PairAt(dir.file("plain")));
    // The name without an extension saved as a BMP main file, read back 3 wide.
    Image main;
    LoadImageFile(main, dir.file("plain"));
    EXPECT_EQ(main.width(), 3);
}

TEST_F(StatePairTest, AFailedStateLoadKeepsThePairAndItsState) {
    WriteBytes(dir.file("game.mc0"), built.file);
    LoadPicturePair(images, PairAt(dir.file("game.mc0")));
    const std::shared_ptr<Savestate> origin = images.origin;
    const testing::Bytes words = Words(images);
    testing::Bytes cut = built.file;
    // Half of the gzip file, so decompression runs out of data.
    cut.resize(cut.size() / 2);
    WriteBytes(dir.file("cut.mc0"), cut);
    try {
        LoadPicturePair(images, PairAt(dir.file("cut.mc0")));
        FAIL() << "loaded";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("cut.mc0") +
                                             ": Mednafen or Beetle PSX state: its gzip data ends early (the file is cut short)");
    }
    // The same origin pointer and the same words remain after the failed load.
    EXPECT_EQ(images.origin, origin);
    EXPECT_EQ(Words(images), words);
}

TEST_F(StatePairTest, AnUnloadedPairNeverWipesAState) {
    WriteBytes(dir.file("game.mc0"), built.file);
    // Nothing is loaded, so saving over a state throws and the file keeps every byte.
    EXPECT_THROW(SavePicturePair(images, PairAt(dir.file("game.mc0"))), Failure);
    EXPECT_EQ(ReadBytes(dir.file("game.mc0")), built.file);
}

TEST_F(StatePairTest, SaveTargetsAreTheFilesASaveWrites) {
    // A pair and a state loaded, each saved under names of every form; a
    // state lies at "other.mc0" beforehand.
    writePair();
    Workspace pair, state, words;
    LoadPicturePair(pair, PairAt(bmp));
    WriteBytes(dir.file("game.mc0"), built.file);
    LoadPicturePair(state, PairAt(dir.file("game.mc0")));
    // A state's words without the state: 1024 x 512, as a state takes them.
    LoadPicturePair(words, PairAt(dir.file("game.mc0")));
    // Dropping the origin leaves 1024 × 512 words with no state, to check where such words go when
    // a state stands at the target.
    words.origin.reset();
    struct Case {
        Workspace* images;
        const char* name;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {&pair, "a.bmp", {"a.bmp", "a.bmp.dib"}},
        {&pair, "b.png", {"b.png", "b.png.dib"}},
        {&pair, "c", {"c", "c.dib"}},
        {&pair, "d.bin", {"d.bin"}},
        {&words, "other.mc0", {"other.mc0"}},  // the state standing there
        {&state, "e.sav", {"e.sav"}},          // a copy of the state loaded
        {&state, "f.pvv", {"f.pvv"}},
        {&state, "g.bmp", {"g.bmp", "g.bmp.dib"}},
    };
    for (const Case& c : cases) {
        // other.mc0 is written again before each case, so a state stands there every time.
        WriteBytes(dir.file("other.mc0"), built.file);
        const PairLocation where = PairAt(dir.file(c.name));
        std::vector<std::string> expected;
        for (const std::string& name : c.written) expected.push_back(dir.file(name));
        // SaveTargets is compared before any sorting, so it must list the main file first and then
        // its .dib; after the save the same paths are compared as a set.
        EXPECT_EQ(SaveTargets(*c.images, where), expected) << c.name;
        const std::vector<std::string> before = dir.listing();
        SavePicturePair(*c.images, where);
        std::vector<std::string> added;
        for (const std::string& name : dir.listing())
            if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(dir.file(name));
        // other.mc0 already exists, so the listing difference cannot show it; the case counts it
        // as the one file replaced.
        if (std::string(c.name) == "other.mc0") added = {dir.file("other.mc0")};  // replaced, not added
        std::sort(added.begin(), added.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(added, expected) << c.name;
    }
}

}  // namespace
}  // namespace hueloft
