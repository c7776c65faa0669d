// The PPF reader against patches built from the format's notes, its
// sentences for broken ones, and the writer's bytes against the same layout.

#include <gtest/gtest.h>

#include "byte_io.h"
#include "ppf_builder.h"
#include "ppf_file.h"

namespace hueloft {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::PpfBytes;
using testing::PpfLayout;
using testing::PpfRecordBytes;

// 1024 bytes in a repeating pattern (each byte the low eight bits of seven times its index), the
// length of a block check; used as the block in 2.0 and 3.0 layouts and by the writer tests.
Bytes Block() {
    Bytes block(1024);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    return block;
}

// What one read of a patch yields: the parsed header plus every record, each copied into owned
// vectors inside the callback.
struct Read {
    PpfHeader header;
    std::vector<PpfRecordBytes> records;
};

// Reads the header, then hands every record to the callback; imageSize, when given, lets the
// reader check each record against the image's length, which the past-the-end case needs.
Read ReadAll(const Bytes& bytes, std::optional<std::uint64_t> imageSize = std::nullopt) {
    MemorySource source(bytes.data(), bytes.size());
    Read read{ReadPpfHeader(source), {}};
    ForEachPpfRecord(
        source, read.header,
        [&](const PpfRecord& r) {
            // Old bytes are present only when the patch carries undo data; a null old pointer
            // becomes an empty vector, which the layout test compares against.
            read.records.push_back({r.offset, Bytes(r.bytes, r.bytes + r.size),
                                    r.old ? Bytes(r.old, r.old + r.size) : Bytes()});
        },
        imageSize);
    return read;
}

TEST(PpfFileTest, ReadsEveryVersionAsItsNotesLayItOut) {
    // A 3-byte change with old bytes and a 255-byte one, 255 being the largest change a single
    // record holds, as the writer test also shows.
    const std::vector<PpfRecordBytes> records = {{0x9330, {1, 2, 3}, {9, 9, 9}}, {0x10, Bytes(255, 4), Bytes(255, 5)}};
    struct Case {
        const char* name;
        PpfLayout layout;
    };
    // Each layout gives version, description, block check bytes, undo flag, image size, records
    // and file_id.diz text; only 2.0 layouts carry an image size.
    const Case cases[] = {
        {"1.0", {1, "one", {}, false, 0, records, ""}},
        {"2.0", {2, "two", Block(), false, 123456, records, ""}},
        {"2.0 with file_id.diz", {2, "two", Block(), false, 123456, records, "Made by us\r\nline two"}},
        {"3.0 bare", {3, "three", {}, false, 0, records, ""}},
        {"3.0 block check", {3, "three", Block(), false, 0, records, ""}},
        {"3.0 undo", {3, "three", {}, true, 0, records, ""}},
        {"3.0 all", {3, std::string(50, 'd'), Block(), true, 0, records, "diz"}},
    };
    for (const Case& c : cases) {
        const Read read = ReadAll(PpfBytes(c.layout));
        EXPECT_EQ(read.header.version, c.layout.version) << c.name;
        EXPECT_EQ(read.header.description, c.layout.description) << c.name;
        EXPECT_EQ(read.header.blockCheck, c.layout.blockCheck) << c.name;
        EXPECT_EQ(read.header.undo, c.layout.undo) << c.name;
        EXPECT_EQ(read.header.imageSize.has_value(), c.layout.version == 2) << c.name;
        if (c.layout.version == 2) {
            EXPECT_EQ(*read.header.imageSize, c.layout.imageSize);
        }
        // A patch with no file_id.diz reads as an empty optional, matched here against the empty
        // diz text.
        EXPECT_EQ(read.header.fileIdDiz.value_or(""), c.layout.diz) << c.name;
        ASSERT_EQ(read.records.size(), records.size()) << c.name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(read.records[i].offset, records[i].offset) << c.name;
            EXPECT_EQ(read.records[i].fresh, records[i].fresh) << c.name;
            // Old bytes come back only from undo layouts, so every case without undo expects empty
            // vectors.
            EXPECT_EQ(read.records[i].old, c.layout.undo ? records[i].old : Bytes()) << c.name;
        }
    }
}

