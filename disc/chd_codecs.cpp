/*
 * Unpacks one CHD hunk of CD frames for each of three codecs named by four-letter tags, found
 * through CodecOf, and turns tags into readable text. Each unpacker splits the packed hunk into a
 * sector part and a subcode part, unpacks both into the scratch vectors of the caller's
 * CodecState, then interleaves them back into whole frames at `out`. The LZMA and deflate codecs
 * share UnpackFrames and differ only in the function handed to it for the sector part. The FLAC
 * codec drives libFLAC through callbacks that read and update fields of Decoders, so one Decoders
 * must not serve two hunks at once. Every failure is a Failure carrying a sentence without the
 * file name.
 */
#include "chd_codecs.h"

#include <lzma.h>
#include <libdeflate.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "edc_ecc.h"
#include "failure.h"
#include "sector.h"

namespace hueloft::chd {

// Per-thread decoding state: a liblzma stream, a libdeflate and a libFLAC decoder, the scratch
// vectors a hunk's two parts are unpacked into, and the fields that FlacRead, FlacWrite and
// FlacError reach through the client-data pointer.
struct CodecState::Decoders {
    lzma_stream lzma = LZMA_STREAM_INIT;
    libdeflate_decompressor* deflate = nullptr;
    std::vector<std::uint8_t> sectors;
    std::vector<std::uint8_t> subcode;
    FLAC__StreamDecoder* flac = nullptr;
    // The stream libFLAC reads: a made-up header, then the hunk's frames.
    std::uint8_t flacHeader[42] = {};
    // The hunk's packed bytes as FlacRead serves them after flacHeader; packedSize counts them
    // without the header.
    const std::uint8_t* packed = nullptr;
    std::size_t packedSize = 0;
    std::size_t position = 0;  // in header and frames together
    // Where FlacWrite puts big-endian samples; written counts the bytes put there so far and is
    // kept from passing samplesSize.
    std::uint8_t* samples = nullptr;
    std::size_t samplesSize = 0;
    std::size_t written = 0;
    // Set by FlacWrite on a frame of the wrong shape or with too many samples, and by FlacError on
    // any decode error; either ends the decode loop as a failure.
    bool overflow = false;
    ~Decoders() {
        lzma_end(&lzma);
        if (deflate) libdeflate_free_decompressor(deflate);
        if (flac) FLAC__stream_decoder_delete(flac);
    }
};

// Both library decoders are made up front, so a hunk's unpacking allocates only scratch vectors;
// if the second allocation fails, decoders_ is already built and its destructor frees the first.
CodecState::CodecState() : decoders_(std::make_unique<Decoders>()) {
    decoders_->deflate = libdeflate_alloc_decompressor();
    if (!decoders_->deflate) throw Failure("there is no memory to unpack it");
    decoders_->flac = FLAC__stream_decoder_new();
    if (!decoders_->flac) throw Failure("there is no memory to unpack it");
}

CodecState::~CodecState() = default;

namespace {

// Packs four characters big-endian, so Tag("cdlz") has 'c' in its top byte, matching how the
// header's codec fields are read.
constexpr std::uint32_t Tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

// Raw deflate, no zlib header: exactly `want` bytes.
void Inflate(CodecState::Decoders& d, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t want,
             const char* part) {
    // With no pointer for the actual size, libdeflate fails unless the stream fills exactly `want`
    // bytes, so a short or overlong part is caught here.
    if (libdeflate_deflate_decompress(d.deflate, in, n, out, want, nullptr) != LIBDEFLATE_SUCCESS)
        throw Failure(std::string("its ") + part + " do not unpack (deflate)");
}

// Raw LZMA as chdman packs it (lc 3, lp 0, pb 2, no end mark): exactly
// `want` bytes. The window is the whole hunk, so no distance reaches past it.
void Unlzma(CodecState::Decoders& d, const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t want,
            const char* part) {
    lzma_options_lzma options{};
    // Preset 0 only fills the remaining option fields; the window and lc, lp, pb are then set to
    // the packed stream's. For 8 frames the sector part wants 18816 bytes and dict_size is 18816;
    // below LZMA_DICT_SIZE_MIN that minimum is used.
    lzma_lzma_preset(&options, 0);
    options.dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<std::uint32_t>(want));
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Set up again for each hunk: liblzma keeps the window it made before.
    if (lzma_raw_decoder(&d.lzma, filters) != LZMA_OK) throw Failure("there is no memory to unpack it");
    d.lzma.next_in = in;
    d.lzma.avail_in = n;
    d.lzma.next_out = out;
    d.lzma.avail_out = want;
    // Returns as soon as the output is full, so packed bytes after the last needed one are
    // ignored; LZMA_OK with input still left keeps looping.
    for (;;) {
        const lzma_ret ret = lzma_code(&d.lzma, LZMA_RUN);
        if (d.lzma.avail_out == 0) return;
        // Out of input, or an error, before the frames are whole.
        if (ret != LZMA_OK || d.lzma.avail_in == 0)
            throw Failure(std::string("its ") + part + " do not unpack (LZMA)");
    }
}

using PartUnpack = void (*)(CodecState::Decoders&, const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t,
                            const char*);

// The CD front end: a bit a frame for the sectors stored without sync and
// parity, the packed size of the sector part (2 bytes, 3 for hunks of 64 KiB
// or more), the sector part, then the subcode part by deflate.
void UnpackFrames(CodecState& state, const std::uint8_t* packed, std::size_t n, std::uint8_t* out,
                  std::size_t hunkBytes, PartUnpack sectorPart) {
    CodecState::Decoders& d = state.decoders();
    // For 8 frames a hunk: 1 flag byte and 2 size bytes, so the sector part starts at byte 3.
    const std::size_t frames = hunkBytes / kFrameSize;
    const std::size_t flagBytes = (frames + 7) / 8;
    const std::size_t sizeBytes = hunkBytes < 65536 ? 2 : 3;
    if (n < flagBytes + sizeBytes) throw Failure("it is shorter than its own header");
    std::size_t sectorPacked = 0;
    for (std::size_t i = 0; i < sizeBytes; ++i) sectorPacked = sectorPacked << 8 | packed[flagBytes + i];
    const std::size_t header = flagBytes + sizeBytes;
    // Checked before anything is unpacked, so n - header - sectorPacked below cannot wrap.
    if (sectorPacked > n - header)
        throw Failure("its sector part says " + std::to_string(sectorPacked) + " bytes, more than the " +
                      std::to_string(n - header) + " it has");
    d.sectors.resize(frames * kSectorBytes);
    d.subcode.resize(frames * kSubcodeBytes);
    // The sector part unpacks to one run of frames x 2352 bytes and the subcode part to one run of
    // frames x 96; the loop below interleaves them into frames.
    sectorPart(d, packed + header, sectorPacked, d.sectors.data(), d.sectors.size(), "sectors");
    Inflate(d, packed + header + sectorPacked, n - header - sectorPacked, d.subcode.data(), d.subcode.size(),
            "subcodes");
    for (std::size_t f = 0; f < frames; ++f) {
        std::uint8_t* frame = out + f * kFrameSize;
        std::memcpy(frame, &d.sectors[f * kSectorBytes], kSectorBytes);
        std::memcpy(frame + kSectorBytes, &d.subcode[f * kSubcodeBytes], kSubcodeBytes);
        // Frame f's flag is bit f % 8 of byte f / 8, lowest bit first; when set, the sync is
        // copied back and MakeSectorParity runs on the frame after its stored bytes are in place.
        if (packed[f / 8] & (1u << (f % 8))) {
            std::memcpy(frame, kSectorSync, kSectorSyncSize);
            MakeSectorParity(frame);
        }
    }
}

void UnpackCdLzma(CodecState& state, const std::uint8_t* packed, std::size_t n, std::uint8_t* out,
                  std::size_t hunkBytes) {
    UnpackFrames(state, packed, n, out, hunkBytes, &Unlzma);
}

void UnpackCdDeflate(CodecState& state, const std::uint8_t* packed, std::size_t n, std::uint8_t* out,
                     std::size_t hunkBytes) {
    UnpackFrames(state, packed, n, out, hunkBytes, &Inflate);
}

// cdfl: the sectors as 16-bit stereo samples by FLAC, frames only (the
// stream's header is made up here: 44100 Hz, 2 channels, 16 bits, blocks of
// at most one sector's samples), each sample big-endian; then the subcode by
// deflate, right after the last FLAC frame.
FLAC__StreamDecoderReadStatus FlacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes, void* data) {
    // Serves the 42-byte made-up header, then the packed hunk, from position onward; end of stream
    // is reported only when a call finds nothing left, which ends a decode wanting more frames
    // than the hunk holds.
    auto& d = *static_cast<CodecState::Decoders*>(data);
    const std::size_t total = sizeof d.flacHeader + d.packedSize;
    std::size_t n = 0;
    while (n < *bytes && d.position < total) {
        buffer[n++] = d.position < sizeof d.flacHeader ? d.flacHeader[d.position]
                                                       : d.packed[d.position - sizeof d.flacHeader];
        ++d.position;
    }
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// position counts header and frames together; get_decode_position needs this callback to say where
// the last decoded frame ended.
FLAC__StreamDecoderTellStatus FlacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<CodecState::Decoders*>(data)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data) {
    auto& d = *static_cast<CodecState::Decoders*>(data);
    // Aborts on any frame that is not 2-channel 16-bit, or whose samples at 4 bytes each would
    // pass the end of the sector buffer.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
        d.written + std::size_t{frame->header.blocksize} * 4 > d.samplesSize) {
        d.overflow = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Interleaves left then right, high byte first: a left sample of 0x1234 lands as 0x12 then
    // 0x34.
    for (std::uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (int channel = 0; channel < 2; ++channel) {
            const auto sample = static_cast<std::uint16_t>(buffer[channel][i]);
            d.samples[d.written++] = static_cast<std::uint8_t>(sample >> 8);
            d.samples[d.written++] = static_cast<std::uint8_t>(sample);
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Any error libFLAC reports marks the hunk failed through the same flag FlacWrite sets.
void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<CodecState::Decoders*>(data)->overflow = true;
}

void UnpackCdFlac(CodecState& state, const std::uint8_t* packed, std::size_t n, std::uint8_t* out,
                  std::size_t hunkBytes) {
    CodecState::Decoders& d = state.decoders();
    const std::size_t frames = hunkBytes / kFrameSize;
    d.sectors.resize(frames * kSectorBytes);
    d.subcode.resize(frames * kSubcodeBytes);
    // Block size in samples: the sector bytes / 4, halved until at most 2352. For 8 frames, 18816
    // / 4 = 4704, halved once to 2352.
    std::uint32_t block = static_cast<std::uint32_t>(d.sectors.size() / 4);
    while (block > kSectorBytes) block /= 2;
    static const std::uint8_t kHeader[42] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0x0A, 0xC4, 0x42, 0xF0};
    std::memcpy(d.flacHeader, kHeader, sizeof kHeader);
    // Bytes 8 to 11 of the made-up header get the block size twice, as two big-endian 16-bit
    // values; the rest of the table is copied as it stands.
    d.flacHeader[8] = d.flacHeader[10] = static_cast<std::uint8_t>(block >> 8);
    d.flacHeader[9] = d.flacHeader[11] = static_cast<std::uint8_t>(block);
    // Every field the callbacks use is reset, since the Decoders outlive each hunk.
    d.packed = packed;
    d.packedSize = n;
    d.position = 0;
    d.samples = d.sectors.data();
    d.samplesSize = d.sectors.size();
    d.written = 0;
    d.overflow = false;
    const char* broken = "its sectors do not unpack (FLAC)";
    // The stream is set up anew for each hunk; FLAC__stream_decoder_finish below closes it whether
    // or not decoding worked.
    if (FLAC__stream_decoder_init_stream(d.flac, &FlacRead, nullptr, &FlacTell, nullptr, nullptr, &FlacWrite, nullptr,
                                         &FlacError, &d) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw Failure("there is no memory to unpack it");
    // Frames are decoded one at a time until the sectors are full; a false return, reaching end of
    // stream first or the overflow flag ends the loop as a failure.
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata(d.flac);
    while (ok && !d.overflow && d.written < d.samplesSize) {
        ok = FLAC__stream_decoder_process_single(d.flac) &&
             FLAC__stream_decoder_get_state(d.flac) != FLAC__STREAM_DECODER_END_OF_STREAM;
    }
    FLAC__uint64 end = 0;
    // The decode position minus the 42 header bytes is how many packed bytes the FLAC frames used,
    // and it must lie within the hunk.
    ok = ok && !d.overflow && d.written == d.samplesSize && FLAC__stream_decoder_get_decode_position(d.flac, &end) &&
         end >= sizeof d.flacHeader && end - sizeof d.flacHeader <= n;
    FLAC__stream_decoder_finish(d.flac);
    if (!ok) throw Failure(broken);
    const std::size_t used = static_cast<std::size_t>(end - sizeof d.flacHeader);
    // The subcode part starts right where the FLAC frames ended and runs to the end of the packed
    // hunk.
    Inflate(d, packed + used, n - used, d.subcode.data(), d.subcode.size(), "subcodes");
    // No flag bits in this codec: each frame is copied as unpacked, with no sync or parity put
    // back.
    for (std::size_t f = 0; f < frames; ++f) {
        std::memcpy(out + f * kFrameSize, &d.sectors[f * kSectorBytes], kSectorBytes);
        std::memcpy(out + f * kFrameSize + kSectorBytes, &d.subcode[f * kSubcodeBytes], kSubcodeBytes);
    }
}

// One row per codec; CodecOf searches it in order and returns null for any tag not listed.
const Codec kCodecs[] = {
    {Tag("cdlz"), "cdlz (CD LZMA)", &UnpackCdLzma},
    {Tag("cdzl"), "cdzl (CD deflate)", &UnpackCdDeflate},
    {Tag("cdfl"), "cdfl (CD FLAC)", &UnpackCdFlac},
};

}  // namespace

const Codec* CodecOf(std::uint32_t tag) {
    for (const Codec& codec : kCodecs)
        if (codec.tag == tag) return &codec;
    return nullptr;
}

// Gives the four characters when all are printable ASCII, otherwise the whole tag as 8 hex digits:
// 'cdlz' reads "cdlz", a tag of 1 reads "0x00000001".
std::string TagText(std::uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(tag >> shift);
        if (c < 0x20 || c > 0x7E) {
            static const char digits[] = "0123456789ABCDEF";
            text = "0x";
            for (int s = 28; s >= 0; s -= 4) text += digits[(tag >> s) & 15];
            return text;
        }
        text += c;
    }
    return text;
}

}  // namespace hueloft::chd
