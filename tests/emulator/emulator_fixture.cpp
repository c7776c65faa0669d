// The host side of the emulator round trip, beside the MIPS program:
//   emulator_fixture exe BINARY ADDRESS OUT.exe
//       wraps the flat program BINARY, loaded and started at ADDRESS, in a
//       PS-X EXE header;
//   emulator_fixture idle OUT.exe
//       writes a PS-X EXE that only loops, drawing nothing;
//   emulator_fixture rom BINARY OUT.rom
//       pads the flat program BINARY, linked at the reset vector, with zeros
//       to a BIOS ROM's 512 KiB;
//   emulator_fixture frames DIR
//       writes the frame buffers the round trip expects (drawn.bin: what the
//       program draws; edited.bin: that with the edit put in; edit-source.bin:
//       the edit picture at the corner) and prints the layout as shell
//       assignments;
//   emulator_fixture screen SHOT.ppm FRAME.bin
//       checks that a screenshot (binary PPM) of the shown area shows FRAME's
//       words there, each as the emulators widen it;
//   emulator_fixture disc-tim OUT.tim a|b
//       writes the TIM the disc program uploads (a: the one on the disc as
//       built; b: the one that replaces it, the same size and places);
//   emulator_fixture disc PROGRAM.exe DIR
//       builds DIR/game.cue and DIR/game.bin with vcdxbuild: a Mode 2 disc
//       whose SYSTEM.CNF boots SLUS_999.99, the given program, named as a
//       game's (pcsxr tells the disc's ID, SLUS99999, from that name);
//   emulator_fixture textures
//       prints what `hueloft textures --json` must say of a state the program
//       saved: its drawing list's textured primitives, as worked out by hand.
// Exit status: 0 when done or matching, 1 on a mismatch or failure.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc_builder.h"
#include "test_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr unsigned kFrameWidth = 1024;
constexpr unsigned kFrameHeight = 512;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The header is 2048 bytes; the program follows, padded to whole 2048-byte sectors.
void WriteExe(const Bytes& program, std::uint32_t address, const std::string& outPath) {
    const std::size_t size = (program.size() + 2047) / 2048 * 2048;
    Bytes exe(2048 + size, 0);
    const std::string magic = "PS-X EXE";
    std::copy(magic.begin(), magic.end(), exe.begin());
    PutU32(exe, 0x10, address);  // entry
    PutU32(exe, 0x18, address);  // load address
    PutU32(exe, 0x1C, static_cast<std::uint32_t>(size));
    PutU32(exe, 0x30, 0x801FFF00);  // stack top, below the end of the 2 MiB of RAM
    std::copy(program.begin(), program.end(), exe.begin() + 2048);
    WriteFile(outPath, exe);
}

int WriteProgramExe(const std::string& binaryPath, const std::string& addressText, const std::string& outPath) {
    WriteExe(ReadFile(binaryPath), static_cast<std::uint32_t>(std::stoul(addressText, nullptr, 0)), outPath);
    return 0;
}

// A jump to itself: content that draws nothing, should an emulator start it.
int WriteIdleExe(const std::string& outPath) {
    constexpr std::uint32_t kAddress = 0x80010000;
    Bytes program(8, 0);  // the jump, then a no-op in its delay slot
    PutU32(program, 0, 0x08000000u | (kAddress >> 2 & 0x03FFFFFFu));
    WriteExe(program, kAddress, outPath);
    return 0;
}

// The program at the ROM's start, zeros after it: the same bytes from the same
// program, as Mednafen's states record the ROM's hash.
int WriteRom(const std::string& binaryPath, const std::string& outPath) {
    constexpr std::size_t kRomSize = 512 * 1024;
    Bytes rom = ReadFile(binaryPath);
    if (rom.size() > kRomSize) throw std::runtime_error(binaryPath + " does not fit in a 512 KiB ROM");
    rom.resize(kRomSize, 0);
    WriteFile(outPath, rom);
    return 0;
}

