/*
 * Checks how frame buffers of 16-bit words move between files and a pair of pictures, a main one
 * and a state one. The file name picks the form: plain bytes or the spaced form that SpacedBytes
 * makes. LoadFrameBuffer fills both pictures from a file and a row width, and SaveFrameBuffer or
 * EncodeFrameBuffer turns them back into bytes through ColorToWord. Beyond the round trips, the
 * tests show that bad files, widths, sizes and picture pairs are refused before anything changes.
 * They also show that a source that shrinks while being read is an error, and that a save cut
 * short leaves the old file as it was.
 */
#include "frame_buffer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <filesystem>
#include <functional>
#include <random>

#include "failure.h"
#include "frame_buffer_files.h"
#include "pixel_codec.h"
#include "test_files.h"

namespace hueloft {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using testing::Bytes;
using testing::SpacedBytes;

// Each word goes out low byte first, as in a plain file: 0x8001 gives the bytes 01 80.
Bytes PlainBytes(const std::vector<PixelWord>& words) {
    Bytes bytes;
    for (PixelWord w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

// Seeding with `key` makes each case give the same words on every run; the cast keeps only the low
// bits of each 32-bit draw that fit a PixelWord.
std::vector<PixelWord> RandomWords(std::size_t n, unsigned key) {
    std::mt19937 rng(key);
    std::vector<PixelWord> words(n);
    for (PixelWord& w : words) w = static_cast<PixelWord>(rng());
    return words;
}

// The word at each position, by the codec, pixel by pixel.
std::vector<PixelWord> WordsOf(const Image& main, const Image& state) {
    // Row by row, left to right, which is the order of the words in a file; `state` is read at the
    // same positions, so it must be at least as large as `main`.
    std::vector<PixelWord> words;
    for (std::int64_t y = 0; y < main.height(); ++y)
        for (std::int64_t x = 0; x < main.width(); ++x) words.push_back(ColorToWord(main.pixel(x, y), state.pixel(x, y)));
    return words;
}

// Only a last extension of pvv, bin or raw counts, in any letter case; a trailing slash, a bare
// name with no dot, or a pvv that is followed by another extension gives no form.
TEST(FrameBufferTest, NamesChooseTheForm) {
    using F = FrameBufferForm;
    const std::pair<const char*, std::optional<F>> cases[] = {
        {"vram.pvv", F::Spaced},       {"/a/b/VRAM.PVV", F::Spaced},  {"x.Pvv", F::Spaced},
        {"x.bmp.pvv", F::Spaced},      {".pvv", F::Spaced},           {"dump.bin", F::Plain},
        {"dump.BIN", F::Plain},        {"dump.raw", F::Plain},        {"dump.RaW", F::Plain},
        {"vram.bmp", std::nullopt},    {"vram.pvv.bmp", std::nullopt}, {"vram.pvv.dib", std::nullopt},
        {"pvv", std::nullopt},         {"vram.pv", std::nullopt},     {"dir.pvv/", std::nullopt},
        {"vram.pvvx", std::nullopt},   {"", std::nullopt},            {"bin", std::nullopt},
    };
    for (const auto& [name, form] : cases) EXPECT_EQ(FrameBufferFormOf(name), form) << name;
}

// The words come from a function, so a case's words are built only when that case runs.
struct RoundTrip {
    const char* name;
    int width;
    std::function<std::vector<PixelWord>()> words;
};

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class FrameBufferRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// All 65536 values in order, so a width of 1024 gives 64 rows, a width of 1 gives 65536 rows, and
// a width of 32768 gives 2.
std::vector<PixelWord> EveryWord() {
    std::vector<PixelWord> words(65536);
    for (int w = 0; w < 65536; ++w) words[w] = static_cast<PixelWord>(w);
    return words;
}

TEST_P(FrameBufferRoundTrip, LoadsEachWordAndSavesTheSameBytes) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    const std::vector<PixelWord> words = c.words();
    // The same words in both forms, so either file must load to the same pixels and save back to
    // both.
    const Bytes plain = PlainBytes(words), spaced = SpacedBytes(plain);
    WriteBytes(dir.file("in.bin"), plain);
    WriteBytes(dir.file("in.pvv"), spaced);

    for (const char* source : {"in.bin", "in.pvv"}) {
        Image main, state;
        LoadFrameBuffer(main, state, dir.file(source), c.width);
        ASSERT_EQ(main.width(), c.width) << source;
        // Every case has a word count that divides exactly by its width.
        ASSERT_EQ(main.height(), static_cast<std::int64_t>(words.size()) / c.width) << source;
        ASSERT_TRUE(main.isWorkingFormat() && state.isWorkingFormat());
        // Each position shows its word as the codec widens it.
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Word i sits at x = i % width, y = i / width; with a width of 3, word 7 is at (1, 2).
            const std::int64_t x = static_cast<std::int64_t>(i) % c.width, y = static_cast<std::int64_t>(i) / c.width;
            const ColourPair expected = WordToColor(words[i]);
            ASSERT_EQ(main.pixel(x, y), expected.main) << source << " word " << i;
            ASSERT_EQ(state.pixel(x, y), expected.state) << source << " word " << i;
        }
        SaveFrameBuffer(main, state, dir.file("out.bin"));
        // The upper-case PVV checks that the save picks the spaced form whatever the case of the
        // extension.
        SaveFrameBuffer(main, state, dir.file("out.PVV"));
        EXPECT_EQ(ReadBytes(dir.file("out.bin")), plain) << source;
        EXPECT_EQ(ReadBytes(dir.file("out.PVV")), spaced) << source;
    }
}

// Cases are named by their index, because the readable names have spaces and commas, which gtest
// does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Widths, FrameBufferRoundTrip,
    ::testing::Values(RoundTrip{"every word, 1024 wide", 1024, EveryWord},
                      RoundTrip{"every word, 1 wide", 1, EveryWord},
                      RoundTrip{"every word, 32768 wide", 32768, EveryWord},
                      // Rows that cross blocks, and a last block of 104 bytes.
                      RoundTrip{"3 wide, 700 rows", 3, [] { return RandomWords(2100, 1); }},
                      RoundTrip{"513 wide, 9 rows", 513, [] { return RandomWords(513 * 9, 2); }},
                      RoundTrip{"one word", 1, [] { return std::vector<PixelWord>{0x8001}; }},
                      // Megabytes: read in two parts at once and written a
                      // chunk ahead, the parts meeting inside a row.
                      RoundTrip{"1000 wide, 1100 rows", 1000, [] { return RandomWords(1000 * 1100, 6); }}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return "case" + std::to_string(info.index); });

