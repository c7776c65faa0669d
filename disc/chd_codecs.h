#pragma once

// The ways a CHD's hunk of CD frames is packed, chosen here and nowhere else:
// each is one row of the table in chd_codecs.cpp. A CD codec packs the
// frames' 2352 sector bytes and 96 subcode bytes apart (the subcode always by
// deflate), after taking out the sync and parity of sectors whose parity
// held; unpacking puts them back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hueloft::chd {

inline constexpr std::size_t kFrameSize = 2448;  // one CD frame: sector, then subcode
inline constexpr std::size_t kSectorBytes = 2352;
inline constexpr std::size_t kSubcodeBytes = 96;

// What one thread needs to unpack: the decoders and their buffers, made once
// and used for every hunk.
class CodecState {
public:
    CodecState();
    ~CodecState();
    CodecState(const CodecState&) = delete;
    CodecState& operator=(const CodecState&) = delete;
    struct Decoders;
    Decoders& decoders() { return *decoders_; }

private:
    std::unique_ptr<Decoders> decoders_;
};

struct Codec {
    std::uint32_t tag;  // as the header names it: 'cdlz'
    const char* name;   // as a message names it: "cdlz (CD LZMA)"
    // Unpacks `n` packed bytes into `hunkBytes` bytes of whole frames at
    // `out`. Throws Failure with a sentence of what is wrong (no file name):
    // damaged or cut data, or a codec Hueloft does not unpack.
    void (*unpack)(CodecState& state, const std::uint8_t* packed, std::size_t n, std::uint8_t* out,
                   std::size_t hunkBytes);
};

// The codec of a header's tag; null for one no row knows.
const Codec* CodecOf(std::uint32_t tag);

// A tag as text: 'cdlz' reads "cdlz"; bytes that are not letters in hex.
std::string TagText(std::uint32_t tag);

}  // namespace hueloft::chd