struct Frame {
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(kFrameWidth * kFrameHeight, 0);
    std::uint16_t& at(unsigned x, unsigned y) { return words[y * kFrameWidth + x]; }
    Bytes bytes() const {
        Bytes out;
        for (std::uint16_t w : words) {
            out.push_back(static_cast<std::uint8_t>(w & 0xFF));
            out.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        return out;
    }
};

Frame ReadFrame(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    Frame frame;
    if (bytes.size() != 2 * frame.words.size()) throw std::runtime_error(path + " is not a 1024 x 512 frame buffer");
    for (std::size_t i = 0; i < frame.words.size(); ++i)
        frame.words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return frame;
}

int WriteFrames(const std::string& dir) {
    Frame drawn;
    for (unsigned y = 0; y < PATTERN_H; ++y)
        for (unsigned x = 0; x < PATTERN_W; ++x) drawn.at(PATTERN_X + x, PATTERN_Y + y) = pattern_word(PATTERN_X + x, PATTERN_Y + y);
    for (unsigned i = 0; i < 256; ++i) drawn.at(PALETTE_X + i, PALETTE_Y) = palette_word(i);
    for (unsigned y = 0; y < TEXTURE_H; ++y)
        for (unsigned x = 0; x < TEXTURE_W; ++x) drawn.at(TEXTURE_X + x, TEXTURE_Y + y) = texture_word(x, y);
    for (unsigned i = 0; i < 16; ++i) drawn.at(CLUT_X + i, CLUT_A_Y) = clut_word(i, CLUT_A_Y);
    for (unsigned i = 0; i < 16; ++i) drawn.at(CLUT_X + i, CLUT_B_Y) = clut_word(i, CLUT_B_Y);
    for (unsigned i = 0; i < 256; ++i) drawn.at(CLUT_X + i, CLUT_8_Y) = clut_word(i, CLUT_8_Y);

    // A 15-bit put changes the colour and keeps the state bit that was there.
    Frame edited = drawn;
    Frame source;
    for (unsigned y = 0; y < EDIT_H; ++y)
        for (unsigned x = 0; x < EDIT_W; ++x) {
            std::uint16_t& word = edited.at(EDIT_X + x, EDIT_Y + y);
            word = static_cast<std::uint16_t>((word & 0x8000) | edit_word(x, y));
            source.at(x, y) = edit_word(x, y);
        }
    WriteFile(dir + "/drawn.bin", drawn.bytes());
    WriteFile(dir + "/edited.bin", edited.bytes());
    WriteFile(dir + "/edit-source.bin", source.bytes());
    std::cout << "pattern_x=" << PATTERN_X << " pattern_y=" << PATTERN_Y << " pattern_w=" << PATTERN_W
              << " pattern_h=" << PATTERN_H << "\npalette_x=" << PALETTE_X << " palette_y=" << PALETTE_Y
              << "\nedit_x=" << EDIT_X << " edit_y=" << EDIT_Y << " edit_w=" << EDIT_W << " edit_h=" << EDIT_H
              << "\nshown_w=" << SHOWN_W << " shown_h=" << SHOWN_H << "\n";
    return 0;
}

// A 5-bit level as the emulators show it: the level in the channel's top bits.
std::uint8_t Widened(unsigned level) { return static_cast<std::uint8_t>(level << 3); }

// The first position in reading order where `differs` holds, if any.
template <typename Differs>
bool FirstWhere(unsigned width, unsigned height, Differs differs, unsigned& fx, unsigned& fy) {
    for (fy = 0; fy < height; ++fy)
        for (fx = 0; fx < width; ++fx)
            if (differs(fx, fy)) return true;
    return false;
}

// The shot shows the shown area one word to a pixel, but each emulator places
// it its own way: pcsxr's window is exactly the area, Mednafen adds a border
// at the side, Beetle PSX leaves a few columns out. The shot's first
// non-black pixel is the area's first non-black word; from there, every shot
// pixel over the area must show its word, and the shot must cover nearly all
// of the area (all but 16 columns and rows).
int CheckScreen(const std::string& shotPath, const std::string& framePath) {
    const Bytes shot = ReadFile(shotPath);
    Frame frame = ReadFrame(framePath);
    std::istringstream header(std::string(shot.begin(), shot.begin() + std::min<std::size_t>(shot.size(), 64)));
    std::string magic;
    unsigned width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    const std::streamoff end = header.tellg();
    const std::size_t pixels = end < 0 ? 0 : static_cast<std::size_t>(end) + 1;
    if (pixels == 0 || magic != "P6" || maxValue != 255 || width == 0 || height == 0 ||
        shot.size() != pixels + 3ull * width * height)
        throw std::runtime_error(shotPath + " is not a binary PPM");
    const auto pixel = [&](unsigned x, unsigned y) { return &shot[pixels + 3 * (static_cast<std::size_t>(y) * width + x)]; };
    unsigned wordX = 0, wordY = 0, shotX = 0, shotY = 0;
    if (!FirstWhere(SHOWN_W, SHOWN_H, [&](unsigned x, unsigned y) { return (frame.at(x, y) & 0x7FFF) != 0; }, wordX, wordY))
        throw std::runtime_error(framePath + " shows nothing but black");
    if (!FirstWhere(width, height, [&](unsigned x, unsigned y) { const std::uint8_t* p = pixel(x, y); return p[0] || p[1] || p[2]; },
                    shotX, shotY)) {
        std::cerr << "the shot is all black\n";
        return 1;
    }
    const int dx = static_cast<int>(shotX) - static_cast<int>(wordX);
    const int dy = static_cast<int>(shotY) - static_cast<int>(wordY);
    const int x0 = std::max(0, -dx), y0 = std::max(0, -dy);
    const int x1 = std::min<int>(SHOWN_W, static_cast<int>(width) - dx);
    const int y1 = std::min<int>(SHOWN_H, static_cast<int>(height) - dy);
    if (x1 - x0 < SHOWN_W - 16 || y1 - y0 < SHOWN_H - 16) {
        std::cerr << "the shot (" << width << " x " << height << ") shows only words " << x0 << ".." << x1 - 1 << ", "
                  << y0 << ".." << y1 - 1 << " of the shown area\n";
        return 1;
    }
    unsigned mismatches = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint16_t word = frame.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
            const std::uint8_t* p = pixel(static_cast<unsigned>(x + dx), static_cast<unsigned>(y + dy));
            const std::uint8_t want[3] = {Widened(word & 31), Widened(word >> 5 & 31), Widened(word >> 10 & 31)};
            if (p[0] == want[0] && p[1] == want[1] && p[2] == want[2]) continue;
            if (mismatches++ < 5)
                std::cerr << "at " << x << ", " << y << ": shown " << +p[0] << " " << +p[1] << " " << +p[2]
                          << ", word 0x" << std::hex << word << std::dec << " wants " << +want[0] << " " << +want[1]
                          << " " << +want[2] << "\n";
        }
    if (mismatches) std::cerr << mismatches << " of " << (x1 - x0) * (y1 - y0) << " positions differ\n";
    return mismatches ? 1 : 0;
}