TEST(FrameBufferTest, AnyColoursSaveAsColorToWord) {
    // Colours off the widened levels and state colours of every kind; the
    // state picture also once in the indexed format, which has no fast path.
    std::mt19937 rng(3);
    // Picked at random by rng() % 5 for each pixel.
    const Colour states[] = {kBlack, kWhite, 0x00000001, 0x00808080, 0x00010000};
    Image main = Image::Direct(37, 29), state = Image::Direct(37, 29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            main.setPixel(x, y, rng() & 0x00FFFFFFu);
            state.setPixel(x, y, states[rng() % 5]);
        }
    Image indexedState = state;
    indexedState.setFormat(Format::Indexed8);

    for (const Image* s : {&state, &indexedState}) {
        const Bytes expected = PlainBytes(WordsOf(main, *s));
        // Collects the encoded bytes in memory, so no file is involved.
        MemorySink plain, spaced;
        EncodeFrameBuffer(main, *s, FrameBufferForm::Plain, plain);
        EncodeFrameBuffer(main, *s, FrameBufferForm::Spaced, spaced);
        EXPECT_EQ(plain.bytes(), expected);
        EXPECT_EQ(spaced.bytes(), SpacedBytes(expected));
    }
}

// ---- Files that are no frame buffer -------------------------------------------

struct BadFile {
    const char* name;  // its extension gives the form
    int width;
    std::function<Bytes()> bytes;
    const char* reason;  // part of the message
};

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes Filled(std::size_t n) { return Bytes(n, 0x5A); }
// A spaced file of `records` whole records, one byte set to 1 at `at`.
Bytes SpacedWithByte(std::size_t records, std::size_t at) {
    // Every 1024 data bytes become one 2048-byte record; the cases below show that the first 1024
    // bytes of each record are the null space.
    Bytes bytes = SpacedBytes(Filled(records * 1024));
    bytes[at] = 1;
    return bytes;
}

