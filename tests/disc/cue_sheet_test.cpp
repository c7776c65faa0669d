/*
 * Tests ParseCueSheet on one well-formed sheet of three FILEs and on a table of broken ones. The
 * good sheet checks each track's file, mode, start, pregap fields and the line of its FILE. Every
 * broken sheet must throw a Failure whose text gives the sheet's name and, where one applies, the
 * line that broke it.
 */
#include "cue_sheet.h"

#include <gtest/gtest.h>

#include "failure.h"

namespace hueloft {
namespace {

TEST(CueSheetTest, ReadsTracksOfSeveralFiles) {
    // The sheet has escaped bytes ahead of REM, CRLF line ends, and a lower-case mode and file
    // type. The expectations below show these are accepted and that mode and type come back in
    // upper case.
    const CueSheet sheet = ParseCueSheet(
        "\xEF\xBB\xBFREM made by hand\r\n"
        "FILE \"My Game (Track 1).bin\" BINARY\r\n"
        "  TRACK 01 mode2/2352\r\n"
        "    FLAGS DCP\r\n"
        "    INDEX 01 00:00:00\r\n"
        "FILE \"My Game (Track 2).bin\" BINARY\r\n"
        "  TRACK 02 AUDIO\r\n"
        "    INDEX 00 00:00:00\r\n"
        "    INDEX 01 00:02:10\r\n"
        "FILE \"My Game (Track 3).wav\" wave\r\n"
        "  TRACK 03 AUDIO\r\n"
        "    PREGAP 00:02:00\r\n"
        "    INDEX 01 00:00:00\r\n",
        "game.cue");
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.tracks[0].file, "My Game (Track 1).bin");
    EXPECT_EQ(sheet.tracks[0].mode, "MODE2/2352");
    EXPECT_EQ(sheet.tracks[0].start, 0u);
    // fileLine is 2 because track 1's FILE stands on the second line; the TRACK line itself is the
    // third.
    EXPECT_EQ(sheet.tracks[0].fileLine, 2);
    EXPECT_EQ(sheet.tracks[1].file, "My Game (Track 2).bin");
    EXPECT_EQ(sheet.tracks[1].mode, "AUDIO");
    // INDEX 01 at 00:02:10 is 2 seconds of 75 frames plus 10 frames, so track 2 starts 160 sectors
    // into its file.
    EXPECT_EQ(sheet.tracks[1].start, 2u * 75 + 10);
    // A pregap in the file from INDEX 00, and one in no file from PREGAP.
    EXPECT_TRUE(sheet.tracks[1].hasPregapStart);
    // INDEX 00 at 00:00:00 sets the pregap start to sector 0 of the file, while pregap stays 0
    // because the track has no PREGAP line.
    EXPECT_EQ(sheet.tracks[1].pregapStart, 0u);
    EXPECT_EQ(sheet.tracks[1].pregap, 0u);
    EXPECT_FALSE(sheet.tracks[2].hasPregapStart);
    // PREGAP 00:02:00 becomes 2 × 75 = 150 sectors, and the track has no INDEX 00, so
    // hasPregapStart stays false.
    EXPECT_EQ(sheet.tracks[2].pregap, 150u);
    EXPECT_EQ(sheet.tracks[1].fileType, "BINARY");
    EXPECT_EQ(sheet.tracks[2].fileType, "WAVE");
}

TEST(CueSheetTest, BadSheetsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"TRACK 01 MODE2/2352\n", "game.cue:1: TRACK before any FILE"},
        {"FILE \"a.bin BINARY\n", "game.cue:1: a quote is not closed"},
        {"FILE a.bin\n", "game.cue:1: FILE takes a name and a type, as FILE \"game.bin\" BINARY"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2336\n",
         "game.cue:2: unknown track mode 'MODE2/2336' (MODE1/2352, MODE2/2352, MODE1/2048 or AUDIO)"},
        {"FILE a.bin BINARY\nTRACK 00 MODE2/2352\n",
         "game.cue:2: TRACK takes a number from 01 to 99 and a mode, as TRACK 01 MODE2/2352"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\n\n  INDEX 01 00:60:00\n",
         "game.cue:4: INDEX takes a number and a time mm:ss:ff (frames below 75), as INDEX 01 00:00:00"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:75\n",
         "game.cue:3: INDEX takes a number and a time mm:ss:ff (frames below 75), as INDEX 01 00:00:00"},
        {"FILE a.bin BINARY\nINDEX 01 00:00:00\n", "game.cue:2: INDEX before any TRACK"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nSESSION 1\n", "game.cue:3: unknown command 'SESSION'"},
        {"REM nothing\n", "game.cue: names no track"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\n", "game.cue:2: track 1 has no INDEX 01"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "game.cue:2: the first track is audio; a disc's data track comes first"},
        {"FILE a.bin BINARY\nPREGAP 00:02:00\n", "game.cue:2: PREGAP before any TRACK"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nPREGAP 2\n",
         "game.cue:3: PREGAP takes a time mm:ss:ff (frames below 75), as PREGAP 00:02:00"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\nFILE b.bin BINARY\nINDEX 01 00:00:00\n",
         "game.cue:4: INDEX 01 of track 01 lies in another FILE than its TRACK"},
    };
    // ADD_FAILURE does not stop the loop, so one accepted sheet is reported and the remaining
    // cases still run.
    for (const auto& c : cases) {
        try {
            ParseCueSheet(c.text, "game.cue");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Failure& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace hueloft