// A 4-bit TIM with its palette line: 64 x 32 texels at (640, 256), the
// palette at (0, 496). The two variants differ in every texel's index and
// every palette colour, so a state shows which one the disc held.
int WriteDiscTim(const std::string& outPath, const std::string& variant) {
    if (variant != "a" && variant != "b") throw std::runtime_error("the TIM variant is a or b");
    const bool b = variant == "b";
    Bytes tim(8 + 12 + 32 + 12 + 16 * 32 * 2, 0);
    PutU32(tim, 0, 0x10);
    PutU32(tim, 4, 0x08);  // 4 bits, with a palette block
    PutU32(tim, 8, 12 + 32);
    PutU32(tim, 12, 496u << 16 | 0);
    PutU32(tim, 16, 1u << 16 | 16);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned colour = b ? (31 - 2 * i) | (i << 5) | (7u << 10) : i * 2 | (31 - i) << 5 | (i & 3) << 12;
        tim[20 + 2 * i] = static_cast<std::uint8_t>(colour);
        tim[21 + 2 * i] = static_cast<std::uint8_t>(colour >> 8);
    }
    PutU32(tim, 52, 12 + 16 * 32 * 2);
    PutU32(tim, 56, 256u << 16 | 640);
    PutU32(tim, 60, 32u << 16 | 16);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) {  // two texels a byte
            const unsigned lo = b ? (x * 3 + y * 5 + 1) & 15 : (x + y) & 15;
            const unsigned hi = b ? (x ^ y ^ 9) & 15 : (x * 2 + y) & 15;
            tim[64 + y * 32 + x] = static_cast<std::uint8_t>(lo | hi << 4);
        }
    WriteFile(outPath, tim);
    return 0;
}

