/*
 * Reads and writes palette files in three forms: JASC text, GIMP text and the Adobe binary colour
 * table. Each file becomes a list of colours with red in the low byte. A read loads the whole file
 * into a string under a size cap, and one decoder for each form parses it, throwing
 * PaletteFileError with a reason but no file name. ReadPaletteFile then turns that into a Failure
 * that names the file. Encoding builds all the output in memory and writes it to the sink in one
 * call, and WritePaletteFile commits the file only after that write.
 */
#include "palette_files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "failure.h"

namespace hueloft {

namespace {

// Red in bits 0-7, green in 8-15, blue in 16-23; e.g. Rgb(1, 2, 3) is 0x030201.
Colour Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
unsigned Red(Colour c) { return c & 0xFF; }
unsigned Green(Colour c) { return (c >> 8) & 0xFF; }
unsigned Blue(Colour c) { return (c >> 16) & 0xFF; }

std::string ReadAll(ByteSource& source) {
    // Checked before the buffer is sized, so an oversized file never gets a buffer of its size.
    if (source.size() > kMaxPaletteFileSize) throw PaletteFileError("is too large for a palette file");
    std::string bytes(static_cast<std::size_t>(source.size()), '\0');
    // A short read is refused, so trailing zero bytes are never parsed as palette content.
    if (source.read(0, bytes.data(), bytes.size()) != bytes.size())
        throw PaletteFileError("file ends before its expected size");
    return bytes;
}

// The lines of a text file, each without its line end and trailing blanks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 byte order mark

    // The `<=` lets a text ending in '\n' give a final empty line, and the trailing empties are
    // dropped after the loop; e.g. "A\n\nB\n\n" gives "A", "", "B".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a decimal number of at most `maxDigits` digits at text[at], after blanks.
bool Number(const std::string& text, std::size_t& at, unsigned long& value, int maxDigits = 6) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t start = at;
    value = 0;
    // At most maxDigits digits are read, so the value stays below a million and cannot overflow.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && static_cast<int>(at - start) < maxDigits)
        value = value * 10 + static_cast<unsigned long>(text[at++] - '0');
    // Fails when no digit was read, or when a digit follows the last one read; e.g. "1234567" with
    // 6 digits fails rather than splitting.
    return at > start && (at == text.size() || !(text[at] >= '0' && text[at] <= '9'));
}

// "R G B" at the start of a line, each 0 to 255 and followed by a blank or the
// end of the line; `at` ends after the blue value.
bool ColourAt(const std::string& line, std::size_t& at, Colour& colour) {
    unsigned long v[3];
    for (unsigned long& c : v) {
        if (!Number(line, at, c) || c > 255) return false;
        // Each value must end at a blank or the line end, so "12,3" or "12x" fails; Number skips
        // the blanks between values.
        if (at < line.size() && !IsBlank(line[at])) return false;
    }
    colour = Rgb(v[0], v[1], v[2]);
    return true;
}

PaletteFileError BadLine(std::size_t index, const char* what) {
    // `index` counts from zero, so the message counts lines from 1.
    return PaletteFileError("line " + std::to_string(index + 1) + " is not " + what);
}

std::vector<Colour> DecodeJasc(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != "JASC-PAL") throw PaletteFileError("is not a JASC palette (no \"JASC-PAL\" line)");
    if (lines.size() < 2 || lines[1] != "0100") throw PaletteFileError("is not a JASC palette of version 0100");
    std::size_t at = 0;
    unsigned long count = 0;
    // Requiring `at` to reach the line's end refuses anything after the count.
    if (lines.size() < 3 || !Number(lines[2], at, count) || at != lines[2].size())
        throw BadLine(2, "a colour count");
    if (count == 0) throw PaletteFileError("holds no colours");
    // lines.size() is at least 3 here, so the subtraction cannot wrap; lines after the counted
    // colours are ignored.
    if (lines.size() - 3 < count)
        throw PaletteFileError("ends before its " + std::to_string(count) + " colours");
    std::vector<Colour> colours;
    colours.reserve(count);
    for (std::size_t i = 3; i < 3 + count; ++i) {
        // Some editors add an alpha value after blue; it is not kept.
        std::size_t pos = 0;
        Colour c;
        unsigned long alpha;
        bool ok = ColourAt(lines[i], pos, c);
        // Only one more number up to 255 may follow the colour, with nothing after it; e.g. "10 20
        // 30 255" passes, "10 20 30 255 1" fails.
        if (ok && pos < lines[i].size()) ok = Number(lines[i], pos, alpha) && alpha <= 255 && pos == lines[i].size();
        if (!ok) throw BadLine(i, "a colour (\"R G B\", each 0 to 255)");
        colours.push_back(c);
    }
    return colours;
}

