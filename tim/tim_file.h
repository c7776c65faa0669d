#pragma once

// TIM files, the console's own textures: a header, an optional palette block
// and an image block, each block holding frame buffer words together with
// the place they belong to. All numbers are little-endian.
//
//   u32 0x00000010, u32 flags (bits 0-1 the pixel mode, bit 3 a palette block follows)
//   block: u32 length (header included), u16 x, y, w, h (in words), w x h words
//
// They are read as the console's loaders read them: only the low flag bits
// count, and the image block is found by the palette block's length, so the
// image block's own length is never used and may say anything.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_io.h"
#include "pixel_codec.h"

namespace hueloft {

// Why bytes could not be read as a TIM; one short sentence naming the field
// that did not match, no file name.
class TimError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pixel mode of flag bits 0-1; the picture is 4w, 2w, w or 2w/3 pixels wide.
enum class TimMode { Index4 = 0, Index8 = 1, Colour16 = 2, Colour24 = 3 };

// "4-bit", "8-bit", "16-bit", "24-bit".
const char* TimModeName(TimMode mode);
// "an 8-bit TIM (mode 1)": how messages name a mode.
std::string TimModeDescription(TimMode mode);
// Pixels of an image block row of w words in that mode (in mode 3 two for
// every whole three words).
std::int64_t TimPixelWidth(TimMode mode, std::int64_t words);

// No block is larger than the frame buffer: 1024 x 512 words.
inline constexpr int kTimMaxWidth = 1024;
inline constexpr int kTimMaxHeight = 512;

inline constexpr std::uint32_t kTimTag = 0x10;
inline constexpr std::uint32_t kTimPaletteFlag = 0x8;
inline constexpr std::size_t kTimHeaderBytes = 8;
inline constexpr std::size_t kTimBlockHeaderBytes = 12;

struct TimBlock {
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    // Real files often count two bytes more in a block's length than its
    // words take; they are kept, so that such a file writes back as it was.
    bool padded = false;
    std::array<std::uint8_t, 2> padding{};
    // An image block length that counts neither its words nor two more
    // (a font of a game SDK says 28 for 2060 bytes), or two more where the
    // file ends right after the words: the words are read all the same, and
    // the length is written back as it was.
    std::optional<std::uint32_t> statedLength;
    // w x h words, row by row, exactly as they lie in the frame buffer. Empty
    // when only the headers were read.
    std::vector<PixelWord> words;

    // The bytes the block takes in the file.
    std::uint32_t extent() const {
        return static_cast<std::uint32_t>(kTimBlockHeaderBytes + 2u * w * h + (padded ? 2u : 0u));
    }
    // Its length field.
    std::uint32_t length() const { return statedLength.value_or(extent()); }
};

struct Tim {
    TimMode mode = TimMode::Index4;
    // Flag bit 3: present in any mode (16- and 24-bit files with a palette occur).
    std::optional<TimBlock> palette;
    // 0 x 0 words in a TIM that holds palettes only.
    TimBlock image;
    // Flag bits besides the mode and the palette bit. The console ignores
    // them and so does the reader; they are written back as they were.
    std::uint32_t otherFlags = 0;

    // Bytes from the tag to the end of the image block.
    std::uint64_t size() const {
        return kTimHeaderBytes + (palette ? palette->extent() : 0u) + image.extent();
    }
};

// The flag bits the console reads.
inline constexpr std::uint32_t kTimKnownFlags = 3u | kTimPaletteFlag;

// Reads the TIM that starts at `offset`. Every header field is checked before
// anything is allocated: the tag, each block's size (1 to 1024 x 1 to 512
// words; an image of 0 x 0 words behind a palette block), the palette block's
// length (12 + 2 w h, or two more), and that the source holds the whole TIM.
// Unknown flag bits and an image block length of any other value are quirks,
// kept in the Tim. Bytes after it are not read. Without `withWords` only the
// headers are read (the blocks' words stay empty). Throws TimError.
Tim ReadTim(ByteSource& source, std::uint64_t offset = 0, bool withWords = true);

// The same check without the message: true and `tim` filled (headers only)
// when a well-formed TIM starts at `offset`. For scanning, where most
// candidates are not TIMs; so that bytes which merely begin with the tag are
// not taken for one, a TIM without a palette block (whose length always
// counts its words) also needs an image block length that counts its words,
// or else clean flags and a length that counts the header and a whole part
// of the words (one row, say), as real files have it.
bool IsTimAt(ByteSource& source, std::uint64_t offset, Tim& tim);

// Writes the TIM: the header, the palette block when there is one, the image
// block. Reading what it wrote gives the same TIM back, byte for byte.
// Throws TimError for a block whose words do not fill w x h.
void WriteTim(const Tim& tim, ByteSink& sink);

// What a file that holds the TIM does unusually, in a few words each ("image
// block length +2", "a palette in a 16-bit TIM", "image block length 28 for
// 2060 bytes", "unknown flag bits 0x0028F600", "image block runs past
// 1024 x 512 to 1040, 20: placed clipped"); empty for none.
std::vector<std::string> TimQuirks(const Tim& tim);

// One line of the TIM's numbers, as tim-info and tim-scan print them:
// "4-bit (mode 0), 64 x 32 pixels; image 16 x 32 words at 512, 0; 1 palette of 16 colours at 0, 480"
std::string DescribeTim(const Tim& tim);

}  // namespace hueloft
