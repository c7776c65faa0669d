// xz: DuckStation's strongest setting for its state data, through liblzma.

#include <lzma.h>

#include <algorithm>
#include <memory>

#include "compression.h"

namespace hueloft::savestate {

namespace {

// Packing hands liblzma an output buffer of this many bytes (256 KiB) on each call and copies
// whatever it filled to the sink before the next call.
constexpr std::size_t kOutPiece = 256 << 10;
// xz's own default preset.
constexpr std::uint32_t kXzPreset = 6;
// Enough for any dictionary a state's size calls for.
constexpr std::uint64_t kDecoderMemory = std::uint64_t{256} << 20;

// Deleter that lets a unique_ptr call lzma_end on a stream that lives on the stack, so the coder's
// memory is freed however the function is left, a throw included.
struct End {
    void operator()(lzma_stream* s) const { lzma_end(s); }
};

// Turns a liblzma result into the reason text of a StateError; any code not listed falls through
// to the generic message, which carries the numeric code.
std::string Failed(lzma_ret result) {
    switch (result) {
        case LZMA_FORMAT_ERROR: return "its xz data is damaged (no xz stream header)";
        case LZMA_OPTIONS_ERROR: return "its xz data uses options liblzma does not support";
        case LZMA_DATA_ERROR: return "its xz data is damaged (corrupt data)";
        case LZMA_BUF_ERROR: return "its xz data ends early (the file is cut short)";
        case LZMA_MEMLIMIT_ERROR: return "its xz data needs more memory to unpack than any savestate would";
        case LZMA_MEM_ERROR: return "there is not enough memory to unpack its xz data";
        default: return "its xz data is damaged (liblzma error " + std::to_string(static_cast<int>(result)) + ")";
    }
}

// Decodes all of `packed` into an Unpacked buffer bounded by `limit`, then records in `form` the
// method and the check the stream used, so a later pack can write the same check.
Bytes XzUnpack(ByteView packed, std::uint64_t limit, std::uint64_t expected, PackedForm& form) {
    lzma_stream stream = LZMA_STREAM_INIT;
    // With LZMA_CONCATENATED the decoder takes several .xz streams back to back and reports
    // LZMA_STREAM_END only after the last; a dictionary needing more than kDecoderMemory gives
    // LZMA_MEMLIMIT_ERROR instead.
    lzma_ret result = lzma_stream_decoder(&stream, kDecoderMemory, LZMA_CONCATENATED);
    if (result != LZMA_OK) throw StateError(Failed(result));
    // Armed only once the decoder has started; from here on lzma_end runs on every exit.
    const std::unique_ptr<lzma_stream, End> end(&stream);
    Unpacked out(limit, expected);
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    // Each pass asks Unpacked for free room, lets liblzma fill it and reports how much was filled;
    // with LZMA_FINISH and all input given, input that ends before the stream does yields
    // LZMA_BUF_ERROR, which throws.
    do {
        std::size_t available = 0;
        stream.next_out = out.room(available);
        stream.avail_out = available;
        result = lzma_code(&stream, LZMA_FINISH);
        // Bytes written equal the room offered minus the room left, e.g. 65536 offered and 1000
        // left gives 64536; they are recorded before the result is checked.
        out.used(available - stream.avail_out);
        if (result != LZMA_OK && result != LZMA_STREAM_END) throw StateError(Failed(result));
    } while (result != LZMA_STREAM_END);
    // The stream header's flags name the check.
    lzma_stream_flags flags{};
    // The header is decoded a second time from the first LZMA_STREAM_HEADER_SIZE bytes; data
    // shorter than that, or a header that does not decode, records CRC64.
    if (packed.size() >= LZMA_STREAM_HEADER_SIZE && lzma_stream_header_decode(&flags, packed.data()) == LZMA_OK)
        form.xzCheck = static_cast<int>(flags.check);
    else
        form.xzCheck = LZMA_CHECK_CRC64;
    form.method = Compression::Xz;
    return out.finish();
}

// Encodes `data` as one .xz stream using LZMA2 alone at preset 6, with a dictionary no larger than
// the data, and streams the result to `out` a piece at a time.
void XzPack(const PackedForm& form, ByteView data, ByteSink& out) {
    lzma_options_lzma options{};
    // lzma_lzma_preset returns true on failure, so a true result throws.
    if (lzma_lzma_preset(&options, kXzPreset)) throw StateError("liblzma cannot pack the data");
    // A dictionary larger than the data buys nothing and costs its size
    // several times over in memory.
    options.dict_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(data.size(), LZMA_DICT_SIZE_MIN, options.dict_size));
    // A chain of one LZMA2 filter, closed by the LZMA_VLI_UNKNOWN entry that liblzma requires as
    // its end.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // A check recorded from an unpacked file, or one this liblzma cannot compute, falls back to
    // CRC64.
    const lzma_check check = lzma_check_is_supported(static_cast<lzma_check>(form.xzCheck))
                                 ? static_cast<lzma_check>(form.xzCheck)
                                 : LZMA_CHECK_CRC64;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_encoder(&stream, filters, check) != LZMA_OK) throw StateError("liblzma cannot pack the data");
    const std::unique_ptr<lzma_stream, End> end(&stream);
    // One heap buffer serves every piece of output.
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kOutPiece]);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    lzma_ret result = LZMA_OK;
    do {
        stream.next_out = piece.get();
        stream.avail_out = kOutPiece;
        result = lzma_code(&stream, LZMA_FINISH);
        if (result != LZMA_OK && result != LZMA_STREAM_END) throw StateError("liblzma failed while packing the data");
        // Written after every call; the last call may fill fewer bytes than the buffer holds, or
        // none.
        out.write(piece.get(), kOutPiece - stream.avail_out);
    } while (result != LZMA_STREAM_END);
}

// Decodes at most n bytes from the start of one stream; a decoder that cannot start gives an empty
// result, and any other failure returns what was decoded up to that point.
Bytes XzPeek(ByteView packed, std::size_t n) {
    Bytes start(n);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kDecoderMemory, 0) != LZMA_OK) return {};
    const std::unique_ptr<lzma_stream, End> end(&stream);
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = start.data();
    stream.avail_out = n;
    // The loop stops once n bytes are out, once lzma_code returns anything but LZMA_OK (the
    // stream's end or an error), or once all input has been consumed.
    while (stream.avail_out > 0 && lzma_code(&stream, LZMA_RUN) == LZMA_OK && stream.avail_in > 0) {
    }
    // Shrinks to the bytes actually produced, e.g. n = 64 with 24 left gives 40.
    start.resize(n - stream.avail_out);
    return start;
}

}  // namespace

// xz packs only DuckStation's data, never a whole file.
const Codec kXzCodec{Compression::Xz, "xz", nullptr, &XzUnpack, &XzPack, &XzPeek};

}  // namespace hueloft::savestate
