/*
 * Turns cue sheet text into a list of tracks, one line at a time: each line is split into words,
 * and its upper-cased first word picks the command. FILE sets the file and type that every later
 * TRACK copies, while INDEX and PREGAP change the last track added. Each error throws Failure with
 * the sheet's name and the current line number. After the last line, the sheet as a whole is
 * checked: it must have at least one track, each track needs an INDEX 01, and the first track must
 * not be audio.
 */
#include "cue_sheet.h"

#include <algorithm>
#include <cctype>

#include "failure.h"

namespace hueloft {

namespace {

// Compared against the upper-cased mode, so "mode2/2352" is accepted as MODE2/2352.
const char* const kModes[] = {"MODE1/2352", "MODE2/2352", "MODE1/2048", "AUDIO"};
// Commands that say nothing about where the data lies.
const char* const kIgnored[] = {"REM",       "FLAGS",      "POSTGAP", "CATALOG",   "PERFORMER",
                                "SONGWRITER", "TITLE",     "CDTEXTFILE", "ISRC"};

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values,
    // which would be undefined.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Splits a line into words; a word in double quotes may hold spaces.
bool Words(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A quote opens a word only at the word's start; a quote inside a word stays part of it,
        // so a"b c" gives the words a"b and c".
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            // An unclosed quote makes the caller fail the whole line.
            if (end == std::string_view::npos) return false;
            words.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool TwoDigits(std::string_view s, int& value) {
    if (s.size() != 2 || !std::isdigit(static_cast<unsigned char>(s[0])) || !std::isdigit(static_cast<unsigned char>(s[1])))
        return false;
    value = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

// "mm:ss:ff" (75 frames a second) as a count of sectors.
bool Time(std::string_view s, std::uint64_t& sectors) {
    int m = 0, sec = 0, f = 0;
    if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !TwoDigits(s.substr(0, 2), m) ||
        !TwoDigits(s.substr(3, 2), sec) || !TwoDigits(s.substr(6, 2), f) || sec >= 60 || f >= 75)
        return false;
    // For example, "01:02:03" gives (1*60+2)*75+3 = 4653 sectors; minutes may reach 99.
    sectors = (static_cast<std::uint64_t>(m) * 60 + sec) * 75 + f;
    return true;
}

}  // namespace

CueSheet ParseCueSheet(std::string_view text, const std::string& name) {
    CueSheet sheet;
    std::string file, fileType;
    int fileLine = 0;
    int lineNumber = 0;
    std::vector<std::string> words;
    // Captures lineNumber by reference, so the checks after the loop can set it to a track's line
    // before failing.
    auto fail = [&](const std::string& why) { throw Failure(name + ":" + std::to_string(lineNumber) + ": " + why); };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' is taken whole and empties the text, which ends the loop; a
        // '\r' from CRLF endings is dropped by Words as whitespace.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Strips a UTF-8 byte order mark, only from the first line.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!Words(line, words)) fail("a quote is not closed");
        if (words.empty()) continue;
        const std::string command = Upper(words[0]);
        if (command == "FILE") {
            if (words.size() != 3) fail("FILE takes a name and a type, as FILE \"game.bin\" BINARY");
            // A later FILE replaces this one; tracks already added keep the file they copied.
            file = words[1];
            fileType = Upper(words[2]);
            fileLine = lineNumber;
        } else if (command == "TRACK") {
            if (file.empty()) fail("TRACK before any FILE");
            int number = 0;
            if (words.size() != 3 || !TwoDigits(words[1], number) || number == 0)
                fail("TRACK takes a number from 01 to 99 and a mode, as TRACK 01 MODE2/2352");
            const std::string mode = Upper(words[2]);
            if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes))
                fail("unknown track mode '" + words[2] + "' (MODE1/2352, MODE2/2352, MODE1/2048 or AUDIO)");
            CueTrack track;
            track.number = number;
            track.file = file;
            track.mode = mode;
            track.line = lineNumber;
            track.fileLine = fileLine;
            track.fileType = fileType;
            sheet.tracks.push_back(track);
        } else if (command == "INDEX") {
            if (sheet.tracks.empty()) fail("INDEX before any TRACK");
            int number = 0;
            std::uint64_t at = 0;
            if (words.size() != 3 || !TwoDigits(words[1], number) || !Time(words[2], at))
                fail("INDEX takes a number and a time mm:ss:ff (frames below 75), as INDEX 01 00:00:00");
            CueTrack& track = sheet.tracks.back();
            // A repeated INDEX 01 overwrites the earlier one. An INDEX 00 in another file, and any
            // index numbered 02 or above, is ignored.
            if (number == 1) {
                if (track.file != file) fail("INDEX 01 of track " + words[1] + " lies in another FILE than its TRACK");
                track.start = at;
                track.hasStart = true;
            } else if (number == 0 && track.file == file) {
                track.pregapStart = at;
                track.hasPregapStart = true;
            }
        } else if (command == "PREGAP") {
            if (sheet.tracks.empty()) fail("PREGAP before any TRACK");
            // Time writes into the last track's pregap only when the time parses.
            if (words.size() != 2 || !Time(words[1], sheet.tracks.back().pregap))
                fail("PREGAP takes a time mm:ss:ff (frames below 75), as PREGAP 00:02:00");
        } else if (std::find(std::begin(kIgnored), std::end(kIgnored), command) == std::end(kIgnored)) {
            // Commands in kIgnored fall through here with no effect.
            fail("unknown command '" + words[0] + "'");
        }
    }
    if (sheet.tracks.empty()) throw Failure(name + ": names no track");
    for (const CueTrack& track : sheet.tracks)
        if (!track.hasStart) {
            // Points the error at the TRACK line of the track missing its INDEX 01.
            lineNumber = track.line;
            fail("track " + std::to_string(track.number) + " has no INDEX 01");
        }
    if (sheet.tracks.front().mode == "AUDIO") {
        lineNumber = sheet.tracks.front().line;
        fail("the first track is audio; a disc's data track comes first");
    }
    return sheet;
}

}  // namespace hueloft