// The cue sheet names the image by a path inside a folder that goes away:
// the copy names it by its file name, beside it.
int WriteDisc(const std::string& exePath, const std::string& dir) {
    const std::string cnf = "BOOT = cdrom:\\SLUS_999.99;1\r\nTCB = 4\r\nEVENT = 16\r\nSTACK = 801FFF00\r\n";
    const hueloft::testing::TempDir temp;
    const hueloft::testing::DiscImageFiles made =
        hueloft::testing::BuildDisc(temp, "game", {{"SYSTEM.CNF", Bytes(cnf.begin(), cnf.end())}, {"SLUS_999.99", ReadFile(exePath)}});
    if (made.bin.empty()) throw std::runtime_error("vcdxbuild could not build the disc");
    WriteFile(dir + "/game.bin", ReadFile(made.bin));
    std::ifstream in(made.cue);
    std::ostringstream cue;
    for (std::string line; std::getline(in, line);)
        cue << (line.rfind("FILE ", 0) == 0 ? std::string("FILE \"game.bin\" BINARY") : line) << "\n";
    const std::string text = cue.str();
    WriteFile(dir + "/game.cue", Bytes(text.begin(), text.end()));
    return 0;
}

// One JSON object, its names as the command gives them.
int PrintTextures() {
    std::cout << "{\"lists\": [{\"start\": " << LIST_HEAD << ", \"primitives\": [";
    bool first = true;
    for (const drawn_primitive& p : drawn_primitives) {
        std::cout << (first ? "" : ", ") << "{\"command\": " << p.command << ", \"kind\": \"" << p.kind
                  << "\", \"depth\": " << p.depth << ", \"page\": [" << p.page_x << ", " << p.page_y << "], \"clut\": ";
        if (p.clut_x < 0)
            std::cout << "null";
        else
            std::cout << "[" << p.clut_x << ", " << p.clut_y << "]";
        std::cout << ", \"texels\": [" << p.x << ", " << p.y << ", " << p.w << ", " << p.h << "], \"address\": " << p.address
                  << "}";
        first = false;
    }
    std::cout << "]}]}\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "exe") return WriteProgramExe(args[1], args[2], args[3]);
        if (args.size() == 2 && args[0] == "idle") return WriteIdleExe(args[1]);
        if (args.size() == 3 && args[0] == "rom") return WriteRom(args[1], args[2]);
        if (args.size() == 2 && args[0] == "frames") return WriteFrames(args[1]);
        if (args.size() == 3 && args[0] == "screen") return CheckScreen(args[1], args[2]);
        if (args.size() == 1 && args[0] == "textures") return PrintTextures();
        if (args.size() == 3 && args[0] == "disc-tim") return WriteDiscTim(args[1], args[2]);
        if (args.size() == 3 && args[0] == "disc") return WriteDisc(args[1], args[2]);
    } catch (const std::exception& e) {
        std::cerr << "emulator_fixture: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: emulator_fixture exe BINARY ADDRESS OUT | idle OUT | rom BINARY OUT | frames DIR | screen SHOT.ppm FRAME.bin | textures | disc-tim OUT.tim a|b | disc PROGRAM.exe DIR\n";
    return 1;
}