// A header line "Key: value" (the blank after the colon optional), its value
// without the blanks around it.
bool HeaderValue(const std::string& line, const char* key, std::string& value) {
    const std::string prefix = std::string(key) + ":";
    // The key match is case-sensitive, and the colon must come right after the key.
    if (line.rfind(prefix, 0) != 0) return false;
    const std::size_t first = line.find_first_not_of(" \t", prefix.size());
    value = first == std::string::npos ? std::string() : line.substr(first);
    return true;
}

std::vector<Colour> DecodeGimp(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    // GIMP takes any first line that begins so ("GIMP Palette v2" too).
    if (lines.empty() || lines[0].rfind("GIMP Palette", 0) != 0)
        throw PaletteFileError("is not a GIMP palette (no \"GIMP Palette\" line)");
    std::vector<Colour> colours;
    bool alpha = false;  // "Channels: RGBA" (Aseprite, Krita): a fourth value, alpha
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Header lines stand before the first colour: the name and columns
        // GIMP writes, and the channels other editors add.
        std::string value;
        // This is tested only before the first colour; a later "Name:" line fails as a bad colour.
        if (colours.empty() && (HeaderValue(line, "Name", value) || HeaderValue(line, "Columns", value))) continue;
        if (colours.empty() && HeaderValue(line, "Channels", value)) {
            if (value != "RGB" && value != "RGBA")
                throw PaletteFileError("line " + std::to_string(i + 1) + " names the channels \"" + value +
                                       "\" (RGB or RGBA expected)");
            alpha = value == "RGBA";
            continue;
        }
        std::size_t pos = 0;
        Colour c;
        unsigned long a = 0;
        bool ok = ColourAt(line, pos, c);
        // With RGBA the fourth value must be there; any name after it must follow a blank. Without
        // alpha, ColourAt already allows a name after a blank.
        if (ok && alpha) ok = Number(line, pos, a) && a <= 255 && (pos == line.size() || IsBlank(line[pos]));
        if (!ok)
            throw BadLine(i, alpha ? "a colour (\"R G B A name\", each 0 to 255)" : "a colour (\"R G B name\", each 0 to 255)");
        colours.push_back(c);  // the alpha and the name after it are not kept
    }
    if (colours.empty()) throw PaletteFileError("holds no colours");
    return colours;
}

std::vector<Colour> DecodeAdobe(const std::string& bytes) {
    // The form is known by its size alone; any other length is refused before any byte is read.
    if (bytes.size() != 768 && bytes.size() != 772)
        throw PaletteFileError("is not an Adobe colour table (768 or 772 bytes, not " + std::to_string(bytes.size()) +
                               ")");
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])); };
    unsigned count = 256;
    if (bytes.size() == 772) {
        // Bytes 768 and 769 hold a big-endian count; e.g. 0x00, 0x10 gives 16, and only the first
        // 16 triples are read. Bytes 770 and 771 are not read.
        count = byte(768) << 8 | byte(769);
        if (count == 0 || count > 256)
            throw PaletteFileError("has a colour count of " + std::to_string(count) + " (1 to 256 expected)");
    }
    std::vector<Colour> colours;
    colours.reserve(count);
    for (unsigned i = 0; i < count; ++i) colours.push_back(Rgb(byte(3 * i), byte(3 * i + 1), byte(3 * i + 2)));
    return colours;
}

}  // namespace

