/*
 * Tests the savestate reader and writer through temporary files. Each format from the state
 * builders must decode to a 1024 x 512 frame buffer. After an edit, it must be written back with
 * only the frame buffer's bytes changed and its RAM kept. Container tests round-trip gzip, rzip
 * and DuckStation files and check that headers, chunk sizes, methods and checksums survive, also
 * against Debian's gzip, zstd and xz when installed. A table of broken files must each be refused
 * with one Failure line that starts with the path. Last come recognition by content and refusal of
 * pictures of the wrong size.
 */
#include "savestate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>

#include "failure.h"
#include "frame_buffer.h"
#include "state_builders.h"
#include "test_files.h"

namespace hueloft {
namespace {

using namespace testing;

// The pictures' words, little-endian, row by row.
Bytes WordsOf(const Image& main, const Image& state) {
    // Comparisons go through this encoding so that decoded pictures and the builders' raw VRAM
    // bytes meet in one form; the tests expect the Plain form of an unedited state to equal its
    // source VRAM exactly.
    MemorySink sink;
    EncodeFrameBuffer(main, state, FrameBufferForm::Plain, sink);
    return sink.bytes();
}

Bytes Swapped(Bytes words) {
    // Swaps each byte pair, turning 16-bit words between big- and little-endian: {0x12, 0x34,
    // 0x56, 0x78} becomes {0x34, 0x12, 0x78, 0x56}; an odd last byte stays put, as i + 1 < size
    // ends the loop before it.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) std::swap(words[i], words[i + 1]);
    return words;
}

// The frame buffer's words as the data stores them.
Bytes VramIn(const StateData& s, const Bytes& data) {
    // Cuts the kStateVramBytes-long window that begins at the builder's offset s.vram, so data
    // must hold at least s.vram + kStateVramBytes bytes.
    const Bytes stored(data.begin() + static_cast<std::ptrdiff_t>(s.vram),
                       data.begin() + static_cast<std::ptrdiff_t>(s.vram + kStateVramBytes));
    // Big-endian states are swapped so the result compares directly with WordsOf's little-endian
    // words.
    return s.bigEndian ? Swapped(stored) : stored;
}

// ---- Every format: read, write back, every other byte kept -----------------

class StateKindTest : public ::testing::TestWithParam<StateKind> {
protected:
    // gtest makes a new fixture for each test, so each format's files land in a folder of their
    // own.
    TempDir dir;
};

TEST_P(StateKindTest, ReadsTheFrameBufferAndWritesOnlyIt) {
    // Each StateKind supplies a builder, the expected format name and dataOf, which gives a file's
    // unpacked data so bytes can be compared beneath any packing.
    const StateKind& kind = GetParam();
    // Since main decodes to 1024 x 512 and its words must equal vram, the frame buffer is 1024 *
    // 512 * 2 = 1048576 bytes.
    const Bytes vram = WordBytes(kStateVramBytes / 2, 7);
    const BuiltState built = kind.build(vram);
    const std::string path = dir.file("state"), copy = dir.file("copy");
    WriteBytes(path, built.file);

    const std::shared_ptr<Savestate> state = ReadSavestate(path);
    EXPECT_EQ(state->format(), kind.format);
    // dataSize is the unpacked data's size, not the file's size on disk.
    EXPECT_EQ(state->dataSize(), built.data.data.size());
    Image main, statePicture;
    DecodeSavestate(*state, main, statePicture);
    ASSERT_EQ(main.width(), 1024);
    ASSERT_EQ(main.height(), 512);
    // With no edit yet, decoding and re-encoding must give back the builder's words unchanged.
    EXPECT_EQ(WordsOf(main, statePicture), vram);

    // An edit in two corners, one of them setting the state bit.
    main.setPixel(0, 0, 0x00F80000);
    main.setPixel(1023, 511, 0x0000F800);
    statePicture.setPixel(1023, 511, 0x00FFFFFF);
    const Bytes edited = WordsOf(main, statePicture);
    // Written to a second path, so the source can be checked afterwards as untouched.
    WriteSavestate(*state, main, statePicture, copy);

    // Everything before the VRAM window and everything after it must match byte for byte, and the
    // data's size may not change; only the window itself may differ.
    const Bytes before = kind.dataOf(built.file);
    const Bytes after = kind.dataOf(ReadBytes(copy));
    ASSERT_EQ(after.size(), before.size());
    const std::size_t at = built.data.vram;
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(at), after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(at + kStateVramBytes), before.end(),
                           after.begin() + static_cast<std::ptrdiff_t>(at + kStateVramBytes)));
    // VramIn undoes a big-endian layout the same way the reader does, so the stored window
    // compares with the edited words.
    EXPECT_EQ(VramIn(built.data, after), edited);
    // Guards against a pass that comes from an edit which changed nothing.
    EXPECT_NE(edited, vram);