// Each broken patch must throw PpfError whose what() is exactly the sentence given; the image size
// of 100 bytes is passed in every case.
TEST(PpfFileTest, BadInputNamesTheField) {
    auto v3 = [](std::vector<PpfRecordBytes> records, bool undo = false) {
        return PpfBytes({3, "x", {}, undo, 0, std::move(records), ""});
    };
    Bytes wrongMethod = v3({});
    // Byte 5, just after the PPF30 magic, is the encoding method; the sentence shows PPF30 expects
    // 2.
    wrongMethod[5] = 1;
    Bytes badFlag = v3({});
    // Byte 57 is the version 3 block check flag; only 0 and 1 are accepted.
    badFlag[57] = 2;
    Bytes noBeginMark = PpfBytes({3, "x", {}, false, 0, {{0, {1}, {}}}, "diz"});
    noBeginMark[60 + 10] = '#';  // the B of @BEGIN_FILE_ID.DIZ
    Bytes cutHead = v3({{0, {1}, {}}});
    // One v3 record here is 9 head bytes plus 1 data byte, so it ends at 60 + 10 = 70 (0x46);
    // three more bytes start a second head but fall short of its 9.
    cutHead.resize(cutHead.size() + 3, 0);  // a second record's offset, cut
    Bytes cutBlock = PpfBytes({2, "x", Block(), false, 1, {}, ""});
    // The 2.0 block check runs 1024 bytes from byte 60; keeping 500 bytes cuts it.
    cutBlock.resize(500);
    Bytes cutBody = v3({{0, {1, 2, 3}, {4, 5, 6}}}, true);
    // The record is 9 head bytes, 3 new and 3 old; dropping the last byte leaves 5 of the 6 after
    // its head.
    cutBody.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
        std::string sentence;
    };
    const Case cases[] = {
        {"no PPF", Bytes{'P', 'K', 3, 4, 0, 0}, "is no PPF patch (it does not start with PPF10, PPF20 or PPF30)"},
        {"empty", Bytes{}, "is no PPF patch (it does not start with PPF10, PPF20 or PPF30)"},
        {"header cut", Bytes{'P', 'P', 'F', '3', '0', 2, 'x'}, "ends inside its header (PPF30: 56 bytes and more)"},
        {"method", wrongMethod, "encoding method 1 does not match PPF30 (2)"},
        {"flag", badFlag, "block check flag 2 is neither 0 nor 1"},
        {"2.0 block cut", cutBlock,
         "ends inside its block check (1024 bytes from byte 60)"},
        {"diz begin", noBeginMark, "file_id.diz has no @BEGIN_FILE_ID.DIZ where its length (3) puts it, at byte 0x00000046"},
        {"record head cut", cutHead, "record 2 (at byte 0x00000046) is cut short: 3 bytes left of its 9-byte offset and length"},
        {"record body cut", cutBody,
         "record 1 (at byte 0x0000003C) is cut short: it holds 3 bytes and as many old ones, 5 bytes are left"},
        {"zero length", v3({{0, {}, {}}, {0, {1}, {}}}), "record 1 (at byte 0x0000003C) changes 0 bytes"},
        {"past the end", v3({{0, {1}, {}}, {99, {1, 2}, {}}}),
         "record 2 (at byte 0x00000046) changes 2 bytes at 0x00000063, past the end of the image (100 bytes)"},
    };
    for (const Case& c : cases) {
        try {
            ReadAll(c.bytes, 100);
            ADD_FAILURE() << c.name << " was read";
        } catch (const PpfError& e) {
            EXPECT_EQ(e.what(), c.sentence) << c.name;
        }
    }
}

// The 10 bytes at 0x100 end at 0x10A, where the 290 begin, so the writer holds 300 touching bytes
// from 0x100: a 255-byte record, then 45 at 0x100 + 255 = 0x1FF; the byte at 0x1000 is its own
// record, 301 bytes in all.
TEST(PpfFileTest, WriterJoinsTouchingChangesIntoRecordsOfAtMost255Bytes) {
    MemorySink sink;
    PpfWriter writer(sink, "Hueloft test", Block(), "text");
    const Bytes fresh(300, 0xAA), old(300, 0x55);
    writer.change(0x100, fresh.data(), old.data(), 10);
    writer.change(0x10A, fresh.data(), old.data(), 290);  // touches the first: joins, then splits at 255
    writer.change(0x1000, fresh.data(), old.data(), 1);   // apart
    writer.finish();
    EXPECT_EQ(writer.records(), 3u);
    EXPECT_EQ(writer.bytes(), 301u);
    // Given old bytes, the writer's output is a version 3 patch with undo set and both the block
    // and the diz text kept.
    const Bytes expected = PpfBytes({3, "Hueloft test", Block(), true, 0,
                                     {{0x100, Bytes(255, 0xAA), Bytes(255, 0x55)},
                                      {0x1FF, Bytes(45, 0xAA), Bytes(45, 0x55)},
                                      {0x1000, {0xAA}, {0x55}}},
                                     "text"});
    EXPECT_EQ(sink.bytes(), expected);

    // A description holds at most 50 characters (the 50-character layout above reads fine), so 51
    // throws.
    EXPECT_THROW(PpfWriter(sink, std::string(51, 'x'), {}), PpfError);
}

TEST(PpfFileTest, DifferencesAreTheBytesThatChange) {
    MemorySink sink;
    PpfWriter writer(sink, "", {});
    Bytes old(40, 1), fresh = old;
    fresh[3] = 2;
    fresh[4] = 2;
    fresh[39] = 9;
    // Bytes 3 and 4 differ and touch, giving one 2-byte record at 1000 + 3; byte 39 gives one at
    // 1039; each record keeps the old value 1 as its undo bytes.
    PutDifferences(writer, 1000, old.data(), fresh.data(), old.size());
    writer.finish();
    EXPECT_EQ(sink.bytes(), PpfBytes({3, "", {}, true, 0, {{1003, {2, 2}, {1, 1}}, {1039, {9}, {1}}}, ""}));
}

}  // namespace
}  // namespace hueloft