std::vector<Colour> DecodePalette(FileKind kind, ByteSource& source) {
    const std::string bytes = ReadAll(source);
    switch (kind) {
    case FileKind::JascPalette:
        return DecodeJasc(bytes);
    case FileKind::GimpPalette:
        return DecodeGimp(bytes);
    case FileKind::AdobePalette:
        return DecodeAdobe(bytes);
    default:
        throw PaletteFileError("is not a palette file name");
    }
}

void EncodePalette(FileKind kind, const std::vector<Colour>& colours, const std::string& name, ByteSink& sink) {
    std::string out;
    char line[64];
    switch (kind) {
    case FileKind::JascPalette:
        out = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
        for (Colour c : colours) {
            // Three values of at most three digits each fit easily in the 64-byte buffer.
            std::snprintf(line, sizeof line, "%u %u %u\r\n", Red(c), Green(c), Blue(c));
            out += line;
        }
        break;
    case FileKind::GimpPalette:
        // `name` goes in as given; WritePaletteFile replaces control characters first so that it
        // stays on one line.
        out = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // %3u right-aligns each value in three columns, and each colour is labelled with its
            // zero-based index, e.g. "  0 255  16\tIndex 3".
            std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %zu\n", Red(colours[i]), Green(colours[i]),
                          Blue(colours[i]), i);
            out += line;
        }
        break;
    case FileKind::AdobePalette: {
        // Checked before anything is built, so nothing reaches the sink for a bad count.
        if (colours.empty() || colours.size() > 256) throw Failure("an Adobe colour table holds 1 to 256 colours");
        // Exactly 256 colours take the 768-byte form with no count; fewer take 772 bytes, and the
        // unused triples stay zero.
        out.assign(colours.size() == 256 ? 768 : 772, '\0');
        for (std::size_t i = 0; i < colours.size(); ++i) {
            out[3 * i] = static_cast<char>(Red(colours[i]));
            out[3 * i + 1] = static_cast<char>(Green(colours[i]));
            out[3 * i + 2] = static_cast<char>(Blue(colours[i]));
        }
        if (out.size() == 772) {
            // The count is stored big-endian, as DecodeAdobe reads it; e.g. 16 colours give 0x00,
            // 0x10.
            out[768] = static_cast<char>(colours.size() >> 8);
            out[769] = static_cast<char>(colours.size());
            out[770] = out[771] = static_cast<char>(0xFF);  // no transparent colour
        }
        break;
    }
    default:
        throw Failure("not a palette file name");
    }
    sink.write(out.data(), out.size());
}

std::vector<Colour> ReadPaletteFile(const std::string& path) {
    const FileKind kind = FileKindOf(path);
    // The name is checked before OpenInput, so a non-palette name never opens a file.
    if (!IsPaletteFile(kind)) throw Failure(DisplayName(path, false) + ": is not a palette file name");
    std::unique_ptr<ByteSource> file = OpenInput(path);
    try {
        return DecodePalette(kind, *file);
    } catch (const PaletteFileError& e) {
        throw Failure(DisplayName(path, false) + ": " + e.what());
    }
}

void WritePaletteFile(const std::string& path, const std::vector<Colour>& colours) {
    const FileKind kind = FileKindOf(path);
    if (!IsPaletteFile(kind)) throw Failure(DisplayName(path, true) + ": is not a palette file name");
    // The GIMP palette's name: the file's own, without folder and extension.
    std::string name = std::filesystem::u8path(path).filename().u8string();
    // The palette extensions (.pal, .gpl, .act) are four characters with the dot, so this removes
    // exactly the extension.
    name = name.substr(0, name.size() - 4);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // one line, whatever the file is called
    std::unique_ptr<OutputFile> file = CreateOutput(path);
    // An Adobe list with a bad count throws here, before commit, so no file is replaced.
    EncodePalette(kind, colours, name, *file);
    file->commit();
}

}  // namespace hueloft