    // The copy is read as the same format, with the edit.
    const std::shared_ptr<Savestate> again = ReadSavestate(copy);
    // Reading the copy again shows the writer kept a container the reader still takes for this
    // format.
    EXPECT_EQ(again->format(), kind.format);
    Image main2, state2;
    DecodeSavestate(*again, main2, state2);
    EXPECT_EQ(WordsOf(main2, state2), edited);
    // The original file is untouched, and the state saved again gives the same file.
    EXPECT_EQ(ReadBytes(path), built.file);
    // Writing the same state and pictures twice must give identical files, so nothing in the
    // output may vary from one write to the next.
    WriteSavestate(*state, main, statePicture, dir.file("copy2"));
    EXPECT_EQ(ReadBytes(dir.file("copy2")), ReadBytes(copy));
}

// The main RAM is the state's own 2 MiB, read in place; a save leaves it be.
TEST_P(StateKindTest, GivesTheMainRam) {
    // Frame buffer and RAM come from separate WordBytes calls, and the RAM is kStateRamBytes long.
    const StateKind& kind = GetParam();
    const Bytes vram = WordBytes(kStateVramBytes / 2, 5);
    const Bytes ram = WordBytes(kStateRamBytes / 2, 11);
    const BuiltState built = kind.build(vram, ram);
    // Every format in StateKinds must carry RAM; kNoRam marks a layout without it.
    ASSERT_NE(built.data.ram, StateData::kNoRam);
    // First checks that the builder really put the RAM at the offset it reports, so a later
    // mismatch points at the reader.
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), built.data.data.begin() + static_cast<std::ptrdiff_t>(built.data.ram)));
    WriteBytes(dir.file("state"), built.file);

    const std::shared_ptr<Savestate> state = ReadSavestate(dir.file("state"));
    const ConstBytes got = state->ram();
    ASSERT_EQ(got.size, kStateRamBytes);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), got.data));
    Image main, statePicture;
    DecodeSavestate(*state, main, statePicture);
    // A frame-buffer edit is saved, and the copy's RAM must still equal the original byte for
    // byte.
    main.setPixel(5, 5, 0x00F80000);
    WriteSavestate(*state, main, statePicture, dir.file("copy"));
    const std::shared_ptr<Savestate> copy = ReadSavestate(dir.file("copy"));
    const ConstBytes after = copy->ram();
    ASSERT_EQ(after.size, kStateRamBytes);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), after.data));
}

// Each instance is named by the kind's label, so a failure names its format.
INSTANTIATE_TEST_SUITE_P(Formats, StateKindTest, ::testing::ValuesIn(StateKinds()),
                         [](const auto& info) { return std::string(info.param.label); });

// The builders put the frame buffer where the emulators do (measured with the
// emulators, or where other readers of these files find it).
TEST(StateBuilders, FrameBuffersLieWhereTheEmulatorsPutThem) {
    // An all-zero frame buffer is enough here, as only the offsets the builders report are
    // checked.
    const Bytes vram(kStateVramBytes);
    // Offsets into the unpacked data where the 1 MiB frame buffer starts; the three PCSX variants
    // each differ.
    EXPECT_EQ(PcsxData(Pcsx::Reloaded, vram).vram, 0x29B749u);
    EXPECT_EQ(PcsxData(Pcsx::Rearmed, vram).vram, 0x299745u);
    EXPECT_EQ(PcsxData(Pcsx::V15, vram).vram, 0x2996C0u);
    EXPECT_EQ(EpsxeData(vram).vram, 0x2733DFu);
    EXPECT_EQ(NoPsxData(vram).vram, 0x289070u);
}

TEST(StateBuilders, RamLiesWhereTheEmulatorsPutIt) {
    const Bytes vram(kStateVramBytes);
    // Offsets of the RAM in the same data; Reloaded and Rearmed share one, V15 lies five bytes
    // earlier.
    EXPECT_EQ(PcsxData(Pcsx::Reloaded, vram).ram, 0x9025u);
    EXPECT_EQ(PcsxData(Pcsx::Rearmed, vram).ram, 0x9025u);
    EXPECT_EQ(PcsxData(Pcsx::V15, vram).ram, 0x9020u);
    EXPECT_EQ(EpsxeData(vram).ram, 0x1BAu);
}

// A state whose RAM's place does not match opens as before, without RAM.
TEST(SavestateRam, IsEmptyWhereTheLayoutHoldsNoneThatFits) {
    TempDir dir;
    Bytes data = MednafenData(Bytes(kStateVramBytes)).data;
    // The end is taken one back so that the literal's terminating NUL is left out and only the
    // seven letters are matched.
    const auto at = std::search(data.begin(), data.end(), std::begin("MainRAM"), std::end("MainRAM") - 1);
    ASSERT_NE(at, data.end());
    *at = 'X';
    // The edited data is gzipped again, as the builders' Mednafen files are.
    WriteBytes(dir.file("state"), Gzip(data));
    const std::shared_ptr<Savestate> state = ReadSavestate(dir.file("state"));
    EXPECT_EQ(state->format(), "Mednafen state");
    EXPECT_TRUE(state->ram().empty());
}