// The offsets in the reasons follow from the records: 2047 * 2048 + 100 = 4192356, and 1023 * 2048
// + 5 = 2095109.
const BadFile kBadFiles[] = {
    {"empty.bin", 1024, [] { return Bytes(); }, "the file is empty"},
    {"empty.pvv", 1024, [] { return Bytes(); }, "the file is empty"},
    {"short-row.bin", 1024, [] { return Filled(2047); }, "not a whole number of rows of 1024 words"},
    {"extra-row-bytes.raw", 1024, [] { return Filled(4098); }, "4098 bytes of pixel words"},
    {"odd.bin", 1, [] { return Filled(3); }, "not a whole number of rows of 1 word"},
    {"wide.bin", 32768, [] { return Filled(65536 - 2); }, "rows of 32768 words"},
    {"in-null-space.pvv", 1, [] { return Zeros(1000); }, "ends inside a null space"},
    {"after-null-space.pvv", 1, [] { return Zeros(1024); }, "ends with a null space"},
    {"after-second-null-space.pvv", 1, [] { Bytes b = SpacedBytes(Filled(1024)); b.resize(3072, 0); return b; },
     "ends with a null space"},
    {"inside-second-null-space.pvv", 1, [] { Bytes b = SpacedBytes(Filled(1024)); b.resize(2048 + 5); return b; },
     "ends inside a null space"},
    {"first-null-byte.pvv", 1, [] { return SpacedWithByte(2, 0); }, "byte 0 lies in a null space"},
    {"last-null-byte.pvv", 1, [] { return SpacedWithByte(3, 4096 + 1023); }, "byte 5119 lies in a null space"},
    {"spaced-short-row.pvv", 1024, [] { return SpacedBytes(Filled(2048 + 1000)); },
     "3048 bytes of pixel words are not a whole number of rows"},
    // Large enough to be read in two parts: a fault in either is found, and
    // of two the one nearer the start is named.
    {"late-null-byte.pvv", 1024, [] { return SpacedWithByte(2048, 2047 * 2048 + 100); },
     "byte 4192356 lies in a null space"},
    {"two-null-bytes.pvv", 1024,
     [] {
         Bytes b = SpacedWithByte(2048, 2047 * 2048 + 100);
         // An earlier fault, in the first half of the file; the message must name this one even
         // though the later one is still there.
         b[1023 * 2048 + 5] = 7;
         return b;
     },
     "byte 2095109 lies in a null space"},
};

TEST(FrameBufferTest, BadFilesAreRefusedAndChangeNothing) {
    TempDir dir;
    // A good load first, so each refused load can be checked against pictures that already hold
    // pixels.
    WriteBytes(dir.file("good.bin"), PlainBytes(RandomWords(1024 * 3, 4)));
    Image main, state;
    LoadFrameBuffer(main, state, dir.file("good.bin"), 1024);
    const Image mainBefore = main, stateBefore = state;
    // An unchanged revision shows that a picture was not touched at all, not merely that it was
    // left with the same pixels.
    const std::uint64_t revisions[] = {main.revision(), state.revision()};

    for (const BadFile& bad : kBadFiles) {
        const std::string path = dir.file(bad.name);
        WriteBytes(path, bad.bytes());
        // Compared after each refusal, so a load that fails leaves no stray file behind.
        const auto listing = dir.listing();
        try {
            LoadFrameBuffer(main, state, path, bad.width);
            ADD_FAILURE() << bad.name << " loaded";
        } catch (const Failure& e) {
            const std::string message = e.what();
            // Each message starts with the file's path and ": ".
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
        }
        EXPECT_EQ(main.revision(), revisions[0]) << bad.name;
        EXPECT_EQ(state.revision(), revisions[1]) << bad.name;
        EXPECT_EQ(dir.listing(), listing) << bad.name;
    }
    EXPECT_EQ(WordsOf(main, state), WordsOf(mainBefore, stateBefore));
}

TEST(FrameBufferTest, WidthsOutsideTheRangeAreRefused) {
    TempDir dir;
    WriteBytes(dir.file("a.bin"), Filled(65536 * 2));
    Image main, state;
    // Every refusal comes while main is still empty, so hasPixels staying false shows that nothing
    // was loaded part of the way.
    for (int width : {0, -1, 32769}) {
        EXPECT_THROW(LoadFrameBuffer(main, state, dir.file("a.bin"), width), Failure) << width;
        EXPECT_FALSE(main.hasPixels());
    }
    LoadFrameBuffer(main, state, dir.file("a.bin"), 32768);
    // The file holds 65536 words, so the widest allowed row, 32768 words, gives 2 rows.
    EXPECT_EQ(main.height(), 2);
}

