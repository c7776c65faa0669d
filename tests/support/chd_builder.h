#pragma once

// CHD images made by Debian's chdman (mame-tools) in the test run from the
// discs of disc_builder.h, and the images chdman extractcd gives back, to
// compare with what Hueloft reads. The discs: vcdxbuild's Mode 2 disc (two
// tracks, the second with its pregap in the image), a Mode 1 disc with an
// audio track in a FILE of its own, and a Mode 1 disc of 2048-byte sectors.

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "test_files.h"

namespace hueloft::testing {

// chdman's codec choices: its default (cdlz, cdzl, cdfl), deflate only, none.
inline const std::vector<std::string>& ChdCodecChoices() {
    static const std::vector<std::string> choices = {"", "cdzl", "none"};
    return choices;
}

// Makes `chd` from `cue` with `codecs` ("" for chdman's default); false when
// chdman fails.
inline bool MakeChd(const std::string& cue, const std::string& chd, const std::string& codecs) {
    const std::string command = "chdman createcd -f -i '" + cue + "' -o '" + chd + "'" +
                                (codecs.empty() ? "" : " -c " + codecs) + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The cue/bin chdman extractcd writes of `chd`: one .bin of every track.
inline DiscImageFiles ExtractChd(const TempDir& dir, const std::string& chd, const std::string& name) {
    DiscImageFiles out{dir.file(name + ".cue"), dir.file(name + ".bin")};
    const std::string command =
        "chdman extractcd -f -i '" + chd + "' -o '" + out.cue + "' -ob '" + out.bin + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return out;
}

// Writes a cue sheet of one line a string.
inline void WriteCue(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
}

// vcdxbuild writes the .bin's whole path into the cue, which chdman takes
// as relative to the cue's folder: the name alone is written back.
inline void NameBinByItsName(const std::string& cue) {
    std::ifstream in(cue);
    std::string text((std::istreambuf_iterator<char>(in)), {}), out;
    in.close();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const std::size_t open = line.find("FILE \""), close = line.rfind('"');
        if (open != std::string::npos && close > open + 6) {
            const std::string path = line.substr(open + 6, close - open - 6);
            line.replace(open + 6, path.size(), std::filesystem::path(path).filename().string());
        }
        out += line + "\n";
        at = end + 1;
    }
    std::ofstream(cue, std::ios::trunc) << out;
}

struct TestDiscs {
    std::vector<std::string> cues;  // the vcdxbuild disc, Mode 1 + audio, Mode 1 of 2048-byte sectors
};

// The three discs from one vcdxbuild image holding `files`; empty when
// vcdxbuild fails.
inline TestDiscs BuildTestDiscs(const TempDir& dir, const std::map<std::string, std::vector<std::uint8_t>>& files) {
    const DiscImageFiles modeTwo = BuildDisc(dir, "mode2", files);
    if (modeTwo.bin.empty()) return {};
    NameBinByItsName(modeTwo.cue);
    const std::vector<std::uint8_t> bin = ReadBytes(modeTwo.bin);
    WriteBytes(dir.file("mode1.bin"), ModeOneOf(bin));
    // A track of noise as CD audio: chdman packs it with FLAC.
    WriteBytes(dir.file("audio.bin"), Noise(2352 * 40, 36));
    WriteCue(dir.file("mode1.cue"), {"FILE \"mode1.bin\" BINARY", "  TRACK 01 MODE1/2352", "    INDEX 01 00:00:00",
                                     "FILE \"audio.bin\" BINARY", "  TRACK 02 AUDIO", "    INDEX 01 00:00:00"});
    WriteBytes(dir.file("cooked.iso"), IsoOf(bin));
    WriteCue(dir.file("cooked.cue"), {"FILE \"cooked.iso\" BINARY", "  TRACK 01 MODE1/2048", "    INDEX 01 00:00:00"});
    return {{modeTwo.cue, dir.file("mode1.cue"), dir.file("cooked.cue")}};
}

}  // namespace hueloft::testing