// ---- The container comes back as it came ----------------------------------

class StateContainerTest : public ::testing::Test {
protected:
    TempDir dir;
    // One frame buffer shared by every container test; only that it survives decoding and
    // re-encoding matters.
    const Bytes vram = WordBytes(kStateVramBytes / 2, 3);

    // Reads `file`, writes it back unchanged, and returns what was written.
    Bytes RoundTrip(const Bytes& file) {
        // The names "in" and "out" are fixed, so each call overwrites the last, and a test may
        // read dir.file("out") afterwards.
        WriteBytes(dir.file("in"), file);
        const std::shared_ptr<Savestate> state = ReadSavestate(dir.file("in"));
        Image main, statePicture;
        DecodeSavestate(*state, main, statePicture);
        // The pictures go back unedited, so any change in the output comes from the writer's own
        // repacking.
        WriteSavestate(*state, main, statePicture, dir.file("out"));
        return ReadBytes(dir.file("out"));
    }
};

TEST_F(StateContainerTest, GzipKeepsItsHeaderByteForByte) {
    // A header with a file name and a time, as gzip(1) writes one.
    Bytes file = Gzip(PcsxData(Pcsx::Reloaded, vram).data);
    // A gzip member header as RFC 1952 lays it out: magic 0x1F 0x8B, method 8 (deflate), flags 8
    // (FNAME), four bytes of modification time, extra flags 0, OS 3, then the name "s.000" and its
    // NUL.
    const Bytes named = {0x1F, 0x8B, 8, 8, 0x12, 0x34, 0x56, 0x78, 0, 3, 's', '.', '0', '0', '0', 0};
    // A gzip member's first 10 bytes are its fixed header; putting `named` in their place adds the
    // name and time while the deflate stream after them stays valid.
    file.erase(file.begin(), file.begin() + 10);
    file.insert(file.begin(), named.begin(), named.end());
    const Bytes out = RoundTrip(file);
    // The whole 16-byte header, name included, must open the written file, and both files must
    // unpack to the same data.
    EXPECT_TRUE(std::equal(named.begin(), named.end(), out.begin()));
    EXPECT_EQ(Gunzip(out), Gunzip(file));
}

TEST_F(StateContainerTest, DuckStationKeepsItsHeaderAndPartsAndMethod) {
    // Codes 0 to 3 stand for uncompressed, zlib, zstd and xz, in the order of the packing names
    // checked at the end of the loop.
    for (std::uint32_t compression : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(compression);
        DuckStationFile f;
        f.compression = compression;
        const Bytes file = BuildDuckStation(f, DuckStationData(vram).data);
        const Bytes out = RoundTrip(file);
        // Header, media path and screenshot are as they were but the data's packed size.
        const std::uint32_t offset = GetU32(file, 212);
        ASSERT_EQ(GetU32(out, 212), offset);
        // Bytes 204 to 207, the packed size, are the only header bytes allowed to change; the
        // rest, up to the data's offset, must be identical.
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + 204, out.begin()));
        EXPECT_TRUE(std::equal(file.begin() + 208, file.begin() + offset, out.begin() + 208));
        EXPECT_EQ(out.size(), offset + GetU32(out, 204));
        EXPECT_EQ(DuckStationDataOf(out), DuckStationDataOf(file));
        if (compression == 3) {
            // The written xz stream must use a CRC64 integrity check, the one xz(1) uses by
            // default.
            EXPECT_EQ(XzCheckOf(Bytes(out.begin() + offset, out.end())), LZMA_CHECK_CRC64);
        }
        // packing() names the method the written file uses, which must be the one the input had.
        EXPECT_EQ(ReadSavestate(dir.file("out"))->packing(), (std::vector<std::string>{"uncompressed", "zlib", "zstd", "xz"}[compression]));
    }
}

