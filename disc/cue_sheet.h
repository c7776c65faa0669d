#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hueloft {

// One TRACK of a cue sheet: its FILE (as written) and that FILE's type,
// mode, the line that names it and where its INDEX 01 (and INDEX 00, which
// starts a pregap held in the file) lie in that file, in sectors; a PREGAP
// adds sectors that lie in no file.
struct CueTrack {
    int number = 0;
    std::string file;
    std::string mode;  // "MODE1/2352", "MODE2/2352", "MODE1/2048" or "AUDIO"
    int line = 0;
    int fileLine = 0;
    std::uint64_t start = 0;
    bool hasStart = false;
    std::string fileType;  // "BINARY", "WAVE", ... as written, in capitals
    std::uint64_t pregapStart = 0;
    bool hasPregapStart = false;
    std::uint64_t pregap = 0;
};

struct CueSheet {
    std::vector<CueTrack> tracks;
};

// Parses the text of the cue sheet `name`. Throws Failure with one line as
// "NAME:LINE: what is wrong" (or "NAME: ..." for the sheet as a whole): a
// track before any FILE, an unknown mode or command, a bad INDEX time, no
// track, a first track that holds no data, a track without INDEX 01.
CueSheet ParseCueSheet(std::string_view text, const std::string& name);

}  // namespace hueloft
