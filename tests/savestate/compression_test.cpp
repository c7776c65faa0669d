/*
 * Tests each save-state codec against reference pack and unpack helpers. unpack fills a PackedForm
 * with how the data was packed, and pack reuses that form so a repacked file keeps its method and
 * settings. The tests cover the unpacked-size limit, peek on good and bad input, telling a file's
 * codec from its first bytes, gzip members and header checks, and rzip size checks.
 */
#include "compression.h"

#include <gtest/gtest.h>

#include "state_builders.h"

namespace hueloft::savestate {
namespace {

using testing::Filler;

// Pairs a method with reference functions that pack and unpack the way the emulators do;
// Compression::None uses the identity for both.
struct CodecCase {
    Compression method;
    Bytes (*pack)(const Bytes&);    // as the emulators pack
    Bytes (*unpack)(const Bytes&);  // as the emulators unpack
};

const CodecCase kCodecCases[] = {
    {Compression::None, [](const Bytes& d) { return d; }, [](const Bytes& p) { return p; }},
    {Compression::Gzip, &testing::Gzip, &testing::Gunzip},
    {Compression::Zlib, &testing::Zlib, &testing::Unzlib},
    {Compression::Zstd, [](const Bytes& d) { return testing::Zstd(d); }, &testing::Unzstd},
    {Compression::Xz, [](const Bytes& d) { return testing::Xz(d); }, &testing::Unxz},
    {Compression::Rzip, [](const Bytes& d) { return testing::Rzip(d); }, &testing::Unrzip},
};

// Lets GoogleTest print a case by its codec's name instead of its raw bytes.
void PrintTo(const CodecCase& c, std::ostream* out) { *out << CodecOf(c.method).name; }

class CodecTest : public ::testing::TestWithParam<CodecCase> {};

// Packs into a memory sink, so a test can compare the bytes or feed them to a reference unpacker.
Bytes Packed(const Codec& codec, const PackedForm& form, const Bytes& data) {
    MemorySink sink;
    codec.pack(form, ByteView(data), sink);
    return sink.bytes();
}

TEST_P(CodecTest, UnpacksWhatTheEmulatorsPackAndPacksWhatTheyUnpack) {
    const CodecCase& c = GetParam();
    const Codec& codec = CodecOf(c.method);
    const Bytes data = Filler(300001, 4);
    PackedForm form;
    const Bytes theirs = c.pack(data);
    // The reference output must unpack to the same data, and the form must record the method it
    // was packed with.
    EXPECT_EQ(codec.unpack(ByteView(theirs), kMaxStateBytes, 0, form), data);
    EXPECT_EQ(form.method, c.method);
    const Bytes ours = Packed(codec, form, data);
    EXPECT_EQ(c.unpack(ours), data);
    // Peeking returns only the first bytes of the unpacked data, here the first 100.
    EXPECT_EQ(codec.peek(ByteView(ours), 100), Bytes(data.begin(), data.begin() + 100));
}

TEST_P(CodecTest, RefusesDataPastTheLimit) {
    const CodecCase& c = GetParam();
    const Codec& codec = CodecOf(c.method);
    const Bytes data = Filler(200000, 9);
    const Bytes packed = c.pack(data);
    PackedForm form;
    // The limit is inclusive: a limit equal to the unpacked size passes, and one byte less throws.
    EXPECT_EQ(codec.unpack(ByteView(packed), data.size(), 0, form).size(), data.size());
    try {
        codec.unpack(ByteView(packed), data.size() - 1, 0, form);
        FAIL() << "unpacked past the limit";
    } catch (const StateError& e) {
        EXPECT_NE(std::string(e.what()).find("it unpacks to more than"), std::string::npos) << e.what();
    }
}

TEST_P(CodecTest, PeekingAtGarbageGivesWhatItCanWithoutComplaint) {
    const Codec& codec = CodecOf(GetParam().method);
    const Bytes garbage = Filler(5000, 2);
    // Garbage may give a partial result but no exception, and never more than the requested count.
    // Empty input gives nothing.
    EXPECT_LE(codec.peek(ByteView(garbage), 64).size(), 64u);
    EXPECT_TRUE(codec.peek(ByteView(), 64).empty());
}

// Each instantiated test is named after its codec, so a failure names the method.
INSTANTIATE_TEST_SUITE_P(Methods, CodecTest, ::testing::ValuesIn(kCodecCases), [](const auto& info) {
    return std::string(CodecOf(info.param.method).name);
});

TEST(Codecs, LargeDataIsOneStreamPackedAsWellAsInOnePiece) {
    // Past a size deflate packs in two halves at once: still one stream,
    // within a whisker of the size of one piece.
    const Bytes data = Filler(3000001, 8);
    PackedForm form;
    const Bytes gzip = Packed(kGzipCodec, PackedForm{Compression::Gzip, {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}}, data);
    EXPECT_EQ(testing::Gunzip(gzip), data);
    const Bytes zlib = Packed(kZlibCodec, form, data);
    EXPECT_EQ(testing::Unzlib(zlib), data);
    // Our zlib output must stay within 1/200 of the reference size: if the reference packs to
    // 1000000 bytes, ours must be under 1005000.
    EXPECT_LT(zlib.size(), testing::Zlib(data).size() + testing::Zlib(data).size() / 200);
}

TEST(Codecs, WholeFilesAreToldByTheirStart) {
    const Bytes data = Filler(1000, 1);
    // Only gzip and rzip files are told by their first bytes; the other methods read as None.
    EXPECT_EQ(CodecOfFile(ByteView(testing::Gzip(data))).method, Compression::Gzip);
    EXPECT_EQ(CodecOfFile(ByteView(testing::Rzip(data))).method, Compression::Rzip);
    // zstd and xz pack only DuckStation's data; zlib has no magic to tell a file by.
    EXPECT_EQ(CodecOfFile(ByteView(testing::Zstd(data))).method, Compression::None);
    EXPECT_EQ(CodecOfFile(ByteView(testing::Xz(data))).method, Compression::None);
    EXPECT_EQ(CodecOfFile(ByteView(data)).method, Compression::None);
}

TEST(Codecs, GzipMembersFollowOneAnotherButNothingElse) {
    const Bytes a = Filler(5000, 1), b = Filler(7000, 2);
    Bytes twice = testing::Gzip(a);
    testing::AddBytes(twice, testing::Gzip(b));
    PackedForm form;
    Bytes both = a;
    testing::AddBytes(both, b);
    // Two gzip members back to back unpack to their data joined in order.
    EXPECT_EQ(kGzipCodec.unpack(ByteView(twice), kMaxStateBytes, 0, form), both);

    Bytes padded = testing::Gzip(a);
    padded.resize(padded.size() + 100, 0);
    // Zero bytes after the last member are accepted and ignored, but the text "junk" after it is
    // refused.
    EXPECT_EQ(kGzipCodec.unpack(ByteView(padded), kMaxStateBytes, 0, form), a);

    Bytes trailed = testing::Gzip(a);
    testing::AddText(trailed, "junk");
    EXPECT_THROW(kGzipCodec.unpack(ByteView(trailed), kMaxStateBytes, 0, form), StateError);
}

TEST(Codecs, GzipHeadersThatAreNotDeflateAreRefused) {
    const Bytes a = Filler(500, 1);
    PackedForm form;
    Bytes stored = testing::Gzip(a);
    // In the gzip format byte 2 is the compression method and byte 3 holds the flags. Either a
    // method other than deflate or a reserved flag bit must make unpack throw.
    stored[2] = 7;
    EXPECT_THROW(kGzipCodec.unpack(ByteView(stored), kMaxStateBytes, 0, form), StateError);
    Bytes reserved = testing::Gzip(a);
    reserved[3] = 0x20;
    EXPECT_THROW(kGzipCodec.unpack(ByteView(reserved), kMaxStateBytes, 0, form), StateError);
}

TEST(Codecs, FormsComeBackAsTheyCame) {
    const Bytes data = Filler(100000, 3);
    PackedForm form;
    // Each unpack records the choice it finds: the xz integrity check, the rzip chunk size at byte
    // 8 and the zstd checksum. Packing with the same form must write that choice back.
    kXzCodec.unpack(ByteView(testing::Xz(data, LZMA_CHECK_SHA256)), kMaxStateBytes, 0, form);
    EXPECT_EQ(testing::XzCheckOf(Packed(kXzCodec, form, data)), LZMA_CHECK_SHA256);
    kRzipCodec.unpack(ByteView(testing::Rzip(data, 4096)), kMaxStateBytes, 0, form);
    EXPECT_EQ(testing::GetU32(Packed(kRzipCodec, form, data), 8), 4096u);
    kZstdCodec.unpack(ByteView(testing::Zstd(data, true)), kMaxStateBytes, 0, form);
    EXPECT_TRUE(form.zstdChecksum);
    // In a zstd frame, byte 4 is the frame header descriptor, and its bit of value 4 marks a
    // content checksum.
    EXPECT_EQ(Packed(kZstdCodec, form, data)[4] & 4, 4);
}

TEST(Codecs, RzipChunksMustHoldWhatTheHeaderSays) {
    const Bytes data = Filler(100000, 3);
    PackedForm form;
    Bytes shorter = testing::Rzip(data, 4096);
    // The data size at byte 12 must equal what the chunks unpack to, so both a smaller and a
    // larger value are refused.
    testing::SetU32(shorter, 12, 90000);  // the data's size, less than the chunks hold
    EXPECT_THROW(kRzipCodec.unpack(ByteView(shorter), kMaxStateBytes, 0, form), StateError);
    Bytes longer = testing::Rzip(data, 4096);
    testing::SetU32(longer, 12, 100001);
    EXPECT_THROW(kRzipCodec.unpack(ByteView(longer), kMaxStateBytes, 0, form), StateError);
    Bytes wider = testing::Rzip(data, 4096);
    // Doubling the chunk size at byte 8 leaves chunks that hold less than the header promises, and
    // that is refused too.
    testing::SetU32(wider, 8, 8192);  // chunks smaller than the header's chunk size
    EXPECT_THROW(kRzipCodec.unpack(ByteView(wider), kMaxStateBytes, 0, form), StateError);
}

}  // namespace
}  // namespace hueloft::savestate