TEST_F(StateContainerTest, DuckStationMovesWhatFollowsItsData) {
    // A state whose screenshot follows the data: its offset moves with the
    // data's new packed size.
    DuckStationFile f;
    f.compression = 1;
    Bytes file = BuildDuckStation(f, DuckStationData(vram).data);
    const std::uint32_t shotAt = GetU32(file, 196), shotSize = GetU32(file, 192);
    const Bytes shot(file.begin() + shotAt, file.begin() + shotAt + shotSize);
    // The word at 196 is the screenshot's offset and the word at 192 its size; the screenshot is
    // cut out and appended, and the data's offset moves down to where the screenshot began.
    file.erase(file.begin() + shotAt, file.begin() + shotAt + shotSize);
    SetU32(file, 212, shotAt);
    SetU32(file, 196, static_cast<std::uint32_t>(file.size()));
    AddBytes(file, shot);
    // Packed anew at a higher level, so that the size changes.
    const Bytes repacked = Deflated(DuckStationDataOf(file), 15, 1);
    file.erase(file.begin() + shotAt, file.begin() + shotAt + GetU32(file, 204));
    file.insert(file.begin() + shotAt, repacked.begin(), repacked.end());
    SetU32(file, 196, static_cast<std::uint32_t>(shotAt + repacked.size()));
    SetU32(file, 204, static_cast<std::uint32_t>(repacked.size()));

    const Bytes out = RoundTrip(file);
    // The writer packs the data its own way, so the size differs from the input's. With data at D
    // and a new packed size P, the screenshot must sit at D + P, with its bytes unchanged.
    EXPECT_NE(GetU32(out, 204), repacked.size());
    EXPECT_EQ(GetU32(out, 196), shotAt + GetU32(out, 204));
    EXPECT_EQ(Bytes(out.begin() + GetU32(out, 196), out.end()), shot);
}

TEST_F(StateContainerTest, RzipKeepsItsChunkSize) {
    const Bytes data = RearmedCoreData(vram).data;
    // 32 << 10 is 32768 bytes per chunk, and the rzip header keeps it at offset 8.
    const Bytes out = RoundTrip(Rzip(data, 32 << 10));
    EXPECT_EQ(GetU32(out, 8), 32u << 10);
    // The first chunk's packed size sits at 20 and its bytes start at 24, and it must unpack to a
    // full 32768 bytes.
    EXPECT_EQ(Unrzip(out), data);
    // Every chunk but the last holds a whole chunk's data.
    EXPECT_EQ(Unzlib(Bytes(out.begin() + 24, out.begin() + 24 + GetU32(out, 20))).size(), 32u << 10);
}

TEST_F(StateContainerTest, ZstdKeepsItsChecksumAndStatesItsSize) {
    DuckStationFile f;
    StateData data = DuckStationData(vram);
    Bytes file = BuildDuckStation(f, data.data);
    // Packed with a content checksum, then put in place of the built data, with the packed size at
    // 204 updated.
    const Bytes checked = Zstd(data.data, true);
    file.resize(GetU32(file, 212));
    AddBytes(file, checked);
    SetU32(file, 204, static_cast<std::uint32_t>(checked.size()));
    const Bytes out = RoundTrip(file);
    const Bytes packed(out.begin() + GetU32(out, 212), out.end());
    // Byte 4 of a zstd frame is the frame header descriptor after the 4-byte magic, and its bit 2
    // flags a content checksum.
    EXPECT_EQ(packed[4] & 4, 4);  // the frame's checksum flag
    // The frame must also state its decompressed size, equal to the unpacked data's.
    EXPECT_EQ(ZSTD_getFrameContentSize(packed.data(), packed.size()), data.data.size());
}

// ---- Debian's gzip, zstd and xz programs ----------------------------------

class DebianToolsTest : public StateContainerTest {
protected:
    // Runs a shell command line; true when it ends well.
    static bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    // Skips rather than fails when a program is absent; the message names the Debian packages to
    // install.
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "gzip, zstd and xz are Debian's programs; the Windows tests run under Wine without them";
#else
        // command -v exits nonzero for an unknown program, so the chain holds only when all three
        // are installed.
        if (!Run("command -v gzip && command -v zstd && command -v xz >/dev/null"))
            GTEST_SKIP() << "gzip, zstd or xz is missing (packages gzip, zstd, xz-utils)";
#endif
    }
};