TEST(FrameBufferTest, TooManyRowsAreRefusedBeforeMemoryIsTaken) {
    // A sparse file one row longer than the largest picture: refused by its size alone.
    TempDir dir;
    const std::string path = dir.file("huge.raw");
    WriteBytes(path, {});
    // At 2 bytes a word this is kMaxPixels + 1024 words, one row of 1024 past the limit.
    // resize_file makes a sparse file, so the test never writes those bytes, and the load must
    // refuse it from its size alone.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(2 * (kMaxPixels + 1024)));
    Image main, state;
    try {
        LoadFrameBuffer(main, state, path, 1024);
        ADD_FAILURE() << "loaded";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("more than a picture can hold"), std::string::npos) << e.what();
    }
}

// Claims more bytes than it gives, as a file cut short while being read.
class ShrinkingSource final : public ByteSource {
public:
    explicit ShrinkingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Reports twice the bytes it holds, so reads beyond the first half come back short.
    std::uint64_t size() const override { return 2 * bytes_.size(); }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        // A fresh MemorySource over the held bytes does the reading, so offsets past them get no
        // more bytes.
        return MemorySource(bytes_.data(), bytes_.size()).read(offset, dst, n);
    }

private:
    Bytes bytes_;
};

TEST(FrameBufferTest, ASourceThatShrinksIsAnError) {
    for (FrameBufferForm form : {FrameBufferForm::Plain, FrameBufferForm::Spaced}) {
        // 262144 words, 512 KiB in the plain form and twice that spaced, enough for the decoder to
        // read in more than one piece before it meets the shortfall.
        const Bytes plain = PlainBytes(RandomWords(1024 * 256, 5));
        ShrinkingSource source(form == FrameBufferForm::Plain ? plain : SpacedBytes(plain));
        Image main, state;
        try {
            DecodeFrameBuffer(source, form, 1024, main, state);
            ADD_FAILURE() << "decoded";
        } catch (const FrameBufferError& e) {
            EXPECT_NE(std::string(e.what()).find("changed while being read"), std::string::npos) << e.what();
        }
        // The decode fills neither picture when it fails.
        EXPECT_FALSE(main.hasPixels());
        EXPECT_FALSE(state.hasPixels());
    }
}

TEST(FrameBufferTest, PairsThatCannotBeAFrameBufferAreNotSaved) {
    TempDir dir;
    const Bytes old = PlainBytes(RandomWords(2048, 6));
    WriteBytes(dir.file("old.bin"), old);
    struct Case {
        Image main, state;
        const char* reason;
    };
    const Case cases[] = {
        {Image::Direct(4, 2), Image::Direct(4, 3), "the main picture is 4 x 2 and the state picture 4 x 3"},
        {Image::Direct(4, 2), Image(), "the state picture 0 x 0"},
        {Image(), Image(), "no pixels"},
    };
    for (const Case& c : cases) {
        // Both an existing target and a new one are tried: the old file must keep its bytes, and
        // no new.pvv may appear.
        for (const char* name : {"old.bin", "new.pvv"}) {
            const std::string path = dir.file(name);
            try {
                SaveFrameBuffer(c.main, c.state, path);
                ADD_FAILURE() << c.reason << " saved";
            } catch (const Failure& e) {
                const std::string message = e.what();
                EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
                EXPECT_NE(message.find(c.reason), std::string::npos) << message;
                EXPECT_NE(message.find("nothing saved"), std::string::npos) << message;
            }
        }
        EXPECT_EQ(ReadBytes(dir.file("old.bin")), old);
        EXPECT_EQ(dir.listing(), std::vector<std::string>{"old.bin"});
    }
}

TEST(FrameBufferTest, AFailedSaveLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process file size limit to make the writes fail part of the way";
#else
    TempDir dir;
    const Bytes old = SpacedBytes(PlainBytes(RandomWords(2048, 7)));
    WriteBytes(dir.file("old.pvv"), old);
    Image main = Image::Direct(1024, 64), state = Image::Direct(1024, 64);
    // A limit on file sizes makes the writes fail part of the way, as a full disk would.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops, to 4096 bytes; the hard limit stays, so the old limit can be
    // restored afterwards.
    const rlimit small{4096, limit.rlim_max};
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        SaveFrameBuffer(main, state, dir.file("old.pvv"));
    } catch (const Failure&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    // The picture is 1024 x 64 words, far over 4096 bytes, so the save fails part of the way;
    // old.pvv must still hold its old bytes and no other file may remain.
    EXPECT_EQ(ReadBytes(dir.file("old.pvv")), old);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"old.pvv"});
#endif
}

}  // namespace
}  // namespace hueloft
