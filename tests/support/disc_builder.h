#pragma once

// Raw Mode 2 disc images (cue/bin) made by Debian's vcdxbuild (vcdimager)
// in the test run: its <filesystem> files are Form 1 sectors with real EDC
// and ECC. It wants one MPEG sequence item; a few MPEG-1 headers do (it
// warns). -T pins its time stamps, so one tree always gives one image.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "edc_ecc.h"
#include "sector.h"
#include "test_files.h"

namespace hueloft::testing {

struct DiscImageFiles {
    std::string cue;
    std::string bin;
};

// The smallest stream vcdxbuild takes: pack headers, a video packet with a
// sequence header, the end code.
inline std::vector<std::uint8_t> TinyMpegStream() {
    const std::vector<std::uint8_t> packHeader = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91};
    const std::vector<std::uint8_t> sequence = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                                                0, 0, 1, 0xB8, 0,    8,    0,    0,
                                                0, 0, 1, 0,    0,    0x0F, 0xFF, 0xF8};
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        out.insert(out.end(), packHeader.begin(), packHeader.end());
        const std::size_t length = sequence.size() + 1;
        const std::vector<std::uint8_t> pes = {0, 0, 1, 0xE0, static_cast<std::uint8_t>(length >> 8),
                                               static_cast<std::uint8_t>(length), 0x0F};
        out.insert(out.end(), pes.begin(), pes.end());
        out.insert(out.end(), sequence.begin(), sequence.end());
    }
    out.insert(out.end(), {0, 0, 1, 0xB9});
    return out;
}

// Builds `name`.cue / `name`.bin in `dir` from `files` (disc path, e.g.
// "DATA/A.BIN", to contents; one folder level at most). Returns empty paths
// when vcdxbuild fails.
inline DiscImageFiles BuildDisc(const TempDir& dir, const std::string& name,
                                const std::map<std::string, std::vector<std::uint8_t>>& files) {
    namespace fs = std::filesystem;
    const fs::path tree = dir.path() / (name + "-tree");
    fs::create_directories(tree);
    WriteBytes((tree / "seq.mpg").string(), TinyMpegStream());
    std::map<std::string, std::string> folders;  // folder name to its <file> lines
    std::string rootFiles;
    int n = 0;
    for (const auto& [path, bytes] : files) {
        const std::string src = (tree / ("f" + std::to_string(n++))).string();
        WriteBytes(src, bytes);
        const std::size_t slash = path.find('/');
        const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string line = "<file src=\"" + src + "\"><name>" + leaf + "</name></file>\n";
        if (slash == std::string::npos)
            rootFiles += line;
        else
            folders[path.substr(0, slash)] += line;
    }
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
        "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"vcd\" version=\"2.0\">\n"
        "<info><album-id>HUELOFT</album-id><volume-count>1</volume-count><volume-number>1</volume-number></info>\n"
        "<pvd><volume-id>HUELOFT</volume-id></pvd>\n<filesystem>\n";
    for (const auto& [folder, lines] : folders) xml += "<folder><name>" + folder + "</name>\n" + lines + "</folder>\n";
    xml += rootFiles;
    xml += "</filesystem>\n<sequence-items><sequence-item src=\"" + (tree / "seq.mpg").string() +
           "\" id=\"seq-00\"/></sequence-items>\n</videocd>\n";
    const std::string xmlPath = (tree / "disc.xml").string();
    std::ofstream(xmlPath) << xml;
    DiscImageFiles out{dir.file(name + ".cue"), dir.file(name + ".bin")};
    const std::string command = "vcdxbuild -q -T '2020-01-01 00:00:00' -c '" + out.cue + "' -b '" + out.bin + "' '" +
                                xmlPath + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return out;
}

// The user data of every sector of a raw Mode 2 image, as an .iso holds it.
inline std::vector<std::uint8_t> IsoOf(const std::vector<std::uint8_t>& bin) {
    std::vector<std::uint8_t> iso;
    for (std::size_t at = 0; at + kRawSectorSize <= bin.size(); at += kRawSectorSize)
        iso.insert(iso.end(), bin.begin() + at + 24, bin.begin() + at + 24 + 2048);
    return iso;
}

// The same user data as raw Mode 1 sectors, made with our own checks: no
// Debian tool writes Mode 1.
inline std::vector<std::uint8_t> ModeOneOf(const std::vector<std::uint8_t>& bin) {
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at + kRawSectorSize <= bin.size(); at += kRawSectorSize) {
        std::vector<std::uint8_t> sector(kRawSectorSize, 0);
        std::memcpy(sector.data(), &bin[at], 15);  // sync and address
        sector[15] = 1;
        std::memcpy(&sector[16], &bin[at + 24], 2048);
        MakeSectorChecks(sector.data(), SectorForm::Mode1);
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

// One image as a cue of two FILEs, as a dump may give a disc: the sectors
// before `atSector` in NAME-1.bin, the rest in NAME-2.bin, both of `mode`.
// Returns the cue's path.
inline std::string SplitDisc(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& image,
                             std::size_t atSector, const std::string& mode = "MODE2/2352") {
    const std::size_t size = mode == "MODE1/2048" ? 2048 : kRawSectorSize;
    const auto cut = image.begin() + static_cast<std::ptrdiff_t>(atSector * size);
    WriteBytes(dir.file(name + "-1.bin"), std::vector<std::uint8_t>(image.begin(), cut));
    WriteBytes(dir.file(name + "-2.bin"), std::vector<std::uint8_t>(cut, image.end()));
    const std::string cue = dir.file(name + ".cue");
    std::ofstream(cue) << "FILE \"" << name << "-1.bin\" BINARY\n  TRACK 01 " << mode << "\n    INDEX 01 00:00:00\n"
                       << "FILE \"" << name << "-2.bin\" BINARY\n  TRACK 02 " << mode << "\n    INDEX 01 00:00:00\n";
    return cue;
}

}  // namespace hueloft::testing