TEST_F(DebianToolsTest, TheirPackingIsReadAndOursIsTheirs) {
    const Bytes data = PcsxData(Pcsx::Reloaded, vram).data;
    WriteBytes(dir.file("data"), data);
    // gzip(1) at its strongest, with a name in the header: read, and written back as gzip(1) reads it.
    ASSERT_TRUE(Run("gzip -9 -c '" + dir.file("data") + "' >'" + dir.file("by-gzip") + "'"));
    const Bytes out = RoundTrip(ReadBytes(dir.file("by-gzip")));
    WriteBytes(dir.file("ours.gz"), out);
    // gzip -t checks the written file's integrity, and unpacking it with gzip must give back the
    // original data.
    EXPECT_TRUE(Run("gzip -t '" + dir.file("ours.gz") + "'"));
    ASSERT_TRUE(Run("gzip -dc '" + dir.file("ours.gz") + "' >'" + dir.file("ours") + "'"));
    EXPECT_EQ(ReadBytes(dir.file("ours")), data);

    // DuckStation's data packed by zstd(1) and xz(1): read, and what we pack they unpack.
    const Bytes duck = DuckStationData(vram).data;
    WriteBytes(dir.file("duck"), duck);
    // Each tuple pairs a DuckStation compression code with the command line that packs that way
    // and a file suffix.
    for (const auto& [compression, pack, ext] : {std::tuple{2u, "zstd -19 -q -c", ".zst"}, std::tuple{3u, "xz -9e -c", ".xz"}}) {
        SCOPED_TRACE(ext);
        const std::string theirs = dir.file(std::string("duck") + ext);
        ASSERT_TRUE(Run(std::string(pack) + " '" + dir.file("duck") + "' >'" + theirs + "'"));
        DuckStationFile f;
        f.compression = compression;
        // The built file's own packed data is dropped from offset 212 on and replaced by the
        // program's output, with the size at 204 set to match.
        Bytes file = BuildDuckStation(f, duck);
        const Bytes packed = ReadBytes(theirs);
        file.resize(GetU32(file, 212));
        AddBytes(file, packed);
        SetU32(file, 204, static_cast<std::uint32_t>(packed.size()));
        const Bytes written = RoundTrip(file);
        const std::string ours = dir.file(std::string("ours") + ext);
        // What the writer packed runs from the data's offset to the end, and the same program must
        // unpack it to the original data.
        WriteBytes(ours, Bytes(written.begin() + GetU32(written, 212), written.end()));
        const std::string unpack = compression == 2 ? "zstd -q -d -c '" : "xz -d -c '";
        ASSERT_TRUE(Run(unpack + ours + "' >'" + dir.file("unpacked") + "'"));
        EXPECT_EQ(ReadBytes(dir.file("unpacked")), duck);
    }
}

// ---- Bad input: one line naming the file and what did not match ----------

struct BadCase {
    // Names the test instance.
    const char* label;
    // Builds the broken file when called.
    Bytes (*file)();
    // A piece of the expected message, which may occur anywhere in it.
    const char* says;
};

// Lets gtest print a case by its label instead of dumping its fields.
void PrintTo(const BadCase& bad, std::ostream* out) { *out << bad.label; }

const Bytes& Vram() {
    // Built once on first use and shared by every bad case, each of which rebuilds its file from
    // it.
    static const Bytes vram = WordBytes(kStateVramBytes / 2, 5);
    return vram;
}

Bytes Cut(Bytes b, std::size_t keep) {
    // A keep at or above the size cuts nothing; vector::resize pads with zeros instead.
    b.resize(keep);
    return b;
}
Bytes Spoiled(Bytes b, std::size_t at) {
    // XOR with 0x5A changes every byte it touches, over at most 64 bytes and never past the end.
    for (std::size_t i = at; i < at + 64 && i < b.size(); ++i) b[i] ^= 0x5A;
    return b;
}
Bytes DuckStationWith(std::uint32_t compression, const std::function<void(Bytes& packed)>& change) {
    DuckStationFile f;
    f.compression = compression;
    Bytes file = BuildDuckStation(f, DuckStationData(Vram()).data);
    // The packed data runs from the offset at 212 to the end of the file. It is cut out, changed
    // and put back, and only the packed size at 204 is updated.
    const std::uint32_t offset = GetU32(file, 212);
    Bytes packed(file.begin() + offset, file.end());
    change(packed);
    file.resize(offset);
    AddBytes(file, packed);
    SetU32(file, 204, static_cast<std::uint32_t>(packed.size()));
    return file;
}
Bytes DuckStationDataWith(const std::function<void(Bytes& data)>& change) {
    Bytes data = DuckStationData(Vram()).data;
    // The change comes before zlib packing, so the file's sizes agree with the changed data and
    // only the content is wrong.
    change(data);
    DuckStationFile f;
    f.compression = 1;
    return BuildDuckStation(f, data);
}
Bytes MednafenWith(const std::function<void(Bytes& data)>& change) {
    Bytes data = MednafenData(Vram()).data;
    // Changed before gzip, so the container is sound and only the Mednafen layout is broken.
    change(data);
    return Gzip(data);
}
Bytes Huge() {
    // A PCSX header, then 65 MiB of nothing: a few KiB packed.
    Bytes data = PcsxData(Pcsx::Reloaded, Vram()).data;
    // 65 << 20 is 68157440 bytes, over the 67108864 of 64 MiB, so the limit is hit while
    // unpacking; zeros keep the packed file small.
    data.resize(std::size_t{65} << 20, 0);
    return Deflated(data, 16 + 15, 1);
}

