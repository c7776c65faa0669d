// zstd: DuckStation's default for its state data, through libzstd.

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_stableInBuffer
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "compression.h"

namespace hueloft::savestate {

namespace {

// zstd's own default level, and the one DuckStation's "default" setting uses.
constexpr int kZstdLevel = 3;
// A window larger than the largest data accepted is never needed.
constexpr int kMaxWindowLog = 26;
constexpr std::size_t kOutPiece = 128 << 10;

struct FreeDctx {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct FreeCctx {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

std::string Damaged(std::size_t code) { return std::string("its zstd data is damaged (") + ZSTD_getErrorName(code) + ")"; }

Bytes ZstdUnpack(ByteView packed, std::uint64_t limit, std::uint64_t expected, PackedForm& form) {
    // A size the first frame states is checked before anything is unpacked.
    const unsigned long long stated = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR) throw StateError("its zstd data is damaged (no frame header)");
    const bool sized = stated != ZSTD_CONTENTSIZE_UNKNOWN;
    if (sized && stated > limit) throw StateError(TooLarge(limit));

    const std::unique_ptr<ZSTD_DCtx, FreeDctx> context(ZSTD_createDCtx());
    if (!context) throw StateError("zstd cannot unpack the data");
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kMaxWindowLog);
    form.method = Compression::Zstd;
    // The frame header descriptor follows the magic number; bit 2 is the
    // content checksum flag.
    form.zstdChecksum = (packed.data()[4] & 4) != 0;
    // One frame of a stated size (as DuckStation writes it) is unpacked in one
    // call straight into its place, without a window buffer beside it.
    if (sized && ZSTD_findFrameCompressedSize(packed.data(), packed.size()) == packed.size()) {
        Bytes out(static_cast<std::size_t>(stated));
        const std::size_t made = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), packed.data(), packed.size());
        if (ZSTD_isError(made)) throw StateError(Damaged(made));
        if (made != out.size())
            throw StateError("its zstd data unpacks to " + ByteCount(made) + ", not the " + ByteCount(stated) +
                             " its frame states");
        return out;
    }
    Unpacked out(limit, sized ? stated : expected);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    std::size_t pending = 1;  // 0 once a frame is complete
    while (in.pos < in.size || pending != 0) {
        std::size_t available = 0;
        std::uint8_t* room = out.room(available);
        ZSTD_outBuffer buffer{room, available, 0};
        const std::size_t inBefore = in.pos;
        pending = ZSTD_decompressStream(context.get(), &buffer, &in);
        if (ZSTD_isError(pending)) throw StateError(Damaged(pending));
        out.used(buffer.pos);
        if (buffer.pos == 0 && in.pos == inBefore && in.pos == in.size)
            throw StateError("its zstd data ends early (the file is cut short)");
    }
    return out.finish();
}

void ZstdPack(const PackedForm& form, ByteView data, ByteSink& out) {
    const std::unique_ptr<ZSTD_CCtx, FreeCctx> context(ZSTD_createCCtx());
    if (!context) throw StateError("zstd cannot pack the data");
    // The frame states the data's size: DuckStation reads it from there.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, form.zstdChecksum ? 1 : 0);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    // The data is handed over whole and stays where it lies, so the packer
    // reads it there instead of copying it into a window of its own; what it
    // packs goes out a piece at a time.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_stableInBuffer, 1);
    ZSTD_CCtx_setPledgedSrcSize(context.get(), data.size());
    const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kOutPiece]);
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    std::size_t left = 0;
    do {
        ZSTD_outBuffer buffer{piece.get(), kOutPiece, 0};
        left = ZSTD_compressStream2(context.get(), &buffer, &in, ZSTD_e_end);
        if (ZSTD_isError(left))
            throw StateError(std::string("zstd failed while packing the data (") + ZSTD_getErrorName(left) + ")");
        out.write(piece.get(), buffer.pos);
    } while (left != 0);
}

Bytes ZstdPeek(ByteView packed, std::size_t n) {
    Bytes start(n);
    const std::unique_ptr<ZSTD_DCtx, FreeDctx> context(ZSTD_createDCtx());
    if (!context) return {};
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kMaxWindowLog);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer out{start.data(), n, 0};
    while (out.pos < n && in.pos < in.size) {
        const std::size_t inBefore = in.pos, outBefore = out.pos;
        if (ZSTD_isError(ZSTD_decompressStream(context.get(), &out, &in))) break;
        if (in.pos == inBefore && out.pos == outBefore) break;
    }
    start.resize(out.pos);
    return start;
}

}  // namespace

// zstd packs only DuckStation's data, never a whole file.
const Codec kZstdCodec{Compression::Zstd, "zstd", nullptr, &ZstdUnpack, &ZstdPack, &ZstdPeek};

}  // namespace hueloft::savestate