// Each row names a way a file can break and part of the one-line message it must cause; cuts and
// damage are made inside the packed streams, so each packer's own error is reached.
const BadCase kBadCases[] = {
    {"GzipCut", [] { return Cut(Gzip(PcsxData(Pcsx::Reloaded, Vram()).data), 400000); }, "PCSX state: its gzip data ends early"},
    {"GzipDamaged", [] { return Spoiled(Gzip(PcsxData(Pcsx::Reloaded, Vram()).data), 300000); }, "PCSX state: its gzip data is damaged"},
    {"ZlibCut", [] { return DuckStationWith(1, [](Bytes& p) { p.resize(p.size() / 2); }); }, "DuckStation state: its zlib data ends early"},
    {"ZlibDamaged", [] { return DuckStationWith(1, [](Bytes& p) { p = Spoiled(p, p.size() / 2); }); }, "DuckStation state: its zlib data is damaged"},
    {"ZstdCut", [] { return DuckStationWith(2, [](Bytes& p) { p.resize(p.size() / 2); }); }, "DuckStation state: its zstd data ends early"},
    {"ZstdDamaged", [] { return DuckStationWith(2, [](Bytes& p) { p = Spoiled(p, 4); }); }, "DuckStation state: its zstd data is damaged"},
    {"XzCut", [] { return DuckStationWith(3, [](Bytes& p) { p.resize(p.size() / 2); }); }, "DuckStation state: its xz data ends early"},
    {"XzDamaged", [] { return DuckStationWith(3, [](Bytes& p) { p = Spoiled(p, p.size() / 2); }); }, "DuckStation state: its xz data is damaged"},
    {"GzipOver64MiB", &Huge, "it unpacks to more than 64 MiB"},
    {"DuckStationHeaderOver64MiB",
     [] {
         Bytes f = DuckStationState(Vram(), 2).file;
         // The header's unpacked size alone claims 65 MiB, so the file is refused before any
         // unpacking.
         SetU32(f, 208, 65u << 20);
         return f;
     },
     "DuckStation state: it unpacks to more than 64 MiB"},
    {"ZstdFrameOver64MiB",
     [] { return DuckStationWith(2, [](Bytes& p) { p = Zstd(Bytes(std::size_t{65} << 20, 0)); }); },
     "DuckStation state: it unpacks to more than 64 MiB"},
    {"RzipHeaderOver64MiB",
     [] {
         Bytes f = Rzip(BeetleData(Vram()).data);
         // The words at 12 and 16 are read together as a 64-bit little-endian total size: low word
         // 0 and high word 1 give 2^32 bytes.
         SetU32(f, 12, 0);
         SetU32(f, 16, 1);  // 4 GiB
         return f;
     },
     "it unpacks to more than 64 MiB"},
    {"MarkerMissing",
     [] {
         return DuckStationDataWith([](Bytes& d) {
             const char marker[] = "GPU-VRAM";
             // marker + 8 leaves the NUL out, and the byte 4 past the match is the 'V', so the
             // marker becomes GPU-XRAM and no longer matches.
             d[std::search(d.begin(), d.end(), marker, marker + 8) - d.begin() + 4] = 'X';
         });
     },
     "DuckStation state: its data has no marker GPU-VRAM"},
    {"MarkerRepeated", [] { return DuckStationDataWith([](Bytes& d) { AddMarker(d, "GPU-VRAM"); }); },
     "DuckStation state: its data has the marker GPU-VRAM more than once"},
    {"DataSizeNotTheHeaders",
     [] {
         Bytes f = DuckStationState(Vram(), 1).file;
         // Two bytes more than the data really unpacks to; the message gives the mismatch.
         SetU32(f, 208, GetU32(f, 208) + 2);
         return f;
     },
     "its data unpacks to"},
    {"DataOutsideTheFile",
     [] {
         Bytes f = DuckStationState(Vram(), 2).file;
         // The data is placed 10 bytes before the end, so its stated packed size runs past it.
         SetU32(f, 212, static_cast<std::uint32_t>(f.size() - 10));
         return f;
     },
     "DuckStation state: its data (as the header places it) runs past the end"},
    {"MediaPathOutsideTheFile",
     [] {
         Bytes f = DuckStationState(Vram(), 2).file;
         // A value near 2^32 at 172 puts the media path far past the end of the file.
         SetU32(f, 172, 0xFFFFFFF0u);
         return f;
     },
     "its media path (as the header places it) runs past the end"},
    {"DuckStationTooOld",
     [] {
         Bytes f = DuckStationState(Vram(), 2).file;
         // The word at 4 is the version, and the message must report the 41 written here.
         SetU32(f, 4, 41);
         return f;
     },
     "its version is 41"},
    {"DuckStationUnknownCompression",
     [] {
         Bytes f = DuckStationState(Vram(), 2).file;
         // Code 4 lies outside the 0 to 3 that the container tests cover.
         SetU32(f, 200, 4);
         return f;
     },
     "its data compression is 4"},
    {"EntryWrongSize",
     [] {
         return MednafenWith([](Bytes& d) {
             // The size word follows the 13-character entry name &GPURAM[0][0]; writing (1 << 20)
             // - 2 = 1048574 there gives the message's number.
             const std::size_t at = std::search(d.begin(), d.end(), std::begin("&GPURAM"), std::end("&GPURAM") - 1) - d.begin();
             SetU32(d, at + 13, (1u << 20) - 2);
         });
     },
     "Mednafen or Beetle PSX state: its entry &GPURAM[0][0] holds 1048574 bytes, not 1 MiB"},
    {"SectionPastTheEnd",
     [] {
         return MednafenWith([](Bytes& d) {
             // Here std::end keeps the NUL, so only "GPU" followed by a zero byte matches, never
             // the start of "GPURAM".
             const std::size_t at = std::search(d.begin(), d.end(), std::begin("GPU"), std::end("GPU")) - d.begin();
             // The word 32 bytes into the section is read as its size, and 0x7FFFFF is more than
             // the state holds after it, as the message shows.
             SetU32(d, at + 32, 0x7FFFFF);
         });
     },
     "section GPU runs past the state's end"},
    {"MednafenNoGpuSection",
     [] {
         return MednafenWith([](Bytes& d) {
             // Changing the section name's first letter leaves no section named GPU.
             d[std::search(d.begin(), d.end(), std::begin("GPU"), std::end("GPU")) - d.begin()] = 'X';
         });
     },
     "it has no section named GPU"},
    {"EpsxeGpuSectionTooSmall",
     [] {
         Bytes d = EpsxeData(Vram()).data;
         // The word at 0x272FD3, inside the GPU section's start, becomes 0x1000; only the
         // message's format prefix is checked.
         SetU32(d, 0x272FD3, 0x1000);
         return Gzip(d);
     },
     "ePSXe state: "},
    {"EpsxeTwoGpuSections",
     [] {
         Bytes d = EpsxeData(Vram()).data;
         // The GPU section starts at 0x272FD0 and its frame buffer 7 + 0x408 bytes later, at
         // 0x2733DF, the offset EpsxeData reports; the copy ends with the frame buffer, and
         // appending it makes a second GPU section.
         const Bytes gpu(d.begin() + 0x272FD0, d.begin() + 0x272FD0 + 7 + 0x408 + kStateVramBytes);
         AddBytes(d, gpu);
         return Gzip(d);
     },
     "ePSXe state: it has 2 GPU sections, not one"},
    {"ProtobufFieldNot1MiB", [] { return Gzip(ReduxData(Bytes(kStateVramBytes - 2)).data); },
     "PCSX-Redux state: the GPU message's frame buffer holds 1048574 bytes, not 1 MiB"},
    {"ProtobufNoGpu",
     [] {
         Bytes info;
         // The info message holds only this readable name, and field 3 is filler, so the data has
         // no field 5.
         AddField(info, 1, Bytes{'P', 'C', 'S', 'X', '-', 'R', 'e', 'd', 'u', 'x', ' ', 'S', 'a', 'v', 'e', 'S', 't', 'a', 't', 'e'});
         Bytes data;
         AddField(data, 1, info);
         AddField(data, 3, Filler(5000, 1));
         return Gzip(data);
     },
     "PCSX-Redux state: the message has no field 5"},
    {"ProtobufFieldPastTheEnd",
     [] {
         Bytes d = ReduxData(Vram()).data;
         // Cutting 0x40000 bytes (256 KiB) off the end leaves a field whose stated length runs
         // past the data.
         d.resize(d.size() - 0x40000);
         return Gzip(d);
     },
     "runs past the end of the data"},
    {"PcsxVersionWord",
     [] {
         Bytes d = PcsxData(Pcsx::Reloaded, Vram()).data;
         // The word at 32 is the version word, set one below the value the message expects for
         // PCSX-Reloaded.
         SetU32(d, 32, 0x8B410007);
         return Gzip(d);
     },
     "PCSX state: its version word is 0x8B410007, not the 0x8B410008 of a PCSX-Reloaded state"},
    {"PcsxGpuBlockVersion",
     [] {
         Bytes d = PcsxData(Pcsx::Reloaded, Vram()).data;
         // The GPU block begins 0x408 bytes before the PCSX-Reloaded frame buffer at 0x29B749; its
         // first word, the block version, is set to 2.
         SetU32(d, 0x29B749 - 0x408, 2);
         return Gzip(d);
     },
     "not the version 1 every GPU block starts with"},
    {"PcsxUnknownKind", [] {
         Bytes d = PcsxData(Pcsx::Reloaded, Vram()).data;
         // A 16-byte header text naming no PCSX kind the reader knows.
         std::memcpy(d.data(), "STv4 PCSX v1.9.0", 16);
         return Gzip(d);
     },
     "a PCSX state of a kind this program does not know (its header says \"STv4 PCSX v1.9.0"},
    {"PcsxCut", [] { return Gzip(Cut(PcsxData(Pcsx::Reloaded, Vram()).data, 0x29B749 + 1000)); },
     "PCSX state: the frame buffer runs past the end of the data"},
    {"RastateWithoutMem",
     [] {
         Bytes d = RastateData(BeetleData(Vram())).data;
         // The four bytes at 8 + 8 + 48 = 64 are a block tag, and renaming it to MEMX leaves no
         // MEM block.
         std::memcpy(d.data() + 8 + 8 + 48, "MEMX", 4);
         return d;
     },
     "RetroArch state: it has no MEM block"},
    {"RastateVersion2",
     [] {
         Bytes d = RastateData(BeetleData(Vram())).data;
         // Byte 7 holds the RASTATE version; wrapping in rzip means the check is reached through
         // that container.
         d[7] = 2;
         return Rzip(d);
     },
     "its RASTATE version is 2"},
    {"RastateUnknownCore",
     [] {
         StateData core;
         // Filler as the MEM block's data, which no known core layout matches.
         core.data = Filler(5000, 3);
         return RastateData(core).data;
     },
     "its MEM block holds a core's data this program does not know"},
    {"NoPsxCompressed",
     [] {
         Bytes d;
         // The snapshot's title padded to 64 bytes, followed by filler holding no chunk the reader
         // can use.
         AddText(d, "NO$PSX SNAPSHOT", 64);
         AddBytes(d, Filler(200000, 1));
         return d;
     },
     "no$psx snapshot: it holds no chunks this program can read (a compressed snapshot); save the snapshot uncompressed"},
    {"NoPsxVramChunkNot1MiB",
     [] {
         Bytes d = NoPsxData(Vram()).data;
         // The chunk's size word sits 4 bytes before the frame buffer at 0x289070, and 1000
         // replaces the 1 MiB.
         SetU32(d, 0x289070 - 4, 1000);
         return d;
     },
     "its VRAM chunk holds 1000 bytes, not 1 MiB"},
};

class BadStateTest : public ::testing::TestWithParam<BadCase> {
protected:
    TempDir dir;
};

TEST_P(BadStateTest, RefusedWithOneLine) {
    const BadCase& bad = GetParam();
    const std::string path = dir.file("bad.state");
    const Bytes file = bad.file();
    WriteBytes(path, file);
    // Each broken file must still be recognised as a savestate; only reading it fails.
    EXPECT_TRUE(IsSavestateFile(path));
    try {
        // The read must throw Failure; returning normally fails the test.
        ReadSavestate(path);
        FAIL() << "read without complaint";
    } catch (const Failure& e) {
        const std::string message = e.what();
        // rfind from position 0 checks that the message starts with the path and ": ".
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(bad.says), std::string::npos) << message;
        // A newline anywhere would break the one-line form.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    // A refused read must leave the file byte for byte as written.
    EXPECT_EQ(ReadBytes(path), file);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadStateTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Telling states from other files --------------------------------------

TEST(SavestateFiles, AreToldByContentNotName) {
    TempDir dir;
    const Bytes vram = WordBytes(kStateVramBytes / 2, 1);
    // A gzipped Mednafen state named .bmp is a state; raw VRAM, gzip of other data, an empty file,
    // a missing path and a folder are not.
    WriteBytes(dir.file("game.bmp"), Gzip(MednafenData(vram).data));
    WriteBytes(dir.file("dump.bin"), vram);
    WriteBytes(dir.file("packed.gz"), Gzip(Filler(100000, 2)));
    WriteBytes(dir.file("empty"), {});
    EXPECT_TRUE(IsSavestateFile(dir.file("game.bmp")));
    EXPECT_FALSE(IsSavestateFile(dir.file("dump.bin")));
    EXPECT_FALSE(IsSavestateFile(dir.file("packed.gz")));
    EXPECT_FALSE(IsSavestateFile(dir.file("empty")));
    EXPECT_FALSE(IsSavestateFile(dir.file("missing")));
    EXPECT_FALSE(IsSavestateFile(dir.path().string()));
    EXPECT_EQ(ReadSavestate(dir.file("game.bmp"))->format(), "Mednafen state");
}

TEST(SavestateFiles, WritingRefusesPicturesOfAnotherSize) {
    TempDir dir;
    const BuiltState built = GzipState(PcsxData(Pcsx::Reloaded, WordBytes(kStateVramBytes / 2, 1)));
    WriteBytes(dir.file("s.000"), built.file);
    const std::shared_ptr<Savestate> state = ReadSavestate(dir.file("s.000"));
    // 256 rows are half of the frame buffer's 512.
    Image main = Image::Direct(1024, 256), statePicture = Image::Direct(1024, 256);
    try {
        // The target is the state's own file; the refusal must come before anything is written, as
        // the unchanged bytes and a listing with no stray files show.
        WriteSavestate(*state, main, statePicture, dir.file("s.000"));
        FAIL() << "written";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("1024 x 256; a savestate's frame buffer is 1024 x 512; nothing saved"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadBytes(dir.file("s.000")), built.file);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"s.000"});
}

}  // namespace
}  // namespace hueloft
